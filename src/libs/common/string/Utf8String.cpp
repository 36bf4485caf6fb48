/*
 * Implements Utf8String, which owns a NUL-terminated byte buffer and caches its code-point count
 * in count_. An optional UTF-16 view is built after the text on demand by ToWide. Edits go through
 * AssignBytes or AppendBytes, or adjust count_ directly, and clear flags_ so the view is rebuilt
 * next time. Reserve keeps three spare bytes past the requested room for the terminator and view
 * alignment. Text given as char* is read as UTF-8 when every sequence checks out and otherwise as
 * Latin-1. The sequence rules accept five- and six-byte lead bytes, so DecodeChar can yield values
 * above U+10FFFF.
 */
#include "libs/common/string/Utf8String.h"

#include "libs/common/string/CaseTables.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace common::string
{
namespace
{

// The flag bits that mark the UTF-16 view behind the bytes as valid.
constexpr uint16_t kWideValid = 0xC000;
// The largest buffer a string may own; keeps every count and index well inside 32 bits.
constexpr std::size_t kMaxCapacity = std::size_t{1} << 30;
// Format writes into a stack buffer of this size, so longer output is cut at a whole sequence.
constexpr std::size_t kFormatBufferSize = 2048;
// The characters NormalizeForSearch turns into spaces.
constexpr char16_t kSearchSeparators[] = u",.-";

// Sequence length by lead byte under this type's rules; 0 for a malformed lead byte.
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

// The next code point's start: past a whole sequence for a lead byte, one byte for any other byte, never
// past the NUL.
const char* NextChar(const char* p)
{
    if (*p == 0)
        return p;
    // A stray continuation byte, 0xFE or 0xFF counts as one byte, so every step moves forward.
    const int length = std::max(SequenceLength(static_cast<unsigned char>(*p)), 1);
    ++p;
    // Stopping at a NUL keeps a truncated sequence from carrying the walk past the text's end.
    for (int i = 1; i < length && *p != 0; ++i)
        ++p;
    return p;
}

// Walks the UTF-16 units of a text as ToWide builds them, at most `count` of them.
class WideUnits
{
public:
    WideUnits(const char* text, int count) : p_(text), left_(count) {}

    // The next unit, or -1 at the end.
    int32_t Next()
    {
        if (left_ <= 0)
            return -1;
        // A length of 0, from a malformed or cut sequence, ends the walk, so the view can hold
        // fewer units than count_.
        const auto decoded = Utf8String::DecodeChar(p_);
        if (decoded.length == 0)
            return -1;
        p_ += decoded.length;
        --left_;
        // An overlong NUL must not end the view early.
        if (decoded.codePoint == 0)
            return 0xFFFD;
        // A code point above U+FFFF becomes '_' instead of a surrogate pair. Each character
        // therefore yields one unit, and count_ + 1 units always hold the view.
        return decoded.codePoint < 0x10000 ? static_cast<int32_t>(decoded.codePoint) : '_';
    }

private:
    const char* p_;
    int left_;
};

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const char* text)
{
    std::string out;
    for (; *text; ++text)
    {
        const auto b = static_cast<unsigned char>(*text);
        if (b < 0x80)
        {
            out += static_cast<char>(b);
        }
        else
        {
            // Byte 0xE9 becomes C3 A9: its top two bits go to the lead byte and its low six to the
            // continuation byte.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

} // namespace

// ---- sequence rules ----

int Utf8String::CheckChar(const char* p)
{
    if (!p)
        return 0;
    // Only the form of the continuation bytes is checked, so overlong values pass. A NUL inside
    // the sequence fails the check before any byte beyond it is read.
    const int length = SequenceLength(static_cast<unsigned char>(*p));
    for (int i = 1; i < length; ++i)
    {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80 || c > 0xBF)
            return 0;
    }
    return length;
}

int Utf8String::CountChars(const char* text)
{
    if (!text)
        return 0;
    int count = 0;
    while (*text)
    {
        const int length = CheckChar(text);
        // One bad sequence makes the whole count 0, which Assign8Bit and Append8Bit take as the
        // sign to read Latin-1. Empty text also counts 0.
        if (length == 0)
            return 0;
        text += length;
        ++count;
    }
    return count;
}

int Utf8String::CountChars(const char* text, std::size_t byteCount)
{
    if (!text)
        return 0;
    int count = 0;
    std::size_t i = 0;
    // The count stops early at an embedded NUL.
    while (i < byteCount && text[i] != 0)
    {
        const int length = SequenceLength(static_cast<unsigned char>(text[i]));
        // A sequence that would run past byteCount also gives 0.
        if (length == 0 || byteCount - i < static_cast<std::size_t>(length))
            return 0;
        for (int k = 1; k < length; ++k)
        {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < 0x80 || c > 0xBF)
                return 0;
        }
        i += static_cast<std::size_t>(length);
        ++count;
    }
    return count;
}

Utf8String::DecodedChar Utf8String::DecodeChar(const char* p)
{
    if (!p || *p == 0)
        return {0, 0};
    const auto lead = static_cast<unsigned char>(*p);
    const int length = SequenceLength(lead);
    // The lead byte's payload bits by sequence length; index 0 is unused.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    if (length == 0)
        return {0, 0};
    // Continuation bytes are not checked here; only their low six bits are used. Example: E2 82 AC
    // gives 0xE2 & 0x0F = 2, then ((2 << 6) | 2) << 6 | 0x2C = 0x20AC.
    uint32_t value = lead & kLeadMask[length];
    for (int i = 1; i < length; ++i)
    {
        // The text ends inside the sequence: nothing beyond the NUL is read.
        if (p[i] == 0)
            return {0, 0};
        value = (value << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    }
    return {value, length};
}

// Writes one to five bytes plus a NUL, so out needs room for six. Above 0x3FFFFFF it returns 0 and
// writes only the NUL.
int Utf8String::EncodeChar(char* out, uint32_t cp)
{
    int length;
    if (cp < 0x80)
    {
        out[0] = static_cast<char>(cp);
        length = 1;
    }
    else if (cp < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        length = 2;
    }
    else if (cp < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        length = 3;
    }
    else if (cp < 0x200000)
    {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        length = 4;
    }
    else if (cp <= 0x3FFFFFF)
    {
        out[0] = static_cast<char>(0xF8 | ((cp >> 24) & 3));
        out[1] = static_cast<char>(0x80 | ((cp >> 18) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[3] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[4] = static_cast<char>(0x80 | (cp & 0x3F));
        length = 5;
    }
    else
    {
        length = 0;
    }
    out[length] = 0;
    return length;
}

// ---- construction and assignment ----

Utf8String::Utf8String(const char16_t* text)
{
    AppendWide(text);
}

Utf8String::Utf8String(const char* text)
{
    Assign8Bit(text);
}

// A byte count of 0 or less leaves the string empty; the character count comes from CountChars
// over just those bytes.
Utf8String::Utf8String(const char* data, int byteCount)
{
    if (data && byteCount > 0)
        AssignBytes(data, static_cast<std::size_t>(byteCount), CountChars(data, static_cast<std::size_t>(byteCount)));
}

Utf8String::Utf8String(BasicStringRef ref)
{
    if (ref.data() && !ref.empty())
        AssignBytes(ref.data(), ref.size(), CountChars(ref.data(), ref.size()));
}

Utf8String::Utf8String(const Utf8String& other)
{
    if (!other.IsEmpty())
        AssignBytes(other.buffer_.get(), other.ByteLength(), other.count_);
}

// Takes over the buffer and cached fields. The source's buffer_ is already null after the move, so
// ReleaseBuffer only zeroes its fields.
Utf8String::Utf8String(Utf8String&& other) noexcept
    : buffer_(std::move(other.buffer_)), capacity_(other.capacity_), flags_(other.flags_), count_(other.count_)
{
    other.ReleaseBuffer();
}

Utf8String::~Utf8String() = default;

Utf8String& Utf8String::operator=(const Utf8String& other)
{
    if (this == &other)
        return *this;
    // Assigning an empty string frees the buffer instead of keeping it.
    if (other.IsEmpty())
        ReleaseBuffer();
    else
        AssignBytes(other.buffer_.get(), other.ByteLength(), other.count_);
    return *this;
}

Utf8String& Utf8String::operator=(Utf8String&& other) noexcept
{
    if (this != &other)
    {
        buffer_ = std::move(other.buffer_);
        capacity_ = other.capacity_;
        flags_ = other.flags_;
        count_ = other.count_;
        other.ReleaseBuffer();
    }
    return *this;
}

Utf8String& Utf8String::operator=(const char16_t* text)
{
    // Built aside first: the text may be this string's own view.
    Utf8String converted(text);
    *this = std::move(converted);
    return *this;
}

Utf8String& Utf8String::operator=(const char* text)
{
    Assign8Bit(text);
    return *this;
}

Utf8String& Utf8String::operator=(BasicStringRef ref)
{
    if (!ref.data() || ref.empty())
        ReleaseBuffer();
    else
        AssignBytes(ref.data(), ref.size(), CountChars(ref.data(), ref.size()));
    return *this;
}

void Utf8String::Clear()
{
    // Keeps the allocation for reuse; a NUL at the front makes ByteLength 0, and clearing flags_
    // drops the view.
    count_ = 0;
    flags_ = 0;
    if (buffer_)
        std::memset(buffer_.get(), 0, std::min<std::size_t>(capacity_, 4));
}

void Utf8String::ReleaseBuffer() noexcept
{
    buffer_.reset();
    capacity_ = 0;
    flags_ = 0;
    count_ = 0;
}

void Utf8String::AssignBytes(const char* data, std::size_t length, int count)
{
    if (length == 0)
    {
        ReleaseBuffer();
        return;
    }
    const char* base = buffer_.get();
    // When the source lies inside this string's own buffer, it is copied out first, because
    // Reserve may reallocate and memcpy must not overlap.
    if (base && data >= base && data < base + capacity_)
    {
        const std::string copy(data, length);
        AssignBytes(copy.data(), copy.size(), count);
        return;
    }
    // Emptying first makes Reserve size for length alone instead of the old text plus length, and
    // copy nothing across.
    if (buffer_)
        buffer_[0] = 0;
    count_ = 0;
    flags_ = 0;
    Reserve(length);
    std::memcpy(buffer_.get(), data, length);
    buffer_[length] = 0;
    // The count is set only after the copy, as the caller supplied it.
    count_ = count;
}

void Utf8String::Assign8Bit(const char* text)
{
    if (!text || !*text)
    {
        ReleaseBuffer();
        return;
    }
    // A positive count means valid UTF-8 under these rules. Otherwise each byte is one Latin-1
    // character, so the count is the byte length.
    const int count = CountChars(text);
    if (count > 0)
    {
        AssignBytes(text, std::strlen(text), count);
        return;
    }
    const std::string converted = Latin1ToUtf8(text);
    AssignBytes(converted.data(), converted.size(), static_cast<int>(std::strlen(text)));
}

// ---- access ----

const char* Utf8String::c_str() const
{
    // An unallocated string reads as an empty literal, never as null.
    return buffer_ ? buffer_.get() : "";
}

std::size_t Utf8String::ByteLength() const
{
    // Measured each time with strlen; only the character count is cached.
    return buffer_ ? std::strlen(buffer_.get()) : 0;
}

BasicStringRef Utf8String::ToStringRef() const
{
    if (!buffer_)
        return {};
    return {buffer_.get(), std::strlen(buffer_.get())};
}

const char16_t* Utf8String::ToWide()
{
    if (count_ == 0)
        return u"";
    const std::size_t length = ByteLength();
    // The view starts at an even offset past the text's NUL: a 5-byte text puts it at (5 + 3) & ~1
    // = 8.
    const std::size_t offset = (length + 3) & ~std::size_t{1};
    if ((flags_ & kWideValid) == kWideValid)
        return reinterpret_cast<const char16_t*>(buffer_.get() + offset);
    // This asks for count_ + 1 units beyond the text, and the three spare bytes Reserve adds cover
    // the alignment gap. Reserve also clears flags_. The returned pointer lies inside buffer_, so
    // an edit or reallocation can invalidate it.
    Reserve(2 * static_cast<std::size_t>(count_) + 2);
    auto* view = reinterpret_cast<char16_t*>(buffer_.get() + offset);
    WideUnits units(buffer_.get(), count_);
    std::size_t i = 0;
    for (int32_t unit = units.Next(); unit >= 0; unit = units.Next())
        view[i++] = static_cast<char16_t>(unit);
    view[i] = 0;
    // Set only after the view and its terminator are written.
    flags_ = kWideValid;
    return view;
}

const char* Utf8String::CharPtr(int i) const
{
    const char* p = c_str();
    // Walks from the start, so the cost grows with i; an index past the end stops at the NUL.
    for (int k = 0; k < i && *p; ++k)
        p = NextChar(p);
    return p;
}

char* Utf8String::MutableCharPtr(int i)
{
    // Reuses CharPtr's walk and turns its offset into a pointer into the writable buffer.
    return buffer_.get() + (CharPtr(i) - c_str());
}

int Utf8String::ToInt() const
{
    int64_t value = 0;
    // Reads leading decimal digits only, with no sign or spaces. Clamping each step at INT_MAX
    // keeps value * 10 inside int64_t, so "99999999999" gives 2147483647.
    for (const char* p = c_str(); *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT_MAX);
    return static_cast<int>(value);
}

// Reserves room for extra bytes past the current text plus three spare bytes, doubling from at
// least 8. Example: a 10-byte text reserving 20 needs 33, so a capacity of 8 grows to 64.
void Utf8String::Reserve(std::size_t extra)
{
    const std::size_t length = ByteLength();
    // Checked before the sum so that length + extra + 3 cannot wrap.
    if (extra > kMaxCapacity)
        throw std::length_error("Utf8String::Reserve: text too long");
    const std::size_t needed = length + extra + 3;
    if (needed <= capacity_)
        return;
    if (needed > kMaxCapacity)
        throw std::length_error("Utf8String::Reserve: text too long");
    std::size_t capacity = std::max<std::size_t>(capacity_, 8);
    while (capacity < needed)
        capacity *= 2;
    auto buffer = std::make_unique<char[]>(capacity);
    // Copies only the text and its NUL; the UTF-16 view is left behind, which is why flags_ is
    // cleared.
    if (buffer_)
        std::memcpy(buffer.get(), buffer_.get(), length + 1);
    else
        buffer[0] = 0;
    buffer_ = std::move(buffer);
    // Fits in 32 bits, since needed is at most 2^30 and doubling stops below twice that.
    capacity_ = static_cast<uint32_t>(capacity);
    flags_ = 0;
}

// ---- appending and editing ----

void Utf8String::AppendBytes(const char* data, std::size_t length, int count)
{
    if (length == 0)
        return;
    const char* base = buffer_.get();
    // A source inside this buffer is copied out first, because Reserve may move the buffer.
    if (base && data >= base && data < base + capacity_)
    {
        const std::string copy(data, length);
        AppendBytes(copy.data(), copy.size(), count);
        return;
    }
    // The end offset is read after Reserve, since only the buffer's address can change, not the
    // text's length.
    Reserve(length);
    const std::size_t end = ByteLength();
    std::memcpy(buffer_.get() + end, data, length);
    buffer_[end + length] = 0;
    // The caller supplies the code-point count of data; nothing here recounts it.
    count_ += count;
    flags_ = 0;
}

void Utf8String::AppendChar(uint32_t cp)
{
    // A NUL cannot be part of the text.
    if (cp == 0 || cp > 0x3FFFFFF)
        return;
    // Eight bytes hold the longest encoding of five bytes plus EncodeChar's NUL.
    char bytes[8];
    const int length = EncodeChar(bytes, cp);
    AppendBytes(bytes, static_cast<std::size_t>(length), 1);
}

void Utf8String::AppendByte(char byte)
{
    // The byte counts as one character whatever its value.
    if (byte != 0)
        AppendBytes(&byte, 1, 1);
}

Utf8String& Utf8String::operator+=(const Utf8String& other)
{
    if (!other.IsEmpty())
        AppendBytes(other.buffer_.get(), other.ByteLength(), other.count_);
    return *this;
}

void Utf8String::Append8Bit(const char* text)
{
    if (!text || !*text)
        return;
    // Same rule as Assign8Bit: valid UTF-8 is appended as is, anything else as Latin-1 with one
    // character per byte.
    const int count = CountChars(text);
    if (count > 0)
    {
        AppendBytes(text, std::strlen(text), count);
        return;
    }
    const std::string converted = Latin1ToUtf8(text);
    AppendBytes(converted.data(), converted.size(), static_cast<int>(std::strlen(text)));
}

void Utf8String::AppendWide(const char16_t* text)
{
    if (!text)
        return;
    std::string bytes;
    int count = 0;
    // Each UTF-16 unit, surrogates included, is encoded on its own as one to three bytes and
    // counted as one character; 0xE9 becomes C3 A9.
    for (; *text; ++text, ++count)
    {
        const char16_t u = *text;
        if (u < 0x80)
        {
            bytes += static_cast<char>(u);
        }
        else if (u < 0x800)
        {
            bytes += static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        }
        else
        {
            bytes += static_cast<char>(0xE0 | (u >> 12));
            bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    AppendBytes(bytes.data(), bytes.size(), count);
}

Utf8String& Utf8String::operator+=(const char* text)
{
    Append8Bit(text);
    return *this;
}

Utf8String& Utf8String::operator+=(const char16_t* text)
{
    AppendWide(text);
    return *this;
}

void Utf8String::AppendInt(int n)
{
    char buffer[32];
    // "%i" output of any int fits in 32 bytes and is plain ASCII.
    std::snprintf(buffer, sizeof buffer, "%i", n);
    Append8Bit(buffer);
}

void Utf8String::Format(const char* format, ...)
{
    if (!format)
        return;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it wanted, so a value of the buffer size or more means the
    // output was cut.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return;
    buffer[kFormatBufferSize - 1] = 0;
    // Cuts back to a whole sequence, so a half character cannot make Assign8Bit read the whole
    // text as Latin-1.
    if (static_cast<std::size_t>(written) >= kFormatBufferSize)
        buffer[Utf8CutLength(buffer, kFormatBufferSize - 1)] = 0;
    // Replaces the current contents instead of appending.
    Assign8Bit(buffer);
}

std::size_t Utf8CutLength(const char* text, std::size_t limit)
{
    // The lead byte of the last sequence begun before the limit, at most five continuation bytes back.
    std::size_t start = limit;
    // Example: text ending in E2 82 at the limit. start steps back over 82 and stops after E2. E2
    // needs 3 bytes but only 2 lie before the limit, so the cut moves to E2's position.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && limit - start < 5)
        --start;
    // If only continuation bytes lie back to the start, there is no lead byte to judge, so the
    // limit stands.
    if (start == 0)
        return limit;
    const int length = SequenceLength(static_cast<unsigned char>(text[start - 1]));
    return length > 1 && static_cast<std::size_t>(length) > limit - start + 1 ? start - 1 : limit;
}

void Utf8String::CutAt(int i)
{
    // Only shortens the text; an index at or past count_ leaves it as is.
    if (!buffer_ || i < 0 || i >= count_)
        return;
    *MutableCharPtr(i) = 0;
    count_ = i;
    flags_ = 0;
}

void Utf8String::SetChar(int i, uint32_t cp)
{
    // i == count_ appends the character, and a NUL cuts the text at i.
    if (IsEmpty() || i < 0 || i > count_)
        return;
    if (i == count_)
    {
        AppendChar(cp);
        return;
    }
    if (cp == 0)
    {
        CutAt(i);
        return;
    }
    char bytes[8];
    const int length = EncodeChar(bytes, cp);
    if (length == 0)
        return;
    // Rebuilt through a copy, since the new sequence may differ in length from the old one; the
    // character count stays count_.
    const std::string text(c_str());
    const std::size_t start = static_cast<std::size_t>(CharPtr(i) - c_str());
    const std::size_t end = static_cast<std::size_t>(CharPtr(i + 1) - c_str());
    const std::string changed = text.substr(0, start) + std::string(bytes, length) + text.substr(end);
    AssignBytes(changed.data(), changed.size(), count_);
}

void Utf8String::InsertChar(int i, uint32_t cp)
{
    if (i < 0 || i > count_ || cp == 0)
        return;
    char bytes[8];
    const int length = EncodeChar(bytes, cp);
    if (length == 0)
        return;
    // Reserve comes first because it may move the buffer; the insertion pointer is taken only
    // afterwards.
    Reserve(static_cast<std::size_t>(length));
    const std::size_t total = ByteLength();
    char* at = MutableCharPtr(i);
    const std::size_t tail = total - static_cast<std::size_t>(at - buffer_.get());
    // Moves the tail and its NUL up by the new sequence's length; memmove, since the ranges
    // overlap.
    std::memmove(at + length, at, tail + 1);
    std::memcpy(at, bytes, static_cast<std::size_t>(length));
    ++count_;
    flags_ = 0;
}

int Utf8String::ReplaceChar(uint32_t from, uint32_t to)
{
    char needle[8];
    // Equal code points, a NUL or a code point that cannot be encoded would never end the loop.
    if (from == to || from == 0 || EncodeChar(needle, from) == 0 || (to != 0 && EncodeChar(needle + 0, to) == 0))
        return 0;
    // The needle holds from's encoding and a NUL, as Find expects.
    EncodeChar(needle, from);
    int replaced = 0;
    // Searching again from at + 1 skips the character just written: replacing 'a' with 'b' in
    // "aXa" finds 0 and 2 and returns 2.
    for (int at = Find(0, needle); at >= 0; at = Find(at + 1, needle))
    {
        SetChar(at, to);
        ++replaced;
        // A NUL replacement cuts the text at the first match, so at most one replacement happens.
        if (to == 0)
            break;
    }
    return replaced;
}

void Utf8String::Crop(int end, int start)
{
    // end cuts first, then start drops leading characters, so both count from the original start:
    // Crop(5, 2) on "abcdefgh" gives "cde".
    if (end >= 0 && end < count_)
        CutAt(end);
    if (start > 0 && start <= count_)
    {
        const std::size_t total = ByteLength();
        char* from = MutableCharPtr(start);
        const std::size_t tail = total - static_cast<std::size_t>(from - buffer_.get());
        // Moves the kept tail and its NUL to the front; start == count_ leaves an empty text.
        std::memmove(buffer_.get(), from, tail + 1);
        count_ -= start;
        flags_ = 0;
    }
}

void Utf8String::ToLower()
{
    if (IsEmpty())
        return;
    std::string lowered;
    bool changed = false;
    const char* p = c_str();
    for (int i = 0; i < count_ && *p; ++i)
    {
        const char* next = NextChar(p);
        const auto decoded = DecodeChar(p);
        // FoldCaseChar maps each decoded code point. Unchanged characters keep their original
        // bytes, so malformed sequences pass through untouched.
        const int32_t mapped =
            decoded.length > 0 ? FoldCaseChar(static_cast<int32_t>(decoded.codePoint)) : 0;
        if (decoded.length > 0 && static_cast<uint32_t>(mapped) != decoded.codePoint)
        {
            char bytes[8];
            lowered.append(bytes, static_cast<std::size_t>(EncodeChar(bytes, static_cast<uint32_t>(mapped))));
            changed = true;
        }
        else
        {
            lowered.append(p, next);
        }
        p = next;
    }
    // Text with nothing to fold keeps its buffer and cached view.
    if (!changed)
        return;
    // Keeps any bytes the counted walk did not reach.
    lowered += p;
    AssignBytes(lowered.data(), lowered.size(), count_);
}

void Utf8String::NormalizeForSearch()
{
    Utf8String key;
    // Works on the units WideUnits yields, so characters above U+FFFF become '_' and a malformed
    // sequence ends the key.
    WideUnits units(c_str(), count_);
    for (int32_t unit = units.Next(); unit >= 0; unit = units.Next())
    {
        const auto u = static_cast<char16_t>(unit);
        // A length of 3 limits the search to the three separators, leaving out the literal's NUL.
        const bool separator = std::char_traits<char16_t>::find(kSearchSeparators, 3, u) != nullptr;
        key.AppendChar(separator ? u' ' : FoldChar(u));
    }
    *this = std::move(key);
}

// ---- searching and comparing ----

int Utf8String::Find(int start, const char* text) const
{
    if (IsEmpty() || !text)
        return -1;
    start = std::max(start, 0);
    // The needle follows the 8-bit rule like any other text given to the string.
    const Utf8String needle(text);
    const int d = needle.count_;
    const std::size_t needleBytes = needle.ByteLength();
    // Fails early when fewer than d characters remain from start; an empty needle matches at
    // start.
    if (count_ < d || count_ - d < start)
        return -1;
    const char* p = CharPtr(start);
    for (int at = start; at + d <= count_; ++at)
    {
        // The match is tried at each character boundary over the needle's bytes; the NUL check
        // then ends the scan at the text's end.
        if (std::strncmp(p, needle.c_str(), needleBytes) == 0)
            return at;
        if (*p == 0)
            break;
        p = NextChar(p);
    }
    return -1;
}

int Utf8String::FindLast(const char* text) const
{
    if (!text)
        return -1;
    const Utf8String needle(text);
    const int d = needle.count_;
    if (count_ < d)
        return -1;
    // An empty needle matches at the end, at index count_.
    if (d == 0)
        return count_;
    const std::size_t needleBytes = needle.ByteLength();
    for (int at = count_ - d; at >= 0; --at)
    {
        // Each try walks again from the start through CharPtr.
        if (std::strncmp(CharPtr(at), needle.c_str(), needleBytes) == 0)
            return at;
    }
    return -1;
}

int Utf8String::FindBackslash(int start) const
{
    return Find(start, "\\");
}

bool Utf8String::operator==(const Utf8String& other) const
{
    // Two empty strings are equal whatever state their buffers are in.
    if (count_ == 0 && other.count_ == 0)
        return true;
    // Differing counts rule out equality without touching the bytes.
    if (count_ != other.count_)
        return false;
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool Utf8String::operator==(const char* text) const
{
    // An empty string equals a null or an empty text.
    if (IsEmpty())
        return !text || !*text;
    return text && std::strcmp(c_str(), text) == 0;
}

bool Utf8String::operator<(const Utf8String& other) const
{
    // Nothing sorts below an empty string, and an empty string sorts below any non-empty one;
    // otherwise bytes decide.
    if (other.IsEmpty())
        return false;
    if (IsEmpty())
        return true;
    return std::strcmp(c_str(), other.c_str()) < 0;
}

int Utf8String::Compare(const Utf8String& other) const
{
    WideUnits mine(c_str(), count_);
    WideUnits theirs(other.c_str(), other.count_);
    for (;;)
    {
        const int32_t a = mine.Next();
        const int32_t b = theirs.Next();
        // Compares the UTF-16 unit values WideUnits yields, not bytes. The shorter text's -1 end
        // marker sorts below any unit, so a prefix comes first.
        if (a != b)
            return a < b ? -1 : 1;
        if (a < 0)
            return 0;
    }
}

// ---- path helpers ----

int Utf8String::IndexOf(char ascii, bool last) const
{
    int found = -1;
    const char* p = c_str();
    for (int i = 0; i < count_ && *p; ++i, p = NextChar(p))
    {
        // Only the first byte of each character is tested, so the ASCII character is found only at
        // a character start.
        if (*p == ascii)
        {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

uint32_t Utf8String::LastChar() const
{
    // Decodes the last character by walking to it from the start.
    return IsEmpty() ? 0 : DecodeChar(CharPtr(count_ - 1)).codePoint;
}

bool Utf8String::ToParentPath()
{
    if (IsEmpty())
        return false;
    // A trailing slash is dropped first, unless it is the only slash; that path is left alone and
    // false returned.
    if (LastChar() == '/')
    {
        if (IndexOf('/', false) == count_ - 1)
            return false;
        CutAt(count_ - 1);
    }
    const int last = IndexOf('/', true);
    const int first = IndexOf('/', false);
    if (last < 0)
        CutAt(0);
    else
        CutAt(last == first ? last + 1 : last);
    return true;
}

bool Utf8String::AppendPath(const char* text)
{
    // A separator goes only between a non-empty text and the new part; the call always returns
    // true.
    if (!IsEmpty() && LastChar() != '/')
        AppendByte('/');
    Append8Bit(text);
    return true;
}

bool Utf8String::ToFileName()
{
    // Texts under three characters are left alone and give false.
    if (count_ < 3)
        return false;
    const bool trailing = LastChar() == '/';
    if (trailing && IndexOf('/', false) == count_ - 1)
        return false;
    if (trailing)
        CutAt(count_ - 1);
    const int last = IndexOf('/', true);
    // Keeps what follows the last slash: "dir/name.txt" becomes "name.txt".
    if (last >= 0)
        Crop(-1, last + 1);
    return true;
}

bool Utf8String::RemoveExtension()
{
    if (count_ <= 2)
        return false;
    const int dot = IndexOf('.', true);
    // A dot before the last slash belongs to a directory name, so "a.b/c" is left alone.
    if (dot < 0 || dot < IndexOf('/', true))
        return false;
    CutAt(dot);
    return true;
}

// ---- free operators ----

Utf8String operator+(const Utf8String& a, const Utf8String& b)
{
    Utf8String result(a);
    result += b;
    return result;
}

bool operator!=(const char* text, const Utf8String& s)
{
    // The text is first built as a Utf8String, so it follows the 8-bit rule before the comparison.
    return !(Utf8String(text) == s);
}

bool operator!=(const char16_t* text, const Utf8String& s)
{
    return !(Utf8String(text) == s);
}

} // namespace common::string
