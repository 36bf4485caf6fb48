/*
 * Walks UTF-8, UTF-16 or UTF-32 text one code point at a time. The constructor decodes the first
 * code point. Advance moves to the saved next_ position and decodes again. A null end marks a
 * NUL-terminated text, a non-null end a bounded range. current_ becomes kEndOfText once the text
 * runs out.
 */
#include "libs/common/string/CodePointIterator.h"

#include "libs/common/string/UnicodeCodec.h"

namespace common::string
{
namespace
{

// A null text gets a null end, so the arithmetic text + length is never done on a null pointer.
template <typename Unit> const Unit* RangeEnd(const Unit* text, std::size_t length)
{
    return text ? text + length : nullptr;
}

} // namespace

CodePointIterator::CodePointIterator(const void* pos, const void* end, Kind kind)
    : pos_(pos), end_(end), kind_(kind)
{
    // current_ keeps its initial -1, so a null text is at its end at once and nothing is decoded.
    if (!pos_)
    {
        end_ = nullptr;
        return;
    }
    Decode();
}

CodePointIterator::CodePointIterator(const char* text) : CodePointIterator(text, nullptr, Kind::Utf8) {}
CodePointIterator::CodePointIterator(const char16_t* text) : CodePointIterator(text, nullptr, Kind::Utf16) {}
CodePointIterator::CodePointIterator(const char32_t* text) : CodePointIterator(text, nullptr, Kind::Utf32) {}

CodePointIterator::CodePointIterator(const char* text, std::size_t length)
    : CodePointIterator(text, RangeEnd(text, length), Kind::Utf8)
{
}

CodePointIterator::CodePointIterator(const char16_t* text, std::size_t length)
    : CodePointIterator(text, RangeEnd(text, length), Kind::Utf16)
{
}

CodePointIterator::CodePointIterator(const char32_t* text, std::size_t length)
    : CodePointIterator(text, RangeEnd(text, length), Kind::Utf32)
{
}

void CodePointIterator::Advance()
{
    // Once ended, next_ is not moved past, so repeated Advance calls leave the iterator where it
    // is.
    if (current_ < 0)
        return;
    pos_ = next_;
    Decode();
}

void CodePointIterator::Decode()
{
    switch (kind_)
    {
    case Kind::Utf8: {
        const auto step = DecodeUtf8(static_cast<const char*>(pos_), static_cast<const char*>(end_));
        current_ = step.codePoint;
        next_ = step.next;
        break;
    }
    case Kind::Utf16: {
        const auto step = DecodeUtf16(static_cast<const char16_t*>(pos_), static_cast<const char16_t*>(end_));
        current_ = step.codePoint;
        next_ = step.next;
        break;
    }
    case Kind::Utf32: {
        const auto step = DecodeUtf32(static_cast<const char32_t*>(pos_), static_cast<const char32_t*>(end_));
        current_ = step.codePoint;
        next_ = step.next;
        break;
    }
    }
    // A NUL ends an unbounded text.
    if (!end_ && current_ == 0)
        current_ = kEndOfText;
    // A bounded text that has ended reports its end as its position. An unbounded one stays at its
    // NUL.
    if (current_ == kEndOfText && end_)
        pos_ = end_;
}

} // namespace common::string
