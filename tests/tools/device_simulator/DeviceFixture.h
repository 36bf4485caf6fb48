#pragma once

#include "support/TempFolder.h"
#include "tools/device_simulator/RapiLibrary.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tools::device_simulator::test
{

// A simulated device over a fresh temporary folder: the root capacity is 10,000,000 bytes and one
// card, "Storage Card", holds 100,000 bytes. Every fault switch is off at the start and cleared at
// the end.
class DeviceFixture : public ::testing::Test
{
protected:
    static constexpr std::uint64_t kRootCapacity = 10000000;
    static constexpr std::uint64_t kCardCapacity = 100000;

    void SetUp() override;
    void TearDown() override;

    const RapiLibrary& Rapi() const { return RapiLibrary::Get(); }

    // CeRapiInitEx and the wait on its event; true when the device is connected.
    bool Connect();

    // Writes a device file in chunks of chunkSize through the library (create, write, close);
    // returns the last error of the first failing call, 0 on success.
    std::uint32_t WriteDeviceFile(const std::u16string& path, const std::string& bytes,
                                  size_t chunkSize = 65536);
    // Reads a whole device file in chunks of chunkSize through the library; false on failure.
    bool ReadDeviceFile(const std::u16string& path, std::string& bytes, size_t chunkSize = 65536);

    std::string HostPath(const std::string& relative) const { return m_root + "/" + relative; }
    void WriteHostFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadHostFile(const std::string& relative) const;
    bool HostExists(const std::string& relative) const;

    // Writes "\rov_agent.exe", starts it with the command line and waits (generously) until its
    // running flag is gone; returns the reply as UTF-8 (or a text in angle brackets naming the step
    // that failed) and deletes the reply file.
    std::string RunAgent(const std::u16string& commandLine);

    tv::test::TempFolder m_folder{"tv-device"};
    std::string m_root; // the device's root folder inside it
};

} // namespace tools::device_simulator::test
