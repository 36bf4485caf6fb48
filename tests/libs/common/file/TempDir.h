/*
 * Gives each test its own folder: the constructor has mkdtemp fill in the six X characters of a
 * name below the system temporary folder, and the destructor removes that folder with all its
 * contents. WriteText and ReadText move whole files in and out as raw bytes.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace common::file::test
{

// A fresh folder below the system's temporary folder, removed with everything in it (links are not
// followed) when the test ends.
class TempDir
{
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "tv-file-test-XXXXXX").string();
        // mkdtemp rewrites the template in place, so the string must be writable, and afterwards
        // it holds the name of the folder that was created.
        if (::mkdtemp(templ.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder";
        }
        m_path = templ;
    }
    ~TempDir()
    {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Copies are refused so that two objects cannot both remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace common::file::test
