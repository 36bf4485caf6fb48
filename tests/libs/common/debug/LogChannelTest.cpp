/*
 * Checks how a log channel keeps its sinks, how a filter string picks channels, how AttachSink
 * spreads one sink over the global channel list and cleans up, and how a log site reports its file
 * and function. A channel has four sink slots, each with a level. Its highest level decides
 * IsEnabled, and Write hands a message to every sink whose level admits it. Levels grow with
 * detail, from Error as 1 to Debug as 4.
 */
#include "libs/common/debug/ChannelFilter.h"
#include "libs/common/debug/Log.h"
#include "libs/common/debug/LogSite.h"

#include "CaptureSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace common::debug
{
namespace
{

using test::CaptureSink;

// Adding a sink that is already attached takes no new slot. Its slot keeps the most detailed level
// seen, here Debug out of Warning, Debug and Error, so a later, stricter add cannot lower it.
TEST(LogChannel, SameSinkTwiceKeepsOneSlotAtTheHigherLevel)
{
    LogChannel channel("Local");
    CaptureSink sink;
    // A channel with no sink is off even for errors.
    EXPECT_FALSE(channel.IsEnabled(LevelError));

    channel.AddSink(&sink, LevelWarning);
    channel.AddSink(&sink, LevelDebug);
    channel.AddSink(&sink, LevelError);
    EXPECT_EQ(channel.SinkAt(0), &sink);
    EXPECT_EQ(channel.LevelAt(0), LevelDebug);
    EXPECT_EQ(channel.SinkAt(1), nullptr);
    EXPECT_EQ(channel.HighestLevel(), LevelDebug);
    EXPECT_TRUE(channel.IsEnabled(LevelDebug));
    EXPECT_FALSE(channel.IsEnabled(LevelDebug + 1));
    channel.RemoveSink(&sink);
}

// Slots fill in order and there are four, so sinks[4] is never attached. sinks[1] is the only sink
// at Debug, which makes Debug the channel's highest level.
TEST(LogChannel, FifthSinkIsIgnoredAndRemovalKeepsOccupiedSlotsFirst)
{
    LogChannel channel("Local");
    std::vector<std::unique_ptr<CaptureSink>> sinks;
    for (int i = 0; i < 5; ++i)
    {
        sinks.push_back(std::make_unique<CaptureSink>());
        channel.AddSink(sinks.back().get(), i == 1 ? LevelDebug : LevelWarning);
    }
    EXPECT_EQ(channel.SinkAt(3), sinks[3].get());
    EXPECT_EQ(channel.HighestLevel(), LevelDebug);

    // The last sink fills the gap; the highest level follows the levels that remain.
    channel.RemoveSink(sinks[4].get());
    // Removing sinks[1] moves sinks[3] from slot 3 into slot 1, leaving sinks[0], sinks[3] and
    // sinks[2] in slots 0 to 2, and slot 3 empty at level 0.
    channel.RemoveSink(sinks[1].get());
    EXPECT_EQ(channel.SinkAt(0), sinks[0].get());
    EXPECT_EQ(channel.SinkAt(1), sinks[3].get());
    EXPECT_EQ(channel.SinkAt(2), sinks[2].get());
    EXPECT_EQ(channel.SinkAt(3), nullptr);
    EXPECT_EQ(channel.LevelAt(3), 0);
    EXPECT_EQ(channel.HighestLevel(), LevelWarning);

    const LogSite site("a/b.cpp", "F", 1);
    // Every remaining sink is at Warning, so the Warning text reaches slots 0 to 2 and the Info
    // text reaches none.
    channel.Write(site, LevelWarning, "hello");
    channel.Write(site, LevelInfo, "too detailed");
    for (const int i : {0, 2, 3})
    {
        ASSERT_EQ(sinks[i]->Entries().size(), 1u) << i;
        EXPECT_EQ(sinks[i]->Entries()[0].text, "hello");
    }
    EXPECT_TRUE(sinks[1]->Entries().empty());
    EXPECT_TRUE(sinks[4]->Entries().empty());
}

// Removing the first of three sinks moves the third into slot 0, and Write visits slots in order,
// so third is called before second.
TEST(LogChannel, RemovingTheFirstOfThreeWritesThirdThenSecond)
{
    LogChannel channel("Local");
    std::vector<std::string> order;
    struct Recorder : LogSink
    {
        Recorder(std::vector<std::string>& order, const char* name) : LogSink(name), order_(order) {}
        void Log(const LogSite&, const char*, int, std::uint32_t, std::string_view) override
        {
            // Text() is the name handed to LogSink, as the expected order shows.
            order_.push_back(Text());
        }
        std::vector<std::string>& order_;
    };
    Recorder first(order, "first");
    Recorder second(order, "second");
    Recorder third(order, "third");
    for (LogSink* sink : {static_cast<LogSink*>(&first), static_cast<LogSink*>(&second),
                          static_cast<LogSink*>(&third)})
    {
        channel.AddSink(sink, LevelInfo);
    }
    channel.RemoveSink(&first);
    channel.RemoveSink(&first); // not attached any more: ignored
    channel.Write(LogSite("x.cpp", "", 1), LevelInfo, "m");
    EXPECT_EQ(order, (std::vector<std::string>{"third", "second"}));
    channel.RemoveSink(&second);
    channel.RemoveSink(&third);
}

TEST(ChannelFilter, SelectsByKeywordsAndNames)
{
    struct Case
    {
        const char* filter;
        std::vector<std::string> selected;
        std::vector<std::string> notSelected;
    };
    // "ALL" and "all" select every channel, and so does "ALLBUT" with no names after it, but "All"
    // is an ordinary, case-sensitive name. ';' and ',' both separate names, and spaces after a
    // separator are dropped. An empty piece ends the list, so "A;;B" selects only A, and ";A"
    // selects nothing. "ALL" after a name still selects everything.
    const Case cases[] = {
        {"ALL", {"Sqlite", "Thread", "All"}, {}},
        {"all", {"Sqlite", "Thread"}, {}},
        {"All", {"All"}, {"Sqlite", "ALL"}},
        {"ALLBUT;Sqlite;Thread", {"File", "VelWizard"}, {"Sqlite", "Thread"}},
        {"ALLBUT", {"Sqlite", "File"}, {}},
        {"Sqlite,Thread;", {"Sqlite", "Thread"}, {"File", "sqlite"}},
        {"A;;B", {"A"}, {"B"}},
        {";A", {}, {"A", ""}},
        {"", {}, {"A", "Sqlite"}},
        {"Sqlite, Thread", {"Sqlite", "Thread"}, {"File"}},
        {"Sqlite;ALL", {"Sqlite", "File"}, {}},
    };
    for (const auto& c : cases)
    {
        const ChannelFilter filter(c.filter);
        for (const auto& name : c.selected)
        {
            EXPECT_TRUE(filter.Selects(name)) << c.filter << " / " << name;
        }
        for (const auto& name : c.notSelected)
        {
            EXPECT_FALSE(filter.Selects(name)) << c.filter << " / " << name;
        }
    }
}

// "ALLBUT,Sqlite" attaches the sink at Info to every channel except Sqlite. The unknown name and
// the null filter attach it nowhere: Thread stays off at Debug, and Sqlite stays off even for
// errors.
TEST(AttachSink, AttachesSelectedChannelsAndDestructionDetachesEverywhere)
{
    auto sink = std::make_unique<CaptureSink>();
    AttachSink(sink.get(), "ALLBUT,Sqlite", LevelInfo);
    AttachSink(sink.get(), "NoSuchChannel", LevelDebug);
    AttachSink(sink.get(), nullptr, LevelDebug);
    EXPECT_TRUE(channels::Thread.IsEnabled(LevelInfo));
    EXPECT_FALSE(channels::Thread.IsEnabled(LevelDebug));
    EXPECT_FALSE(channels::Sqlite.IsEnabled(LevelError));

    // Destroying the sink must empty it from every channel in the list and drop each highest level
    // back to 0.
    sink.reset();
    for (const LogChannel* channel = LogChannel::Head(); channel != nullptr; channel = channel->Next())
    {
        EXPECT_EQ(channel->SinkAt(0), nullptr) << channel->Name();
        EXPECT_EQ(channel->HighestLevel(), 0) << channel->Name();
    }
}

// A sink created with new and never deleted by the caller is deleted when the process exits. The
// destructor's stderr line is the text the exit check matches.
TEST(AttachSink, SinksLeftRegisteredAreDeletedAtExit)
{
    struct NoisySink : LogSink
    {
        NoisySink() : LogSink(nullptr) {}
        ~NoisySink() override { std::fputs("sink deleted at exit\n", stderr); }
        void Log(const LogSite&, const char*, int, std::uint32_t, std::string_view) override {}
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AttachSink(new NoisySink, "ALL", LevelDebug);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "sink deleted at exit");
}

// BaseName is what follows the later of the last '/' and the last '\\'. It is the whole path when
// the path has no separator, and empty when the path ends in one.
TEST(LogSite, BaseNameFollowsTheLastSeparatorOfEitherKind)
{
    const struct
    {
        const char* path;
        const char* baseName;
    } cases[] = {
        {"src/libs/a.cpp", "a.cpp"},
        {"C:\\src\\libs\\b.cpp", "b.cpp"},
        {"src\\mixed/dir\\c.cpp", "c.cpp"},
        {"src/mixed\\dir/d.cpp", "d.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"dir/", ""},
    };
    for (const auto& c : cases)
    {
        const LogSite site(c.path, "f", 7);
        EXPECT_STREQ(site.BaseName(), c.baseName) << c.path;
        EXPECT_STREQ(site.Path(), c.path);
        EXPECT_EQ(site.Line(), 7);
    }
    EXPECT_STREQ(LogSite("x.cpp", nullptr, 1).Function(), "");
}

// TrimFunctionName keeps the function and the one name before it. It drops return types, outer
// namespaces, template arguments, parameters, qualifiers and both spellings of the anonymous
// namespace. Operators keep their symbols or target type, and a lambda reports its enclosing
// method. "common::file::MakePath" gives "file::MakePath", so a namespace in that place is kept
// like a class.
TEST(LogSite, FunctionNamesAreTrimmedToClassAndMethod)
{
    const struct
    {
        const char* signature;
        const char* expected;
    } cases[] = {
        {"void Foo::Bar(int)", "Foo::Bar"},
        {"virtual void ns::inner::Foo::Bar(const std::string&) const", "Foo::Bar"},
        {"static std::vector<std::pair<int, int> > ns::Foo::Make(int)", "Foo::Make"},
        {"ns::Foo::Foo(int)", "Foo::Foo"},
        {"ns::Foo::~Foo()", "Foo::~Foo"},
        {"int main()", "main"},
        {"void {anonymous}::Helper()", "Helper"},
        {"void (anonymous namespace)::Helper()", "Helper"},
        {"void common::{anonymous}::Helper()", "Helper"},
        {"void {anonymous}::Local::Run()", "Local::Run"},
        {"void common::file::MakePath()", "file::MakePath"},
        {"T ns::Box<T>::Get() const [with T = std::map<int, int>]", "Box::Get"},
        {"bool ns::Foo::operator<(const ns::Foo&) const", "Foo::operator<"},
        {"bool ns::Foo::operator->() const", "Foo::operator->"},
        {"void ns::Foo::operator()(int)", "Foo::operator()"},
        {"ns::Foo::operator std::string() const", "Foo::operator std::string"},
        {"ns::Foo::Run(int)::<lambda(int)>", "Foo::Run"},
        {"Connection::Open", "Connection::Open"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TrimFunctionName(c.signature), c.expected) << c.signature;
    }
}

// Levels 1 to 4 have names and letters. Anything else, such as 0, 5 or -1, gives "-".
TEST(LogLevel, NamesAndLetters)
{
    EXPECT_STREQ(LevelName(1), "Error");
    EXPECT_STREQ(LevelName(2), "Warning");
    EXPECT_STREQ(LevelName(3), "Info");
    EXPECT_STREQ(LevelName(4), "Debug");
    EXPECT_STREQ(LevelName(0), "-");
    EXPECT_STREQ(LevelName(5), "-");
    EXPECT_EQ(LevelLetter(2), 'W');
    EXPECT_EQ(LevelLetter(-1), '-');
}

} // namespace
} // namespace common::debug
