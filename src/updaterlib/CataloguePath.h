#pragma once

#include "updaterlib/Package.h"

#include <string>
#include <string_view>

namespace updaterlib
{

// Whether a relative path from the catalogue stays inside the folder it is joined to: it is not
// absolute, names no drive or stream (no ':'), has no ".." component and no NUL. Both '/' and '\\'
// separate components. An empty text passes only when allowEmpty is set.
bool IsSafeCataloguePath(std::string_view path, bool allowEmpty);

// Whether every file of the package has a non-empty safe path and a safe (possibly empty) target
// folder. When not, reason names the first offending file.
bool HasSafeFilePaths(const Package& package, std::string& reason);

} // namespace updaterlib
