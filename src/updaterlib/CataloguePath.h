#pragma once

#include "updaterlib/Package.h"

#include <string>
#include <string_view>

namespace updaterlib
{

// Whether a relative path from the catalogue stays inside the folder it is joined to: it is not
// absolute, names no drive or stream (no ':'), has no "." or ".." component and no NUL. Both '/' and '\\'
// separate components. An empty text passes only when allowEmpty is set.
bool IsSafeCataloguePath(std::string_view path, bool allowEmpty);

// Whether a file placed at filePath in targetDir, below the work folder, would take the place of the
// package database "packages" or of a file that goes with it (its journal and other "packages-" files
// of the database engine, and the "packages.new" copy the wizard writes). Names compare without
// regard to ASCII case, as on the targets' file systems; "." components count for nothing (a safe path
// has none, but the rows of an older database may).
bool NamesPackageDatabase(std::string_view targetDir, std::string_view filePath);

// Whether a file of the catalogue may be placed where it says: a safe, possibly empty target folder,
// a safe file path that names a file (not empty, no trailing separator), and not the package database.
// When not, reason (if given) says why.
bool IsSafeFilePlace(std::string_view targetDir, std::string_view filePath, std::string* reason = nullptr);

// A file's place below the install folder in one spelling, by which two places are compared as the
// target compares names: '/' between components, empty components left out, and ASCII letters folded
// when the target ignores case.
std::string FilePlaceKey(std::string_view targetDir, std::string_view filePath, bool ignoreCase);

// Whether every file of the package may be placed where it says (IsSafeFilePlace). When not, reason
// names the first offending file.
bool HasSafeFilePaths(const Package& package, std::string& reason);

} // namespace updaterlib
