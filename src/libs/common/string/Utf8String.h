#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace common::string
{

// The system's string value: NUL-terminated UTF-8 text in one heap buffer, with the number of code
// points kept beside it and a UTF-16 copy of the text cached in the same buffer behind the bytes.
// Positions and lengths in the interface count code points, not bytes.
//
// Text given as `const char*` follows the 8-bit rule: well-formed UTF-8 (up to six-byte sequences) is
// taken as it is, anything else is taken as Latin-1 and converted. Text given as `const char16_t*` is
// encoded unit by unit (a surrogate pair becomes two code points of three bytes each).
//
// A plain value; not shared between threads without outside locking (ToWide writes into the buffer).
class Utf8String
{
public:
    // A code point and the bytes of its sequence; length 0 for a NUL or a malformed lead byte.
    struct DecodedChar
    {
        uint32_t codePoint;
        int length;
    };

    Utf8String() noexcept = default;
    Utf8String(const char16_t* text);
    Utf8String(const char* text);
    // Exactly `byteCount` bytes, NUL-terminated; null data or a count below 1 gives an empty string.
    Utf8String(const char* data, int byteCount);
    // The referenced bytes, NUL-terminated; a zero length gives an empty string.
    Utf8String(BasicStringRef ref);
    Utf8String(const Utf8String& other);
    Utf8String(Utf8String&& other) noexcept;
    ~Utf8String();

    Utf8String& operator=(const Utf8String& other);
    Utf8String& operator=(Utf8String&& other) noexcept;
    Utf8String& operator=(const char16_t* text);
    Utf8String& operator=(const char* text);
    Utf8String& operator=(BasicStringRef ref);

    // Count 0 and the first bytes zeroed; the buffer is kept.
    void Clear();

    // Access
    const char* c_str() const;
    std::size_t ByteLength() const;
    // Number of code points.
    int Length() const { return count_; }
    // Size of the buffer in bytes.
    std::size_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    // (pointer, byte length) of the text; (null, 0) without a buffer.
    BasicStringRef ToStringRef() const;
    // The UTF-16 view: one unit per code point ('_' for code points above U+FFFF, U+FFFD for an overlong
    // NUL), 0-terminated. Built
    // on first use and kept in the buffer until the text changes.
    const char16_t* ToWide();
    // Address of the byte where code point i starts; the address of the NUL for i past the end.
    const char* CharPtr(int i) const;
    // Value of the leading ASCII digits; 0 when there are none. Saturates at INT32_MAX.
    int ToInt() const;

    // Makes room for `extra` more bytes behind the text (plus the NUL and slack).
    void Reserve(std::size_t extra);

    // Appending and editing; every change drops the UTF-16 view.
    void AppendChar(uint32_t cp);
    // A raw byte, counted as one code point (for ASCII characters).
    void AppendByte(char byte);
    Utf8String& operator+=(const Utf8String& other);
    Utf8String& operator+=(const char* text);
    Utf8String& operator+=(const char16_t* text);
    void AppendInt(int n);
    // printf-style; the output is cut at 2047 bytes and taken by the 8-bit rule. A null format does
    // nothing.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Replaces the code point at i; i == Length() appends (unless cp is 0); cp 0 cuts the text at i.
    void SetChar(int i, uint32_t cp);
    // Inserts cp before code point i; i == Length() appends.
    void InsertChar(int i, uint32_t cp);
    // Replaces every `from` by `to` and returns how many were replaced; to == 0 cuts at the first one.
    int ReplaceChar(uint32_t from, uint32_t to);
    // Keeps the code points [start, end): end -1 keeps up to the end. Note the argument order.
    void Crop(int end, int start);
    // Case-folds every code point in place.
    void ToLower();
    // Turns the string into its search key: ',' '.' '-' become spaces, every other character its
    // upper-case form without diacritics.
    void NormalizeForSearch();

    // Searching and comparing
    // Index of the first occurrence of `text` at or after index `start`, or -1.
    int Find(int start, const char* text) const;
    // Index of the last occurrence of `text`, or -1; an empty text gives Length().
    int FindLast(const char* text) const;
    int FindBackslash(int start) const;
    bool operator==(const Utf8String& other) const;
    bool operator==(const char* text) const;
    // Byte-wise order on unsigned bytes; the empty string first.
    bool operator<(const Utf8String& other) const;
    // Compares the UTF-16 forms unit by unit as unsigned values: -1, 0 or 1.
    int Compare(const Utf8String& other) const;

    // Path helpers, on '/' only
    // Cuts the last path element: C:/dir/file -> C:/dir, C:/file -> C:/, /file -> /, a/b/ -> a/,
    // name -> "". False for an empty string or one whose only '/' is its last code point.
    bool ToParentPath();
    // Appends '/' when the string is non-empty and does not end in one, then the text (8-bit rule).
    bool AppendPath(const char* text);
    // Keeps the part after the last '/' (a trailing '/' is dropped first); false when nothing changes
    // sensibly (fewer than 3 code points, or the only '/' is the last code point).
    bool ToFileName();
    // Cuts at the last '.' of the file name; false when there is none (or Length() <= 2).
    bool RemoveExtension();

    // UTF-8 sequence rules of this type (up to six bytes, overlong forms and surrogates accepted).
    // Length of the well-formed sequence at p, or 0.
    static int CheckChar(const char* p);
    // Code points of a well-formed NUL-terminated text, or 0 when a sequence is malformed.
    static int CountChars(const char* text);
    // The same over `byteCount` bytes (a NUL among them ends the text).
    static int CountChars(const char* text, std::size_t byteCount);
    // Decodes the sequence at p without checking the continuation bytes beyond stopping at a NUL.
    static DecodedChar DecodeChar(const char* p);
    // Writes cp and a NUL at out (room for 6 bytes needed); returns the bytes written before the NUL,
    // 0 for a code point above 2^26 - 1.
    static int EncodeChar(char* out, uint32_t cp);

private:
    void ReleaseBuffer() noexcept;
    void AssignBytes(const char* data, std::size_t length, int count);
    void Assign8Bit(const char* text);
    void Append8Bit(const char* text);
    void AppendWide(const char16_t* text);
    void AppendBytes(const char* data, std::size_t length, int count);
    void CutAt(int i);
    char* MutableCharPtr(int i);
    // Index of the first or last '/' or '.' (code points), -1 when there is none.
    int IndexOf(char ascii, bool last) const;
    uint32_t LastChar() const;

    std::unique_ptr<char[]> buffer_;
    uint32_t capacity_ = 0;
    uint16_t flags_ = 0;
    int32_t count_ = 0;
};

Utf8String operator+(const Utf8String& a, const Utf8String& b);
bool operator!=(const char* text, const Utf8String& s);
bool operator!=(const char16_t* text, const Utf8String& s);

// Where to cut text that runs on beyond `limit` bytes (the first `limit` are readable) without cutting
// a UTF-8 sequence: `limit`, or the start of the sequence the limit would cut. Text cut inside a
// sequence would be no UTF-8 any more and be taken as Latin-1 as a whole.
std::size_t Utf8CutLength(const char* text, std::size_t limit);

} // namespace common::string
