#pragma once

// The remote API that reaches a connected navigation device: the types and constants shared by the
// wizard, which loads the library "librapi.so" by name and binds its functions with dlsym, and the
// device simulator that provides that library. Text is UTF-16 as char16_t; counts per call are 32-bit
// as the calls define them, file sizes and times are 64-bit. The names live in platform::rapi apart
// from the host file layer's like-named ones (a device handle is not a host file handle): qualify
// them where both namespaces are in use.

#include <poll.h>

#include <cstdint>

namespace platform::rapi
{

// An open file, search or process on the device. Never null when valid; INVALID_HANDLE_VALUE marks
// a failed open or search.
using Handle = void*;
inline const Handle INVALID_HANDLE_VALUE = reinterpret_cast<Handle>(~std::uintptr_t{0});

// Result of an initialisation: negative is a failure (E_FAIL), zero or positive success.
using HResult = std::int32_t;
inline constexpr HResult S_OK = 0;
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);

// Access rights and sharing of CeCreateFile.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2u;

// Creation dispositions of CeCreateFile.
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;

// File attributes. FILE_ATTRIBUTE_NORMAL stands alone: a file without any other attribute.
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// CeGetFileSize's result when it fails (check CeGetLastError: a size may have these low bits too).
inline constexpr std::uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

inline constexpr std::uint32_t MAX_PATH = 260;

// Folder ids of CeGetSpecialFolderPath.
inline constexpr std::int32_t CSIDL_PROGRAMS = 0x02;
inline constexpr std::int32_t CSIDL_PERSONAL = 0x05;
inline constexpr std::int32_t CSIDL_STARTUP = 0x07;
inline constexpr std::int32_t CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr std::int32_t CSIDL_FONTS = 0x14;
inline constexpr std::int32_t CSIDL_PROGRAM_FILES = 0x26;

// The record of CeRapiInitEx (12 bytes). The caller sets size to sizeof(RapiInit). On a
// non-negative return, initEvent is a file descriptor owned by the library that becomes readable
// (poll, POLLIN) once initialisation has ended; initResult then holds its outcome. The descriptor
// stays valid until the next CeRapiInitEx or CeRapiUninit; the caller never closes it.
struct RapiInit
{
    std::uint32_t size;
    std::int32_t initEvent;
    HResult initResult;
};
static_assert(sizeof(RapiInit) == 12);

// Result of WaitForRapiInit.
enum class RapiInitWait
{
    Signalled,
    TimedOut,
    Failed
};

// Waits at most timeoutMs milliseconds for the init event of a CeRapiInitEx call.
inline RapiInitWait WaitForRapiInit(const RapiInit& init, int timeoutMs)
{
    if (init.initEvent < 0)
    {
        return RapiInitWait::Failed;
    }
    pollfd waiter{init.initEvent, POLLIN, 0};
    const int n = ::poll(&waiter, 1, timeoutMs);
    if (n < 0 || (n > 0 && (waiter.revents & POLLIN) == 0))
    {
        return RapiInitWait::Failed;
    }
    return n == 0 ? RapiInitWait::TimedOut : RapiInitWait::Signalled;
}

// One entry of a folder search. Times are 100 ns intervals since 1601-01-01 UTC.
struct FindData
{
    std::uint32_t fileAttributes;
    std::uint64_t creationTime;
    std::uint64_t lastAccessTime;
    std::uint64_t lastWriteTime;
    std::uint64_t fileSize;
    std::uint32_t objectId;
    char16_t fileName[MAX_PATH];
};

// Filled by CeCreateProcess when the caller passes one. The handles are closed with CeCloseHandle.
struct ProcessInformation
{
    Handle process;
    Handle thread;
    std::uint32_t processId;
    std::uint32_t threadId;
};

// The functions, as bound by name. Booleans are int32_t: nonzero is success.
using CeRapiInitExFn = HResult (*)(RapiInit* init);
using CeRapiUninitFn = HResult (*)();
using CeCreateFileFn = Handle (*)(const char16_t* fileName, std::uint32_t desiredAccess,
                                  std::uint32_t shareMode, void* securityAttributes,
                                  std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                                  Handle templateFile);
using CeReadFileFn = std::int32_t (*)(Handle file, void* buffer, std::uint32_t bytesToRead,
                                      std::uint32_t* bytesRead, void* overlapped);
using CeWriteFileFn = std::int32_t (*)(Handle file, const void* buffer, std::uint32_t bytesToWrite,
                                       std::uint32_t* bytesWritten, void* overlapped);
using CeCloseHandleFn = std::int32_t (*)(Handle object);
// Returns the low 32 bits of the size and stores the high 32 bits in *sizeHigh when given.
using CeGetFileSizeFn = std::uint32_t (*)(Handle file, std::uint32_t* sizeHigh);
using CeCreateDirectoryFn = std::int32_t (*)(const char16_t* pathName, void* securityAttributes);
using CeDeleteFileFn = std::int32_t (*)(const char16_t* fileName);
using CeGetFileAttributesFn = std::uint32_t (*)(const char16_t* fileName);
using CeSetFileAttributesFn = std::int32_t (*)(const char16_t* fileName, std::uint32_t attributes);
using CeFindFirstFileFn = Handle (*)(const char16_t* pattern, FindData* findData);
using CeFindNextFileFn = std::int32_t (*)(Handle search, FindData* findData);
// Ends a search; CeCloseHandle ends one too, for callers that bind no CeFindClose.
using CeFindCloseFn = std::int32_t (*)(Handle search);
// Renames a file; fails when the new name exists already.
using CeMoveFileFn = std::int32_t (*)(const char16_t* existingFileName, const char16_t* newFileName);
using CeCreateProcessFn = std::int32_t (*)(const char16_t* applicationName, const char16_t* commandLine,
                                           void* processAttributes, void* threadAttributes,
                                           std::int32_t inheritHandles, std::uint32_t creationFlags,
                                           void* environment, const char16_t* currentDirectory,
                                           void* startupInfo, ProcessInformation* processInformation);
using CeGetLastErrorFn = std::uint32_t (*)();
// Writes the folder's path with its terminating zero when it fits in bufferLength characters;
// returns the path's length, or 0 on failure.
using CeGetSpecialFolderPathFn = std::uint32_t (*)(std::int32_t folder, std::uint32_t bufferLength,
                                                   char16_t* buffer);
using CeSHCreateShortcutFn = std::uint32_t (*)(const char16_t* shortcut, const char16_t* target);

} // namespace platform::rapi
