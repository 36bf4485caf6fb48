#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common::string
{

// `digits` lower-case hexadecimal digits drawn from the system's random source: names and identities
// that nobody else can have made.
std::string RandomHexToken(std::size_t digits);

// Whether the text is exactly `digits` lower-case hexadecimal digits.
bool IsHexToken(std::string_view text, std::size_t digits);

} // namespace common::string
