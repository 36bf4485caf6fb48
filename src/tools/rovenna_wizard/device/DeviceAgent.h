#pragma once

#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/device/Storages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The agent program that the wizard writes to the device and starts there to learn what the device
// holds. Each command runs the agent once; the agent leaves a reply file that is read and deleted.
class DeviceAgent : public RapiConnector
{
public:
    // Results of RunCommand and ReadOutput.
    static constexpr int kDone = 1;
    static constexpr int kReplyUnreadable = 2;
    static constexpr int kAgentFailed = 3; // "error occured" or "not implemented"
    static constexpr int kNotRun = 4;      // the agent could not be started or did not finish
    static constexpr int kNotInstalled = 6;
    static constexpr int kCancelled = 7; // the user stopped waiting for the agent

    static constexpr const char* kProgramPath = "\\rov_agent.exe";
    // Rarad devices start this program in place of their music player: there the launcher goes.
    static constexpr const char* kLauncherPath = "\\Windows\\RaradNavi.exe";
    static constexpr const char* kRaradMarker = "\\Windows\\PlayMP3.exe";
    static constexpr int kMountPointRuns = 4;

    // Writes the agent program to the device, and the launcher first on a Rarad device (one with the
    // marker program); sets the installed flag from the outcome.
    bool Install();
    bool IsInstalled() const { return m_installed; }
    void SetInstalled(bool installed) { m_installed = installed; }

    // How long the runs wait for the agent, and who may stop the wait.
    void SetTimeouts(const AgentTimeouts& timeouts) { m_timeouts = timeouts; }
    const AgentTimeouts& GetTimeouts() const { return m_timeouts; }

    // Runs "command arguments" and leaves the reply's body in body.
    int RunCommand(const std::string& command, const std::string& arguments, std::string& body);

    // Starts the installed agent with the command line and waits until it has finished; waits at most
    // the time-outs' limitMs and never past the deadline of the running question. The run's result
    // (RunAgent's) stays for GetLastRunResult.
    bool Start(const std::string& commandLine);
    int GetLastRunResult() const { return m_lastRun; }

    // Reads and deletes the reply of `command`: kDone when its header names the command,
    // kAgentFailed when the agent reports a failure or does not know the command, kReplyUnreadable
    // otherwise.
    int ReadOutput(const std::string& command, std::string& header, std::string& body);

    // The device's storages with their free and total bytes, asked up to four times within the
    // time-outs' totalLimitMs; an agent that timed out (it still runs) or a user who stopped waiting
    // ends the asking. On failure the list is left as it was and the last run's result is returned.
    int GetMountPoints(std::vector<MountPoint>& mountPoints);

private:
    bool m_installed = false;
    AgentTimeouts m_timeouts;
    int m_lastRun = 0;
    // The tick by which the running question must be answered; none outside GetMountPoints.
    std::optional<std::uint32_t> m_deadline;
};
