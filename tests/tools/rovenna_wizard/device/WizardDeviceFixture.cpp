/*
 * Implements the fixture shared by the device tests. SetUp binds the regular device library, makes
 * a device root and a PC folder inside the test's temporary folder, and points the simulator at
 * them and at fixed capacities through environment variables. TearDown kills any agent processes
 * started under this test process, ends the session and clears every fault switch. Tests set
 * individual switches just before the calls they are meant to affect.
 */
#include "WizardDeviceFixture.h"

#include "tools/rovenna_wizard/device/RapiTable.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace wizard_test
{

namespace
{

// These switches are cleared in both SetUp and TearDown, so a switch set by one test never reaches
// the next.
const char* const kSwitches[] = {"TARVESSA_DEVICE_FAULT_CONNECT",
                                 "TARVESSA_DEVICE_FULL_AFTER_BYTES",
                                 "TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES",
                                 "TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS",
                                 "TARVESSA_AGENT_FAULT",
                                 "TARVESSA_AGENT_PATH",
                                 "TARVESSA_LAUNCHER_PATH",
                                 "TARVESSA_DEVICE_SCREEN"};

} // namespace

void WizardDeviceFixture::SetUp()
{
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    ASSERT_TRUE(RapiTable::Load());
    m_root = m_folder.File("device");
    m_pc = m_folder.File("pc");
    std::filesystem::create_directory(m_root);
    std::filesystem::create_directory(m_pc);
    ::setenv("TARVESSA_DEVICE_ROOT", m_root.c_str(), 1);
    ::setenv("TARVESSA_DEVICE_ROOT_CAPACITY", std::to_string(kRootCapacity).c_str(), 1);
    ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(kCardCapacity)).c_str(), 1);
    for (const char* name : kSwitches)
    {
        ::unsetenv(name);
    }
}

void WizardDeviceFixture::TearDown()
{
    EndStrayAgents();
    // The uninit function is called only when it is bound, because a binding test may have left a
    // library that lacks it.
    if (RapiTable::Api().CeRapiUninit != nullptr)
    {
        RapiTable::Api().CeRapiUninit();
    }
    for (const char* name : kSwitches)
    {
        ::unsetenv(name);
    }
}

void WizardDeviceFixture::ConnectDevice()
{
    m_connector.SetConnectTimeout(5000);
    ASSERT_TRUE(m_connector.Connect());
}

bool WizardDeviceFixture::Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string WizardDeviceFixture::Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        // Worked values: i = 1 gives 7, i = 37 gives 259 & 0xFF = 3, and i = 251 gives (1757 + 1)
        // & 0xFF = 222; the i / 251 term keeps the bytes from repeating every 256.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

void EndStrayAgents()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored))
    {
        const std::string name = entry.path().filename().string();
        // Only numeric /proc entries are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The process name sits in parentheses and may itself contain ')', so the state and parent
        // pid are read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(rov_agent)") == std::string::npos)
        {
            continue;
        }
        char state = 0;
        int parent = 0;
        // Only agents whose parent is this test process are killed, and waitpid reaps each one so
        // no zombie remains.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
        {
            const pid_t pid = std::stoi(name);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

} // namespace wizard_test
