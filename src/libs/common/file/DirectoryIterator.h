#pragma once

#include "libs/common/string/BasicStringRef.h"
#include "libs/platform/FindFile.h"

#include <cstdint>
#include <string>

namespace common::file
{

// One enumeration of the entries of a folder that match a wildcard pattern ("*", "*.tsv"; '?' and '*',
// letters of either case), in byte order of their names, never "." or "..". A missing folder or no
// match yields nothing. Belongs to the thread that made it.
//
//     for (DirectoryIterator it(folder, "*"); it.IsValid(); it.Next()) { ... it.GetPath() ... }
class DirectoryIterator
{
public:
    DirectoryIterator(common::string::BasicStringRef directory, common::string::BasicStringRef pattern);
    ~DirectoryIterator();

    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // True while an entry is current.
    bool IsValid() const { return m_find != platform::INVALID_FIND_HANDLE; }

    // The current entry's name (UTF-8).
    const std::string& GetName() const { return m_name; }

    // The platform attributes of the current entry (platform::FILE_ATTRIBUTE_*).
    std::uint32_t GetAttributes() const { return m_findData.attributes; }

    // True when the current entry is a folder (or a link to one).
    bool IsDir() const;

    // The byte size of the current entry when it is a file.
    std::uint64_t GetSize() const { return m_findData.size; }

    // The folder and the current entry's name joined by MakePath.
    std::string GetPath() const;

    // Moves to the next entry; after the last, IsValid turns false and the enumeration is closed.
    void Next();

private:
    void Close();
    // Takes the find data's name; skips "." and "..".
    void TakeCurrent();

    platform::FindData m_findData;
    platform::FindHandle m_find = platform::INVALID_FIND_HANDLE;
    std::string m_name;
    std::string m_directory;
};

} // namespace common::file
