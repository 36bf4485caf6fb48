/*
 * Checks the supplier table: lookup by code is exact and case-sensitive, with 0 as the miss
 * result, and every row is reachable by its own code. Names are looked up by index, with "Unknown"
 * for row 0 and for any index outside the table.
 */
#include "libs/data/map/Suppliers.h"

#include <gtest/gtest.h>

#include <string>

using namespace data::map;

// Lower-case, shorter, longer and NUL-padded codes all miss.
TEST(SuppliersTest, FindByCodeIsExactAndCaseSensitive)
{
    struct Case
    {
        std::string code;
        int index;
    } cases[] = {
        {"TA", 1}, {"NQ", 2}, {"OS", 4}, {"CV", 17}, {"EN", 18}, {"WO", 12},
        {"ta", 0}, {"T", 0},  {"TAX", 0}, {"??", 0}, {"", 0},   {std::string("TA\0", 3), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSupplierByCode(c.code), c.index) << c.code;
}

TEST(SuppliersTest, EveryRowIsFoundByItsOwnCode)
{
    // Each row's code leading back to its own index means no two rows share a code.
    for (int i = 0; i < kSupplierCount; ++i)
    {
        EXPECT_EQ(FindSupplierByCode(kSuppliers[i].code), i) << kSuppliers[i].name;
        EXPECT_EQ(kSuppliers[i].letter, 'Q');
        EXPECT_GE(kSuppliers[i].classNumber, 0);
        EXPECT_LE(kSuppliers[i].classNumber, 3);
    }
}

TEST(SuppliersTest, NamesAndOutOfRangeIndexes)
{
    struct Case
    {
        int index;
        const char* name;
    } cases[] = {
        {0, "Unknown"},         {1, "TomTom"},   {12, "World Ocean Map"}, {17, "Corvanta"}, {18, "Eranav"},
        {19, "Unknown"},        {-1, "Unknown"}, {INT32_MIN, "Unknown"},  {INT32_MAX, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSupplierName(c.index), c.name) << c.index;
}
