#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools::device_simulator
{

// A zero-terminated UTF-16 text as UTF-8; nothing for a null pointer or a lone surrogate.
std::optional<std::string> Utf16ToUtf8(const char16_t* text);

// UTF-8 as UTF-16; nothing when the UTF-8 is malformed.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// A file name in the form used to compare names without regard to case: ASCII, Latin-1, Greek and
// Cyrillic capitals are lowered. Malformed UTF-8 is kept byte for byte, so it only equals itself.
std::u32string FoldName(std::string_view name);

// FoldName(a) == FoldName(b), without building either.
bool SameFoldedName(std::string_view a, std::string_view b);

// Whether a name matches a pattern of '*' (any run) and '?' (one character), ignoring case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

} // namespace tools::device_simulator
