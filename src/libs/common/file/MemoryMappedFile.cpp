/*
 * Maps a whole file read-only into memory. Open first drops any earlier state, opens the file
 * through the File base, opens a second descriptor for the mapping, reads its size and maps that
 * many bytes with mmap. Close undoes these steps in reverse order: unmap the view, close the
 * mapping descriptor, then close the base file. Every failure inside Open ends in Close, so a
 * false result leaves nothing open, and each failure is logged.
 */
#include "libs/common/file/MemoryMappedFile.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/WindowsError.h"

#include <sys/mman.h>

#include <cerrno>

namespace common::file
{

MemoryMappedFile::MemoryMappedFile() = default;

MemoryMappedFile::~MemoryMappedFile()
{
    Close();
}

bool MemoryMappedFile::Open(common::string::BasicStringRef path, std::uint32_t mode)
{
    // Closing first lets Open be called again on an open object: the old view and both descriptors
    // are released before the fields are reused.
    Close();
    if (mode != kModeRead && mode != kModeReadForMapping)
    {
        LOG_ERROR(common::debug::channels::MemoryMappedFile, "Open mode %u cannot map \"%s\" read-only") % mode %
            path.view();
        return false;
    }
    if (!privOpen(mode, path))
    {
        return false;
    }

    // The mapping has a descriptor of its own, as a file mapping has a handle of its own.
    m_mapping = platform::CreateFile(GetPath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    std::uint64_t size = 0;
    // A size that cannot be read is handled like a mapping descriptor that could not be opened, so
    // the single check below logs and cleans up both cases.
    if (m_mapping != platform::INVALID_HANDLE_VALUE && !platform::GetFileSize(m_mapping, &size))
    {
        platform::CloseHandle(m_mapping);
        m_mapping = platform::INVALID_HANDLE_VALUE;
    }
    else if (m_mapping != platform::INVALID_HANDLE_VALUE && size == 0)
    {
        // mmap does not accept a length of 0, so an empty file is refused here; the recorded code
        // is what the log line below reports.
        platform::SetLastError(kErrorEmptyFile);
        platform::CloseHandle(m_mapping);
        m_mapping = platform::INVALID_HANDLE_VALUE;
    }
    if (m_mapping == platform::INVALID_HANDLE_VALUE)
    {
        LOG_ERROR(common::debug::channels::MemoryMappedFile, "CreateFileMapping failed. Error code %u.") %
            platform::GetLastError();
        Close();
        return false;
    }

    // The view covers exactly the size read above, and PROT_READ means the mapped bytes can only
    // be read.
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, m_mapping, 0);
    if (view == MAP_FAILED)
    {
        LOG_ERROR(common::debug::channels::MemoryMappedFile, "MapViewOfFile failed. Error code %u.") %
            platform::SetLastErrorFromErrno(errno);
        Close();
        return false;
    }
    m_view = view;
    m_mappedSize = size;
    return true;
}

void MemoryMappedFile::Close()
{
    // munmap must be given the mapped length, which is why it is kept in m_mappedSize; a failed
    // unmap is only logged, and the fields are cleared either way.
    if (m_view != nullptr && ::munmap(m_view, m_mappedSize) != 0)
    {
        LOG_ERROR(common::debug::channels::MemoryMappedFile, "UnmapViewOfFile failed. Error code %u.") %
            platform::SetLastErrorFromErrno(errno);
    }
    m_view = nullptr;
    m_mappedSize = 0;
    if (m_mapping != platform::INVALID_HANDLE_VALUE)
    {
        platform::CloseHandle(m_mapping);
        m_mapping = platform::INVALID_HANDLE_VALUE;
    }
    File::Close();
}

} // namespace common::file
