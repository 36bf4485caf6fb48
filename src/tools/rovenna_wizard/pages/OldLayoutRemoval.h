#pragma once

#include "updaterlib/OldInstallation.h"

#include <string>

class RapiConnector;

// Removal of an installation of the old layout (a "defs" folder in the install folder), which a
// successful synchronisation asks for, by the rules of updaterlib::OldInstallation: nothing of a
// current installation, nothing through a link. On a card the install folder is a PC path and the
// update library removes it; on the device the same folders are emptied over the device connection,
// so a device path never reaches the PC's file system.
namespace OldLayoutRemoval
{

using Outcome = updaterlib::OldInstallation::Outcome;

// Card target. databaseClaimsFiles: the target's package database calls some file installed.
Outcome RemoveOnCard(const std::string& installPath, bool databaseClaimsFiles);

// Device target (installPath ends in '\'): deletes the files of the old layout's folders and its
// program, read-only ones too. The device library has no call that removes a folder, so the emptied
// folders stay, and only a "defs" folder that holds files marks the old layout. Incomplete when a file
// could not be deleted.
Outcome RemoveOnDevice(RapiConnector& connector, const std::string& installPath, bool databaseClaimsFiles);

} // namespace OldLayoutRemoval
