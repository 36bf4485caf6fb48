/*
 * Removes an installation of the old layout. For a card, the work passes straight to
 * OldInstallation::CheckAndRemove. For the device, the same decisions are repeated over the
 * RapiConnector: first whether an old layout is present at all (a "defs" folder that holds files),
 * then whether OldInstallation::IsCurrent protects it, and only then are the files of each folder
 * in kFolders and the program file deleted. Deletion carries on past a failed file, and any
 * failure turns the result into Incomplete.
 */
#include "tools/rovenna_wizard/pages/OldLayoutRemoval.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Rapi.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"

#include <cstdint>
#include <vector>

namespace OldLayoutRemoval
{

namespace
{

namespace OldInstallation = updaterlib::OldInstallation;
using namespace platform::rapi;

// A path that does not exist counts as deleted. A read-only file has its flag cleared before the
// delete.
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
    // Only a failed delete returns false. The caller keeps deleting the other files anyway.
    LOG_ERROR(common::debug::channels::VelWizard,
              "Cannot delete '%s' of the old installation on the device") %
        path;
    return false;
}

} // namespace

Outcome RemoveOnCard(const std::string& installPath, bool databaseClaimsFiles)
{
    return OldInstallation::CheckAndRemove(installPath, databaseClaimsFiles);
}

Outcome RemoveOnDevice(RapiConnector& connector, const std::string& installPath, bool databaseClaimsFiles)
{
    // Three tests give None: no "defs" at all, a "defs" that is a file, or an empty folder.
    const std::uint32_t defs = connector.GetFileAttributes(installPath + "defs");
    // A "defs" folder emptied by an earlier removal stays (no call removes a folder): it no longer
    // marks an old installation, or every later synchronisation would empty the folders again.
    if (defs == INVALID_FILE_ATTRIBUTES || (defs & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        connector.ListDirectory(installPath + "defs").empty())
    {
        return Outcome::None;
    }
    bool holdsDatabase = false;
    // Because of the short-circuit "||", once one database name is found the remaining names are
    // not probed.
    for (const char* name : OldInstallation::kDatabaseNames)
    {
        holdsDatabase =
            holdsDatabase || connector.GetFileAttributes(installPath + name) != INVALID_FILE_ATTRIBUTES;
    }
    // A current installation is left untouched.
    if (OldInstallation::IsCurrent(installPath, holdsDatabase, databaseClaimsFiles))
    {
        return Outcome::Current;
    }
    LOG_INFO(common::debug::channels::VelWizard, "Removing the old installation in '%s' on the device") %
        installPath;
    bool removed = true;
    for (const char* folder : OldInstallation::kFolders)
    {
        const std::string path = installPath + folder;
        const std::vector<std::string> names = connector.ListDirectory(path);
        for (const std::string& name : names)
        {
            // The delete is written first so that it runs even after an earlier failure. With the
            // operands swapped, a false "removed" would skip every later file.
            removed = DeleteDeviceFile(connector, path + "\\" + name) && removed;
        }
        if (!names.empty())
        {
            LOG_INFO(common::debug::channels::VelWizard, "Emptied the old folder '%s' on the device") % path;
        }
    }
    // The program file is deleted after the folders, under the same rule.
    removed = DeleteDeviceFile(connector, installPath + OldInstallation::kProgram) && removed;
    if (!removed)
    {
        LOG_ERROR(common::debug::channels::VelWizard,
                  "The old installation in '%s' on the device was not removed completely") %
            installPath;
    }
    return removed ? Outcome::Removed : Outcome::Incomplete;
}

} // namespace OldLayoutRemoval
