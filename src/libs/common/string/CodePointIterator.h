#pragma once

#include <cstddef>
#include <cstdint>

namespace common::string
{

// Walks a text one code point at a time with the strict decoders of UnicodeCodec.h. Malformed pieces
// read as U+FFFD; Current() is -1 once the text has ended. Does not own the text.
class CodePointIterator
{
public:
    enum class Kind : int32_t
    {
        Utf8 = 0,
        Utf16 = 1,
        Utf32 = 2,
    };

    // A NUL-terminated text: its NUL (or a null pointer) ends it.
    explicit CodePointIterator(const char* text);
    explicit CodePointIterator(const char16_t* text);
    explicit CodePointIterator(const char32_t* text);
    // A range of the given length in units (bytes for UTF-8); a code point 0 inside it is read as such.
    CodePointIterator(const char* text, std::size_t length);
    CodePointIterator(const char16_t* text, std::size_t length);
    CodePointIterator(const char32_t* text, std::size_t length);

    // The current code point, -1 at the end.
    int32_t Current() const { return current_; }
    bool AtEnd() const { return current_ < 0; }
    // Moves to the next code point; does nothing at the end.
    void Advance();
    CodePointIterator& operator++()
    {
        Advance();
        return *this;
    }
    // Address of the first unit of the current code point (the end position once ended).
    const void* Position() const { return pos_; }

private:
    CodePointIterator(const void* pos, const void* end, Kind kind);
    void Decode();

    const void* pos_;
    const void* end_;
    int32_t current_ = -1;
    Kind kind_;
    const void* next_ = nullptr;
};

} // namespace common::string
