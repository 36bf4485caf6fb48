/*
 * Wraps the platform's find-first/find-next calls into an iterator. The constructor opens the
 * enumeration and takes the first entry, Next advances it, and the handle is closed when entries
 * run out or in the destructor.
 */
#include "libs/common/file/DirectoryIterator.h"

#include "libs/common/file/Path.h"
#include "libs/platform/FileSystem.h"

namespace common::file
{

DirectoryIterator::DirectoryIterator(common::string::BasicStringRef directory, common::string::BasicStringRef pattern)
    : m_directory(directory.view())
{
    // The pattern is joined to the folder, so the search runs inside that folder.
    const std::string patternPath = MakePath({m_directory, pattern, {}});
    m_find = platform::FindFirstFile(patternPath, &m_findData);
    if (IsValid())
    {
        TakeCurrent();
    }
}

DirectoryIterator::~DirectoryIterator()
{
    Close();
}

bool DirectoryIterator::IsDir() const
{
    return (m_findData.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string DirectoryIterator::GetPath() const
{
    return MakePath({m_directory, m_name, {}});
}

void DirectoryIterator::Next()
{
    if (!IsValid())
    {
        return;
    }
    if (!platform::FindNextFile(m_find, &m_findData))
    {
        Close();
        // The name is cleared so no stale name remains after the end.
        m_name.clear();
        return;
    }
    TakeCurrent();
}

void DirectoryIterator::Close()
{
    if (IsValid())
    {
        platform::FindClose(m_find);
        m_find = platform::INVALID_FIND_HANDLE;
    }
}

void DirectoryIterator::TakeCurrent()
{
    m_name = m_findData.fileName;
    if (m_name == "." || m_name == "..")
    {
        // Next calls TakeCurrent again, so entries are skipped until one is not "." or "..", or
        // until the end closes the enumeration.
        Next();
    }
}

} // namespace common::file
