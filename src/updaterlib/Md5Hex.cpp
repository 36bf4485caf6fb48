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
    // An odd length reads as if a '0' came first: the first byte then has only its low digit.
    const std::size_t odd = text.size() % 2;
    file.md5.resize((text.size() + odd) / 2);
    for (std::size_t i = 0; i < file.md5.size(); ++i)
    {
        const uint8_t high = i == 0 && odd != 0 ? 0 : NibbleValue(text[2 * i - odd]);
        file.md5[i] = static_cast<uint8_t>((high << 4) | NibbleValue(text[2 * i + 1 - odd]));
    }
}

} // namespace updaterlib
