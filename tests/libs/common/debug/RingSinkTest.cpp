/*
 * Checks the ring sink. It keeps recent records in memory, one ring per named channel plus a
 * default ring named "" and a 252-byte meta ring, and writes them to the error file only when a
 * record at Error or below arrives. A full ring drops its oldest whole records and cuts a record
 * too large for it. The file gets a banner once and a day header whenever the day changes, and
 * each flush adds only what came since the last one.
 */
#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSite.h"
#include "libs/common/debug/RingSink.h"
#include "libs/platform/ProductInfo.h"

#include "CaptureSink.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace common::debug
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;

// Builds a clock reading for the given day, hour and minute of a fixed month, at offset +120
// minutes, which the day header prints as "+02:00".
util::Now At(int day, int hour, int minute)
{
    util::Now now;
    now.year = 2024;
    now.month = 3;
    now.day = day;
    now.hour = hour;
    now.minute = minute;
    now.offsetMinutes = 120;
    return now;
}

class ClockedRingSink : public RingSink
{
public:
    // ClockedRingSink: the public time field replaces the clock, so each test sets the time its
    // records carry.
    ClockedRingSink(const std::string& path, const char* spec) : RingSink(path.c_str(), spec) {}
    util::Now time = At(1, 10, 0);

protected:
    util::Now CurrentTime() const override { return time; }
};

const LogSite g_site("src/ui/Dlg.cpp", "Dlg::OnOk", 5);

std::string Banner()
{
    return std::string("--- BEGIN ---\nVersion: ") + platform::GetProductVersion() + "\n";
}

TEST(RingSink, RingSpecSettingSetsTheLayout)
{
    using Rings = std::vector<std::pair<std::string, std::uint32_t>>;
    // Each number counts 512 bytes, so "Dialogs=8" gives 4096 and a bare "64" sizes the default
    // ring at 32768. A name without a number gets 2048, and the default ring is 4096 unless set.
    // Names keep their first 20 characters, spaces are trimmed, and ';' and ',' both separate
    // pieces.
    const struct
    {
        const char* spec;
        Rings rings;
    } cases[] = {
        {"Dialogs=8,Input=16,64", {{"meta", 252}, {"Dialogs", 4096}, {"Input", 8192}, {"", 32768}}},
        {"5", {{"meta", 252}, {"", 2560}}},
        {"Dialogs", {{"meta", 252}, {"Dialogs", 2048}, {"", 4096}}},
        {nullptr, {{"meta", 252}, {"", 4096}}},
        {"A=2;B,", {{"meta", 252}, {"A", 1024}, {"B", 2048}, {"", 4096}}},
        {" A = 2 , 3 ", {{"meta", 252}, {"A", 1024}, {"", 1536}}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=1", {{"meta", 252}, {"ABCDEFGHIJKLMNOPQRST", 512}, {"", 4096}}},
        // Bad, zero, negative and absurd numbers are skipped; the rest of the value still counts.
        {"Dialogs=x,Input=0,-3,Sqlite=-2,0,Big=99999999,7q,Input=16",
         {{"meta", 252}, {"Input", 8192}, {"", 4096}}},
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        const RingSink sink(folder.File("x.err").c_str(), c.spec);
        Rings rings;
        for (const auto& ring : sink.Layout())
        {
            rings.emplace_back(ring.name, ring.size);
        }
        EXPECT_EQ(rings, c.rings) << (c.spec != nullptr ? c.spec : "(null)");
    }
}

// Each skipped piece is reported as a Warning on the VelWizard channel, naming the piece in
// quotes. Here "Dialogs=x" and "0" are skipped, while "Input=16" is kept.
TEST(RingSink, SkippedSpecPiecesAreReportedAsWarnings)
{
    TempFolder folder;
    auto capture = std::make_unique<test::CaptureSink>();
    AttachSink(capture.get(), "VelWizard", LevelDebug);
    const RingSink sink(folder.File("x.err").c_str(), "Dialogs=x,Input=16,0");
    const auto entries = capture->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LevelWarning);
    EXPECT_NE(entries[0].text.find("'Dialogs=x'"), std::string::npos) << entries[0].text;
    EXPECT_NE(entries[1].text.find("'0'"), std::string::npos) << entries[1].text;
}

// Records above Error only fill rings. The first Error writes the banner, a day header, and the
// kept records of all rings in the order they were logged, so Dialogs' d1 and d2 surround Sqlite's
// s1 from the default ring. A line holds the time, the level letter, the fourth argument in hex,
// the base name, the line, the channel and the text.
TEST(RingSink, ErrorWritesTheRingsInOrderThenOnlyWhatCameSince)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.err");
    ClockedRingSink sink(path, "Dialogs=8,Input=16,64");

    sink.Log(g_site, "Dialogs", 3, 0x1f, "d1");
    sink.Log(g_site, "Sqlite", 4, 0x1f, "s1");
    sink.Log(g_site, "Dialogs", 2, 0x1f, "d2");
    EXPECT_FALSE(std::filesystem::exists(path)) << "the disk is touched only for an Error";
    sink.Log(g_site, "Sqlite", 1, 0x1f, "boom");

    std::string expected = Banner() + "*** It is now 2024-03-01 +02:00\n"
                                      "[10:00:00.000] I [1f] Dlg.cpp:5:Dialogs d1\n"
                                      "[10:00:00.000] D [1f] Dlg.cpp:5:Sqlite s1\n"
                                      "[10:00:00.000] W [1f] Dlg.cpp:5:Dialogs d2\n"
                                      "[10:00:00.000] E [1f] Dlg.cpp:5:Sqlite boom\n";
    EXPECT_EQ(ReadFile(path), expected);

    // A later Error appends only its own line.
    sink.Log(g_site, "Input", 1, 0x1f, "again");
    expected += "[10:00:00.000] E [1f] Dlg.cpp:5:Input again\n";
    EXPECT_EQ(ReadFile(path), expected);

    // The next flush after a day change starts with a new day header. A level 0 record is written
    // at once, with the letter '-'.
    sink.time = At(2, 0, 1);
    sink.Log(g_site, "Input", 0, 0x1f, "next day");
    expected += "*** It is now 2024-03-02 +02:00\n"
                "[00:01:00.000] - [1f] Dlg.cpp:5:Input next day\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// One thread reads the clock just before midnight and is held there until another thread has logged
// the first message of the next day. The clock is read under the sink's lock, so the held thread's
// message comes first and the day changes once, forwards.
class HeldClockRingSink : public RingSink
{
public:
    explicit HeldClockRingSink(const std::string& path) : RingSink(path.c_str(), "") {}
    // Only this thread's clock read is held; every other thread reads day 2.
    std::thread::id heldThread;
    mutable std::promise<void> held;
    std::shared_future<void> otherLogged;

protected:
    util::Now CurrentTime() const override
    {
        if (std::this_thread::get_id() != heldThread)
        {
            return At(2, 0, 1);
        }
        // Tells the test that the held thread is now inside CurrentTime with the lock taken, so
        // the other thread may start.
        held.set_value();
        // Bounded: with the clock read under the lock, the other thread cannot log before this returns.
        otherLogged.wait_for(std::chrono::milliseconds(500));
        return At(1, 23, 59);
    }
};

TEST(RingSink, DayChangesOnceAndInOrderWhenThreadsRace)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.err");
    HeldClockRingSink sink(path);
    std::promise<void> logged;
    sink.otherLogged = logged.get_future().share();
    std::promise<void> go;
    // The late thread waits for go, so heldThread is set before its first clock read.
    std::thread late(
        [&sink, started = go.get_future()]
        {
            started.wait();
            sink.Log(g_site, "Input", 4, 1, "before midnight");
        });
    sink.heldThread = late.get_id();
    go.set_value();
    sink.held.get_future().wait();
    std::thread early(
        [&]
        {
            sink.Log(g_site, "Input", 4, 2, "after midnight");
            logged.set_value();
        });
    early.join();
    late.join();
    // Both earlier records are Debug, so this Error is what writes them to the file.
    sink.Log(g_site, "Input", 1, 3, "end");

    const std::string text = ReadFile(path);
    const std::size_t before = text.find("before midnight");
    const std::size_t newDay = text.find("*** It is now 2024-03-02");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(newDay, std::string::npos);
    EXPECT_LT(before, newDay) << text;
    EXPECT_LT(newDay, text.find("after midnight")) << text;
    EXPECT_EQ(text.find("*** It is now 2024-03-01", newDay), std::string::npos) << text;
}

// Dialogs=4 gives a 2048-byte ring, far less than 100 records of over 80 bytes each. The survivors
// must be whole, consecutive records ending at 99, and the Error on another channel flushes them.
TEST(RingSink, FullRingsDropTheirOldestWholeRecords)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.err");
    ClockedRingSink sink(path, "Dialogs=4");
    for (int i = 0; i < 100; ++i)
    {
        sink.Log(g_site, "Dialogs", 4, 1, "message " + std::to_string(i) + std::string(40, '.'));
    }
    sink.Log(g_site, "Other", 1, 1, "end");

    const std::string text = ReadFile(path);
    std::vector<int> numbers;
    for (std::size_t at = text.find("message "); at != std::string::npos; at = text.find("message ", at + 1))
    {
        numbers.push_back(std::stoi(text.substr(at + 8)));
        const std::size_t lineEnd = text.find('\n', at);
        EXPECT_EQ(text.substr(lineEnd - 40, 40), std::string(40, '.')) << "a record was split";
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_LT(numbers.size(), 100u);
    EXPECT_EQ(numbers.back(), 99);
    for (std::size_t i = 1; i < numbers.size(); ++i)
    {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

TEST(RingSink, RecordLargerThanItsRingIsCut)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.err");
    ClockedRingSink sink(path, "Tiny=1");
    const std::string longText(5000, 'x');
    sink.Log(g_site, "Tiny", 1, 1, longText);

    const std::string text = ReadFile(path);
    // This prefix is 36 bytes, so the cut record keeps 432 of the 5000 'x's.
    const std::string prefix = "[10:00:00.000] E [1] Dlg.cpp:5:Tiny ";
    const std::size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // 512-byte ring: 480 bytes of records, so at most 468 bytes of text in one record.
    EXPECT_EQ(text.substr(at), prefix + std::string(468 - prefix.size(), 'x') + "\n");

    // A long message in a big ring keeps its first 1900 bytes.
    const std::string path2 = folder.File("big.err");
    ClockedRingSink big(path2, "");
    big.Log(g_site, "Any", 1, 1, longText);
    const std::string line = ReadFile(path2);
    EXPECT_NE(line.find(" Dlg.cpp:5:Any " + std::string(1900, 'x') + "\n"), std::string::npos);
    // No run of 1901 'x's appears, so the text was cut at exactly 1900.
    EXPECT_EQ(line.find(std::string(1901, 'x')), std::string::npos);
}

// The channel name's first 20 characters match the 512-byte ring. Ten records of over 60 bytes
// overflow it and push L0 out, whereas the 4096-byte default ring would have kept them all.
TEST(RingSink, LongChannelNameMatchesItsTruncatedRing)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.err");
    ClockedRingSink sink(path, "ABCDEFGHIJKLMNOPQRSTUVWXYZ=1");
    for (int i = 0; i < 10; ++i)
    {
        sink.Log(g_site, "ABCDEFGHIJKLMNOPQRST_more", 3, 1, "L" + std::to_string(i) + std::string(60, '-'));
    }
    sink.Log(g_site, "Other", 1, 1, "end");
    const std::string text = ReadFile(path);
    // Only the small named ring could have pushed the first messages out.
    EXPECT_EQ(text.find(" L0-"), std::string::npos);
    EXPECT_NE(text.find(" L9-"), std::string::npos);
}

// The folder is missing at first, so the first Error cannot be written. Its record stays in the
// ring and is written with the second one, under a single banner, once the folder exists.
TEST(RingSink, RecordsWaitWhileTheErrorFileCannotBeOpened)
{
    TempFolder folder;
    const std::string path = folder.File("later/wizard.err");
    ClockedRingSink sink(path, "");
    sink.Log(g_site, "Sqlite", 1, 1, "first");
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directory(folder.File("later"));
    sink.Log(g_site, "Sqlite", 1, 1, "second");
    EXPECT_EQ(ReadFile(path), Banner() + "*** It is now 2024-03-01 +02:00\n"
                                         "[10:00:00.000] E [1] Dlg.cpp:5:Sqlite first\n"
                                         "[10:00:00.000] E [1] Dlg.cpp:5:Sqlite second\n");
}

} // namespace
} // namespace common::debug
