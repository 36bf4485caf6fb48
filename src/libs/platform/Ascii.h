#pragma once

#include <algorithm>
#include <string_view>

namespace common::string
{

// Kept in the platform layer, below the common runtime, so that both can fold case.
// ASCII-only case folding: bytes outside 'A'-'Z' / 'a'-'z' (UTF-8 sequences included) stay as they are,
// whatever the process locale.
inline constexpr char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline constexpr char ToUpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline constexpr bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

// The text without the blanks (by default spaces and tabs) at its start and end.
inline constexpr std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " \t")
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace common::string
