#include "tools/rovenna_wizard/tasks/SetAsideJournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The list of old versions kept aside comes back from the target as it was written; what a cut-off
// write, a damaged line or a path that leaves the install folder spoils is left out package by
// package, so that no package is put back in part.

namespace
{

using SetAsideJournal::Entry;

TEST(SetAsideJournalTest, ReadsBackWhatWasWritten)
{
    const std::vector<Entry> entries = {
        {12, "map-alps", "1.0", {{"maps", "alps.bin"}, {"maps", "alps.idx"}}},
        {3, "app\twith\\odd\nname", "1.2.0\r", {{"", "Navigation.exe"}}},
        {4, "empty", "", {}},
    };
    EXPECT_EQ(SetAsideJournal::Parse(SetAsideJournal::Write(entries)), entries);
}

TEST(SetAsideJournalTest, LeavesOutSpoiledPackagesWhole)
{
    const Entry alps{12, "map-alps", "1.0", {{"maps", "alps.bin"}}};
    const std::string good = SetAsideJournal::Write({alps});
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut off in a file", good + "P\t13\tcut\t1\nF\tmaps\tcu"},
        {"cut off in a package", good + "P\t13\tcu"},
        {"path leaving the folder", good + "P\t13\tout\t1\nF\tmaps\t../../x\n"},
        {"absolute path", good + "P\t13\tout\t1\nF\t\t/etc/x\n"},
        {"no number", good + "P\tx13\tbad\t1\nF\tmaps\ty\n"},
        {"bad escape", good + "P\t13\tbad\\q\t1\n"},
        {"stray file line", "F\tmaps\tz\n" + good},
        {"too many fields", good + "P\t13\tbad\t1\textra\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SetAsideJournal::Parse(c.text), std::vector<Entry>{alps}) << c.what;
    }
    EXPECT_EQ(SetAsideJournal::Parse(std::string(SetAsideJournal::kMaxBytes + 1, 'P')), std::vector<Entry>{});
}

} // namespace
