#pragma once

#include <cstdint>
#include <string_view>

// Open files as the system's file class expects of the Windows file calls: a handle, whole reads and
// writes, 64-bit positions, and a Windows error code as the calling thread's last error on failure.
namespace platform
{

using FileHandle = int;
inline constexpr FileHandle INVALID_HANDLE_VALUE = -1;

// Access rights.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;

// Creation dispositions.
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;

// Seek origins.
inline constexpr std::uint32_t FILE_BEGIN = 0;
inline constexpr std::uint32_t FILE_CURRENT = 1;
inline constexpr std::uint32_t FILE_END = 2;

// Opens a regular file (UTF-8 path, either separator) with the access and disposition given. Other
// openers may read and write the file at the same time. A folder or a special file is refused with
// ERROR_ACCESS_DENIED; an existing file under CREATE_NEW with ERROR_FILE_EXISTS.
FileHandle CreateFile(std::string_view path, std::uint32_t access, std::uint32_t disposition);

// Reads up to n bytes; fewer only at the end of the file. *read receives the count (0 at the end).
bool ReadFile(FileHandle file, void* buffer, std::uint64_t n, std::uint64_t* read);

// Writes n bytes; *written receives the count written, also when the write fails part-way.
bool WriteFile(FileHandle file, const void* buffer, std::uint64_t n, std::uint64_t* written);

// Moves the position by distance from the origin; *newPosition (when given) receives the result. A
// position before the start fails with ERROR_NEGATIVE_SEEK and leaves the position unchanged.
bool SetFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin, std::uint64_t* newPosition);

// Copies up to n bytes from the current position of one file to the current position of another, in
// the kernel where the file systems allow it and through a buffer otherwise; fewer only at the end of
// the source. *copied receives the count, also when the copy fails part-way.
bool CopyFileData(FileHandle from, FileHandle to, std::uint64_t n, std::uint64_t* copied);

bool GetFileSize(FileHandle file, std::uint64_t* size);

// Cuts or extends the file at the current position.
bool SetEndOfFile(FileHandle file);

// Waits until the file's data written so far is on its medium.
bool FlushFileBuffers(FileHandle file);

bool CloseHandle(FileHandle file);

// Owns an open file handle and closes it when it goes out of scope; Close reports a failed close
// (a write that the system had deferred may fail only there).
class ScopedFile
{
public:
    explicit ScopedFile(FileHandle handle) : m_handle(handle) {}
    ~ScopedFile() { Close(); }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    FileHandle Get() const { return m_handle; }
    bool Close()
    {
        const bool closed = !IsValid() || CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    FileHandle m_handle;
};

} // namespace platform
