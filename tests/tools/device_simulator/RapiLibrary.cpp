/*
 * Loads the device library once from the build's bin folder and binds its functions by name into a
 * RapiLibrary. loadError gathers every problem: either the open failure or each missing name. Get
 * keeps the single result in a function-local static, so every caller shares the same pointers and
 * the library stays loaded.
 */
#include "tools/device_simulator/RapiLibrary.h"

#include <dlfcn.h>

namespace tools::device_simulator::test
{
namespace
{

// Stores the symbol found under name in target. When it is absent, target stays null and " missing
// <name>" is appended, so two absent names give " missing CeReadFile missing CeFindClose".
template <typename Fn> void Bind(void* module, const char* name, Fn& target, std::string& error)
{
    target = reinterpret_cast<Fn>(::dlsym(module, name));
    if (target == nullptr)
    {
        error += std::string(" missing ") + name;
    }
}

RapiLibrary Load()
{
    RapiLibrary library;
    // RTLD_NOW resolves the library's own dependencies at open time, so a broken build fails here
    // rather than at a later call. RTLD_LOCAL keeps its symbols out of the global scope.
    void* module = ::dlopen(TV_BINARY_DIR "/bin/librapi.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        // On a failed open, every function pointer stays null and only the loader's message is
        // kept.
        library.loadError = ::dlerror();
        return library;
    }
    // Binding goes on past a missing function, so one message names all of them.
    std::string& e = library.loadError;
    Bind(module, "CeRapiInitEx", library.CeRapiInitEx, e);
    Bind(module, "CeRapiUninit", library.CeRapiUninit, e);
    Bind(module, "CeCreateFile", library.CeCreateFile, e);
    Bind(module, "CeReadFile", library.CeReadFile, e);
    Bind(module, "CeWriteFile", library.CeWriteFile, e);
    Bind(module, "CeCloseHandle", library.CeCloseHandle, e);
    Bind(module, "CeGetFileSize", library.CeGetFileSize, e);
    Bind(module, "CeCreateDirectory", library.CeCreateDirectory, e);
    Bind(module, "CeDeleteFile", library.CeDeleteFile, e);
    Bind(module, "CeGetFileAttributes", library.CeGetFileAttributes, e);
    Bind(module, "CeSetFileAttributes", library.CeSetFileAttributes, e);
    Bind(module, "CeFindFirstFile", library.CeFindFirstFile, e);
    Bind(module, "CeFindNextFile", library.CeFindNextFile, e);
    Bind(module, "CeFindClose", library.CeFindClose, e);
    Bind(module, "CeCreateProcess", library.CeCreateProcess, e);
    Bind(module, "CeGetLastError", library.CeGetLastError, e);
    Bind(module, "CeGetSpecialFolderPath", library.CeGetSpecialFolderPath, e);
    Bind(module, "CeSHCreateShortcut", library.CeSHCreateShortcut, e);
    return library;
}

} // namespace

const RapiLibrary& RapiLibrary::Get()
{
    // Initialised on the first call only, with thread-safe static initialisation; the module
    // handle is never closed.
    static const RapiLibrary library = Load();
    return library;
}

} // namespace tools::device_simulator::test
