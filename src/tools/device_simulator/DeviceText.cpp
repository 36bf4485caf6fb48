/*
 * Converts between UTF-16, UTF-8 and UTF-32 and compares device file names without regard to case.
 * Every name function decodes UTF-8 through DecodeUtf8. FoldedAt then lowers each code point with
 * FoldChar, or maps a bad byte to its own value above U+10FFFF. FoldName, SameFoldedName and
 * MatchesPattern all build on that folded sequence, so all three treat case and malformed bytes
 * the same way.
 */
#include "tools/device_simulator/DeviceText.h"

#include <cstdint>

namespace tools::device_simulator
{
namespace
{

bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The callers only pass values up to U+10FFFF that are not surrogates, so four bytes are always
// enough.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at text[pos]; nothing when the sequence is malformed (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
    {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return std::nullopt;
    }
    // Reports a sequence cut off by the end of the text as malformed before any continuation byte
    // is read. For example, a lone 0xE2 at the end needs 3 bytes but only 1 is left.
    if (text.size() - pos < length)
    {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
        {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, such as 0xC0 0x80 for U+0000, which decodes below the 0x80 minimum.
    // It also rejects surrogates and values past U+10FFFF.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        return std::nullopt;
    }
    pos += length;
    return c;
}

char32_t FoldChar(char32_t c)
{
    // Latin-1 capitals lie in 0xC0..0xDE, where 0xD7 is skipped. Each capital is 0x20 above its
    // small letter.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    {
        return c + 0x20;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
    {
        return c + 0x20;
    }
    if (c >= 0x410 && c <= 0x42F)
    {
        return c + 0x20;
    }
    // These Cyrillic capitals, 0x400..0x40F, sit 0x50 below their small letters.
    if (c >= 0x400 && c <= 0x40F)
    {
        return c + 0x50;
    }
    return c;
}

// The folded character at text[pos], moving pos past it. A byte of malformed UTF-8 is kept as a
// value outside the Unicode range, so that it only equals itself.
char32_t FoldedAt(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    if (const auto c = DecodeUtf8(text, pos))
    {
        return FoldChar(*c);
    }
    pos = start + 1;
    // A bad byte 0xFF becomes 0x1100FF. No decoded character can take that value, so it matches
    // only the same byte.
    return static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[start]));
}

// Matches the folded name from index n against the pattern from index p. On a mismatch it returns
// to the most recent '*' and lets it take one more character.
bool MatchFrom(const std::u32string& name, size_t n, const std::u32string& pattern, size_t p)
{
    // Backtracking over the last '*' only keeps this linear in practice.
    size_t starP = std::u32string::npos;
    size_t starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n]))
        {
            ++n;
            ++p;
        }
        else if (p < pattern.size() && pattern[p] == U'*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::u32string::npos)
        {
            p = starP + 1;
            // Tracing pattern "a*c" against "abc": 'a' matches, and '*' is recorded at n=1. Then
            // 'c' fails on 'b', so the '*' takes 'b' and the match resumes with 'c' at n=2.
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc" matches "abc**".
    while (p < pattern.size() && pattern[p] == U'*')
    {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

std::optional<std::string> Utf16ToUtf8(const char16_t* text)
{
    if (text == nullptr)
    {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        char32_t c = text[i];
        if (IsHighSurrogate(c))
        {
            // A high surrogate at the end meets the zero terminator here. The terminator is not a
            // low surrogate, so the text is rejected and nothing past it is read.
            if (!IsLowSurrogate(text[i + 1]))
            {
                return std::nullopt;
            }
            // Combines the pair into one code point. For example, 0xD83D 0xDE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        else if (IsLowSurrogate(c))
        {
            return std::nullopt;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    size_t pos = 0;
    while (pos < text.size())
    {
        const auto c = DecodeUtf8(text, pos);
        if (!c)
        {
            return std::nullopt;
        }
        if (*c >= 0x10000)
        {
            // Splits code points above the BMP into a pair. For example, U+1F600 becomes 0xD83D
            // followed by 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(*c);
        }
    }
    return out;
}

std::u32string FoldName(std::string_view name)
{
    std::u32string out;
    size_t pos = 0;
    while (pos < name.size())
    {
        out += FoldedAt(name, pos);
    }
    return out;
}

bool SameFoldedName(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
    {
        if (FoldedAt(a, i) != FoldedAt(b, j))
        {
            return false;
        }
    }
    // Both texts must be used up together, so a name that is a prefix of the other does not count
    // as equal.
    return i == a.size() && j == b.size();
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // Both sides are folded first, so the '*' and '?' in the pattern keep their meaning while
    // letters compare without regard to case.
    return MatchFrom(FoldName(name), 0, FoldName(pattern), 0);
}

} // namespace tools::device_simulator
