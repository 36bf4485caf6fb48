/*
 * Holds the wizard's shared state and path helpers. It builds the work directory once, from a
 * registry value or the executable's folder. It derives the chosen target's root and application
 * folder and runs a device connection loop driven by a prompt. It also lists and deletes files in
 * PC folders without following links. Target() is the one state read by GetTargetRoot, GetAppDir
 * and GetInstallPath; EnumerateStorages also writes its size fields. Device paths use '\' and are
 * probed through the connector; PC paths use '/'.
 */
#include "tools/rovenna_wizard/common/InstCommon.h"

#include "tools/rovenna_wizard/device/DeviceAgent.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/Drives.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/FindFile.h"
#include "libs/platform/Rapi.h"
#include "libs/platform/Registry.h"
#include "libs/platform/WindowsError.h"

using common::debug::channels::VelWizard;

namespace InstCommon
{

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsFolder(std::uint32_t attributes)
{
    return attributes != platform::INVALID_FILE_ATTRIBUTES &&
           (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Rewrites every separator, so "a\b/c" with '/' becomes "a/b/c".
std::string WithSeparator(std::string path, char separator)
{
    for (char& c : path)
    {
        if (IsSeparator(c))
        {
            c = separator;
        }
    }
    return path;
}

} // namespace

const std::string& GetRegistryKey()
{
    static const std::string key = "Software\\Corvanta\\TarvessaWizard";
    return key;
}

const std::string& GetWorkDir()
{
    // Built on the first call, so a later change of the registry value is not seen for the rest of
    // the run.
    static const std::string workDir =
        BuildWorkDir(platform::ReadRegistryString(GetRegistryKey(), "TempDir"), GetModuleDir());
    return workDir;
}

std::string BuildWorkDir(const std::optional<std::string>& tempDir, const std::string& moduleDir)
{
    std::string result;
    // An empty value, or one naming a path that does not exist, falls back to "inst_data/" under
    // the executable's folder.
    if (tempDir && !tempDir->empty() &&
        platform::GetFileAttributes(*tempDir) != platform::INVALID_FILE_ATTRIBUTES)
    {
        result = AddTrailingSlash(*tempDir, false);
    }
    else
    {
        result = AddTrailingSlash(moduleDir, false) + "inst_data/";
    }
    // A creation failure is only logged. The path is still returned, and later file operations in
    // it fail on their own.
    if (!common::file::CreateDirPath(common::string::BasicStringRef(result)))
    {
        LOG_ERROR(VelWizard, "Cannot create the work directory '%s'") % result;
    }
    return result;
}

std::string WorkFolderName(const std::string& workDir)
{
    std::string folder = workDir;
    // Keeps at least one character, so "/" stays "/" while "D:/work//" becomes "D:/work".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
    {
        folder.pop_back();
    }
    return folder;
}

std::string GetModuleDir()
{
    std::string folder;
    if (!common::file::GetExecutableDir(folder))
    {
        LOG_ERROR(VelWizard, "Cannot find the executable's folder");
    }
    return folder;
}

std::string AddTrailingSlash(const std::string& path, bool slashWhenEmpty, char separator)
{
    if (path.empty())
    {
        // An empty path yields the separator only when asked; otherwise it stays empty, so joining
        // it to a relative name does not start at a root.
        return slashWhenEmpty ? std::string(1, separator) : std::string();
    }
    return IsSeparator(path.back()) ? path : path + separator;
}

TargetState& Target()
{
    static TargetState state;
    return state;
}

std::string GetTargetRoot()
{
    const TargetState& target = Target();
    // Each target type uses its own separator: "\Card" becomes "\Card\", while "E:" becomes "E:/".
    return target.deviceMode ? AddTrailingSlash(target.device.m_path, true, '\\')
                             : AddTrailingSlash(target.drive.m_root, true, '/');
}

std::string GetAppDir()
{
    const bool device = Target().deviceMode;
    const std::string root = GetTargetRoot();
    const char separator = device ? '\\' : '/';
    for (const char* candidate : kAppDirCandidates)
    {
        const std::string folder = WithSeparator(candidate, separator);
        // A device folder is looked up on the device: the PC does not hold the device's paths.
        const std::uint32_t attributes = device ? RapiConnector::QueryAttributes(root + folder)
                                                : platform::GetFileAttributes(root + folder);
        // Only a folder counts; a file with the candidate's name is passed over.
        if (IsFolder(attributes))
        {
            return folder;
        }
    }
    // When no candidate exists, the first one is still returned, so callers get a path even before
    // the folder is there.
    return WithSeparator(kAppDirCandidates[0], separator);
}

std::string GetInstallPath()
{
    return GetTargetRoot() + GetAppDir();
}

bool CheckDeviceConnection(RapiConnector& connector, DeviceConnectionPrompt& prompt)
{
    // When a caller already holds the wait cursor, it is neither shown nor restored here, so the
    // caller's cursor is left as it was.
    const bool ownCursor = !Target().cursorHeld;
    if (ownCursor)
    {
        prompt.ShowWaitCursor(true);
    }
    // Loops until a connect succeeds or the user declines a retry. The final answer is read from
    // IsConnected rather than from the last Connect call.
    while (!connector.Connect() && prompt.AskRetry())
    {
    }
    if (ownCursor)
    {
        prompt.ShowWaitCursor(false);
    }
    return connector.IsConnected();
}

std::vector<std::string> ListFilesRecursive(const std::string& folder, const std::string& pattern,
                                            bool namesOnly)
{
    std::vector<std::string> files;
    const std::string base = AddTrailingSlash(folder, false);
    platform::FindData data;
    // No match, or a folder that cannot be searched, gives an empty list rather than an error.
    const platform::FindHandle search = platform::FindFirstFile(base + pattern, &data);
    if (search == platform::INVALID_FIND_HANDLE)
    {
        return files;
    }
    do
    {
        if (data.fileName == "." || data.fileName == ".." ||
            (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            continue;
        }
        files.push_back(namesOnly ? data.fileName : base + data.fileName);
    } while (platform::FindNextFile(search, &data));
    platform::FindClose(search);
    return files;
}

bool DeleteFileIn(const std::string& folder, const std::string& name)
{
    // The files of a linked folder are not this folder's: the link is never followed.
    if (common::file::IsLink(folder))
    {
        LOG_ERROR(VelWizard, "'%s' is a link: nothing behind it is deleted") % folder;
        // Sets the last error so callers that log GetLastError see why the delete was refused.
        platform::SetLastError(platform::ERROR_STOPPED_ON_SYMLINK);
        return false;
    }
    const std::string path = AddTrailingSlash(folder, false) + name;
    // Cleared on the file itself only: through a link it would change what the link points to.
    if (!common::file::IsLink(path))
    {
        platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
    }
    return common::file::RemoveFileBelow(folder, name);
}

bool DeleteDirectoryRecursive(const std::string& folder)
{
    const std::string base = AddTrailingSlash(folder, false);
    if (common::file::IsLink(folder))
    {
        LOG_ERROR(VelWizard, "'%s' is a link: nothing behind it is deleted") % folder;
        platform::SetLastError(platform::ERROR_STOPPED_ON_SYMLINK);
        return false;
    }
    platform::FindData data;
    const platform::FindHandle search = platform::FindFirstFile(base + "*", &data);
    if (search == platform::INVALID_FIND_HANDLE)
    {
        return false;
    }
    bool ok = true;
    do
    {
        if (data.fileName == "." || data.fileName == ".." ||
            (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            continue;
        }
        if (!DeleteFileIn(base, data.fileName))
        {
            LOG_ERROR(VelWizard, "Cannot delete '%s': %u") % (base + data.fileName) %
                platform::GetLastError();
            ok = false;
            break;
        }
    } while (platform::FindNextFile(search, &data));
    // A search that stopped for any reason other than running out of names counts as failed, even
    // when every file seen was deleted.
    const bool finished = ok && platform::GetLastError() == platform::ERROR_NO_MORE_FILES;
    platform::FindClose(search);
    return finished;
}

int ReadMountPoints(DeviceAgent& agent, DeviceConnectionPrompt& prompt, std::vector<MountPoint>& mountPoints)
{
    // The agent's timeouts change only for this call: a copy gains the prompt's give-up check, and
    // the original set is put back whatever the result.
    const RapiConnector::AgentTimeouts kept = agent.GetTimeouts();
    RapiConnector::AgentTimeouts timeouts = kept;
    timeouts.keepWaiting = [&prompt] { return prompt.KeepWaiting(); };
    agent.SetTimeouts(timeouts);
    const int result = agent.GetMountPoints(mountPoints);
    agent.SetTimeouts(kept);
    // Runs after the timeouts are restored, so the prompt ends its wait display whether the read
    // finished, failed or was abandoned.
    prompt.WaitEnded();
    return result;
}

void EnumerateStorages(DeviceAgent& agent, DeviceConnectionPrompt& prompt)
{
    TargetState& target = Target();
    if (target.deviceMode)
    {
        if (!CheckDeviceConnection(agent, prompt))
        {
            return;
        }
        // The agent is installed on the device before it is asked for the mount points.
        agent.Install();
        std::vector<MountPoint> mountPoints;
        if (ReadMountPoints(agent, prompt, mountPoints) != DeviceAgent::kDone)
        {
            return;
        }
        for (const MountPoint& mountPoint : mountPoints)
        {
            // The chosen storage is matched by path and replaced whole, taking its fresh sizes. No
            // match or a failed read leaves the old values.
            if (mountPoint.m_path == target.device.m_path)
            {
                target.device = mountPoint;
                return;
            }
        }
        return;
    }
    for (const platform::RemovableDrive& drive : platform::GetRemovableDrives())
    {
        std::uint64_t freeBytes = 0;
        std::uint64_t totalBytes = 0;
        // Only the removable drive whose root equals the chosen one is measured. A failed space
        // query keeps looking, and no match leaves the stored sizes unchanged.
        if (drive.root == AddTrailingSlash(target.drive.m_root, true) &&
            platform::GetDriveSpace(drive.root, freeBytes, totalBytes))
        {
            target.drive.m_freeBytes = freeBytes;
            target.drive.m_totalBytes = totalBytes;
            return;
        }
    }
}

} // namespace InstCommon
