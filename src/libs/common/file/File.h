#pragma once

#include "libs/common/string/BasicStringRef.h"
#include "libs/platform/FileIo.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <string>

namespace common::file
{

// A file on disk: a UTF-8 path, an open mode and a platform handle. Reads and writes raw bytes, seeks,
// reports the size, hands out single bytes through a 512-byte buffer (for text parsers) and deletes
// its file. Every failure is recorded as a code (GetLastError) and, unless SetLogErrors(false) was
// called, logged on the channel "File". One thread uses a File at a time. Movable, not copyable.
class File
{
public:
    // Open modes.
    static constexpr std::uint32_t kModeRead = 1;          // an existing file, read only
    static constexpr std::uint32_t kModeReadWrite = 2;     // created when missing, kept when present
    static constexpr std::uint32_t kModeCreate = 3;        // created new or truncated, read and write
    static constexpr std::uint32_t kModeReadForMapping = 4; // as kModeRead (the memory-mapped file)
    static constexpr std::uint32_t kModeUpdate = 5;         // as kModeReadWrite

    // Codes recorded besides the platform's Windows error codes.
    static constexpr std::uint32_t kErrorClosed = 9;   // an operation on a closed file
    static constexpr std::uint32_t kErrorNoPath = 22;  // an open without a path

    // The size of the character buffer of ReadChar.
    static constexpr std::int32_t kCharBufferSize = 512;

    File();
    explicit File(common::string::BasicStringRef path);
    ~File();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void SetPath(common::string::BasicStringRef path);
    const char* GetPath() const { return m_path.c_str(); }

    // Opens the file in the mode (1 to 5) under the new path when one is given, else the stored path.
    // An open File stays as it is (true, mode and path unchanged).
    bool privOpen(std::uint32_t mode, common::string::BasicStringRef newPath = {});

    // Frees the character buffer and closes the handle; path, mode and last error stay.
    void Close();

    bool IsOpen() const { return m_handle != platform::INVALID_HANDLE_VALUE; }

    // One read of up to n bytes; at the end of the file it succeeds with fewer, or 0. *count (when
    // given) receives the number read.
    bool Read(void* buffer, std::uint64_t n, std::uint64_t* count = nullptr);

    // True only when all n bytes were written.
    bool Write(const void* buffer, std::uint64_t n);

    // The current position; 0 when it cannot be read.
    std::uint64_t Tell();

    // Moves by offset from the start (0), the current position (1) or the end (2) and returns the new
    // position; -1 when the move fails or the origin is none of these, with the code recorded.
    std::streampos Seek(std::int64_t offset, int origin);

    // Ends the file at the current position (what lies beyond is cut off).
    bool SetEndOfFile();

    // The size of the open file; a closed File returns the size its last GetSize saw (0 at first).
    std::uint64_t GetSize();

    // The next byte of the file through the character buffer; false at the end of the file (and from
    // then on until Rewind) or on a read failure. With unread set it steps back one byte instead, so
    // that the next call hands out the same byte again, and returns true.
    bool ReadChar(char& out, bool unread = false);

    // Restarts the character reading at the start of the file.
    void Rewind();

    // Closes the File and deletes its path from the disk (a read-only file too; an empty folder too).
    bool Remove();

    std::uint32_t GetLastError() const { return m_lastError; }
    // Readers built on a File record their own codes here (the image decoders: 42 for bad image data).
    void SetLastError(std::uint32_t code) { m_lastError = code; }
    std::uint32_t GetMode() const { return m_mode; }
    bool IsEndOfFile() const { return m_endOfFile; }
    void SetLogErrors(bool logErrors) { m_logErrors = logErrors; }

private:
    std::int32_t m_count = 0;
    std::int32_t m_position = 0;
    std::uint32_t m_lastError = 0;
    std::unique_ptr<char[]> m_charBuffer;
    bool m_endOfFile = false;
    bool m_logErrors = true;
    platform::FileHandle m_handle = platform::INVALID_HANDLE_VALUE;
    std::uint64_t m_size = 0;
    std::string m_path;
    std::uint32_t m_mode = 0;
};

} // namespace common::file
