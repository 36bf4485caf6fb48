#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace common::string
{

// The code point a decoder reports at the end of its input.
constexpr int32_t kEndOfText = -1;
// The code point that stands for any malformed piece of input.
constexpr int32_t kReplacementChar = 0xFFFD;

// One decoding step: the code point (kEndOfText at the end) and the position after it.
template <typename Ptr> struct DecodeStep
{
    int32_t codePoint;
    Ptr next;
};

// One encoding step: whether the code point was written, and the position after the written units.
template <typename Ptr> struct EncodeStep
{
    bool ok;
    Ptr next;
};

// True for 0-0xD7FF, 0xE000-0xFFFD and 0x10000-0x10FFFF.
bool IsValidCodePoint(int32_t cp);

// Decoders. A null end means the input is unbounded (NUL-terminated text is then decoded up to and
// including its NUL, which the caller treats as the end). Malformed input gives U+FFFD; a sequence cut
// by a non-null end gives kEndOfText with the position left at its first unit.
DecodeStep<const char*> DecodeUtf8(const char* pos, const char* end);
DecodeStep<const char16_t*> DecodeUtf16(const char16_t* pos, const char16_t* end);
DecodeStep<const char32_t*> DecodeUtf32(const char32_t* pos, const char32_t* end);

// Encoders. A null end means unlimited room. Without room, or for a value that is not a code point
// (negative or above 0x10FFFF), nothing is written and ok is false.
EncodeStep<char*> EncodeUtf8(int32_t cp, char* out, char* end);
EncodeStep<char16_t*> EncodeUtf16(int32_t cp, char16_t* out, char16_t* end);

// Whole-text conversions for the wide platform calls. The two-argument forms append to `out`.
std::u16string Utf8ToWide(BasicStringRef utf8);
void Utf8ToWide(BasicStringRef utf8, std::u16string& out);
std::string WideToUtf8(const char16_t* text, std::size_t units);
void WideToUtf8(const char16_t* text, std::size_t units, std::string& out);
std::string WideToUtf8(std::u16string_view text);

// Number of UTF-16 units Utf8ToWide produces for the text.
std::size_t CountWideUnits(BasicStringRef utf8);

// Code-point order of UTF-16 units: a surrogate stands for a code point above U+FFFF and so sorts after
// every other unit.
bool CodePointLess(char16_t a, char16_t b);
// Compares n units of x and y in code-point order: -1, 0 or 1.
int CompareCodePointOrder(std::size_t n, const char16_t* x, const char16_t* y);

} // namespace common::string
