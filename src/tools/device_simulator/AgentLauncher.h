#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tools::device_simulator
{

// The host program that plays the device agent: TARVESSA_AGENT_PATH, else "rov_agent" in the folder
// of the library that holds this code.
std::string AgentProgramPath();

// The host program that plays the launcher of Rarad devices: TARVESSA_LAUNCHER_PATH, else
// "rarad_launcher" in the folder of the library that holds this code.
std::string LauncherProgramPath();

// The host program that plays a program written to the device under `name` (compared without regard
// to case): the agent for "rov_agent.exe", the launcher for "RaradNavi.exe"; empty for any other.
std::string DeviceProgramPath(const std::string& name);

// Starts a device program (the agent or the launcher) as a child process over the device root with
// the raw command line as its one argument, and returns once the program has begun its work (the
// agent says so once it has created its running flag) or has ended. The child learns the root from
// TARVESSA_DEVICE_ROOT and may report its start through the descriptor named by
// TARVESSA_AGENT_READY_FD. Returns the child's id, or -1 with the Windows error code in error. The
// caller reaps the child.
pid_t StartAgent(const std::string& program, const std::string& root, const std::string& commandLine,
                 std::uint32_t& error);

} // namespace tools::device_simulator
