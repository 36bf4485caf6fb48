#include "tools/rovenna_wizard/pages/OldLayoutRemoval.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Rapi.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "updaterlib/UpdaterService.h"

#include <cstdint>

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

} // namespace

bool RemoveOnCard(const std::string& installPath)
{
    std::int32_t kind = -1;
    std::int32_t layout = -1;
    updaterlib::UpdaterService::DetectInstallation(installPath, kind, layout);
    if (kind != 3)
    {
        return false;
    }
    LOG_INFO(common::debug::channels::VelWizard, "Removing the old installation in '%s'") % installPath;
    return updaterlib::UpdaterService::RemoveOldInstallation(installPath, layout);
}

bool RemoveOnDevice(RapiConnector& connector, const std::string& installPath)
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
    LOG_INFO(common::debug::channels::VelWizard, "Removing the old installation in '%s' on the device") %
        installPath;
    bool removed = true;
    for (const char* folder : kFolders)
    {
        const std::string path = installPath + folder;
        for (const std::string& name : connector.ListDirectory(path))
        {
            removed = DeleteDeviceFile(connector, path + "\\" + name) && removed;
        }
    }
    return DeleteDeviceFile(connector, installPath + kOldProgram) && removed;
}

} // namespace OldLayoutRemoval
