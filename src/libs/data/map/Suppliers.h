#pragma once

#include <string>
#include <string_view>

namespace data::map
{

// One map-data supplier: its name, two-letter code, the letter 'Q' and a class number 0..3.
struct Supplier
{
    const char* name;
    const char* code;
    char letter;
    int classNumber;
};

constexpr int kSupplierCount = 19;
extern const Supplier kSuppliers[kSupplierCount];

// The supplier's name; indexes outside 0..18 name row 0 ("Unknown").
std::string GetSupplierName(int index);

// Index of the first supplier whose code equals the text exactly (case-sensitive, whole text);
// 0 when none matches.
int FindSupplierByCode(std::string_view code);

} // namespace data::map
