#pragma once

#include <ostream>
#include <string_view>

namespace common::debug
{

// Write a string value to a log stream as a quoted literal with C escapes. The stream's number base
// chooses how other bytes are escaped: hex "\xNN", octal "\NNN", or, in decimal, valid UTF-8 is kept
// and anything else written as "\NNN". A hex digit right after a hex escape is preceded by "" so
// that it does not extend the escape. The stream's formatting state is left unchanged.
void WriteQuoted(std::ostream& stream, std::string_view bytes);
// "(null)", without quotes, for a null pointer.
void WriteQuoted(std::ostream& stream, const char* text);

// UTF-16 text, opened with L". Decimal mode writes the text as UTF-8 and lone surrogates as "\uNNNN".
void WriteQuoted(std::ostream& stream, std::u16string_view text);
// "(null)", without quotes, for a null pointer.
void WriteQuoted(std::ostream& stream, const char16_t* text);

// One character value: 32 to 126 unchanged, any other as "\x" and two hex digits.
void WriteEscapedChar(std::ostream& stream, char c);

} // namespace common::debug
