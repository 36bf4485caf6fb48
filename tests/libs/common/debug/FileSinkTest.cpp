/*
 * Tests FileSink's line format, its opening and retrying of the file, and the time stamps of
 * util::Now, through a subclass whose clock the test sets. Each test writes in its own TempFolder.
 * The FileSink tests compare the whole file text, including the banner with the product version on
 * first open and the day line when the date changes. The Now tests check formatting for several
 * UTC offsets, and the local offset under time zones set through TZ.
 */
#include "libs/common/debug/FileSink.h"
#include "libs/common/debug/LogSite.h"
#include "libs/common/debug/Now.h"
#include "libs/platform/ProductInfo.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <time.h>

namespace common::debug
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;

// Every date falls in March 2024; offset is in minutes east of UTC, 120 by default, which prints
// as +02:00.
util::Now At(int day, int hour, int minute, int second, int millisecond, int offset = 120)
{
    util::Now now;
    now.year = 2024;
    now.month = 3;
    now.day = day;
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    now.millisecond = millisecond;
    now.offsetMinutes = offset;
    return now;
}

// A file sink on a clock the test sets.
class ClockedFileSink : public FileSink
{
public:
    using FileSink::FileSink;
    // The time the sink sees; setting it between Log calls moves the sink's clock.
    util::Now time;

protected:
    util::Now CurrentTime() const override { return time; }
};

TEST(FileSink, BannerThenLinesAndOneDayLineAfterMidnight)
{
    TempFolder folder;
    const std::string path = folder.File("wizard.log");
    {
        ClockedFileSink sink(path.c_str());
        // The file is created only on the first message, not by the constructor.
        EXPECT_FALSE(std::filesystem::exists(path)) << "opened before the first message";

        const LogSite site("src/app/Main.cpp", "void App::Run(int)", 42);
        sink.time = At(30, 23, 59, 58, 7);
        sink.Log(site, "VelWizard", 1, 0x1a2b, "first");
        // Going from the 30th to the 31st makes the sink write a day line before this message.
        sink.time = At(31, 0, 0, 1, 250);
        sink.Log(site, "Sqlite", 4, 0x1a2b, "second");
        // Per the expected text, level 9 has no letter and prints as '-', and the site's function
        // prints as App::Run.
        sink.Log(site, "Sqlite", 9, 0x10, "third");
    }
    const std::string version = platform::GetProductVersion();
    EXPECT_EQ(ReadFile(path), "*** Starting at 2024-03-30T23:59:58.007+02:00, version=" + version +
                                  "\n"
                                  "[23:59:58.007] E [1a2b] Main.cpp:42:VelWizard: first in App::Run\n"
                                  "*** It is now 2024-03-31 +02:00\n"
                                  "[00:00:01.250] D [1a2b] Main.cpp:42:Sqlite: second in App::Run\n"
                                  "[00:00:01.250] - [10] Main.cpp:42:Sqlite: third in App::Run\n");
}

TEST(FileSink, AppendsToAnExistingLogAndRetriesAFileThatCannotBeOpened)
{
    TempFolder folder;
    const std::string path = folder.File("later/wizard.log");
    const LogSite site("a.cpp", "f", 1);
    ClockedFileSink sink(path.c_str());
    sink.time = At(1, 10, 0, 0, 0, 0);
    // The folder does not exist yet, so this message is lost; the expected text shows the sink
    // opens the file on the later message.
    sink.Log(site, "File", 1, 1, "lost: no folder yet");

    std::filesystem::create_directory(folder.File("later"));
    {
        std::ofstream existing(path);
        existing << "old line\n";
    }
    // The file is appended to, so the old line stays ahead of the banner.
    sink.Log(site, "File", 2, 1, "kept");
    // Offset 0 prints as Z.
    EXPECT_EQ(ReadFile(path), "old line\n"
                              "*** Starting at 2024-03-01T10:00:00.000Z, version=" +
                                  std::string(platform::GetProductVersion()) +
                                  "\n"
                                  "[10:00:00.000] W [1] a.cpp:1:File: kept in f\n");
}

TEST(Now, OffsetsAndTimeStamps)
{
    const struct
    {
        int offset;
        const char* text;
    } cases[] = {
        {0, "2024-03-05T06:07:08.009Z"},
        {-330, "2024-03-05T06:07:08.009-05:30"},
        {330, "2024-03-05T06:07:08.009+05:30"},
        {-30, "2024-03-05T06:07:08.009-00:30"},
        {780, "2024-03-05T06:07:08.009+13:00"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream text;
        text << At(5, 6, 7, 8, 9, c.offset);
        EXPECT_EQ(text.str(), c.text);
    }
    // The offset formatter writes zero as +00:00, unlike the Z in a time stamp.
    EXPECT_EQ(util::FormatUtcOffset(0), "+00:00");
}

// Sets the process time zone for one test and restores it afterwards.
class ScopedTimeZone
{
public:
    // Remembers whether TZ was set at all, so the destructor can unset it rather than set it
    // empty.
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = ::getenv("TZ"))
        {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld_)
        {
            ::setenv("TZ", old_.c_str(), 1);
        }
        else
        {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

TEST(Now, LocalOffsetIncludesSummerTime)
{
    {
        // Standard time one hour east of UTC, with summer time (one hour more) all year round.
        const ScopedTimeZone zone("STD-1DST,0/0,J365/25");
        // Expected 120 = 60 standard minutes plus 60 summer minutes.
        EXPECT_EQ(util::Now::Local().offsetMinutes, 120);
    }
    {
        // In POSIX TZ strings a negative offset lies east of UTC, so IST-5:30 is 330 minutes.
        const ScopedTimeZone zone("IST-5:30");
        EXPECT_EQ(util::Now::Local().offsetMinutes, 330);
    }
    // With the zone restored, only loose range checks are possible against the real clock.
    const util::Now now = util::Now::Local();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LT(now.millisecond, 1000);
}

} // namespace
} // namespace common::debug
