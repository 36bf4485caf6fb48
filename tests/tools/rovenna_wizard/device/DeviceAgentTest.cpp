/*
 * Tests the device agent against a simulated device that environment variables configure. It
 * covers installing the embedded agent, and the launcher on devices that have the player; asking
 * for mount points; and how refusals, agent errors, hangs, cancellation and stale replies are
 * reported. WizardAgentTest adds a DeviceAgent, which ConnectAgent connects with a 5000 ms timeout
 * and then installs. The tests at the end exercise the reply parser and storage equality without a
 * device.
 */
#include "WizardDeviceFixture.h"

#include "tools/rovenna_wizard/device/AgentProgram.h"
#include "tools/rovenna_wizard/device/AgentReply.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"
#include "tools/rovenna_wizard/device/LauncherProgram.h"
#include "tools/rovenna_wizard/device/RapiTable.h"

#include "libs/platform/Tick.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>

namespace wizard_test
{
namespace
{

class WizardAgentTest : public WizardDeviceFixture
{
protected:
    // ASSERT_TRUE in this void helper returns only from the helper, so the calling test carries on
    // and its later expectations report the failure.
    void ConnectAgent()
    {
        m_agent.SetConnectTimeout(5000);
        ASSERT_TRUE(m_agent.Connect());
        ASSERT_TRUE(m_agent.Install());
    }

    DeviceAgent m_agent;
};

// Streaming the path onto the byte checks shows which entry of a list failed.
void ExpectMountPoint(const MountPoint& m, const std::string& path, std::uint64_t freeBytes, std::uint64_t totalBytes)
{
    EXPECT_EQ(m.m_kind, BaseStorage::kMountPoint);
    EXPECT_EQ(m.m_path, path);
    EXPECT_EQ(m.m_freeBytes, freeBytes) << path;
    EXPECT_EQ(m.m_totalBytes, totalBytes) << path;
}

TEST_F(WizardAgentTest, InstallWritesTheEmbeddedProgram)
{
    // Install fails before any Connect, and nothing counts as installed.
    EXPECT_FALSE(m_agent.Install()); // not connected
    EXPECT_FALSE(m_agent.IsInstalled());
    ConnectAgent();
    const std::span<const unsigned char> program = AgentProgramBytes();
    ASSERT_GT(program.size(), 0u);
    // The agent lands in the device root byte for byte; without PlayMP3.exe no launcher is
    // written.
    EXPECT_EQ(ReadFile(HostPath("rov_agent.exe")), std::string(program.begin(), program.end()));
    EXPECT_FALSE(Exists(HostPath("Windows/RaradNavi.exe")));

    // A device that fills up half way: no installed flag and no partial program left behind.
    ::setenv("TARVESSA_DEVICE_FULL_AFTER_BYTES", "100000", 1);
    ASSERT_TRUE(m_agent.Connect());
    // The failed install removes the partly written agent, and RunCommand then refuses with
    // kNotInstalled rather than running anything.
    EXPECT_FALSE(m_agent.Install());
    EXPECT_FALSE(m_agent.IsInstalled());
    EXPECT_FALSE(Exists(HostPath("rov_agent.exe")));
    std::string body;
    EXPECT_EQ(m_agent.RunCommand("GetMountPoints", "", body), DeviceAgent::kNotInstalled);
}

// On a Rarad device (it has "\\Windows\\PlayMP3.exe") the launcher is written too, before the agent.
// Started there it opens the application on the memory card, or says that it is missing.
TEST_F(WizardAgentTest, RaradDevicesGetTheLauncherThatStartsTheApplication)
{
    std::filesystem::create_directories(HostPath("Windows"));
    WriteFile(HostPath("Windows/PlayMP3.exe"), "player");
    // The simulated screen file collects one tab-separated line per thing the launcher shows or
    // starts.
    const std::string screen = m_folder.File("screen.txt");
    ::setenv("TARVESSA_DEVICE_SCREEN", screen.c_str(), 1);
    ConnectAgent();
    const std::span<const unsigned char> launcher = LauncherProgramBytes();
    ASSERT_GT(launcher.size(), 0u);
    EXPECT_EQ(ReadFile(HostPath("Windows/RaradNavi.exe")), std::string(launcher.begin(), launcher.end()));
    EXPECT_TRUE(Exists(HostPath("rov_agent.exe")));

    // Starts the launcher through the bound device function; a nonzero result means the process
    // was created.
    const auto start = []
    {
        return RapiTable::Api().CeCreateProcess(u"\\Windows\\RaradNavi.exe", u"", nullptr, nullptr, 0, 0,
                                                nullptr, nullptr, nullptr, nullptr) != 0;
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(ReadFile(screen), "message\tERROR\tRovenna.exe not found. Please check your memory card!\n");
    // Names on the device match without regard to case.
    std::filesystem::create_directories(HostPath("SDMMC/program files/Velmar Software/Rovenna"));
    WriteFile(HostPath("SDMMC/program files/Velmar Software/Rovenna/rovenna.EXE"), "navigation");
    ASSERT_TRUE(start());
    // The screen file accumulates lines, so the second run appends a start line; that line uses
    // the launcher's own spelling of the path, not the casing stored on the card.
    EXPECT_EQ(ReadFile(screen), "message\tERROR\tRovenna.exe not found. Please check your memory card!\n"
                                "start\t\\sdmmc\\Program Files\\Velmar Software\\Rovenna\\Rovenna.exe\n");

    // A launcher that cannot be written leaves the agent unwritten and uninstalled.
    std::filesystem::remove(HostPath("rov_agent.exe"));
    ::setenv("TARVESSA_DEVICE_FULL_AFTER_BYTES", "100", 1);
    ASSERT_TRUE(m_agent.Connect());
    // With a 100-byte limit the launcher, written first, already fails, so the agent is never
    // written.
    EXPECT_FALSE(m_agent.Install());
    EXPECT_FALSE(m_agent.IsInstalled());
    EXPECT_FALSE(Exists(HostPath("rov_agent.exe")));
}

TEST_F(WizardAgentTest, MountPointsShowTheSpaceACopyTakes)
{
    ConnectAgent();
    std::vector<MountPoint> before;
    // The root's free space is not fixed by the simulator settings, so only its total is checked.
    ASSERT_EQ(m_agent.GetMountPoints(before), DeviceAgent::kDone);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].m_path, "\\");
    EXPECT_EQ(before[0].m_totalBytes, kRootCapacity);
    ExpectMountPoint(before[1], "\\Storage Card", kCardCapacity, kCardCapacity);
    EXPECT_FALSE(Exists(HostPath("rov_agent_output.dta"))); // the reply is deleted once read

    WriteFile(PcPath("voice.pak"), Pattern(30000));
    ASSERT_EQ(m_agent.CopyFileToDevice(PcPath("voice.pak"), "\\Storage Card\\voices\\voice.pak", nullptr, nullptr),
              RapiConnector::kCopied);
    std::vector<MountPoint> after;
    ASSERT_EQ(m_agent.GetMountPoints(after), DeviceAgent::kDone);
    ASSERT_EQ(after.size(), 2u);
    // Copying 30000 bytes to the card lowers its free bytes by exactly 30000, while the root's
    // free bytes stay the same.
    ExpectMountPoint(after[1], "\\Storage Card", kCardCapacity - 30000, kCardCapacity);
    EXPECT_EQ(after[0].m_freeBytes, before[0].m_freeBytes);
}

TEST_F(WizardAgentTest, FailuresOfTheAgentLeaveTheListAsItWas)
{
    // The sentinel entry shows that a failed query leaves the caller's list untouched.
    const std::vector<MountPoint> sentinel{MountPoint("\\Old", 1, 2)};
    std::vector<MountPoint> list = sentinel;
    std::string body;
    EXPECT_EQ(m_agent.RunCommand("GetMountPoints", "", body), DeviceAgent::kNotInstalled);
    EXPECT_EQ(m_agent.GetMountPoints(list), DeviceAgent::kNotInstalled);

    ConnectAgent();
    // An unknown command makes the agent report failure, and the body echoes the command name.
    EXPECT_EQ(m_agent.RunCommand("Reboot", "now", body), DeviceAgent::kAgentFailed);
    EXPECT_EQ(body, "Reboot");

    ::setenv("TARVESSA_AGENT_FAULT", "error", 1);
    // With the agent forced to report an error, the result is kAgentFailed and the list keeps its
    // one old entry.
    EXPECT_EQ(m_agent.GetMountPoints(list), DeviceAgent::kAgentFailed);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_path, "\\Old");

    // A hanging agent runs into the time-out.
    ::setenv("TARVESSA_AGENT_FAULT", "hang", 1);
    RapiConnector::AgentTimeouts timeouts;
    timeouts.pollMs = 10;
    timeouts.limitMs = 200;
    m_agent.SetTimeouts(timeouts);
    // A direct run with a 10 ms poll and a 200 ms limit ends in kAgentTimedOut; after that,
    // GetMountPoints reports kNotRun and still leaves the list as it was.
    EXPECT_EQ(m_agent.RunAgent(DeviceAgent::kProgramPath, "GetMountPoints ", timeouts),
              RapiConnector::kAgentTimedOut);
    EXPECT_EQ(m_agent.GetMountPoints(list), DeviceAgent::kNotRun);
    EXPECT_EQ(list[0].m_path, "\\Old");
}

// The clock of the waits below: every poll of the agent moves it on by a second.
std::atomic<std::uint32_t> g_tick{1000};
// Installed through SetTickFunctionForTesting, so the agent waits measure time only by what
// keepWaiting adds to g_tick.
std::uint32_t FakeTick()
{
    return g_tick.load();
}

// A hung agent keeps the wizard waiting a bounded time whatever the limit of one run, is not asked
// again once it timed out, and the user may stop the wait at any poll.
TEST_F(WizardAgentTest, WaitsForAHungAgentAreCappedAndCancellable)
{
    ConnectAgent();
    ::setenv("TARVESSA_AGENT_FAULT", "hang", 1);
    platform::SetTickFunctionForTesting(&FakeTick);
    // Worked cases with 1000 ms per poll. A 10000 ms run limit is reached after 10 polls. A 5000
    // ms total limit cuts a 100000 ms run after 5 polls. keepWaiting returning false on the third
    // poll gives kCancelled after 3 polls.
    struct Case
    {
        const char* name;
        int limitMs;
        int totalLimitMs;
        int stopAtPoll; // the poll at which the user gives up; 0: never
        int result;
        int polls;
    } cases[] = {
        {"one run times out", 10000, 30000, 0, DeviceAgent::kNotRun, 10},
        {"the total caps a long run", 100000, 5000, 0, DeviceAgent::kNotRun, 5},
        {"the user stops", 10000, 30000, 3, DeviceAgent::kCancelled, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int polls = 0;
        RapiConnector::AgentTimeouts timeouts;
        timeouts.pollMs = 1;
        timeouts.limitMs = c.limitMs;
        timeouts.totalLimitMs = c.totalLimitMs;
        // Counts the poll and advances the fake clock by a second; since polls starts at 1 after
        // incrementing, a stopAtPoll of 0 never stops the wait.
        timeouts.keepWaiting = [&]
        {
            ++polls;
            g_tick += 1000;
            return polls != c.stopAtPoll;
        };
        m_agent.SetTimeouts(timeouts);
        std::vector<MountPoint> list;
        EXPECT_EQ(m_agent.GetMountPoints(list), c.result);
        EXPECT_EQ(polls, c.polls);
        EXPECT_TRUE(list.empty());
    }
    // Restores the real clock so later tests do not run on the fake one.
    platform::SetTickFunctionForTesting(nullptr);
}

TEST_F(WizardAgentTest, AnOldReplyIsNeverTakenForANewOne)
{
    ConnectAgent();
    // The explicit length of 34 keeps the embedded zero bytes, which a C string would cut off at
    // the first one.
    const std::string stale = std::string("[\0G\0e\0t\0M\0o\0u\0n\0t\0P\0o\0i\0n\0t\0s\0]\0\n\0", 34);
    WriteFile(HostPath("rov_agent_output.dta"), stale);
    ::setenv("TARVESSA_AGENT_PATH", m_folder.File("no-such-agent").c_str(), 1);
    std::string body;
    // The agent path leads to no program, so the run fails with kNotRun, and the stale reply has
    // already been deleted beforehand.
    EXPECT_EQ(m_agent.RunCommand("GetMountPoints", "", body), DeviceAgent::kNotRun);
    EXPECT_FALSE(Exists(HostPath("rov_agent_output.dta")));
    std::string header;
    // With the stale file gone, there is nothing left to read, so ReadOutput reports
    // kReplyUnreadable.
    EXPECT_EQ(m_agent.ReadOutput("GetMountPoints", header, body), DeviceAgent::kReplyUnreadable);
}

TEST(AgentReplyTest, SplitsHeaderAndBody)
{
    // The header is the text after a leading '[' up to the first ']' of the first line. Line
    // breaks, including carriage returns, are dropped from the body. Text without '[' gives an
    // empty header, and a missing ']' makes the rest of the text the header.
    const struct
    {
        const char* text;
        const char* header;
        const char* body;
    } cases[] = {
        {"[GetMountPoints]\n\"\\\":1/2;", "GetMountPoints", "\"\\\":1/2;"},
        {"[error occured]\nGetMountPoints", "error occured", "GetMountPoints"},
        {"[a[b]\r\nx\ny", "a[b", "xy"},
        {"[GetMountPoints]\n\"[x]\":1/2;", "GetMountPoints", "\"[x]\":1/2;"},
        {"no header\nbody", "", "body"},
        {"[unterminated", "unterminated", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        const AgentReply reply = ParseAgentReply(c.text);
        EXPECT_EQ(reply.header, c.header) << c.text;
        EXPECT_EQ(reply.body, c.body) << c.text;
    }
}

TEST(AgentReplyTest, ReadsMountPointRecords)
{
    // Each record is a quoted path, a colon, then free and total bytes separated by '/' and ended
    // by ';'.
    std::vector<MountPoint> list = ParseMountPoints("\"\\\":1000/2000;\"\\Storage Card\":5/10;");
    ASSERT_EQ(list.size(), 2u);
    ExpectMountPoint(list[0], "\\", 1000, 2000);
    ExpectMountPoint(list[1], "\\Storage Card", 5, 10);

    // The quotes let a path contain ':' and ';', and a record with no closing ';' is dropped.
    list = ParseMountPoints("\"\\a:b;c\":7/8;\"\\tail\":1/2");
    ASSERT_EQ(list.size(), 1u);
    ExpectMountPoint(list[0], "\\a:b;c", 7, 8);

    // Digits are read until the first other character, so "12ab" gives 12; an overflowing value
    // saturates at UINT64_MAX, and empty numbers read as 0.
    list = ParseMountPoints("\"\\x\":12ab/99999999999999999999999;\"\\y\":/;");
    ASSERT_EQ(list.size(), 2u);
    ExpectMountPoint(list[0], "\\x", 12, UINT64_MAX);
    ExpectMountPoint(list[1], "\\y", 0, 0);

    EXPECT_TRUE(ParseMountPoints("GetMountPoints").empty());
}

TEST(WizardStorageTest, EqualityNeedsTheSameKindAndNames)
{
    // Equals compares only the kind and the names; byte counts never matter, and a mount point
    // never equals a logical drive.
    const MountPoint card("\\Storage Card", 1, 2);
    const LogicalDrive drive("/media/card/", "card", 1, 2);
    EXPECT_TRUE(card.Equals(MountPoint("\\Storage Card", 9, 9)));
    EXPECT_FALSE(card.Equals(MountPoint("\\SD", 1, 2)));
    EXPECT_FALSE(card.Equals(drive));
    EXPECT_FALSE(drive.Equals(card));
    EXPECT_TRUE(drive.Equals(LogicalDrive("/media/card/", "card", 0, 0)));
    EXPECT_FALSE(drive.Equals(LogicalDrive("/media/card/", "other", 1, 2)));
}

} // namespace
} // namespace wizard_test
