#pragma once

#include <cstdint>
#include <string>

// An installation of the old layout in an install folder: a "defs" folder marks it, and the folders
// below and the old program are deleted when the current layout takes its place. The rules that keep
// that deletion to what the old installation owns live here, for the update service's folder check and
// for the wizard, which removes an old installation on a card folder or over the device connection:
//
// - "defs" alone does not make an old installation: the folders of the old layout are also those of a
//   current one, and hold the user's own files. A folder that holds a package database ("packages",
//   or its new copy "packages.new") is a current installation, and so is one whose files the target's
//   database claims: nothing of either is removed.
// - A deletion never leaves the install folder: a folder or file of the old layout that is a link is
//   removed as a link, and what it points to is never entered (the log says so).
namespace updaterlib::OldInstallation
{

// The folders of the old layout, "defs" last: it marks the layout until everything else is gone.
inline constexpr const char* kFolders[] = {"fonts",   "gps",   "history", "loc",    "maps",
                                           "scripts", "skins", "traces",  "voices", "defs"};
inline constexpr const char* kProgram = "Rovenna.exe";
// The names of the package database that mark a current installation.
inline constexpr const char* kDatabaseNames[] = {"packages", "packages.new"};

// What a check of an install folder found and did.
enum class Outcome
{
    None,      // no old installation there
    Current,   // a "defs" folder in a current installation: nothing removed
    Removed,   // the old installation is gone
    Incomplete // the removal stopped: part of the old installation is left
};

// Kind 3 and layout 1 when folder/"defs" is a folder, else -1 and -1.
void Detect(const std::string& folder, int32_t& kind, int32_t& layout);

// Deletes the folders of the old layout (layout 1) and its program from a folder of the PC's file
// system, links as links; false for another layout, or at the first folder or file that stays.
bool Remove(const std::string& folder, int32_t layout);

// True (and logged why) when a folder with "defs" is a current installation: it holds a database, or
// the target's database claims installed files.
bool IsCurrent(const std::string& folder, bool holdsDatabase, bool databaseClaimsFiles);

// Detect, the rules above and Remove, on a folder of the PC's file system. databaseClaimsFiles: the
// target's package database calls some file installed (or cannot tell).
Outcome CheckAndRemove(const std::string& folder, bool databaseClaimsFiles);

} // namespace updaterlib::OldInstallation
