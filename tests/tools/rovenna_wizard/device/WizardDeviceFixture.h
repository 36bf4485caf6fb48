#pragma once

#include "support/TempFolder.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace wizard_test
{

using tv::test::ReadFile;
using tv::test::WriteFile;

// The simulated device over a fresh temporary folder, reached through the real device library of
// the build's program folder. The root holds 10,000,000 bytes and the card "Storage Card" 100,000.
// Every fault switch is off at the start and cleared at the end.
class WizardDeviceFixture : public ::testing::Test
{
protected:
    static constexpr std::uint64_t kRootCapacity = 10000000;
    static constexpr std::uint64_t kCardCapacity = 100000;

    void SetUp() override;
    void TearDown() override;

    // Connects m_connector; fails the test when the device does not answer.
    void ConnectDevice();

    std::string HostPath(const std::string& relative) const { return m_root + "/" + relative; }
    std::string PcPath(const std::string& name) const { return m_pc + "/" + name; }
    static bool Exists(const std::string& path);
    // Bytes of a simple repeating pattern that changes every byte.
    static std::string Pattern(size_t size);

    tv::test::TempFolder m_folder{"tv-wizdev"};
    std::string m_root; // the device's root
    std::string m_pc;   // a PC folder for copies
    RapiConnector m_connector;
};

// Ends the agent processes of this test process that are still running (a hanging agent never
// ends by itself); only children of this process are touched.
void EndStrayAgents();

} // namespace wizard_test
