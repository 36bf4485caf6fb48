#include "libs/common/debug/WriteQuoted.h"

#include <cstdint>

namespace common::debug
{

namespace
{

enum class Base
{
    Decimal,
    Hex,
    Octal
};

Base BaseOf(const std::ostream& stream)
{
    // Any basefield other than hex or oct, including dec or none set, counts as Decimal.
    const auto base = stream.flags() & std::ios_base::basefield;
    if (base == std::ios_base::hex)
    {
        return Base::Hex;
    }
    if (base == std::ios_base::oct)
    {
        return Base::Octal;
    }
    return Base::Decimal;
}

// Writes the digits of `value` in base 16 or 8, at least `width` of them, without touching the
// stream's formatting state.
void WriteDigits(std::ostream& stream, std::uint32_t value, int radix, int width)
{
    // Digits are made least significant first and then put in reverse; e.g. value 7, radix 8 and
    // width 3 give "007". Sixteen slots exceed the 11 octal digits of any 32-bit value.
    constexpr char digits[] = "0123456789abcdef";
    char buffer[16];
    int count = 0;
    do
    {
        buffer[count++] = digits[value % static_cast<std::uint32_t>(radix)];
        value /= static_cast<std::uint32_t>(radix);
    } while (value != 0);
    while (count < width)
    {
        buffer[count++] = '0';
    }
    while (count > 0)
    {
        stream.put(buffer[--count]);
    }
}

// The named escapes shared by both text widths; false when `unit` has none.
bool WriteNamedEscape(std::ostream& stream, std::uint32_t unit)
{
    const char* escape = nullptr;
    switch (unit)
    {
    case 7:
        escape = "\\a";
        break;
    case 8:
        escape = "\\b";
        break;
    case 9:
        escape = "\\t";
        break;
    case 10:
        escape = "\\n";
        break;
    case 11:
        escape = "\\v";
        break;
    case 12:
        escape = "\\f";
        break;
    case 13:
        escape = "\\r";
        break;
    case '"':
        escape = "\\\"";
        break;
    case '\'':
        escape = "\\'";
        break;
    case '\\':
        escape = "\\\\";
        break;
    default:
        return false;
    }
    stream << escape;
    return true;
}

bool IsHexDigit(std::uint32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A printable character; after a hex escape a hex digit is separated by "" so it stays its own.
void WritePrintable(std::ostream& stream, char c, bool& afterHexEscape)
{
    // C takes every hex digit after \x as part of the escape, so byte 0x80 followed by 'a' is
    // written as \x80""a rather than \x80a.
    if (afterHexEscape)
    {
        afterHexEscape = false;
        if (IsHexDigit(static_cast<unsigned char>(c)))
        {
            stream << "\"\"";
        }
    }
    stream.put(c);
}

// Length of the well-formed UTF-8 sequence starting at bytes[pos] (2 to 4), or 0.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
    {
        length = 2;
        code = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        code = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF7)
    {
        length = 4;
        code = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }
    // A sequence cut off by the end of the text is not well formed.
    if (bytes.size() - pos < length)
    {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(bytes[pos + i]);
        if ((next & 0xC0u) != 0x80u)
        {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms, surrogate code points and values past U+10FFFF. E.g. C3 A9 decodes
    // to 0xE9 and is accepted with length 2, while C0 80 decodes to 0, below the minimum 0x80, and
    // gives 0.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    {
        return 0;
    }
    return length;
}

void WriteUtf8(std::ostream& stream, std::uint32_t code)
{
    // Callers pass units from 0x80 up that are not surrogates, or a combined pair of at most
    // 0x10FFFF.
    if (code < 0x80)
    {
        stream.put(static_cast<char>(code));
    }
    else if (code < 0x800)
    {
        stream.put(static_cast<char>(0xC0 | (code >> 6)));
        stream.put(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        stream.put(static_cast<char>(0xE0 | (code >> 12)));
        stream.put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        stream.put(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        stream.put(static_cast<char>(0xF0 | (code >> 18)));
        stream.put(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        stream.put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        stream.put(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

void WriteQuoted(std::ostream& stream, std::string_view bytes)
{
    const Base base = BaseOf(stream);
    bool afterHexEscape = false;
    stream.put('"');
    for (std::size_t pos = 0; pos < bytes.size(); ++pos)
    {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        // Named escapes come first, so quote and backslash are escaped although printable; the
        // base only decides what happens to the bytes left after printable ASCII.
        if (WriteNamedEscape(stream, byte))
        {
            afterHexEscape = false;
        }
        else if (byte >= 32 && byte < 0x80)
        {
            WritePrintable(stream, static_cast<char>(byte), afterHexEscape);
        }
        else if (base == Base::Hex)
        {
            stream << "\\x";
            WriteDigits(stream, byte, 16, 2);
            afterHexEscape = true;
        }
        else if (const std::size_t length = base == Base::Decimal ? Utf8SequenceLength(bytes, pos) : 0;
                 length != 0)
        {
            // The whole sequence is copied at once, and pos skips its continuation bytes.
            stream.write(bytes.data() + pos, static_cast<std::streamsize>(length));
            pos += length - 1;
            afterHexEscape = false;
        }
        else
        {
            // Any remaining byte, such as invalid UTF-8 or any non-ASCII byte in octal mode,
            // becomes a three-digit octal escape; e.g. 0xFF gives \377.
            stream.put('\\');
            WriteDigits(stream, byte, 8, 3);
            afterHexEscape = false;
        }
    }
    stream.put('"');
}

void WriteQuoted(std::ostream& stream, const char* text)
{
    if (text == nullptr)
    {
        // A null pointer prints as unquoted (null), distinct from an empty string's "".
        stream << "(null)";
        return;
    }
    WriteQuoted(stream, std::string_view(text));
}

void WriteQuoted(std::ostream& stream, std::u16string_view text)
{
    const Base base = BaseOf(stream);
    bool afterHexEscape = false;
    stream << "L\"";
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        const std::uint32_t unit = text[pos];
        if (WriteNamedEscape(stream, unit))
        {
            afterHexEscape = false;
            continue;
        }
        if (unit >= 32 && unit < 0x80)
        {
            WritePrintable(stream, static_cast<char>(unit), afterHexEscape);
            continue;
        }
        // Only the hex branch sets the flag again, so a digit after any other escape needs no
        // separator.
        afterHexEscape = false;
        switch (base)
        {
        case Base::Hex:
            stream << "\\x";
            // Width 2 is only a minimum: e.g. 0x263A gives \x263a.
            WriteDigits(stream, unit, 16, 2);
            afterHexEscape = true;
            break;
        case Base::Octal:
            if (unit < 256)
            {
                stream.put('\\');
                WriteDigits(stream, unit, 8, 3);
            }
            else
            {
                stream << "\\u";
                WriteDigits(stream, unit, 16, 4);
            }
            break;
        case Base::Decimal:
            // A high surrogate followed by a low one is combined; e.g. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8 bytes, and pos skips the low
            // unit.
            if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
                text[pos + 1] <= 0xDFFF)
            {
                WriteUtf8(stream, 0x10000 + ((unit - 0xD800) << 10) + (text[pos + 1] - 0xDC00u));
                ++pos;
            }
            else if (unit >= 0xD800 && unit <= 0xDFFF)
            {
                stream << "\\u";
                WriteDigits(stream, unit, 16, 4);
            }
            else if (unit >= 0x80)
            {
                WriteUtf8(stream, unit);
            }
            else
            {
                // Only control units below 32 with no named escape reach here; e.g. 0x1B gives
                // \033.
                stream.put('\\');
                WriteDigits(stream, unit, 8, 3);
            }
            break;
        }
    }
    stream.put('"');
}

void WriteQuoted(std::ostream& stream, const char16_t* text)
{
    if (text == nullptr)
    {
        stream << "(null)";
        return;
    }
    WriteQuoted(stream, std::u16string_view(text));
}

void WriteEscapedChar(std::ostream& stream, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // A single char ignores the stream's base: bytes outside 32 to 126 always become \xNN, e.g.
    // '\n' gives \x0a.
    if (byte >= 32 && byte <= 126)
    {
        stream.put(c);
        return;
    }
    stream << "\\x";
    WriteDigits(stream, byte, 16, 2);
}

} // namespace common::debug
