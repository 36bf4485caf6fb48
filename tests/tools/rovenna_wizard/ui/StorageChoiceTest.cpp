/*
 * Checks StorageChoice's static helpers with plain numbers and no GUI. The helpers turn byte
 * counts into list item and space texts, pick the storage to preselect for a required size, and
 * decide whether a storage has room. Each expectation pins a worked value, so a change in
 * rounding, unit or selection order shows here first.
 */
#include "tools/rovenna_wizard/ui/StorageChoice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace
{

// Megabytes in these texts are 1024 × 1024 bytes, as the 12.25 case shows.
constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(StorageChoiceTest, TextsShowMegabytesWithTwoDecimals)
{
    // 12 MiB plus a quarter MiB prints as 12.25; the device text begins with a space, the card
    // text does not.
    EXPECT_EQ(StorageChoice::DeviceItemText("\\Storage Card", 12 * kMiB + kMiB / 4),
              " \\Storage Card (12.25 MB)");
    EXPECT_EQ(StorageChoice::CardItemText("/media/card/", 0), "/media/card/ (0.00 MB)");
    // A zero requirement shows the second text alone, with no number.
    EXPECT_EQ(StorageChoice::SpaceLine(0, "Space required:", "Enough"), "Enough");
    // 1572864 is 1.5 × 1048576, so it prints as 1.50 MB.
    EXPECT_EQ(StorageChoice::SpaceLine(1572864, "Space required:", "Enough"), "Space required: 1.50 MB");
    // Above 4 GiB the full 64-bit count is shown.
    EXPECT_EQ(StorageChoice::SpaceLine(5ull << 30, "Needed:", "Enough"), "Needed: 5120.00 MB");
}

TEST(StorageChoiceTest, Preselection)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> free;
        std::uint64_t required;
        std::optional<std::size_t> device;
        std::optional<std::size_t> card;
    };
    // With 300 MiB required over {10, 400, 500} MiB, the device picks index 1, the first with
    // room, and the card picks index 2, the last. With no room anywhere the device gets nothing,
    // while the card still answers 1.
    const Case cases[] = {
        {"nothing required: most free wins", {100 * kMiB, 300 * kMiB}, 0, 1, 1},
        {"nothing required: most free wins when first", {300 * kMiB, 100 * kMiB}, 0, 0, 0},
        {"nothing required: later of equals", {200 * kMiB, 200 * kMiB, 50 * kMiB}, 0, 1, 1},
        {"required: device takes the first with room, card its last",
         {10 * kMiB, 400 * kMiB, 500 * kMiB},
         300 * kMiB,
         1,
         2},
        {"required: no device storage has room", {10 * kMiB, 20 * kMiB}, 300 * kMiB, std::nullopt, 1},
        {"empty list", {}, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageChoice::PreselectDevice(c.free, c.required), c.device);
        EXPECT_EQ(StorageChoice::PreselectCard(c.free, c.required), c.card);
    }
}

TEST(StorageChoiceTest, RoomNeedsBothFreeAndTotalBytes)
{
    const std::uint64_t big = 5ull << 30; // above 4 GiB: no 32-bit truncation
    // The order is free, total and required; room needs both of the first two to be at least the
    // required count.
    EXPECT_TRUE(StorageChoice::HasRoom(big, big, big));
    EXPECT_FALSE(StorageChoice::HasRoom(big - 1, big, big));
    EXPECT_FALSE(StorageChoice::HasRoom(big, big - 1, big));
    // One GiB free and two GiB total both fall short of five GiB.
    EXPECT_FALSE(StorageChoice::HasRoom(1ull << 30, 1ull << 31, big));
    // Zero bytes required fits zero free and zero total.
    EXPECT_TRUE(StorageChoice::HasRoom(0, 0, 0));
}

} // namespace
