#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tools::device_simulator
{

// The host program that plays the device agent: TARVESSA_AGENT_PATH, else "rov_agent" in the folder
// of the library that holds this code.
std::string AgentProgramPath();

// Starts the agent program as a child process over the device root with the raw command line as
// its one argument, and returns once the agent has begun its work (it has created its running flag)
// or has ended. The child learns the root from TARVESSA_DEVICE_ROOT and reports its start through
// the descriptor named by TARVESSA_AGENT_READY_FD. Returns the child's id, or -1 with the Windows
// error code in error. The caller reaps the child.
pid_t StartAgent(const std::string& program, const std::string& root, const std::string& commandLine,
                 std::uint32_t& error);

} // namespace tools::device_simulator
