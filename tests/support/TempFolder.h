#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tv::test
{

// Writes the bytes to a file, replacing what was there, and creates the folders above it first.
inline void WriteFile(const std::string& path, std::string_view bytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
    {
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good())
    {
        throw std::runtime_error("cannot write " + path);
    }
}

// The whole content of a file; empty when it cannot be read. Read in blocks: tests read map files of
// megabytes, which a character at a time costs seconds in the sanitizer build.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Removal makes read-only folders inside writable first, so a test that locks a folder still cleans
// up; links are removed as links, never followed, so nothing outside the folder is touched.
class TempFolder
{
public:
    explicit TempFolder(std::string_view prefix = "tv-test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        }
        m_path = pattern;
    }
    ~TempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        // Each folder is made writable before the iterator steps into it.
        std::error_code walk;
        for (fs::recursive_directory_iterator entry(m_path, walk);
             !walk && entry != fs::recursive_directory_iterator(); entry.increment(walk))
        {
            if (!entry->is_symlink(ignored) && entry->is_directory(ignored))
            {
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

    // Writes the bytes to a file of the folder (folders on the way are created) and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::string path = File(name);
        WriteFile(path, bytes);
        return path;
    }

private:
    std::string m_path;
};

} // namespace tv::test
