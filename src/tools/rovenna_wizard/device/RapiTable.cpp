/*
 * Loads the device library with dlopen, from a set folder or else the executable's folder, and
 * binds its entry points by name into one process-wide table held in a function-local static. Load
 * may be called again: it clears the table and closes any earlier module first. IsLoaded runs Load
 * once on first use, then reports loaded only when every required entry point is bound. The find,
 * attribute-query and rename entry points are optional and may be null. Api returns the table
 * itself whether or not loading succeeded.
 */
#include "tools/rovenna_wizard/device/RapiTable.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"

#include <dlfcn.h>

namespace
{

struct TableState
{
    // Set on every Load, so IsLoaded triggers at most one automatic attempt, even after a failure.
    bool loadAttempted = false;
    void* module = nullptr;
    std::string folder;
    RapiEntryPoints api;
};

TableState& State()
{
    static TableState state;
    return state;
}

template <typename Fn> void Bind(void* module, const char* name, Fn& target)
{
    // A name that dlsym cannot find leaves the target null.
    target = reinterpret_cast<Fn>(::dlsym(module, name));
}

bool RequiredBound(const RapiEntryPoints& api)
{
    // Fourteen required entry points; CeFindFirstFile, CeFindNextFile, CeGetFileAttributes,
    // CeFindClose and CeMoveFile are optional.
    return api.CeRapiInitEx && api.CeCreateFile && api.CeRapiUninit && api.CeCreateDirectory &&
           api.CeSetFileAttributes && api.CeGetLastError && api.CeWriteFile && api.CeCloseHandle &&
           api.CeCreateProcess && api.CeGetFileSize && api.CeReadFile && api.CeDeleteFile &&
           api.CeGetSpecialFolderPath && api.CeSHCreateShortcut;
}

} // namespace

void RapiTable::SetLibraryFolder(const std::string& folder)
{
    // Takes effect only at the next Load.
    State().folder = folder;
}

bool RapiTable::Load()
{
    TableState& state = State();
    state.loadAttempted = true;
    // The table is cleared first so that a failed reload leaves no pointers into the module closed
    // below.
    state.api = RapiEntryPoints{};
    if (state.module != nullptr)
    {
        ::dlclose(state.module);
        state.module = nullptr;
    }
    std::string folder = state.folder;
    // An empty folder falls back to the executable's folder.
    if (folder.empty() && !common::file::GetExecutableDir(folder))
    {
        LOG_ERROR(common::debug::channels::VelWizard, "Cannot find the executable's folder");
        return false;
    }
    if (folder.back() != '/')
    {
        folder += '/';
    }
    const std::string path = folder + kLibraryName;
    // RTLD_NOW resolves the library's symbols at load, and RTLD_LOCAL keeps them out of the way of
    // other modules.
    state.module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (state.module == nullptr)
    {
        const char* error = ::dlerror();
        LOG_WARNING(common::debug::channels::VelWizard, "Device library not loaded: %s") % (error ? error : path.c_str());
        return false;
    }
    RapiEntryPoints& api = state.api;
    Bind(state.module, "CeRapiInitEx", api.CeRapiInitEx);
    Bind(state.module, "CeCreateFile", api.CeCreateFile);
    Bind(state.module, "CeRapiUninit", api.CeRapiUninit);
    Bind(state.module, "CeCreateDirectory", api.CeCreateDirectory);
    Bind(state.module, "CeSetFileAttributes", api.CeSetFileAttributes);
    Bind(state.module, "CeGetLastError", api.CeGetLastError);
    Bind(state.module, "CeWriteFile", api.CeWriteFile);
    Bind(state.module, "CeCloseHandle", api.CeCloseHandle);
    Bind(state.module, "CeCreateProcess", api.CeCreateProcess);
    Bind(state.module, "CeGetFileSize", api.CeGetFileSize);
    Bind(state.module, "CeReadFile", api.CeReadFile);
    Bind(state.module, "CeDeleteFile", api.CeDeleteFile);
    Bind(state.module, "CeGetSpecialFolderPath", api.CeGetSpecialFolderPath);
    Bind(state.module, "CeSHCreateShortcut", api.CeSHCreateShortcut);
    Bind(state.module, "CeFindFirstFile", api.CeFindFirstFile);
    Bind(state.module, "CeFindNextFile", api.CeFindNextFile);
    Bind(state.module, "CeGetFileAttributes", api.CeGetFileAttributes);
    Bind(state.module, "CeFindClose", api.CeFindClose);
    Bind(state.module, "CeMoveFile", api.CeMoveFile);
    // On failure the module stays open and its bound pointers stay in the table, but IsLoaded
    // reports false.
    if (!RequiredBound(api))
    {
        LOG_WARNING(common::debug::channels::VelWizard, "Device library '%s' lacks a required function") % path;
        return false;
    }
    return true;
}

bool RapiTable::IsLoaded()
{
    if (!State().loadAttempted)
    {
        Load();
    }
    return RequiredBound(State().api);
}

const RapiEntryPoints& RapiTable::Api()
{
    return State().api;
}
