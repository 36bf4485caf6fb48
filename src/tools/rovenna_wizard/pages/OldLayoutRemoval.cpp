#include "tools/rovenna_wizard/pages/OldLayoutRemoval.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/Rapi.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "updaterlib/UpdaterService.h"

#include <cstdint>
#include <vector>

namespace OldLayoutRemoval
{

namespace
{

using namespace platform::rapi;

bool DeleteDeviceFile(RapiConnector& connector, const std::string& path)
{
    const std::uint32_t attributes = connector.GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        return true; // nothing there
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        connector.SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    }
    if (connector.DeleteFile(path))
    {
        return true;
    }
    LOG_ERROR(common::debug::channels::VelWizard,
              "Cannot delete '%s' of the old installation on the device") %
        path;
    return false;
}

// The names of the package database that mark a current installation.
constexpr const char* kDatabaseNames[] = {"packages", "packages.new"};

// Logs why a folder with "defs" is not removed; true when it is a current installation.
bool IsCurrentInstallation(const std::string& installPath, bool holdsDatabase, bool databaseClaimsFiles)
{
    if (holdsDatabase)
    {
        LOG_INFO(common::debug::channels::VelWizard,
                 "'%s' holds a package database: a current installation, nothing of it is removed") %
            installPath;
        return true;
    }
    if (databaseClaimsFiles)
    {
        LOG_WARNING(common::debug::channels::VelWizard,
                    "The package database claims files in '%s': a current installation, nothing of it is "
                    "removed") %
            installPath;
        return true;
    }
    return false;
}

} // namespace

bool RemoveOnCard(const std::string& installPath, bool databaseClaimsFiles)
{
    std::int32_t kind = -1;
    std::int32_t layout = -1;
    updaterlib::UpdaterService::DetectInstallation(installPath, kind, layout);
    if (kind != 3)
    {
        return false;
    }
    bool holdsDatabase = false;
    for (const char* name : kDatabaseNames)
    {
        const std::string path = installPath + name;
        holdsDatabase =
            holdsDatabase || common::file::Exists(common::string::BasicStringRef(path.data(), path.size()));
    }
    if (IsCurrentInstallation(installPath, holdsDatabase, databaseClaimsFiles))
    {
        return false;
    }
    LOG_INFO(common::debug::channels::VelWizard, "Removing the old installation in '%s'") % installPath;
    return updaterlib::UpdaterService::RemoveOldInstallation(installPath, layout);
}

bool RemoveOnDevice(RapiConnector& connector, const std::string& installPath, bool databaseClaimsFiles)
{
    using namespace platform::rapi;
    const std::uint32_t defs = connector.GetFileAttributes(installPath + "defs");
    // A "defs" folder emptied by an earlier removal stays (no call removes a folder): it no longer
    // marks an old installation, or every later synchronisation would empty the folders again.
    if (defs == INVALID_FILE_ATTRIBUTES || (defs & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        connector.ListDirectory(installPath + "defs").empty())
    {
        return false;
    }
    bool holdsDatabase = false;
    for (const char* name : kDatabaseNames)
    {
        holdsDatabase =
            holdsDatabase || connector.GetFileAttributes(installPath + name) != INVALID_FILE_ATTRIBUTES;
    }
    if (IsCurrentInstallation(installPath, holdsDatabase, databaseClaimsFiles))
    {
        return false;
    }
    LOG_INFO(common::debug::channels::VelWizard, "Removing the old installation in '%s' on the device") %
        installPath;
    bool removed = true;
    for (const char* folder : kFolders)
    {
        const std::string path = installPath + folder;
        const std::vector<std::string> names = connector.ListDirectory(path);
        for (const std::string& name : names)
        {
            removed = DeleteDeviceFile(connector, path + "\\" + name) && removed;
        }
        if (!names.empty())
        {
            LOG_INFO(common::debug::channels::VelWizard, "Emptied the old folder '%s' on the device") % path;
        }
    }
    return DeleteDeviceFile(connector, installPath + kOldProgram) && removed;
}

} // namespace OldLayoutRemoval
