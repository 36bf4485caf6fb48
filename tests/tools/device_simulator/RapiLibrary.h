#pragma once

#include "libs/platform/Rapi.h"

#include <string>

namespace tools::device_simulator::test
{

// The device library loaded from the build's program folder and bound by name, the way the wizard
// binds it. Loaded once per process and never unloaded.
struct RapiLibrary
{
    platform::rapi::CeRapiInitExFn CeRapiInitEx = nullptr;
    platform::rapi::CeRapiUninitFn CeRapiUninit = nullptr;
    platform::rapi::CeCreateFileFn CeCreateFile = nullptr;
    platform::rapi::CeReadFileFn CeReadFile = nullptr;
    platform::rapi::CeWriteFileFn CeWriteFile = nullptr;
    platform::rapi::CeCloseHandleFn CeCloseHandle = nullptr;
    platform::rapi::CeGetFileSizeFn CeGetFileSize = nullptr;
    platform::rapi::CeCreateDirectoryFn CeCreateDirectory = nullptr;
    platform::rapi::CeDeleteFileFn CeDeleteFile = nullptr;
    platform::rapi::CeGetFileAttributesFn CeGetFileAttributes = nullptr;
    platform::rapi::CeSetFileAttributesFn CeSetFileAttributes = nullptr;
    platform::rapi::CeFindFirstFileFn CeFindFirstFile = nullptr;
    platform::rapi::CeFindNextFileFn CeFindNextFile = nullptr;
    platform::rapi::CeFindCloseFn CeFindClose = nullptr;
    platform::rapi::CeCreateProcessFn CeCreateProcess = nullptr;
    platform::rapi::CeGetLastErrorFn CeGetLastError = nullptr;
    platform::rapi::CeGetSpecialFolderPathFn CeGetSpecialFolderPath = nullptr;
    platform::rapi::CeSHCreateShortcutFn CeSHCreateShortcut = nullptr;

    std::string loadError; // empty when the library and every function were found

    static const RapiLibrary& Get();
};

} // namespace tools::device_simulator::test
