#pragma once

#include <cstdint>

// The generated character tables (CaseTablesData.cpp, written by scripts/generators/case_tables.cpp).
namespace common::string
{

// A run of units with upper-case values starting at kUpperValues[valueIndex]; a slot of 0 means no
// mapping. kUpperRanges[kUpperRangeCount] closes the list: its index is the end of the value array,
// where a 0 unit stands.
struct UpperRange
{
    char16_t first;
    uint16_t valueIndex;
};
extern const UpperRange kUpperRanges[];
extern const int kUpperRangeCount;
extern const char16_t kUpperValues[];

// Simple case folding in pages of 256 units, found through the page index by cp >> 8 (-1: no page).
extern const int8_t kLowerPageIndex[272];
extern const char16_t kLowerPages[][256];

// Search folding pairs, sorted by unit.
struct FoldPair
{
    char16_t unit;
    char16_t folded;
};
extern const FoldPair kFoldPairs[];
extern const int kFoldTableSize;

} // namespace common::string
