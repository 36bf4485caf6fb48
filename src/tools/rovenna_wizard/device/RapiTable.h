#pragma once

#include "libs/platform/Rapi.h"

#include <string>

// The process-wide table of the device library's entry points. The library is loaded by name from
// a folder (the executable's own by default) and its functions are bound by name, so that the wizard
// also runs where the library is missing: the device choice is then unavailable.
//
// The table is written only by Load, which runs at start-up before any other thread uses it; after
// that every thread only reads it.

struct RapiEntryPoints
{
    // The first fourteen, in binding order, must all be present for the library to count as loaded.
    platform::rapi::CeRapiInitExFn CeRapiInitEx = nullptr;
    platform::rapi::CeCreateFileFn CeCreateFile = nullptr;
    platform::rapi::CeRapiUninitFn CeRapiUninit = nullptr;
    platform::rapi::CeCreateDirectoryFn CeCreateDirectory = nullptr;
    platform::rapi::CeSetFileAttributesFn CeSetFileAttributes = nullptr;
    platform::rapi::CeGetLastErrorFn CeGetLastError = nullptr;
    platform::rapi::CeWriteFileFn CeWriteFile = nullptr;
    platform::rapi::CeCloseHandleFn CeCloseHandle = nullptr;
    platform::rapi::CeCreateProcessFn CeCreateProcess = nullptr;
    platform::rapi::CeGetFileSizeFn CeGetFileSize = nullptr;
    platform::rapi::CeReadFileFn CeReadFile = nullptr;
    platform::rapi::CeDeleteFileFn CeDeleteFile = nullptr;
    platform::rapi::CeGetSpecialFolderPathFn CeGetSpecialFolderPath = nullptr;
    platform::rapi::CeSHCreateShortcutFn CeSHCreateShortcut = nullptr;
    // Optional.
    platform::rapi::CeFindFirstFileFn CeFindFirstFile = nullptr;
    platform::rapi::CeFindNextFileFn CeFindNextFile = nullptr;
    platform::rapi::CeGetFileAttributesFn CeGetFileAttributes = nullptr;
    platform::rapi::CeFindCloseFn CeFindClose = nullptr;
    platform::rapi::CeMoveFileFn CeMoveFile = nullptr;
};

class RapiTable
{
public:
    // The library's file name.
    static constexpr const char* kLibraryName = "librapi.so";

    // The folder the next Load takes the library from; empty means the executable's folder.
    static void SetLibraryFolder(const std::string& folder);

    // Unloads a library loaded before, loads the library and binds every entry point found. True
    // when the library counts as loaded.
    static bool Load();

    // Loads the table when no load was attempted yet; true when the fourteen required entry points
    // are bound.
    static bool IsLoaded();

    // The entry points; every one is null when the library is not loaded.
    static const RapiEntryPoints& Api();
};
