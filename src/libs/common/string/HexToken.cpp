/*
 * Makes and checks tokens of lower-case hexadecimal digits. RandomHexToken draws 32 bits at a time
 * from std::random_device and spends them four bits per digit, lowest nibble first.
 */
#include "libs/common/string/HexToken.h"

#include <cstdint>
#include <random>

namespace common::string
{

std::string RandomHexToken(std::size_t digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::string token;
    token.reserve(digits);
    while (token.size() < digits)
    {
        std::uint32_t bits = source();
        // Each draw yields up to eight digits; the last draw is cut short once the token is full.
        for (int i = 0; i < 8 && token.size() < digits; ++i, bits >>= 4)
        {
            token += kDigits[bits & 0xf];
        }
    }
    return token;
}

bool IsHexToken(std::string_view text, std::size_t digits)
{
    if (text.size() != digits)
    {
        return false;
    }
    for (const char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    return true;
}

} // namespace common::string
