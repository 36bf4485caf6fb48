#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstddef>
#include <cstdint>

namespace common::util
{

// Compares two bytes with 'A'-'Z' taken as 'a'-'z', as signed bytes: -1, 0 or 1. A byte from 0x80 up
// sorts before every ASCII byte.
int CompareCharNoCase(char a, char b);

// Compares two strings ignoring ASCII case: -1, 0 or 1; a proper prefix sorts first.
int CompareNoCase(const char* x, std::size_t xLength, const char* y, std::size_t yLength);
int CompareNoCase(common::string::BasicStringRef x, common::string::BasicStringRef y);

// A 32-bit hash that is equal for strings that differ only in ASCII case.
uint32_t HashNoCase(const char* text, std::size_t length);
uint32_t HashNoCase(common::string::BasicStringRef text);
// Combines two hashes (a section's and a key's) the same way HashNoCase folds in a byte.
uint32_t CombineHashes(uint32_t h1, uint32_t h2);

// A row of a name table: a value and its name (pointer and byte length).
struct NamedValue
{
    int32_t value;
    const char* name;
    uint32_t length;
};

// The value of the first row in [first, last) whose name equals `name` ignoring ASCII case; 0 when none.
int32_t FindNameNoCase(const NamedValue* first, const NamedValue* last, const char* name, std::size_t length);
int32_t FindNameNoCase(const NamedValue* first, const NamedValue* last, common::string::BasicStringRef name);

} // namespace common::util
