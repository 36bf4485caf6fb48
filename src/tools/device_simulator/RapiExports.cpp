// The exported functions of the device library, bound by name with dlsym. Each forwards to the one
// simulated device of the process.

#include "libs/platform/Rapi.h"
#include "tools/device_simulator/SimulatedDevice.h"

#include <type_traits>

using namespace platform::rapi;
using tools::device_simulator::SimulatedDevice;

// extern "C" keeps the names unmangled so that dlsym finds them as written. Default visibility
// keeps them exported even when the library hides its other symbols.
#define RAPI_EXPORT extern "C" __attribute__((visibility("default")))

// Returns at once. The result of the connection arrives through the event and result fields that
// InitEx fills in.
RAPI_EXPORT HResult CeRapiInitEx(RapiInit* init)
{
    return SimulatedDevice::Instance().InitEx(init);
}

// Drops the connection and every open handle of the process, not only those of the calling thread.
RAPI_EXPORT HResult CeRapiUninit()
{
    return SimulatedDevice::Instance().Uninit();
}

// The share mode, security attributes and template file are not used, so no open is ever refused
// because of another open of the same file.
RAPI_EXPORT Handle CeCreateFile(const char16_t* fileName, std::uint32_t desiredAccess,
                                std::uint32_t /*shareMode*/, void* /*securityAttributes*/,
                                std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                                Handle /*templateFile*/)
{
    return SimulatedDevice::Instance().CreateFile(fileName, desiredAccess, creationDisposition,
                                                  flagsAndAttributes);
}

// The overlapped argument is ignored, and the read completes before the call returns. A nonzero
// result means success.
RAPI_EXPORT std::int32_t CeReadFile(Handle file, void* buffer, std::uint32_t bytesToRead,
                                    std::uint32_t* bytesRead, void* /*overlapped*/)
{
    return SimulatedDevice::Instance().ReadFile(file, buffer, bytesToRead, bytesRead);
}

// Like reads, writes complete synchronously. The byte count is set even when only part of the data
// was written.
RAPI_EXPORT std::int32_t CeWriteFile(Handle file, const void* buffer, std::uint32_t bytesToWrite,
                                     std::uint32_t* bytesWritten, void* /*overlapped*/)
{
    return SimulatedDevice::Instance().WriteFile(file, buffer, bytesToWrite, bytesWritten);
}

// Accepts any kind of handle: open files, searches and process handles.
RAPI_EXPORT std::int32_t CeCloseHandle(Handle object)
{
    return SimulatedDevice::Instance().CloseHandle(object);
}

// The low 32 bits of the size are returned here, and the high 32 bits go through sizeHigh when a
// pointer is given.
RAPI_EXPORT std::uint32_t CeGetFileSize(Handle file, std::uint32_t* sizeHigh)
{
    return SimulatedDevice::Instance().GetFileSize(file, sizeHigh);
}

// Security attributes are ignored.
RAPI_EXPORT std::int32_t CeCreateDirectory(const char16_t* pathName, void* /*securityAttributes*/)
{
    return SimulatedDevice::Instance().CreateDirectory(pathName);
}

// Refuses directories and read-only files.
RAPI_EXPORT std::int32_t CeDeleteFile(const char16_t* fileName)
{
    return SimulatedDevice::Instance().DeleteFile(fileName);
}

// Fails when the new name already exists. Existing files are never replaced.
RAPI_EXPORT std::int32_t CeMoveFile(const char16_t* existingFileName, const char16_t* newFileName)
{
    return SimulatedDevice::Instance().MoveFile(existingFileName, newFileName);
}

RAPI_EXPORT std::uint32_t CeGetFileAttributes(const char16_t* fileName)
{
    return SimulatedDevice::Instance().GetFileAttributes(fileName);
}

RAPI_EXPORT std::int32_t CeSetFileAttributes(const char16_t* fileName, std::uint32_t attributes)
{
    return SimulatedDevice::Instance().SetFileAttributes(fileName, attributes);
}

// All matching entries are collected at this call. The later next calls walk that list, so changes
// made in the meantime are not seen.
RAPI_EXPORT Handle CeFindFirstFile(const char16_t* pattern, FindData* findData)
{
    return SimulatedDevice::Instance().FindFirstFile(pattern, findData);
}

RAPI_EXPORT std::int32_t CeFindNextFile(Handle search, FindData* findData)
{
    return SimulatedDevice::Instance().FindNextFile(search, findData);
}

// Unlike the handle close export, this one accepts only search handles.
RAPI_EXPORT std::int32_t CeFindClose(Handle search)
{
    return SimulatedDevice::Instance().FindClose(search);
}

// Only the program and its command line matter on the device; the other options are ignored.
RAPI_EXPORT std::int32_t CeCreateProcess(const char16_t* applicationName, const char16_t* commandLine,
                                         void* /*processAttributes*/, void* /*threadAttributes*/,
                                         std::int32_t /*inheritHandles*/, std::uint32_t /*creationFlags*/,
                                         void* /*environment*/, const char16_t* /*currentDirectory*/,
                                         void* /*startupInfo*/, ProcessInformation* processInformation)
{
    return SimulatedDevice::Instance().CreateProcess(applicationName, commandLine, processInformation);
}

// Static, with no lock, because the error is kept per thread. It reports the last failing call on
// the calling thread.
RAPI_EXPORT std::uint32_t CeGetLastError()
{
    return SimulatedDevice::LastError();
}

// Returns the length in UTF-16 units without the terminator, or zero when the folder is unknown or
// the buffer is too small.
RAPI_EXPORT std::uint32_t CeGetSpecialFolderPath(std::int32_t folder, std::uint32_t bufferLength,
                                                 char16_t* buffer)
{
    return SimulatedDevice::Instance().GetSpecialFolderPath(folder, bufferLength, buffer);
}

// Writes the shortcut file through the same create and write paths as the other exports, so the
// fault settings apply to it too.
RAPI_EXPORT std::uint32_t CeSHCreateShortcut(const char16_t* shortcut, const char16_t* target)
{
    return SimulatedDevice::Instance().CreateShortcut(shortcut, target);
}

// The exports must match the types the caller binds them with.
static_assert(std::is_same_v<decltype(&CeRapiInitEx), CeRapiInitExFn>);
// A change to one of the bound function types stops the build here instead of failing at run time.
static_assert(std::is_same_v<decltype(&CeRapiUninit), CeRapiUninitFn>);
static_assert(std::is_same_v<decltype(&CeCreateFile), CeCreateFileFn>);
static_assert(std::is_same_v<decltype(&CeReadFile), CeReadFileFn>);
static_assert(std::is_same_v<decltype(&CeWriteFile), CeWriteFileFn>);
static_assert(std::is_same_v<decltype(&CeCloseHandle), CeCloseHandleFn>);
static_assert(std::is_same_v<decltype(&CeGetFileSize), CeGetFileSizeFn>);
static_assert(std::is_same_v<decltype(&CeCreateDirectory), CeCreateDirectoryFn>);
static_assert(std::is_same_v<decltype(&CeDeleteFile), CeDeleteFileFn>);
static_assert(std::is_same_v<decltype(&CeGetFileAttributes), CeGetFileAttributesFn>);
static_assert(std::is_same_v<decltype(&CeSetFileAttributes), CeSetFileAttributesFn>);
static_assert(std::is_same_v<decltype(&CeFindFirstFile), CeFindFirstFileFn>);
static_assert(std::is_same_v<decltype(&CeFindNextFile), CeFindNextFileFn>);
static_assert(std::is_same_v<decltype(&CeFindClose), CeFindCloseFn>);
static_assert(std::is_same_v<decltype(&CeMoveFile), CeMoveFileFn>);
static_assert(std::is_same_v<decltype(&CeCreateProcess), CeCreateProcessFn>);
static_assert(std::is_same_v<decltype(&CeGetLastError), CeGetLastErrorFn>);
static_assert(std::is_same_v<decltype(&CeGetSpecialFolderPath), CeGetSpecialFolderPathFn>);
static_assert(std::is_same_v<decltype(&CeSHCreateShortcut), CeSHCreateShortcutFn>);
