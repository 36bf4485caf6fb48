/*
 * Creates a unique temporary directory with mkdtemp when constructed and deletes it recursively
 * when destroyed. Before deleting, it adds owner permissions to every entry so that read-only
 * contents can be removed too. Write and Read move whole files as raw binary bytes.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace wizard_test
{

// A fresh temporary folder, removed with everything in it (read-only files too) at the end.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-wizcommon-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX inside the buffer itself, so pattern then holds the
        // created name; if it fails, m_path stays empty.
        if (::mkdtemp(pattern.data()) != nullptr)
        {
            m_path = pattern;
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        {
            // Adding owner_all lets remove_all enter and delete read-only folders and files;
            // errors are collected in ignored, so the destructor never throws.
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Plain string concatenation with "/", with no normalisation of the relative part.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    static void Write(const std::string& path, const std::string& bytes)
    {
        // Missing parent folders are created first, so the stream can open the file.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

} // namespace wizard_test
