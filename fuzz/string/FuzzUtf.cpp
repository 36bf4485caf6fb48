// Feeds arbitrary bytes to the UTF-8, UTF-16 and UTF-32 decoders, the whole-text conversions and the
// string type, and checks that conversions of their own output round-trip.
#include "libs/common/string/CaseTables.h"
#include "libs/common/string/CodePointIterator.h"
#include "libs/common/string/UnicodeCodec.h"
#include "libs/common/string/Utf8String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace common::string;

namespace
{

// An abort makes the fuzzer report the current input as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzStrictDecoders(const uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    std::size_t points = 0;
    // Each point decoded from the bytes is the replacement character or a valid code point;
    // `points` counts them for the size check below.
    for (CodePointIterator it(bytes, size); !it.AtEnd(); ++it)
    {
        Check(it.Current() == kReplacementChar || IsValidCodePoint(it.Current()));
        ++points;
    }
    const std::u16string wide = Utf8ToWide(BasicStringRef(bytes, size));
    // Each decoded point gives at least one UTF-16 unit, so the wide text is never shorter than
    // the point count.
    Check(wide.size() >= points);
    // The conversions' own output is well-formed and converts back unchanged.
    const std::string utf8 = WideToUtf8(wide);
    Check(Utf8ToWide(utf8) == wide);
    Check(WideToUtf8(Utf8ToWide(utf8)) == utf8);
    // Upper-casing may grow the text, but by at most two bytes per UTF-16 unit: 9 bytes in 3 units
    // may become at most 15.
    Check(Utf8ToUpper(utf8).size() <= utf8.size() + 2 * wide.size());

    // The bytes are read as UTF-16 units in host byte order, and an odd last byte is dropped: 5
    // bytes give 2 units.
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    for (CodePointIterator it(units.data(), units.size()); !it.AtEnd(); ++it)
        Check(it.Current() == kReplacementChar || IsValidCodePoint(it.Current()));
    const std::string fromWide = WideToUtf8(units.data(), units.size());
    Check(WideToUtf8(Utf8ToWide(fromWide)) == fromWide);

    // Four bytes make one unit and leftover bytes are dropped: 7 bytes give 1 unit. Here every
    // point must be valid, with no replacement allowed.
    std::vector<char32_t> quads(size / 4);
    if (!quads.empty())
        std::memcpy(quads.data(), data, quads.size() * sizeof(char32_t));
    for (CodePointIterator it(quads.data(), quads.size()); !it.AtEnd(); ++it)
        Check(IsValidCodePoint(it.Current()));

    // NUL-terminated forms.
    const std::string terminated(bytes, size);
    // The pointer-only form stops at the first NUL, so no zero point can come out.
    for (CodePointIterator it(terminated.c_str()); !it.AtEnd(); ++it)
        Check(it.Current() != 0);
    // Adds the terminator that the pointer-only iterator needs in order to stop.
    units.push_back(0);
    for (CodePointIterator it(units.data()); !it.AtEnd(); ++it)
        Check(it.Current() != 0);
}

void FuzzStringType(const uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    // Caps the input at 4096 bytes.
    const int count = static_cast<int>(size > 4096 ? 4096 : size);

    // Raw bytes, possibly malformed and with NULs inside.
    Utf8String raw(bytes, count);
    raw.AppendChar(0x20AC);
    const char16_t* view = raw.ToWide();
    // The wide form stops at an embedded NUL, so it is at most as long as Length().
    Check(std::char_traits<char16_t>::length(view) <= static_cast<std::size_t>(raw.Length()));
    (void)raw.CharPtr(raw.Length() + 3);
    (void)raw.Find(0, "\xE2\x82\xAC");
    (void)raw.FindLast("a");
    Utf8String lowered(raw);
    lowered.ToLower();
    Utf8String key(raw);
    key.NormalizeForSearch();
    (void)raw.Compare(key);
    raw.InsertChar(1, 'x');
    raw.SetChar(0, 0x1F600);
    raw.Crop(raw.Length() - 1, 1);
    raw.ToParentPath();
    raw.RemoveExtension();

    // The 8-bit rule always yields well-formed text under this type's rules.
    const std::string terminated(bytes, static_cast<std::size_t>(count));
    Utf8String text(terminated.c_str());
    // Built from c_str, so the text ends at the first NUL; CountChars must then agree with
    // Length().
    Check(text.IsEmpty() || Utf8String::CountChars(text.c_str()) == text.Length());
    Check(std::char_traits<char16_t>::length(text.ToWide()) == static_cast<std::size_t>(text.Length()));
    text.ToLower();
    text.ReplaceChar('/', '\\');
    text.ToFileName();

    // Holds count/2 units plus a zero terminator; with one byte of input the vector is just {0}
    // and the copy is skipped.
    std::vector<char16_t> units(static_cast<std::size_t>(count) / 2 + 1, 0);
    if (units.size() > 1)
        std::memcpy(units.data(), data, (units.size() - 1) * sizeof(char16_t));
    Utf8String wide(units.data());
    // Wide text taken into the type must give back the same units, up to the first zero.
    Check(std::u16string(wide.ToWide()) == std::u16string(units.data()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzStrictDecoders(data, size);
    FuzzStringType(data, size);
    return 0;
}
