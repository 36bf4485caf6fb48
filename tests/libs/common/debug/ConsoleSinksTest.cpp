/*
 * Tests the two console sinks and the platform debug-output hook. StdErrSink writes to a temporary
 * file that is read back, to check the colour each level takes from the colour string and that no
 * colour is written without a terminal or a colour string. DebugSink is checked through a hook
 * that captures what would go to the debugger. The hook test checks that setting a hook returns
 * the one it replaces.
 */
#include "libs/common/debug/DebugSink.h"
#include "libs/common/debug/LogSite.h"
#include "libs/common/debug/StdErrSink.h"
#include "libs/platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace common::debug
{
namespace
{

// Rewinds first because the sink has left the position at the end, then reads byte by byte up to
// EOF.
std::string ReadBack(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    {
        text += static_cast<char>(c);
    }
    return text;
}

// One site serves every case, so each expected line starts with the base name and line,
// Http.cpp:77.
const LogSite g_site("src/net/Http.cpp", "Http::Get", 77);

TEST(StdErrSink, ColoursEachLevelFromTheColourString)
{
    const struct
    {
        const char* colours;
        int level;
        bool terminal;
        const char* expected;
    } cases[] = {
        {"RYwc", 1, true, "\033[31;1mHttp.cpp:77:E Http [2a]: text\033[0m\n"},
        {"RYwc", 2, true, "\033[33;1mHttp.cpp:77:W Http [2a]: text\033[0m\n"},
        {"RYwc", 3, true, "Http.cpp:77:I Http [2a]: text\n"},
        {"RYwc", 4, true, "\033[36mHttp.cpp:77:D Http [2a]: text\033[0m\n"},
        {"RY", 4, true, "Http.cpp:77:D Http [2a]: text\n"},
        {"RYwc", 0, true, "Http.cpp:77:- Http [2a]: text\n"},
        {"WgbmXG", 1, true, "\033[1mHttp.cpp:77:E Http [2a]: text\033[0m\n"},
        {"WgbmXG", 5, true, "Http.cpp:77:- Http [2a]: text\n"},
        {"WgbmXG", 6, true, "\033[32;1mHttp.cpp:77:- Http [2a]: text\033[0m\n"},
        {"RYwc", 1, false, "Http.cpp:77:E Http [2a]: text\n"},
        {nullptr, 1, true, "Http.cpp:77:E Http [2a]: text\n"},
    };
    // Each case pairs a colour string and a level with the exact bytes expected. E.g. with "RY",
    // level 4 lies past the string's end and comes out uncoloured, as level 0 does with any
    // string.
    for (const auto& c : cases)
    {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            // The sink lives only in this block, so it is gone before the file is read back and
            // closed.
            StdErrSink sink(c.colours, file, c.terminal);
            sink.Log(g_site, "Http", c.level, 0x2a, "text");
        }
        EXPECT_EQ(ReadBack(file), c.expected) << (c.colours ? c.colours : "(null)") << " " << c.level;
        std::fclose(file);
    }
}

std::mutex g_capturedLock;
std::string g_captured;

void Capture(std::string_view text)
{
    const std::lock_guard guard(g_capturedLock);
    g_captured.append(text);
}

TEST(DebugSink, SendsPathLineLevelAndTextToTheDebugger)
{
    g_captured.clear();
    // Keeps the replaced hook so the test can put it back once the sink is gone.
    const platform::DebugOutputHook previous = platform::SetDebugOutputHook(&Capture);
    {
        DebugSink sink("VelWizard");
        EXPECT_EQ(sink.Name(), "VelWizard");
        sink.Log(g_site, "HttpRequest", 2, 0xbeef, "caf\xc3\xa9");
        // Per the expected text, level 7 prints as '-', the code prints in hex, every line ends in
        // CRLF, and empty text still gives a line.
        sink.Log(g_site, "HttpRequest", 7, 1, "");
    }
    platform::SetDebugOutputHook(previous);
    EXPECT_EQ(g_captured, "src/net/Http.cpp(77) : Warning HttpRequest [beef]: caf\xc3\xa9\r\n"
                          "src/net/Http.cpp(77) : - HttpRequest [1]: \r\n");
}

TEST(DebugOutput, HookCanBeRestoredAndNoDebuggerIsAttached)
{
    const platform::DebugOutputHook previous = platform::SetDebugOutputHook(&Capture);
    // Setting a hook returns the one it replaces, so setting null here returns Capture.
    EXPECT_EQ(platform::SetDebugOutputHook(nullptr), &Capture);
    // The default hook is back: without a debugger it writes nothing anywhere we could see.
    EXPECT_NE(platform::SetDebugOutputHook(previous), &Capture);
    EXPECT_FALSE(platform::IsDebuggerPresent());
}

} // namespace
} // namespace common::debug
