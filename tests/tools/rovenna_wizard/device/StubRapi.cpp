// A device library that lacks some functions, to test how the binding treats missing entry points.
// Every function fails; only which names exist matters.
#include "libs/platform/Rapi.h"

using namespace platform::rapi;

// C linkage keeps each name unmangled, and default visibility exports it even when the library is
// built with hidden visibility.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

// Initialisation always fails, so no connection can be made through this library.
STUB_EXPORT HResult CeRapiInitEx(RapiInit*) { return E_FAIL; }
STUB_EXPORT HResult CeRapiUninit() { return S_OK; }
STUB_EXPORT Handle CeCreateFile(const char16_t*, std::uint32_t, std::uint32_t, void*, std::uint32_t, std::uint32_t,
                                Handle)
{
    // Every file open fails, whatever is asked for.
    return INVALID_HANDLE_VALUE;
}
STUB_EXPORT std::int32_t CeReadFile(Handle, void*, std::uint32_t, std::uint32_t*, void*) { return 0; }
#ifndef STUB_WITHOUT_REQUIRED
STUB_EXPORT std::int32_t CeWriteFile(Handle, const void*, std::uint32_t, std::uint32_t*, void*) { return 0; }
#endif
STUB_EXPORT std::int32_t CeCloseHandle(Handle) { return 0; }
// File sizes always come back as INVALID_FILE_SIZE.
STUB_EXPORT std::uint32_t CeGetFileSize(Handle, std::uint32_t*) { return INVALID_FILE_SIZE; }
STUB_EXPORT std::int32_t CeCreateDirectory(const char16_t*, void*) { return 0; }
STUB_EXPORT std::int32_t CeDeleteFile(const char16_t*) { return 0; }
STUB_EXPORT std::int32_t CeSetFileAttributes(const char16_t*, std::uint32_t) { return 0; }
STUB_EXPORT std::int32_t CeCreateProcess(const char16_t*, const char16_t*, void*, void*, std::int32_t, std::uint32_t,
                                         void*, const char16_t*, void*, ProcessInformation*)
{
    return 0;
}
// Returns the same fixed error code whatever call failed before it.
STUB_EXPORT std::uint32_t CeGetLastError() { return 1167; }
STUB_EXPORT std::uint32_t CeGetSpecialFolderPath(std::int32_t, std::uint32_t, char16_t*) { return 0; }
STUB_EXPORT std::uint32_t CeSHCreateShortcut(const char16_t*, const char16_t*) { return 0; }
