/*
 * Converts between UTF-8, UTF-16 and UTF-32 one code point at a time: decoders return the code
 * point and where the next piece starts, encoders return success and the new output position. The
 * whole-text conversions take two passes over the input. They count the output units, size the
 * destination once, then decode and encode into it and trim to what was written. Malformed input
 * becomes U+FFFD, so decoding never fails and a loop stops only at kEndOfText. CodePointLess and
 * CompareCodePointOrder order UTF-16 text as its code points would sort.
 */
#include "libs/common/string/UnicodeCodec.h"

namespace common::string
{

bool IsValidCodePoint(int32_t cp)
{
    return (cp >= 0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

DecodeStep<const char*> DecodeUtf8(const char* pos, const char* end)
{
    if (pos == end)
        return {kEndOfText, pos};
    const auto lead = static_cast<unsigned char>(*pos);
    if (lead < 0x80)
        return {lead, pos + 1};
    // A continuation byte in lead position, or a byte from 0xF8 up, is a malformed piece of one
    // byte; only that byte is consumed.
    if (lead < 0xC0 || lead > 0xF7)
        return {kReplacementChar, pos + 1};

    int following;
    int32_t minimum;
    int32_t value;
    if (lead < 0xE0)
    {
        following = 1;
        minimum = 0x80;
        value = lead & 0x1F;
    }
    else if (lead < 0xF0)
    {
        following = 2;
        minimum = 0x800;
        value = lead & 0x0F;
    }
    else
    {
        following = 3;
        minimum = 0x10000;
        value = lead & 0x07;
    }
    // A sequence cut by the end of the range ends the text.
    if (end && end - pos - 1 < following)
        return {kEndOfText, pos};

    // The cut check has already ensured that, with a non-null end, every byte read here lies
    // before it.
    const char* p = pos + 1;
    for (int i = 0; i < following; ++i, ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        // A byte that is not a continuation byte stays unread: it starts the next piece.
        if (c < 0x80 || c > 0xBF)
            return {kReplacementChar, p};
        value = (value << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, surrogates, U+FFFE, U+FFFF and values past U+10FFFF. For example, C0
    // 80 decodes to 0, which is below the minimum of 0x80, so both bytes give U+FFFD.
    if (value < minimum || !IsValidCodePoint(value))
        return {kReplacementChar, p};
    return {value, p};
}

DecodeStep<const char16_t*> DecodeUtf16(const char16_t* pos, const char16_t* end)
{
    if (pos == end)
        return {kEndOfText, pos};
    const char16_t unit = *pos;
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        if (end && end - pos < 2)
            return {kEndOfText, pos};
        const char16_t low = pos[1];
        if (low >= 0xDC00 && low <= 0xDFFF)
            return {(((unit & 0x3FF) + 0x40) << 10) | (low & 0x3FF), pos + 2};
        // An unpaired high surrogate consumes only itself, so the unit after it is decoded on its
        // own.
        return {kReplacementChar, pos + 1};
    }
    // Lone low surrogates and the units 0xFFFE and 0xFFFF are replaced.
    if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit >= 0xFFFE)
        return {kReplacementChar, pos + 1};
    return {unit, pos + 1};
}

DecodeStep<const char32_t*> DecodeUtf32(const char32_t* pos, const char32_t* end)
{
    if (pos == end)
        return {kEndOfText, pos};
    const char32_t value = *pos;
    if (value <= 0x10FFFF && IsValidCodePoint(static_cast<int32_t>(value)))
        return {static_cast<int32_t>(value), pos + 1};
    return {kReplacementChar, pos + 1};
}

EncodeStep<char*> EncodeUtf8(int32_t cp, char* out, char* end)
{
    if (out == end || cp < 0 || cp > 0x10FFFF)
        return {false, out};
    // The byte count follows from the value: 0xE9 needs 2 and is written as C3 A9.
    const int needed = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (end && end - out < needed)
        return {false, out};
    switch (needed)
    {
    case 1:
        *out++ = static_cast<char>(cp);
        break;
    case 2:
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default:
        *out++ = static_cast<char>(0xF0 | ((cp >> 18) & 7));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
    return {true, out};
}

EncodeStep<char16_t*> EncodeUtf16(int32_t cp, char16_t* out, char16_t* end)
{
    if (out == end || cp < 0 || cp > 0x10FFFF)
        return {false, out};
    if (cp < 0x10000)
    {
        *out++ = static_cast<char16_t>(cp);
        return {true, out};
    }
    // A pair needs two units. For 0x1F600, the offset 0xF600 splits into 0x3D and 0x200, giving
    // D83D DE00.
    if (end && end - out < 2)
        return {false, out};
    *out++ = static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
    *out++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    return {true, out};
}

std::size_t CountWideUnits(BasicStringRef utf8)
{
    std::size_t units = 0;
    const char* end = utf8.data() + utf8.size();
    for (auto step = DecodeUtf8(utf8.data(), end); step.codePoint != kEndOfText;
         step = DecodeUtf8(step.next, end))
        units += step.codePoint < 0x10000 ? 1 : 2;
    return units;
}

void Utf8ToWide(BasicStringRef utf8, std::u16string& out)
{
    // Both passes decode the same input, so the second pass fills exactly the room the count
    // reserved.
    const std::size_t units = CountWideUnits(utf8);
    const std::size_t start = out.size();
    out.resize(start + units);
    char16_t* dest = out.data() + start;
    char16_t* destEnd = dest + units;
    const char* end = utf8.data() + utf8.size();
    for (auto step = DecodeUtf8(utf8.data(), end); step.codePoint != kEndOfText;
         step = DecodeUtf8(step.next, end))
    {
        const auto written = EncodeUtf16(step.codePoint, dest, destEnd);
        if (!written.ok)
            break;
        dest = written.next;
    }
    // Trims to what was written while keeping anything out held before the call.
    out.resize(static_cast<std::size_t>(dest - out.data()));
}

std::u16string Utf8ToWide(BasicStringRef utf8)
{
    std::u16string out;
    Utf8ToWide(utf8, out);
    return out;
}

void WideToUtf8(const char16_t* text, std::size_t units, std::string& out)
{
    // Null or empty input appends nothing.
    if (!text || units == 0)
        return;
    const char16_t* end = text + units;
    std::size_t bytes = 0;
    for (auto step = DecodeUtf16(text, end); step.codePoint != kEndOfText; step = DecodeUtf16(step.next, end))
        bytes += step.codePoint < 0x80 ? 1 : step.codePoint < 0x800 ? 2 : step.codePoint < 0x10000 ? 3 : 4;
    const std::size_t start = out.size();
    out.resize(start + bytes);
    char* dest = out.data() + start;
    char* destEnd = dest + bytes;
    for (auto step = DecodeUtf16(text, end); step.codePoint != kEndOfText; step = DecodeUtf16(step.next, end))
    {
        const auto written = EncodeUtf8(step.codePoint, dest, destEnd);
        if (!written.ok)
            break;
        dest = written.next;
    }
    out.resize(static_cast<std::size_t>(dest - out.data()));
}

std::string WideToUtf8(const char16_t* text, std::size_t units)
{
    std::string out;
    WideToUtf8(text, units, out);
    return out;
}

std::string WideToUtf8(std::u16string_view text)
{
    return WideToUtf8(text.data(), text.size());
}

bool CodePointLess(char16_t a, char16_t b)
{
    const bool aSurrogate = a >= 0xD800 && a <= 0xDFFF;
    const bool bSurrogate = b >= 0xD800 && b <= 0xDFFF;
    // Exactly one of the two is a surrogate, and it sorts last; a < b therefore holds just when b
    // is the surrogate.
    if (aSurrogate != bSurrogate)
        return bSurrogate;
    return a < b;
}

int CompareCodePointOrder(std::size_t n, const char16_t* x, const char16_t* y)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // The first differing unit decides; equal prefixes over n units give 0.
        if (x[i] != y[i])
            return CodePointLess(x[i], y[i]) ? -1 : 1;
    }
    return 0;
}

} // namespace common::string
