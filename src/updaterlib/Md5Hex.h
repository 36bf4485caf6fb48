#pragma once

#include "updaterlib/PackageFile.h"

#include <string>
#include <string_view>

namespace updaterlib
{

// The file's digest as lower-case hexadecimal, two digits per byte; empty for an empty digest.
std::string Md5ToHex(const PackageFile& file);

// Replaces the file's digest with the bytes the text spells. An odd-length text is read as if it
// began with '0'; a character that is no hexadecimal digit counts as 0.
void HexToMd5(std::string_view text, PackageFile& file);

} // namespace updaterlib
