/*
 * Checks the logging macros through a capturing sink. It covers the format form fed with '%'
 * arguments, the LOG_VARS form that names each value, that a disabled level evaluates no argument,
 * and the size and order of the global channel list. Each test attaches its own sink, and
 * destroying that sink at the end of the test detaches it again.
 */
#include "libs/common/debug/Log.h"

#include "CaptureSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace common::debug
{
namespace
{

using channels::Sqlite;
using channels::Thread;
using test::CaptureSink;

// Counts calls to Counted, to show whether a macro evaluated its arguments.
int g_evaluations = 0;

int Counted(int value)
{
    ++g_evaluations;
    return value;
}

// Logs from a member function so the site's function name can be checked as "Connection::Open".
class Connection
{
public:
    void Open(const std::string& path, int rc) { LOG_ERROR(Sqlite, "Cannot open '%s': %d") % path % rc; }
};

TEST(LogMacros, FormatFormWritesTextSiteAndLevel)
{
    auto sink = std::make_unique<CaptureSink>();
    AttachSink(sink.get(), "Sqlite", LevelWarning);

    Connection().Open("/tmp/db", 14);

    const auto entries = sink->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].channel, "Sqlite");
    EXPECT_EQ(entries[0].level, LevelError);
    EXPECT_EQ(entries[0].text, "Cannot open '/tmp/db': 14");
    EXPECT_EQ(entries[0].function, "Connection::Open");
    EXPECT_EQ(entries[0].baseName, "LogMacrosTest.cpp");
}

// Sqlite is at Warning and Thread has no sink here. The Info, Debug and LOG_VARS Debug lines must
// therefore skip their arguments entirely; only the Warning line evaluates, once.
TEST(LogMacros, DisabledLevelEvaluatesNothing)
{
    auto sink = std::make_unique<CaptureSink>();
    AttachSink(sink.get(), "Sqlite", LevelWarning);
    g_evaluations = 0;

    LOG_INFO(Sqlite, "%d") % Counted(1);
    LOG_DEBUG(Thread, "%d") % Counted(2);
    LOG_VARS(Sqlite, LevelDebug, Counted(3));
    EXPECT_EQ(g_evaluations, 0);
    EXPECT_TRUE(sink->Entries().empty());

    LOG_WARNING(Sqlite, "%d") % Counted(4);
    EXPECT_EQ(g_evaluations, 1);
    EXPECT_EQ(sink->Entries().size(), 1u);
}

// A missing argument leaves the rest of the format in the text, an extra argument is dropped, and
// a lone '%' still logs. None of the three throws.
TEST(LogMacros, WrongArgumentCountsNeverThrow)
{
    auto sink = std::make_unique<CaptureSink>();
    AttachSink(sink.get(), "Sqlite", LevelDebug);

    LOG_DEBUG(Sqlite, "%d and %d") % 1;
    LOG_DEBUG(Sqlite, "%d") % 1 % 2;
    LOG_DEBUG(Sqlite, "bad %");
    const auto entries = sink->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text.rfind("1 and ", 0), 0u);
    EXPECT_EQ(entries[1].text, "1");
}

int Twice(int a, int b)
{
    return 2 * (a + b);
}

// LOG_VARS joins "expression = value" pairs with ", ". Strings are quoted and escaped, a null char
// pointer shows as (null), a char is written bare, a string literal stands alone, and UTF-16 text
// appears as L"..." in UTF-8.
TEST(LogMacros, VariablesFormNamesEachValue)
{
    auto sink = std::make_unique<CaptureSink>();
    AttachSink(sink.get(), "ALL", LevelDebug);

    const int a = 5;
    const int x = 1;
    const int y = 2;
    const std::string path = "A";
    const char* none = nullptr;
    LOG_VARS(Thread, LevelInfo, a, "text", Twice(x, y));
    LOG_VARS(Thread, LevelInfo, path, none, 'q', "a, \"b\"", std::u16string(u"\u00e9"));
    // Only a string literal is written as it stands; a char array variable is a value like any string.
    char buffer[16] = "say \"hi\"\n";
    LOG_VARS(Thread, LevelInfo, buffer, "raw \"text\"");

    const auto entries = sink->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].text, "buffer = \"say \\\"hi\\\"\\n\", raw \"text\"");
    EXPECT_EQ(entries[0].text, "a = 5, text, Twice(x, y) = 6");
    EXPECT_EQ(entries[1].text, "path = \"A\", none = (null), 'q' = q, a, \"b\", std::u16string(u\"\\u00e9\") = "
                               "L\"\xc3\xa9\"");
    EXPECT_EQ(entries[0].level, LevelInfo);
}

// The list runs from AsyncMd5 to VelWizard, 38 channels in all, so adding or removing a channel
// changes these checks.
TEST(LogMacros, ChannelListHoldsEveryChannelInLinkOrder)
{
    int count = 0;
    const LogChannel* last = nullptr;
    for (const LogChannel* channel = LogChannel::Head(); channel != nullptr; channel = channel->Next())
    {
        ++count;
        last = channel;
    }
    EXPECT_EQ(count, 38);
    EXPECT_STREQ(LogChannel::Head()->Name(), "AsyncMd5");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->Name(), "VelWizard");
    EXPECT_EQ(&channels::VelWizard, last);
}

} // namespace
} // namespace common::debug
