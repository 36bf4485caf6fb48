/*
 * Finds the host programs that stand for device programs and starts one as a child process. A
 * program's path comes from an environment variable or, failing that, from the folder of the
 * shared library that holds this code, which dladdr reports. StartAgent copies the environment
 * with the device root and the start-pipe descriptor set. It then spawns the program with the raw
 * command line as its only argument and blocks on the pipe until the child writes a byte or every
 * write end is closed.
 */
#include "tools/device_simulator/AgentLauncher.h"

#include "tools/device_simulator/DeviceErrors.h"
#include "tools/device_simulator/DeviceText.h"
#include "tools/device_simulator/HostDescriptor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// The parent's environment, which is copied into the child's with the two device variables
// replaced.
extern char** environ;

namespace tools::device_simulator
{
namespace
{

// The descriptor number the child finds its end of the start pipe under.
constexpr int kReadyFd = 3;

// The variable's value when set, else `name` in the folder of the library that holds this code.
std::string ProgramPath(const char* variable, const char* name)
{
    if (const char* path = std::getenv(variable); path != nullptr && *path != '\0')
    {
        return path;
    }
    Dl_info info{};
    // dladdr on a function of this library yields the file it was loaded from: for example,
    // "/opt/sim/libdev.so" with "rov_agent" gives "/opt/sim/rov_agent", and a file name without a
    // slash gives the bare name.
    if (::dladdr(reinterpret_cast<void*>(&AgentProgramPath), &info) == 0 || info.dli_fname == nullptr)
    {
        return name;
    }
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string(name) : library.substr(0, slash + 1) + name;
}

} // namespace

std::string AgentProgramPath()
{
    return ProgramPath("TARVESSA_AGENT_PATH", "rov_agent");
}

std::string LauncherProgramPath()
{
    return ProgramPath("TARVESSA_LAUNCHER_PATH", "rarad_launcher");
}

std::string DeviceProgramPath(const std::string& name)
{
    // Both sides are folded, so "ROV_AGENT.EXE" and "rov_agent.exe" pick the same program.
    if (FoldName(name) == FoldName("rov_agent.exe"))
    {
        return AgentProgramPath();
    }
    if (FoldName(name) == FoldName("RaradNavi.exe"))
    {
        return LauncherProgramPath();
    }
    return {};
}

pid_t StartAgent(const std::string& program, const std::string& root, const std::string& commandLine,
                 std::uint32_t& error)
{
    // A missing or non-executable program is reported as file not found before any pipe or process
    // exists.
    if (::access(program.c_str(), X_OK) != 0)
    {
        error = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    int ends[2];
    // O_CLOEXEC keeps both ends out of the child's program, except for the copy duplicated onto
    // kReadyFd.
    if (::pipe2(ends, O_CLOEXEC) != 0)
    {
        error = platform::WindowsErrorFromErrno(errno);
        return -1;
    }
    HostDescriptor readEnd(ends[0]);
    HostDescriptor writeEnd(ends[1]);

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        // Existing values of the two variables are dropped, so the child sees exactly one of each:
        // the ones appended below.
        if (std::strncmp(*entry, "TARVESSA_DEVICE_ROOT=", 21) != 0 &&
            std::strncmp(*entry, "TARVESSA_AGENT_READY_FD=", 24) != 0)
        {
            variables.emplace_back(*entry);
        }
    }
    variables.push_back("TARVESSA_DEVICE_ROOT=" + root);
    variables.push_back("TARVESSA_AGENT_READY_FD=" + std::to_string(kReadyFd));
    std::vector<char*> environment;
    for (auto& variable : variables)
    {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    // posix_spawn takes non-const char pointers, so the arguments are copied into strings this
    // function owns.
    std::string programArgument = program;
    std::string commandArgument = commandLine;
    char* arguments[] = {programArgument.data(), commandArgument.data(), nullptr};

    // dup2 onto another number clears close-on-exec, so only the child's copy survives its exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), kReadyFd);
    pid_t child = -1;
    const int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        error = rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : platform::WindowsErrorFromErrno(rc);
        return -1;
    }
    // The parent must close its own write end here, or the read below would never see end of file
    // when the child exits without writing.
    writeEnd.Reset();

    // One byte: the agent has begun. End of file: it ended (or failed) before saying so.
    char started = 0;
    ssize_t n = 0;
    // Either outcome, one byte or end of file, returns the child's id; only an interrupted read is
    // retried.
    do
    {
        n = ::read(readEnd.Get(), &started, 1);
    } while (n < 0 && errno == EINTR);
    return child;
}

} // namespace tools::device_simulator
