/*
 * Wraps a platform file handle together with its path, its open mode and the last error code.
 * Open, read, write, seek and size calls go to the platform and store the failure code in
 * m_lastError, logging it when m_logErrors is set. ReadChar keeps its own block buffer
 * (m_charBuffer, m_count, m_position, m_endOfFile), which Close and Rewind reset.
 */
#include "libs/common/file/File.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/WindowsError.h"

#include <utility>

namespace common::file
{

File::File() = default;

File::File(common::string::BasicStringRef path) : m_path(path.view())
{
}

File::~File()
{
    Close();
}

// The handle is exchanged out of the other file, so that file's destructor closes nothing. Its
// buffer positions are zeroed along with the buffer it gave up.
File::File(File&& other) noexcept
    : m_count(other.m_count), m_position(other.m_position), m_lastError(other.m_lastError),
      m_charBuffer(std::move(other.m_charBuffer)), m_endOfFile(other.m_endOfFile), m_logErrors(other.m_logErrors),
      m_handle(std::exchange(other.m_handle, platform::INVALID_HANDLE_VALUE)), m_size(other.m_size),
      m_path(std::move(other.m_path)), m_mode(other.m_mode)
{
    other.m_count = 0;
    other.m_position = 0;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other)
    {
        // The file's own handle is closed before it takes over the other's.
        Close();
        m_count = std::exchange(other.m_count, 0);
        m_position = std::exchange(other.m_position, 0);
        m_lastError = other.m_lastError;
        m_charBuffer = std::move(other.m_charBuffer);
        m_endOfFile = other.m_endOfFile;
        m_logErrors = other.m_logErrors;
        m_handle = std::exchange(other.m_handle, platform::INVALID_HANDLE_VALUE);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
        m_mode = other.m_mode;
    }
    return *this;
}

void File::SetPath(common::string::BasicStringRef path)
{
    m_path.assign(path.view());
}

bool File::privOpen(std::uint32_t mode, common::string::BasicStringRef newPath)
{
    // An open file returns true without using the new path or mode.
    if (IsOpen())
    {
        return true;
    }
    const bool pathGiven = !newPath.empty();
    // An empty newPath means the stored path is used. A given path whose first character is '\0'
    // counts as no path.
    if ((!pathGiven && m_path.empty()) || (pathGiven && newPath[0] == '\0'))
    {
        if (m_logErrors)
        {
            LOG_ERROR(common::debug::channels::File, "Failed to open. No path specified.");
        }
        m_lastError = kErrorNoPath;
        return false;
    }
    if (pathGiven)
    {
        SetPath(newPath);
    }
    // The mode is stored even if the open below fails.
    m_mode = mode;

    std::uint32_t access = 0;
    std::uint32_t disposition = 0;
    switch (mode)
    {
    case kModeRead:
    case kModeReadForMapping:
        access = platform::GENERIC_READ;
        disposition = platform::OPEN_EXISTING;
        break;
    case kModeReadWrite:
    case kModeUpdate:
        access = platform::GENERIC_READ | platform::GENERIC_WRITE;
        disposition = platform::OPEN_ALWAYS;
        break;
    case kModeCreate:
        access = platform::GENERIC_READ | platform::GENERIC_WRITE;
        disposition = platform::CREATE_ALWAYS;
        break;
    default:
        break;
    }
    if (access != 0)
    {
        m_handle = platform::CreateFile(m_path, access, disposition);
    }
    else
    {
        // An unknown mode opens nothing, and the platform error is set so the failure branch
        // reports an invalid parameter.
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    }
    if (!IsOpen())
    {
        m_lastError = platform::GetLastError();
        if (m_logErrors)
        {
            LOG_INFO(common::debug::channels::File, "Failed to open \"%s\" mode=%d, errno=%d") % m_path % m_mode %
                m_lastError;
        }
        return false;
    }
    // A freshly opened file starts with an empty character buffer and no end-of-file mark.
    m_count = 0;
    m_position = 0;
    m_endOfFile = false;
    return true;
}

void File::Close()
{
    // Safe to call on a closed file: the buffer and positions are reset and only an open handle is
    // closed.
    m_charBuffer.reset();
    m_count = 0;
    m_position = 0;
    if (IsOpen())
    {
        platform::CloseHandle(m_handle);
        m_handle = platform::INVALID_HANDLE_VALUE;
    }
}

bool File::Read(void* buffer, std::uint64_t n, std::uint64_t* count)
{
    if (!IsOpen())
    {
        if (m_logErrors)
        {
            LOG_ERROR(common::debug::channels::File, "Read on closed file \"%s\"") % m_path;
        }
        m_lastError = kErrorClosed;
        return false;
    }
    std::uint64_t read = 0;
    // Success may return fewer bytes than n; at the end of the file, the count is 0 and the call
    // returns true.
    if (!platform::ReadFile(m_handle, buffer, n, &read))
    {
        m_lastError = platform::GetLastError();
        if (m_logErrors)
        {
            LOG_ERROR(common::debug::channels::File, "Error reading %i bytes from \"%s\": %u") % n % m_path %
                m_lastError;
        }
        return false;
    }
    if (count != nullptr)
    {
        *count = read;
    }
    return true;
}

bool File::Write(const void* buffer, std::uint64_t n)
{
    if (!IsOpen())
    {
        if (m_logErrors)
        {
            LOG_ERROR(common::debug::channels::File, "Write on closed file \"%s\"") % m_path;
        }
        m_lastError = kErrorClosed;
        return false;
    }
    std::uint64_t written = 0;
    // A write that transfers fewer bytes than n counts as a failure.
    if (platform::WriteFile(m_handle, buffer, n, &written) && written == n)
    {
        return true;
    }
    m_lastError = platform::GetLastError();
    if (m_logErrors)
    {
        LOG_ERROR(common::debug::channels::File, "Error writing %i bytes to \"%s\": %u (wrote %u)") % n % m_path %
            m_lastError % written;
    }
    return false;
}

// The position is found by moving 0 bytes from the current point. A closed file or a failure also
// returns 0, so m_lastError tells them apart.
std::uint64_t File::Tell()
{
    if (!IsOpen())
    {
        m_lastError = kErrorClosed;
        return 0;
    }
    std::uint64_t position = 0;
    if (!platform::SetFilePointer(m_handle, 0, platform::FILE_CURRENT, &position))
    {
        m_lastError = platform::GetLastError();
        return 0;
    }
    return position;
}

std::streampos File::Seek(std::int64_t offset, int origin)
{
    // The origin is passed to the platform as its move method, so only 0 to 2 are accepted.
    if (origin < 0 || origin > 2)
    {
        m_lastError = platform::ERROR_INVALID_PARAMETER;
        return std::streampos(-1);
    }
    if (!IsOpen())
    {
        m_lastError = kErrorClosed;
        return std::streampos(-1);
    }
    std::uint64_t position = 0;
    if (!platform::SetFilePointer(m_handle, offset, static_cast<std::uint32_t>(origin), &position))
    {
        m_lastError = platform::GetLastError();
        return std::streampos(-1);
    }
    return std::streampos(static_cast<std::streamoff>(position));
}

bool File::SetEndOfFile()
{
    if (!IsOpen())
    {
        m_lastError = kErrorClosed;
        return false;
    }
    if (!platform::SetEndOfFile(m_handle))
    {
        m_lastError = platform::GetLastError();
        return false;
    }
    return true;
}

std::uint64_t File::GetSize()
{
    // When the file is closed or the query fails, the last size that was read is returned.
    if (IsOpen())
    {
        std::uint64_t size = 0;
        if (platform::GetFileSize(m_handle, &size))
        {
            m_size = size;
        }
        else
        {
            m_lastError = platform::GetLastError();
        }
    }
    return m_size;
}

// Serves one character at a time from a block of kCharBufferSize bytes. With unread set, it steps
// back one character, but only inside the current block, and at position 0 it does nothing. The
// handle runs ahead by the unread rest of the block, so a later Read starts after that block.
bool File::ReadChar(char& out, bool unread)
{
    if (unread)
    {
        if (m_position > 0)
        {
            --m_position;
        }
        return true;
    }
    if (m_endOfFile)
    {
        return false;
    }
    if (!m_charBuffer)
    {
        m_charBuffer = std::make_unique<char[]>(kCharBufferSize);
        m_count = 0;
        m_position = 0;
    }
    if (m_position >= m_count)
    {
        std::uint64_t read = 0;
        if (!Read(m_charBuffer.get(), kCharBufferSize, &read))
        {
            m_count = 0;
            m_position = 0;
            return false;
        }
        if (read == 0)
        {
            // The end-of-file mark stays set, so every later call returns false until Rewind
            // clears it.
            m_endOfFile = true;
            return false;
        }
        m_count = static_cast<std::int32_t>(read);
        m_position = 0;
    }
    out = m_charBuffer[static_cast<std::size_t>(m_position++)];
    return true;
}

void File::Rewind()
{
    if (!m_charBuffer)
    {
        m_charBuffer = std::make_unique<char[]>(kCharBufferSize);
    }
    // Forgets buffered characters and the end-of-file mark before moving the handle back to the
    // start.
    m_count = 0;
    m_position = 0;
    m_endOfFile = false;
    if (IsOpen() && !platform::SetFilePointer(m_handle, 0, platform::FILE_BEGIN, nullptr))
    {
        m_lastError = platform::GetLastError();
    }
}

bool File::Remove()
{
    // The handle is closed first, so the file can be deleted.
    Close();
    // Deleting needs no write permission on the file itself here, so a read-only file goes as it is and
    // the permissions of what a link points to are never touched. A file or a link goes with
    // DeleteFile; a folder refuses it and is removed as a folder.
    bool removed = platform::DeleteFile(m_path);
    // Removal as a folder is tried only when DeleteFile reports access denied and the path is a
    // folder.
    if (!removed && platform::GetLastError() == platform::ERROR_ACCESS_DENIED && IsDir(m_path))
    {
        removed = platform::RemoveDirectory(m_path);
    }
    if (!removed)
    {
        m_lastError = platform::GetLastError();
    }
    return removed;
}

} // namespace common::file
