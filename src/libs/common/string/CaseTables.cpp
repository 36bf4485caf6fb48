/*
 * Answers character-case questions from the generated tables. Upper case uses a binary search over
 * sorted range records, search folding a binary search over sorted pairs, and case folding a
 * lookup through a page index. Utf8ToUpper decodes each code point, maps it when it fits one
 * UTF-16 unit, and encodes it again.
 */
#include "libs/common/string/CaseTables.h"

#include "libs/common/string/CaseTablesData.h"
#include "libs/common/string/UnicodeCodec.h"

#include <algorithm>

namespace common::string
{

const char16_t* UpperCaseUnit(char16_t unit)
{
    const UpperRange* first = kUpperRanges;
    const UpperRange* last = kUpperRanges + kUpperRangeCount;
    // The closing record's index is the end of the value array, where a 0 unit stands.
    const char16_t* zero = &kUpperValues[last->valueIndex];
    // The range found is the first one that starts after the unit, so the one before it is the
    // only range that can contain the unit. For example, with ranges starting at 0x61 and 0xE0,
    // unit 0x62 gives slot = first.valueIndex + 1.
    const UpperRange* found =
        std::upper_bound(first, last, unit, [](char16_t u, const UpperRange& r) { return u < r.first; });
    // A unit below the first range's start has no mapping.
    if (found == first)
        return zero;
    const UpperRange& previous = found[-1];
    const std::size_t slot = previous.valueIndex + static_cast<std::size_t>(unit - previous.first);
    // A slot at or past the next record's index means the unit lies in the gap after its range's
    // run. A 0 slot is a unit with no mapping.
    if (slot >= found->valueIndex || kUpperValues[slot] == 0)
        return zero;
    return &kUpperValues[slot];
}

std::string Utf8ToUpper(BasicStringRef utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const char* end = utf8.data() + utf8.size();
    for (auto step = DecodeUtf8(utf8.data(), end); step.codePoint != kEndOfText;
         step = DecodeUtf8(step.next, end))
    {
        int32_t cp = step.codePoint;
        // Code points above U+FFFF cannot be one UTF-16 unit, so they are kept unchanged.
        if (cp < 0x10000)
        {
            const char16_t upper = *UpperCaseUnit(static_cast<char16_t>(cp));
            if (upper != 0)
                cp = upper;
        }
        char bytes[4];
        const auto written = EncodeUtf8(cp, bytes, bytes + sizeof bytes);
        out.append(bytes, written.next);
    }
    return out;
}

char16_t FoldChar(int hi, int lo, char16_t unit)
{
    // Clipping keeps the search inside the table for any bounds the caller passes.
    hi = std::min(hi, kFoldTableSize - 1);
    lo = std::max(lo, 0);
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (kFoldPairs[mid].unit < unit)
            lo = mid + 1;
        else if (kFoldPairs[mid].unit > unit)
            hi = mid - 1;
        else
            return kFoldPairs[mid].folded;
    }
    return unit;
}

char16_t FoldChar(char16_t unit)
{
    return FoldChar(kFoldTableSize - 1, 0, unit);
}

int32_t FoldCaseChar(int32_t cp)
{
    // The page index has 272 entries, and cp >> 8 is below 272 only when cp is below 0x11000.
    if (cp < 0 || cp >= 0x11000)
        return cp;
    const int page = kLowerPageIndex[cp >> 8];
    if (page < 0)
        return cp;
    // Table entries are 16 bits wide, so the bits above them are restored from cp. For cp 0x10400,
    // page 0x104 is used and 0x10000 is OR-ed back onto the table value.
    return static_cast<int32_t>(kLowerPages[page][cp & 0xFF]) | (cp & static_cast<int32_t>(0xFFFF0000));
}

} // namespace common::string
