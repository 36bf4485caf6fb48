// The device agent: run on the device with a command line, it answers the command in the reply
// file "rov_agent_output.dta" of the device's root (UTF-16LE, no byte order mark) and keeps the flag
// file "rov_agent_running.flg" there while it works. The device's root is the host folder named by
// TARVESSA_DEVICE_ROOT; the storages and fault switches come from the device's configuration.

#include "tools/device_agent/AgentCommands.h"
#include "tools/device_simulator/DeviceConfig.h"
#include "tools/device_simulator/DeviceText.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{

bool WriteFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
        {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

// Tells the process that started the agent that its work has begun.
void SignalStarted()
{
    const char* text = std::getenv("TARVESSA_AGENT_READY_FD");
    if (text == nullptr)
    {
        return;
    }
    const int fd = std::atoi(text);
    if (fd > 2)
    {
        const char started = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &started, 1);
        ::close(fd);
    }
}

std::string ToUtf16Le(const std::string& text)
{
    std::string bytes;
    for (const char16_t c : tools::device_simulator::Utf8ToUtf16(text).value_or(u""))
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const tools::device_simulator::DeviceConfig config = tools::device_simulator::ReadDeviceConfig();
    if (config.root.empty())
    {
        std::fprintf(stderr, "rov_agent: TARVESSA_DEVICE_ROOT is not set\n");
        return 2;
    }
    const std::string flag = config.root + "/rov_agent_running.flg";
    if (!WriteFile(flag, {}))
    {
        std::fprintf(stderr, "rov_agent: cannot create '%s'\n", flag.c_str());
        return 3;
    }
    if (config.agentFault == tools::device_simulator::AgentFault::Hang)
    {
        // Hang with the flag in place, but never outlive the process that started the agent.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        SignalStarted();
        for (;;)
        {
            ::pause();
        }
    }
    SignalStarted();

    std::string commandLine;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
        {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    const std::string reply =
        tools::device_agent::RunCommand(config, tools::device_agent::SplitCommandLine(commandLine));
    const bool written = WriteFile(config.root + "/rov_agent_output.dta", ToUtf16Le(reply));
    if (!written)
    {
        std::fprintf(stderr, "rov_agent: cannot write the reply\n");
    }
    for (int attempt = 0; attempt < 5 && ::unlink(flag.c_str()) != 0; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return written ? 0 : 4;
}
