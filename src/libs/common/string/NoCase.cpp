/*
 * Compares, hashes and looks up byte strings with only ASCII letters folded through ToLowerAscii.
 * Strings that CompareNoCase calls equal also get equal HashNoCase values, because both lower
 * every byte the same way. FindNameNoCase scans a name table in order using the same comparison.
 */
#include "libs/common/string/NoCase.h"

#include "libs/platform/Ascii.h"

namespace common::util
{
using common::string::ToLowerAscii;

int CompareCharNoCase(char a, char b)
{
    const auto x = static_cast<signed char>(ToLowerAscii(a));
    const auto y = static_cast<signed char>(ToLowerAscii(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareNoCase(const char* x, std::size_t xLength, const char* y, std::size_t yLength)
{
    std::size_t i = 0;
    while (i < xLength && i < yLength && ToLowerAscii(x[i]) == ToLowerAscii(y[i]))
        ++i;
    // A proper prefix sorts first, whatever byte follows it in the longer string.
    if (i == xLength || i == yLength)
        return xLength < yLength ? -1 : xLength > yLength ? 1 : 0;
    // Both bytes exist here and their lowered forms differ, so the signed order of those two bytes
    // decides.
    return CompareCharNoCase(x[i], y[i]);
}

int CompareNoCase(common::string::BasicStringRef x, common::string::BasicStringRef y)
{
    return CompareNoCase(x.data(), x.size(), y.data(), y.size());
}

uint32_t HashNoCase(const char* text, std::size_t length)
{
    uint32_t h = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        // The byte joins as a signed value, sign-extended.
        const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ToLowerAscii(text[i]))));
        // The same step as CombineHashes, with the byte as the second hash; an empty text hashes
        // to 0.
        h ^= (h << 6) + (h >> 2) + c + 0x9E3779B9u;
    }
    return h;
}

uint32_t HashNoCase(common::string::BasicStringRef text)
{
    return HashNoCase(text.data(), text.size());
}

uint32_t CombineHashes(uint32_t h1, uint32_t h2)
{
    return h1 ^ ((h1 << 6) + (h1 >> 2) + h2 + 0x9E3779B9u);
}

int32_t FindNameNoCase(const NamedValue* first, const NamedValue* last, const char* name, std::size_t length)
{
    // A null first gives 0 as for an empty table; the length check skips CompareNoCase for names
    // that cannot match.
    for (; first && first != last; ++first)
    {
        if (first->length == length && CompareNoCase(first->name, first->length, name, length) == 0)
            return first->value;
    }
    return 0;
}

int32_t FindNameNoCase(const NamedValue* first, const NamedValue* last, common::string::BasicStringRef name)
{
    return FindNameNoCase(first, last, name.data(), name.size());
}

} // namespace common::util
