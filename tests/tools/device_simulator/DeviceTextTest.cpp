#include "tools/device_simulator/DeviceText.h"

#include <gtest/gtest.h>

#include <string>

namespace tools::device_simulator::test
{
namespace
{

// Comparing names in place gives what comparing their folded forms gives, for every pair of a set
// of names in both cases, of other lengths, beyond ASCII and with malformed UTF-8.
TEST(DeviceTextTest, NamesCompareInPlaceAsTheirFoldedForms)
{
    const std::string names[] = {"",
                                 "tile0001.dat",
                                 "TILE0001.DAT",
                                 "tile0001.dat~part",
                                 "tile0001.da",
                                 "tile0002.dat",
                                 "\xC3\x84rger.txt", // Ä
                                 "\xC3\xA4RGER.TXT", // ä
                                 "\xCE\x91\xCE\x92", // ΑΒ
                                 "\xCE\xB1\xCE\xB2", // αβ
                                 "\xD0\x81\xD0\x96", // ЁЖ
                                 "\xD1\x91\xD0\xB6", // ёж
                                 "\xFF",
                                 "\xFF\xFE",
                                 "a\xC3",
                                 "A\xC3",
                                 "\xC3\x84\xFF"};
    for (const std::string& a : names)
    {
        for (const std::string& b : names)
        {
            EXPECT_EQ(SameFoldedName(a, b), FoldName(a) == FoldName(b)) << "'" << a << "' and '" << b << "'";
        }
    }
    EXPECT_TRUE(SameFoldedName("TILE0001.DAT", "tile0001.dat"));
    EXPECT_FALSE(SameFoldedName("tile0001.dat", "tile0001.dat~part"));
}

} // namespace
} // namespace tools::device_simulator::test
