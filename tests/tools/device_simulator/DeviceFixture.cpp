/*
 * Implements the fixture shared by the simulator tests. SetUp points the simulator at a fresh
 * device folder through environment variables and clears every fault switch; TearDown ends the
 * library's connection and clears the switches again. The helpers move files through the library
 * in chunks, inspect the host folder directly, and run the agent, whose reply is read from a
 * device file and narrowed from UTF-16LE. The environment is shared by the whole process, so a
 * switch left set would reach the next test.
 */
#include "tools/device_simulator/DeviceFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tools::device_simulator::test
{

using namespace platform::rapi;

namespace
{

// Every switch a test may set. They are cleared instead of reset, while the root, capacity and
// card variables are set anew in each SetUp.
const char* const kSwitches[] = {"TARVESSA_DEVICE_FAULT_CONNECT",
                                 "TARVESSA_DEVICE_FULL_AFTER_BYTES",
                                 "TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES",
                                 "TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS",
                                 "TARVESSA_AGENT_FAULT",
                                 "TARVESSA_AGENT_PATH"};

// Joins byte pairs little-endian: 'A',0 gives 'A' and 0xE4,0 gives '?'. The i + 1 bound drops an
// odd trailing byte, and anything beyond ASCII becomes '?'.
std::string Utf16LeToUtf8(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        // Replies are ASCII apart from card names, which the tests keep ASCII.
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

} // namespace

void DeviceFixture::SetUp()
{
    // A library that failed to load or bind stops each test here instead of failing on its first
    // call.
    ASSERT_EQ(Rapi().loadError, "");
    m_root = m_folder.File("device");
    std::filesystem::create_directory(m_root);
    ::setenv("TARVESSA_DEVICE_ROOT", m_root.c_str(), 1);
    ::setenv("TARVESSA_DEVICE_ROOT_CAPACITY", std::to_string(kRootCapacity).c_str(), 1);
    ::setenv("TARVESSA_DEVICE_CARDS", ("Storage Card=" + std::to_string(kCardCapacity)).c_str(), 1);
    // The switches are cleared after the base settings are written, so each test starts with the
    // device configured and no fault active.
    for (const char* name : kSwitches)
    {
        ::unsetenv(name);
    }
}

void DeviceFixture::TearDown()
{
    // Ending the connection lets the next test start disconnected, which ConnectionTest depends
    // on.
    Rapi().CeRapiUninit();
    for (const char* name : kSwitches)
    {
        ::unsetenv(name);
    }
}

bool DeviceFixture::Connect()
{
    // initResult starts at E_FAIL, so success needs the simulator to write a non-negative result.
    // The && order skips the wait when the init call itself fails, and the wait is bounded at 5000
    // ms.
    RapiInit init{sizeof(RapiInit), -1, E_FAIL};
    return Rapi().CeRapiInitEx(&init) >= 0 && WaitForRapiInit(init, 5000) == RapiInitWait::Signalled &&
           init.initResult >= 0;
}

std::uint32_t DeviceFixture::WriteDeviceFile(const std::u16string& path, const std::string& bytes,
                                             size_t chunkSize)
{
    const Handle file = Rapi().CeCreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return Rapi().CeGetLastError();
    }
    std::uint32_t error = 0;
    // The loop ends at the first failed write. An empty input makes no write call but still
    // creates an empty file.
    for (size_t done = 0; done < bytes.size() && error == 0;)
    {
        // The last chunk is whatever remains: 200000 bytes in 65536-byte chunks are three full
        // chunks plus 3392.
        const auto chunk = static_cast<std::uint32_t>(std::min(chunkSize, bytes.size() - done));
        std::uint32_t written = 0;
        if (Rapi().CeWriteFile(file, bytes.data() + done, chunk, &written, nullptr) == 0)
        {
            error = Rapi().CeGetLastError();
        }
        done += written;
    }
    // The close result is ignored, so the error returned is the failed write's, or 0.
    Rapi().CeCloseHandle(file);
    return error;
}

bool DeviceFixture::ReadDeviceFile(const std::u16string& path, std::string& bytes, size_t chunkSize)
{
    // Clearing first leaves the output empty when the open fails.
    bytes.clear();
    const Handle file = Rapi().CeCreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    std::string buffer(chunkSize, '\0');
    bool ok = true;
    for (;;)
    {
        std::uint32_t read = 0;
        if (Rapi().CeReadFile(file, buffer.data(), static_cast<std::uint32_t>(chunkSize), &read, nullptr) ==
            0)
        {
            ok = false;
            break;
        }
        // A successful read of 0 bytes marks the end of the file.
        if (read == 0)
        {
            break;
        }
        // Only the bytes actually read are appended, since the buffer is reused across reads.
        bytes.append(buffer, 0, read);
    }
    Rapi().CeCloseHandle(file);
    return ok;
}

void DeviceFixture::WriteHostFile(const std::string& relative, const std::string& bytes) const
{
    tv::test::WriteFile(HostPath(relative), bytes);
}

std::string DeviceFixture::ReadHostFile(const std::string& relative) const
{
    return tv::test::ReadFile(HostPath(relative));
}

bool DeviceFixture::HostExists(const std::string& relative) const
{
    return std::filesystem::exists(HostPath(relative));
}

std::string DeviceFixture::RunAgent(const std::u16string& commandLine)
{
    // Writing the agent before each run recreates the 4-byte file counted in the mount point
    // replies.
    if (WriteDeviceFile(u"\\rov_agent.exe", "AGNT") != 0)
    {
        return "<agent not written>";
    }
    ProcessInformation info{};
    if (Rapi().CeCreateProcess(u"\\rov_agent.exe", commandLine.c_str(), nullptr, nullptr, 0, 0, nullptr,
                               nullptr, nullptr, &info) == 0)
    {
        return "<agent not started>";
    }
    // The handles are closed at once because completion is observed through the flag file, not the
    // process.
    Rapi().CeCloseHandle(info.process);
    Rapi().CeCloseHandle(info.thread);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The relative flag name is resolved at the root. It is polled every 10 ms, and an agent still
    // running after 60 s gives "<agent did not finish>".
    while (Rapi().CeGetFileAttributes(u"rov_agent_running.flg") != INVALID_FILE_ATTRIBUTES)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return "<agent did not finish>";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string bytes;
    if (!ReadDeviceFile(u"\\rov_agent_output.dta", bytes, 256))
    {
        return "<no reply>";
    }
    // Deleting the reply keeps the next run from reading a stale one and leaves the agent as the
    // only file at the root.
    Rapi().CeDeleteFile(u"\\rov_agent_output.dta");
    return Utf16LeToUtf8(bytes);
}

} // namespace tools::device_simulator::test
