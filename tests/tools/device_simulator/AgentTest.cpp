/*
 * Tests the agent program on the simulated device, mostly through the fixture's RunAgent, which
 * writes "\rov_agent.exe", starts it, waits for its running flag to go and reads back its reply.
 * SetUp connects before each test, so every test starts on a live device with the fixture's root
 * and one card. Agent faults come from environment variables that the fixture clears around each
 * test. Each reply is a bracketed header line, then mount points as a quoted name, free/total
 * bytes and a semicolon.
 */
#include "tools/device_simulator/DeviceFixture.h"

#include <signal.h>
#include <sys/wait.h>

namespace tools::device_simulator::test
{
namespace
{

using namespace platform::rapi;

class AgentTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A fatal assertion in SetUp keeps the test body from running, so no test meets a
        // disconnected device.
        ASSERT_TRUE(Connect());
    }

    // The mount point reply for the fixture's storages, the agent file (4 bytes) being the only
    // file at the root.
    static std::string MountPoints(std::uint64_t cardFree)
    {
        // Root free space is capacity minus the 4-byte agent file RunAgent writes. With a full
        // card the reply reads [GetMountPoints], then "\":9999996/10000000;"\Storage
        // Card":100000/100000;.
        return "[GetMountPoints]\n\"\\\":" + std::to_string(kRootCapacity - 4) + "/" +
               std::to_string(kRootCapacity) + ";\"\\Storage Card\":" + std::to_string(cardFree) + "/" +
               std::to_string(kCardCapacity) + ";";
    }
};

TEST_F(AgentTest, MountPointsShowFreeSpaceBeforeAndAfterACopy)
{
    EXPECT_EQ(RunAgent(u"GetMountPoints "), MountPoints(kCardCapacity));
    // RunAgent waited for the flag to vanish and deleted the reply file, so neither is left on the
    // host.
    EXPECT_FALSE(HostExists("rov_agent_running.flg"));
    EXPECT_FALSE(HostExists("rov_agent_output.dta"));

    ASSERT_NE(Rapi().CeCreateDirectory(u"\\Storage Card\\Maps", nullptr), 0);
    ASSERT_EQ(WriteDeviceFile(u"\\Storage Card\\Maps\\europe.map", std::string(1000, 'm')), 0u);
    // The 1000-byte map leaves 99000 free on the card, while the root line stays the same because
    // the card's usage is counted apart.
    EXPECT_EQ(RunAgent(u"GetMountPoints "), MountPoints(kCardCapacity - 1000));
}

TEST_F(AgentTest, RepliesForFailuresAndUnknownCommands)
{
    struct Case
    {
        const char* fault;
        std::u16string commandLine;
        std::string reply;
    };
    // The "error" fault gives the error header plus the command name. An unknown command gives
    // "not implemented" with its first word; a quoted first word is taken whole without quotes; an
    // empty command line leaves the name empty.
    const Case cases[] = {
        {"error", u"GetMountPoints ", "[error occured]\nGetMountPoints"},
        {"", u"FormatCard \"Storage Card\"", "[not implemented]\nFormatCard"},
        {"", u"\"Get Mount Points\" x", "[not implemented]\nGet Mount Points"},
        {"", u"", "[not implemented]\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reply);
        ::setenv("TARVESSA_AGENT_FAULT", c.fault, 1);
        // The fault switch is set before each run, so each case sees only its own fault.
        EXPECT_EQ(RunAgent(c.commandLine), c.reply);
    }
    // A card configured but removed (its folder missing) is left out of the list.
    ::unsetenv("TARVESSA_AGENT_FAULT");
    // rmdir succeeds only because the card folder is empty; the card stays configured but its
    // folder is gone.
    ASSERT_EQ(::rmdir(HostPath("Storage Card").c_str()), 0);
    EXPECT_EQ(RunAgent(u"GetMountPoints "), "[GetMountPoints]\n\"\\\":" + std::to_string(kRootCapacity - 4) +
                                                "/" + std::to_string(kRootCapacity) + ";");
}

// Each malformed entry is dropped: a size that is not a number, ".." or a slash in the name, no
// '=', an empty entry, and a size of 2^64 that overflows. "sd card" is also dropped, and only "SD
// Card" with 2000 bytes shows in the reply.
TEST_F(AgentTest, MalformedCardEntriesAreLeftOut)
{
    ::setenv("TARVESSA_DEVICE_CARDS",
             "Bad=12x;..=5;A/B=5;NoSize;;SD Card=2000;sd card=3000;Big=18446744073709551616", 1);
    // Connecting again lets the simulator take up the new card list; the connection from SetUp
    // used the fixture's default card.
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(HostExists("SD Card"));
    EXPECT_FALSE(HostExists("Bad"));
    EXPECT_FALSE(HostExists("Big"));
    EXPECT_EQ(RunAgent(u"GetMountPoints "), "[GetMountPoints]\n\"\\\":" + std::to_string(kRootCapacity - 4) +
                                                "/" + std::to_string(kRootCapacity) +
                                                ";\"\\SD Card\":2000/2000;");
}

TEST_F(AgentTest, HangingAgentKeepsItsFlag)
{
    ::setenv("TARVESSA_AGENT_FAULT", "hang", 1);
    ASSERT_EQ(WriteDeviceFile(u"\\rov_agent.exe", "AGNT"), 0u);
    ProcessInformation info{};
    // The process is started directly rather than through RunAgent, so the test gets its id and
    // can kill it.
    ASSERT_NE(Rapi().CeCreateProcess(u"\\rov_agent.exe", u"GetMountPoints ", nullptr, nullptr, 0, 0, nullptr,
                                     nullptr, nullptr, &info),
              0);
    ASSERT_GT(info.processId, 0u);
    const auto pid = static_cast<pid_t>(info.processId);
    // The process start returns once the agent has begun, so its flag is there already.
    EXPECT_NE(Rapi().CeGetFileAttributes(u"rov_agent_running.flg"), INVALID_FILE_ATTRIBUTES);
    // Signal 0 checks that the process exists without disturbing it, proving the hanging agent is
    // still running.
    EXPECT_EQ(::kill(pid, 0), 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ::waitpid(pid, nullptr, 0);
    // A killed agent never removes its flag or writes a reply, so RunAgent would wait on such an
    // agent until its deadline.
    EXPECT_TRUE(HostExists("rov_agent_running.flg"));
    EXPECT_FALSE(HostExists("rov_agent_output.dta"));
    EXPECT_NE(Rapi().CeCloseHandle(info.process), 0);
    EXPECT_NE(Rapi().CeCloseHandle(info.thread), 0);
}

// The expected errors are 2 before any agent has been written, 193 for an existing program that is
// not the agent, and 123 for a path holding "..".
TEST_F(AgentTest, OnlyAWrittenAgentCanBeStarted)
{
    struct Case
    {
        std::u16string program;
        std::uint32_t error;
    };
    // other.exe is written straight into the host folder, bypassing the library.
    WriteHostFile("other.exe", "MZ");
    for (const Case& c :
         {Case{u"\\rov_agent.exe", 2}, Case{u"\\other.exe", 193}, Case{u"\\..\\rov_agent.exe", 123}})
    {
        EXPECT_EQ(Rapi().CeCreateProcess(c.program.c_str(), u"GetMountPoints ", nullptr, nullptr, 0, 0,
                                         nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(Rapi().CeGetLastError(), c.error);
    }
    ::setenv("TARVESSA_AGENT_PATH", m_folder.File("no-such-agent").c_str(), 1);
    ASSERT_EQ(WriteDeviceFile(u"\\rov_agent.exe", "AGNT"), 0u);
    // The agent exists on the device and the upper-case name still matches, so the error 2 comes
    // from the host program named by TARVESSA_AGENT_PATH being absent.
    EXPECT_EQ(Rapi().CeCreateProcess(u"\\ROV_AGENT.EXE", u"GetMountPoints ", nullptr, nullptr, 0, 0, nullptr,
                                     nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Rapi().CeGetLastError(), 2u);
}

} // namespace
} // namespace tools::device_simulator::test
