#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace common::string
{

// The simple upper-case mapping of a UTF-16 unit: a pointer to its upper-case unit, or to a 0 unit when
// the unit has none (the caller then keeps its unit).
const char16_t* UpperCaseUnit(char16_t unit);

// A UTF-8 text upper-cased code point by code point with UpperCaseUnit (code points above U+FFFF and
// malformed pieces, read as U+FFFD, are kept as decoded) and re-encoded as UTF-8.
std::string Utf8ToUpper(BasicStringRef utf8);

// Number of pairs in the search-folding table; FoldChar is called with (kFoldTableSize - 1, 0, unit).
extern const int kFoldTableSize;

// The search folding of a unit: its upper-case form without diacritics, found by binary search over the
// table's pairs lo..hi (indexes clipped to the table); the unit itself when it has no pair.
char16_t FoldChar(int hi, int lo, char16_t unit);
// FoldChar over the whole table.
char16_t FoldChar(char16_t unit);

// The simple case folding (lower case) of a code point below U+11000; other code points stay.
int32_t FoldCaseChar(int32_t cp);

} // namespace common::string
