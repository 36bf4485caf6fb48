#include "tools/rovenna_wizard/tasks/TargetJournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The journal of a run comes back from the target as it was written, or not at all: a journal cut
// off anywhere, with a damaged line or a place outside the install folder, is not taken for a whole
// one. The names a run makes carry its token and are told apart from every other name.

namespace
{

using TargetJournal::Package;
using JournalRun = TargetJournal::Run;

const std::string kToken = "0123456789abcdef";

std::vector<JournalRun> SampleRuns()
{
    return {
        {kToken,
         {{12, "map-alps", "2.0", {{"maps", "alps.bin"}, {"maps", "alps.idx"}}},
          {3, "app\twith\\odd\nname", "1.3.0\r", {}}},
         {{11, "map-alps", "1.0", {}}}},
        {"fedcba9876543210", {}, {{4, "voice", "", {}}}},
    };
}

TEST(TargetJournalTest, ReadsBackWhatWasWritten)
{
    const std::vector<JournalRun> runs = SampleRuns();
    EXPECT_EQ(TargetJournal::Parse(TargetJournal::Write(runs)), runs);
    EXPECT_EQ(TargetJournal::Parse(TargetJournal::Write({})), std::vector<JournalRun>{});
}

TEST(TargetJournalTest, TakesNothingButAWholeJournal)
{
    const std::string whole = TargetJournal::Write(SampleRuns());
    // Cut off anywhere, even at the end of a line, it is known as cut off.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        EXPECT_FALSE(TargetJournal::Parse(whole.substr(0, length))) << length;
    }
    const std::string head = "T\t" + kToken + "\nI\t12\tmap\t1\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"garbage", "\x01\x02 not a journal at all\n"},
        {"a line dropped", head + "Z\t1\n"},
        {"a line added after the end", head + "Z\t2\nR\t1\tx\t1\n"},
        {"place leaving the folder", head + "E\tmaps\t../../x\nZ\t3\n"},
        {"absolute place", head + "E\t\t/etc/x\nZ\t3\n"},
        {"the database's own name", head + "E\t\tpackages\nZ\t3\n"},
        {"free place without install", "T\t" + kToken + "\nE\tmaps\tx\nZ\t2\n"},
        {"kept file without old version", head + "F\tmaps\tx\nZ\t3\n"},
        {"free place after an old version", head + "R\t1\tx\t1\nE\tmaps\tx\nZ\t4\n"},
        {"no number", "T\t" + kToken + "\nR\tx13\tbad\t1\nZ\t2\n"},
        {"empty name", "T\t" + kToken + "\nR\t13\t\t1\nZ\t2\n"},
        {"bad escape", "T\t" + kToken + "\nR\t13\tbad\\q\t1\nZ\t2\n"},
        {"bad token", "T\t0123456789ABCDEF\nZ\t1\n"},
        {"short token", "T\t0123\nZ\t1\n"},
        {"record before any run", "R\t13\tx\t1\nZ\t1\n"},
        {"too many fields", "T\t" + kToken + "\nR\t13\tx\t1\textra\nZ\t2\n"},
        {"unknown line", head + "Q\tx\nZ\t3\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(TargetJournal::Parse(c.text)) << c.what;
    }
    EXPECT_FALSE(TargetJournal::Parse(std::string(TargetJournal::kMaxBytes + 1, 'T')));
}

// A journal of an earlier wizard lists the old versions and their files; it comes back as one run
// without token, and only whole.
TEST(TargetJournalTest, ReadsTheJournalOfAnEarlierWizard)
{
    const std::string earlier =
        "P\t12\tmap-alps\t1.0\nF\tmaps\talps.bin\nF\tmaps\talps.idx\nP\t3\tapp\t1.2.0\n"
        "F\t\tNavigation.exe\n";
    EXPECT_EQ(
        TargetJournal::Parse(earlier),
        (std::vector<JournalRun>{{"",
                                  {},
                                  {{12, "map-alps", "1.0", {{"maps", "alps.bin"}, {"maps", "alps.idx"}}},
                                   {3, "app", "1.2.0", {{"", "Navigation.exe"}}}}}}));
    // Not settled yet, it is written again in the current form, and read back the same.
    const auto runs = TargetJournal::Parse(earlier);
    ASSERT_TRUE(runs);
    EXPECT_EQ(TargetJournal::Parse(TargetJournal::Write(*runs)), runs);
    EXPECT_FALSE(TargetJournal::Parse("F\tmaps\tz\n" + earlier));
    EXPECT_FALSE(TargetJournal::Parse(earlier + "F\tmaps\t../x\n"));
    EXPECT_FALSE(TargetJournal::Parse(earlier + "P\t13\tcu"));
}

TEST(TargetJournalTest, TellsTheRunsNamesApartFromAllOthers)
{
    const std::string token = TargetJournal::NewToken();
    EXPECT_TRUE(TargetJournal::IsToken(token));
    EXPECT_NE(TargetJournal::NewToken(), token);

    const std::string partial = TargetJournal::PartialName("maps/DEU.vmap", token);
    const std::string aside = TargetJournal::AsideName("maps/DEU.vmap", token);
    EXPECT_EQ(partial, "maps/DEU.vmap." + token + "~part");
    EXPECT_EQ(aside, "maps/DEU.vmap." + token + "~old");
    EXPECT_EQ(TargetJournal::AsideName("maps/DEU.vmap", ""), "maps/DEU.vmap~old");

    const auto made = TargetJournal::ParseMadeName("DEU.vmap." + token + "~old");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->original, "DEU.vmap");
    EXPECT_EQ(made->token, token);
    EXPECT_TRUE(made->aside);
    const auto copy = TargetJournal::ParseMadeName("readme." + token + "~part");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->original, "readme");
    EXPECT_FALSE(copy->aside);

    // A user's names, and a catalogue's, that only look like the wizard's.
    for (const std::string name : {"notes~part", "DEU.vmap~old", "holiday.0123~part",
                                   "x.0123456789ABCDEF~old", ".0123456789abcdef~old", "x0123456789abcdef~old",
                                   "x.0123456789abcdefg~old", "x.0123456789abcdef~older"})
    {
        EXPECT_FALSE(TargetJournal::ParseMadeName(name)) << name;
    }
}

} // namespace
