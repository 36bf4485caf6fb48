/*
 * Drives the agent on the device through the RapiConnector calls it inherits. Install writes the
 * program, Start runs it, ReadOutput reads and removes the reply, RunCommand chains Start and
 * ReadOutput, and GetMountPoints repeats RunCommand under one deadline. m_installed gates Start
 * and RunCommand. m_lastRun keeps RunAgent's result so that cancelled and timed-out runs can be
 * told apart. m_deadline is set only while GetMountPoints runs.
 */
#include "tools/rovenna_wizard/device/DeviceAgent.h"

#include "tools/rovenna_wizard/device/AgentProgram.h"
#include "tools/rovenna_wizard/device/AgentReply.h"
#include "tools/rovenna_wizard/device/LauncherProgram.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Rapi.h"
#include "libs/platform/Tick.h"

#include <algorithm>

using common::debug::channels::VelWizard;

bool DeviceAgent::Install()
{
    // Cleared first so that any early return leaves the agent marked as not installed.
    m_installed = false;
    const std::span<const unsigned char> program = AgentProgramBytes();
    if (!IsRapiLoaded() || !IsConnected() || program.empty())
    {
        return false;
    }
    // On a Rarad device, a failed launcher write stops before the program is written, so the flag
    // stays false.
    if (FileExists(kRaradMarker))
    {
        const std::span<const unsigned char> launcher = LauncherProgramBytes();
        if (!WriteFile(kLauncherPath, launcher.data(), launcher.size()))
        {
            LOG_ERROR(VelWizard, "Cannot write the launcher '%s' to the device") % kLauncherPath;
            return false;
        }
    }
    m_installed = WriteFile(kProgramPath, program.data(), program.size());
    return m_installed;
}

bool DeviceAgent::Start(const std::string& commandLine)
{
    if (!m_installed)
    {
        m_lastRun = kAgentNotStarted;
        return false;
    }
    // The deadline can only shorten the limit. With limitMs 30000 and 5000 ms left, the run waits
    // 5000; once the deadline has passed, a negative remainder clamps to 0.
    AgentTimeouts timeouts = m_timeouts;
    if (m_deadline)
    {
        const int left = platform::TickDiff(*m_deadline, platform::GetTickCount());
        timeouts.limitMs = std::clamp(left, 0, timeouts.limitMs);
    }
    m_lastRun = RunAgent(kProgramPath, commandLine, timeouts);
    return m_lastRun == kAgentFinished;
}

int DeviceAgent::RunCommand(const std::string& command, const std::string& arguments, std::string& body)
{
    if (!m_installed)
    {
        return kNotInstalled;
    }
    if (!Start(command + " " + arguments))
    {
        // A run the user cancelled maps to kCancelled; any other start failure or unfinished run
        // maps to kNotRun.
        return m_lastRun == kAgentCancelled ? kCancelled : kNotRun;
    }
    std::string header;
    return ReadOutput(command, header, body);
}

int DeviceAgent::ReadOutput(const std::string& command, std::string& header, std::string& body)
{
    const std::optional<std::string> text = ReadAgentOutput();
    // The reply is removed only while connected. Setting normal attributes first lets a read-only
    // reply file be deleted.
    if (IsConnected())
    {
        SetFileAttributes(kAgentReply, platform::rapi::FILE_ATTRIBUTE_NORMAL);
        DeleteFile(kAgentReply);
    }
    if (!text)
    {
        return kReplyUnreadable;
    }
    AgentReply reply = ParseAgentReply(*text);
    header = std::move(reply.header);
    body = std::move(reply.body);
    // These two headers are the agent's own failure texts and must match its spelling exactly.
    if (header == "error occured" || header == "not implemented")
    {
        LOG_ERROR(VelWizard, "The agent answered '%s' to '%s'") % header % command;
        return kAgentFailed;
    }
    // A reply headed by any other command is treated as unreadable.
    if (header != command)
    {
        LOG_ERROR(VelWizard, "The agent's reply to '%s' is headed '%s'") % command % header;
        return kReplyUnreadable;
    }
    return kDone;
}

int DeviceAgent::GetMountPoints(std::vector<MountPoint>& mountPoints)
{
    std::string body;
    int result = kNotRun;
    // A negative totalLimitMs is treated as 0. The tick sum is unsigned 32-bit, and TickDiff
    // compares it against the current tick.
    m_deadline = platform::GetTickCount() + static_cast<std::uint32_t>(std::max(m_timeouts.totalLimitMs, 0));
    for (int run = 0; run < kMountPointRuns; ++run)
    {
        // Reset on every run: when RunCommand returns kNotInstalled it never calls Start, and an
        // old kAgentTimedOut would otherwise end the loop for the wrong reason.
        m_lastRun = 0;
        result = RunCommand("GetMountPoints", "", body);
        if (result == kDone)
        {
            mountPoints = ParseMountPoints(body);
            m_deadline.reset();
            return kDone;
        }
        // A timed-out agent still holds its running flag: another run would only wait for it again.
        if (result == kNotInstalled || result == kCancelled || m_lastRun == kAgentTimedOut ||
            platform::TickDiff(*m_deadline, platform::GetTickCount()) <= 0)
        {
            break;
        }
    }
    // Clearing the deadline on every exit keeps later Start calls from being shortened.
    m_deadline.reset();
    // The logged and returned value is the last run's result; mountPoints is left untouched.
    LOG_ERROR(VelWizard, "No mount points from the device: %d") % result;
    return result;
}
