#include "updaterlib/Md5Hex.h"

namespace updaterlib
{

namespace
{

uint8_t NibbleValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

} // namespace

std::string Md5ToHex(const PackageFile& file)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(file.md5.size() * 2);
    for (uint8_t byte : file.md5)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

void HexToMd5(std::string_view text, PackageFile& file)
{
    std::string digits;
    if (text.size() % 2 != 0)
        digits = "0";
    digits.append(text);
    file.md5.resize(digits.size() / 2);
    for (size_t i = 0; i < file.md5.size(); ++i)
        file.md5[i] = static_cast<uint8_t>((NibbleValue(digits[2 * i]) << 4) | NibbleValue(digits[2 * i + 1]));
}

} // namespace updaterlib
