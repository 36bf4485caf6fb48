// Generates src/libs/common/string/CaseTablesData.cpp, the character tables behind
// common::string::UpperCaseUnit, FoldChar and Utf8String::ToLower, from the ICU character database.
// Run once and commit the result:
//   g++ -std=c++20 -O1 -o /tmp/case_tables scripts/generators/case_tables.cpp $(pkg-config --cflags --libs icu-uc)
//   /tmp/case_tables > src/libs/common/string/CaseTablesData.cpp
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// The tables keep to the character repertoire of the Unicode versions the system was built on.
bool AgeAtMost(UChar32 c, uint8_t major, uint8_t minor)
{
    if (u_charType(c) == U_UNASSIGNED)
        return false;
    UVersionInfo age;
    u_charAge(c, age);
    return age[0] < major || (age[0] == major && age[1] <= minor);
}

std::string Name(UChar32 c)
{
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    return U_SUCCESS(status) ? std::string(buffer, length) : std::string();
}

UChar32 FromName(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
    return U_SUCCESS(status) ? c : -1;
}

bool IsLetterLike(UChar32 c)
{
    return u_isalpha(c) || u_toupper(c) != c || u_tolower(c) != c;
}

// Simple upper-case mappings (Unicode 6.1 repertoire) as ranges over one value array.
void WriteUpperTable()
{
    std::map<uint32_t, uint32_t> mappings;
    for (UChar32 c = 0; c <= 0xFFFF; ++c)
    {
        const UChar32 upper = u_toupper(c);
        if (upper != c && upper <= 0xFFFF && AgeAtMost(c, 6, 1) && AgeAtMost(upper, 6, 1))
            mappings[c] = upper;
    }
    // A gap of more than this many unmapped units starts a new range.
    constexpr uint32_t kMaxGap = 24;
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // first unit, first value index
    std::vector<uint32_t> values;
    uint32_t last = 0;
    for (const auto& [unit, upper] : mappings)
    {
        if (ranges.empty() || unit - last > kMaxGap)
            ranges.emplace_back(unit, static_cast<uint32_t>(values.size()));
        else
            values.insert(values.end(), unit - last - 1, 0);
        values.push_back(upper);
        last = unit;
    }
    std::printf("// %zu simple upper-case mappings in %zu ranges.\n", mappings.size(), ranges.size());
    std::printf("const char16_t kUpperValues[] = {\n");
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf("%s0x%04X,%s", i % 12 == 0 ? "    " : " ", values[i], i % 12 == 11 ? "\n" : "");
    std::printf("\n    0x0000, // the answer for units without a mapping\n};\n\n");
    std::printf("const UpperRange kUpperRanges[] = {\n");
    for (const auto& [first, index] : ranges)
        std::printf("    {0x%04X, %u},\n", first, index);
    std::printf("    {0xFFFF, %zu}, // closing record: the end of the value array\n};\n\n", values.size());
    std::printf("const int kUpperRangeCount = %zu;\n\n", ranges.size());
}

// Simple case folding (statuses C and S, Unicode 5.0 repertoire) in 256-unit pages.
void WriteLowerTable()
{
    std::vector<int> pageIndex(272, -1);
    std::vector<int> pages;
    for (int page = 0; page < 0x100; ++page)
    {
        bool changes = false;
        for (UChar32 c = page << 8; c < ((page + 1) << 8); ++c)
        {
            const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (folded != c && folded <= 0xFFFF && AgeAtMost(c, 5, 0) && AgeAtMost(folded, 5, 0))
                changes = true;
        }
        if (changes)
        {
            pageIndex[page] = static_cast<int>(pages.size());
            pages.push_back(page);
        }
    }
    std::printf("const int8_t kLowerPageIndex[272] = {\n");
    for (std::size_t i = 0; i < pageIndex.size(); ++i)
        std::printf("%s%d,%s", i % 16 == 0 ? "    " : " ", pageIndex[i], i % 16 == 15 ? "\n" : "");
    std::printf("};\n\n");
    std::printf("const char16_t kLowerPages[][256] = {\n");
    for (int page : pages)
    {
        std::printf("    { // U+%02Xxx\n", page);
        for (int low = 0; low < 256; ++low)
        {
            const UChar32 c = (page << 8) | low;
            UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (folded > 0xFFFF || !AgeAtMost(c, 5, 0) || !AgeAtMost(folded, 5, 0))
                folded = c;
            std::printf("%s0x%04X,%s", low % 12 == 0 ? "        " : " ", folded,
                        low % 12 == 11 || low == 255 ? "\n" : "");
        }
        std::printf("    },\n");
    }
    std::printf("};\n\n");
}

bool InFoldBlocks(UChar32 c)
{
    const int page = c >> 8;
    return c <= 0x05FF || (page >= 0x1D && page <= 0x1F) || page == 0x21 || page == 0x2C || page == 0x2D ||
           page == 0xA6 || page == 0xA7 || page == 0xFF;
}

UChar32 SimpleUpper(UChar32 c)
{
    const UChar32 upper = u_toupper(c);
    return upper <= 0xFFFF ? upper : c;
}

// The base capital of a letter whose name marks a stroke, bar, hook, tail or similar mark:
// "CYRILLIC SMALL LETTER GHE WITH STROKE" -> "CYRILLIC CAPITAL LETTER GHE".
UChar32 BaseCapitalByName(UChar32 c)
{
    std::string name = Name(c);
    if (name.find("SMALL LETTER ") == std::string::npos && name.find("CAPITAL LETTER ") == std::string::npos)
        return -1;
    const auto with = name.find(" WITH ");
    const auto barred = name.find("BARRED ");
    if (with != std::string::npos)
        name.erase(with);
    else if (barred != std::string::npos)
        name.erase(barred, 7);
    else
        return -1;
    const auto small = name.find("SMALL LETTER ");
    if (small != std::string::npos)
        name.replace(small, 5, "CAPITAL");
    const UChar32 base = FromName(name);
    return base >= 0 && base != c && base <= 0xFFFF ? base : -1;
}

// The search folding: a letter's upper-case form without diacritics.
UChar32 SearchFold(UChar32 c, const UNormalizer2* nfc)
{
    static const std::map<UChar32, UChar32> kExceptions = {
        // The Cyrillic short i and io are letters of their own, not marked forms.
        {0x0419, 0x0419}, {0x0439, 0x0419}, {0x0401, 0x0401}, {0x0451, 0x0401},
        // C with cedilla and acute folds to its plain base letter.
        {0x1E08, 'C'}, {0x1E09, 'C'},
    };
    if (const auto it = kExceptions.find(c); it != kExceptions.end())
        return it->second;

    // A canonical decomposition, one level only: the upper-case form of its first character when that
    // is a cased letter.
    UChar decomposition[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unorm2_getRawDecomposition(nfc, c, decomposition, 8, &status);
    if (U_SUCCESS(status) && length > 0)
    {
        UChar32 first;
        int32_t i = 0;
        U16_NEXT(decomposition, i, length, first);
        if (u_hasBinaryProperty(first, UCHAR_CASED))
            return SimpleUpper(first);
    }
    if (const UChar32 base = BaseCapitalByName(c); base >= 0)
        return base;
    return SimpleUpper(c);
}

void WriteFoldTable()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
    {
        std::fprintf(stderr, "no NFC data: %s\n", u_errorName(status));
        std::exit(1);
    }
    std::vector<std::pair<UChar32, UChar32>> pairs;
    for (UChar32 c = 0; c <= 0xFFFF; ++c)
    {
        if (!InFoldBlocks(c) || !AgeAtMost(c, 6, 1) || !IsLetterLike(c))
            continue;
        const UChar32 folded = SearchFold(c, nfc);
        if (folded != c)
            pairs.emplace_back(c, folded);
    }
    std::printf("const FoldPair kFoldPairs[] = {\n");
    for (std::size_t i = 0; i < pairs.size(); ++i)
        std::printf("%s{0x%04X, 0x%04X},%s", i % 6 == 0 ? "    " : " ", pairs[i].first, pairs[i].second,
                    i % 6 == 5 ? "\n" : "");
    std::printf("\n};\n\nconst int kFoldTableSize = %zu;\n\n", pairs.size());
}

} // namespace

int main()
{
    std::printf("// Generated by scripts/generators/case_tables.cpp from the ICU %s character database.\n"
                "// Do not edit: change the generator and run it again.\n\n",
                U_ICU_VERSION);
    std::printf("#include \"libs/common/string/CaseTablesData.h\"\n\nnamespace common::string\n{\n\n");
    WriteUpperTable();
    WriteLowerTable();
    WriteFoldTable();
    std::printf("} // namespace common::string\n");
    return 0;
}
