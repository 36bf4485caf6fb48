/*
 * Detects an old-layout installation in a folder of the PC's file system and deletes it.
 * CheckAndRemove runs Detect, lets IsCurrent keep a folder that holds a database file or whose
 * files the caller's database claims, and only then calls Remove. Remove goes through the old
 * folders in their listed order and then the program, removing links as links, skipping what is
 * absent and stopping at the first item that stays.
 */
#include "updaterlib/OldInstallation.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/WindowsError.h"

namespace updaterlib::OldInstallation
{

namespace
{

using common::debug::channels::UpdaterService;

// Adds a separator only when the folder has none at its end, so "C:/nav" and "C:/nav/" both give
// "C:/nav/defs"; an empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

// Deletes a link of the old layout as a link; what it points to stays.
bool RemoveLink(const std::string& path)
{
    if (!common::file::RemoveFile(path))
    {
        LOG_ERROR(UpdaterService, "Cannot remove the link '%s' of the old installation (%u).") % path %
            platform::GetLastError();
        return false;
    }
    LOG_INFO(UpdaterService, "'%s' is a link: removed the link only, what it points to is left as it is.") %
        path;
    return true;
}

} // namespace

void Detect(const std::string& folder, int32_t& kind, int32_t& layout)
{
    // Both start at -1, so a folder without a "defs" folder reports nothing found.
    kind = -1;
    layout = -1;
    const std::string defs = JoinPath(folder, "defs");
    if (common::file::Exists(defs) && common::file::IsDir(defs))
    {
        kind = 3;
        layout = 1;
    }
}

bool Remove(const std::string& folder, int32_t layout)
{
    if (layout != 1)
        return false;
    for (const char* name : kFolders)
    {
        const std::string path = JoinPath(folder, name);
        // The link test comes before Exists and RemoveDirContents, so a linked folder is never
        // emptied through its link.
        if (common::file::IsLink(path))
        {
            if (!RemoveLink(path))
                return false;
            continue;
        }
        // An absent folder is skipped, so a rerun after an Incomplete removal carries on past what
        // is already gone.
        if (!common::file::Exists(path))
            continue;
        common::file::RemoveDirContents(path);
        if (!common::file::RemoveDir(path))
        {
            LOG_ERROR(UpdaterService, "Cannot remove the old folder '%s' (%u).") % path %
                platform::GetLastError();
            return false;
        }
        LOG_INFO(UpdaterService, "Removed the old folder '%s'.") % path;
    }
    const std::string program = JoinPath(folder, kProgram);
    // The program follows the folders' rules: a link goes as a link, and a missing program is no
    // failure.
    if (common::file::IsLink(program))
        return RemoveLink(program);
    if (common::file::Exists(program) && !common::file::RemoveFile(program))
    {
        LOG_ERROR(UpdaterService, "Cannot remove the old program '%s' (%u).") % program %
            platform::GetLastError();
        return false;
    }
    return true;
}

bool IsCurrent(const std::string& folder, bool holdsDatabase, bool databaseClaimsFiles)
{
    if (holdsDatabase)
    {
        LOG_INFO(UpdaterService,
                 "'%s' holds a package database: a current installation, nothing of it is removed.") %
            folder;
        return true;
    }
    if (databaseClaimsFiles)
    {
        LOG_WARNING(
            UpdaterService,
            "The package database claims files in '%s': a current installation, nothing of it is removed.") %
            folder;
        return true;
    }
    return false;
}

Outcome CheckAndRemove(const std::string& folder, bool databaseClaimsFiles)
{
    int32_t kind = -1;
    int32_t layout = -1;
    Detect(folder, kind, layout);
    if (kind != 3)
        return Outcome::None;
    bool holdsDatabase = false;
    // Either database name is enough; once one is found, the OR skips the remaining lookups.
    for (const char* name : kDatabaseNames)
        holdsDatabase = holdsDatabase || common::file::Exists(JoinPath(folder, name));
    if (IsCurrent(folder, holdsDatabase, databaseClaimsFiles))
        return Outcome::Current;
    LOG_INFO(UpdaterService, "Removing the old installation in '%s'.") % folder;
    if (Remove(folder, layout))
        return Outcome::Removed;
    LOG_ERROR(UpdaterService, "The old installation in '%s' was not removed completely.") % folder;
    return Outcome::Incomplete;
}

} // namespace updaterlib::OldInstallation
