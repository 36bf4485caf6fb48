#pragma once

#include <string>

class RapiConnector;

// Removal of an installation of the old layout (a "defs" folder in the install folder), which a
// successful synchronisation asks for. On a card the install folder is a PC path and the update
// library removes it; on the device the same folders are emptied over the device connection, so a
// device path never reaches the PC's file system.
//
// A folder "defs" alone does not make an old installation: the folders of the old layout are also
// those of a current one, and hold the user's own files. A folder that holds a package database
// ("packages", or its new copy "packages.new") is a current installation, and so is one whose files
// the target's database claims: nothing of either is removed.
namespace OldLayoutRemoval
{

// The folders of the old layout, "defs" last: it marks the layout until everything else is gone.
inline constexpr const char* kFolders[] = {"fonts",   "gps",   "history", "loc",    "maps",
                                           "scripts", "skins", "traces",  "voices", "defs"};
inline constexpr const char* kOldProgram = "Rovenna.exe";

// Card target: true when an old installation was found and removed. databaseClaimsFiles: the
// target's package database calls some file installed.
bool RemoveOnCard(const std::string& installPath, bool databaseClaimsFiles);

// Device target (installPath ends in '\'): deletes the files of the old layout's folders and its
// program, read-only ones too. The device library has no call that removes a folder, so the emptied
// folders stay, and only a "defs" folder that holds files marks the old layout. True when an old
// installation was found and every file could be deleted.
bool RemoveOnDevice(RapiConnector& connector, const std::string& installPath, bool databaseClaimsFiles);

} // namespace OldLayoutRemoval
