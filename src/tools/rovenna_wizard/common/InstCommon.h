#pragma once

#include "tools/rovenna_wizard/common/DeviceConnectionPrompt.h"
#include "tools/rovenna_wizard/common/TargetState.h"

#include <optional>
#include <string>
#include <vector>

class DeviceAgent;
class RapiConnector;

// The wizard's common services: its registry key and work directory, the target state, the
// application folder on the target, the device connection check, folder helpers and the refresh of
// the target's free space. UI thread only.
namespace InstCommon
{

// The install-folder candidates below the target's root, in the order they are tried ('\'-separated;
// on a PC drive the separators become '/').
inline constexpr const char* kAppDirCandidates[] = {
    "Corvanta Tarvessa\\", "Program Files\\Velmar Software\\Rovenna\\", "ZavIro\\ZavIro\\"};

// "Software\Corvanta\TarvessaWizard".
const std::string& GetRegistryKey();

// The work directory, ending in '/': the registry value "TempDir" when it names an existing path,
// otherwise "inst_data/" in the executable's folder. Built (and created) on the first call.
const std::string& GetWorkDir();

// The rule behind GetWorkDir: tempDir when it is non-empty and exists (a separator added), else
// moduleDir + "/inst_data/". Creates every missing folder of the result.
std::string BuildWorkDir(const std::optional<std::string>& tempDir, const std::string& moduleDir);

// A work directory as messages name it to the user: without its trailing separators.
std::string WorkFolderName(const std::string& workDir);

// The executable's folder with '/' separators.
std::string GetModuleDir();

// The path ending in a separator: a path ending in '/' or '\' stays, another non-empty path gets
// `separator`, an empty one becomes the separator only when slashWhenEmpty is set.
std::string AddTrailingSlash(const std::string& path, bool slashWhenEmpty, char separator = '/');

// The process-wide target state.
TargetState& Target();

// The target's root: the chosen device storage's path ending in '\' in device mode, else the chosen
// drive's root ending in '/'.
std::string GetTargetRoot();

// The application folder below the target's root, ending in the target's separator: the first
// candidate that is a folder on the target (tested on the device in device mode), else the first.
std::string GetAppDir();

// The target's root followed by GetAppDir.
std::string GetInstallPath();

// Connects to the device, asking the user to retry while it fails; true when connected.
bool CheckDeviceConnection(RapiConnector& connector, DeviceConnectionPrompt& prompt);

// The plain files (no folders) of one PC folder that match the pattern, in name order: their names
// only, or the folder joined with each name.
std::vector<std::string> ListFilesRecursive(const std::string& folder, const std::string& pattern,
                                            bool namesOnly);

// Deletes the plain files of one PC folder, read-only ones too; the folder and its sub-folders stay.
// False when the folder cannot be searched or a file cannot be deleted. Links inside go as links; a
// folder that is itself a link is refused.
bool DeleteDirectoryRecursive(const std::string& folder);

// Deletes the file `name` (a relative path) of a PC folder, a read-only one too (its attribute cleared
// first), never through a link: a folder that is a link, or a link on the way, is refused
// (ERROR_STOPPED_ON_SYMLINK); a link named as the file goes as a link, what it points to untouched.
bool DeleteFileIn(const std::string& folder, const std::string& name);

// The device's storages through the agent (DeviceAgent::GetMountPoints), the prompt keeping the
// user informed and able to give up while the agent is awaited; the agent's result.
int ReadMountPoints(DeviceAgent& agent, DeviceConnectionPrompt& prompt, std::vector<MountPoint>& mountPoints);

// Refreshes the total and free bytes of the chosen target: the device's mount point of the same path
// (through the agent, after the connection check) or the removable drive with the same root.
void EnumerateStorages(DeviceAgent& agent, DeviceConnectionPrompt& prompt);

} // namespace InstCommon
