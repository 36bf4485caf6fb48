/*
 * Tests the wizard's device mode, where the install target is a mount point on a connected device
 * instead of a host drive. The fixture switches the shared `InstCommon::Target()` state to device
 * mode before each test and resets it after. A scripted prompt stands in for the user whenever the
 * connection check asks whether to try again. The tests cover finding the app folder on the
 * device, the connection check's retry loop and refreshing the chosen storage's free and total
 * space.
 */
#include "../device/WizardDeviceFixture.h"

#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"

#include <stdlib.h>

#include <filesystem>

namespace wizard_test
{
namespace
{

// Answers the connection prompt from a script: one answer per question, then "no".
class ScriptedPrompt : public DeviceConnectionPrompt
{
public:
    // The answers are used in order, one per `AskRetry` call; once they run out, every further
    // call answers no.
    explicit ScriptedPrompt(std::vector<bool> answers) : m_answers(std::move(answers)) {}

    // Records each show and hide, so a test can check both the order and the count of cursor
    // changes.
    void ShowWaitCursor(bool waiting) override { m_cursor.push_back(waiting); }
    bool AskRetry() override
    {
        // With answers {true, true, false}, calls one and two return true and call three returns
        // false; a fourth call finds index 3 past the end and also returns false.
        const bool retry = m_questions < m_answers.size() && m_answers[m_questions];
        ++m_questions;
        // Runs after the answer is chosen but before the caller acts on it, so a test can change
        // the environment in time for the retry.
        if (m_onQuestion)
        {
            m_onQuestion();
        }
        return retry;
    }

    std::vector<bool> m_answers;
    std::vector<bool> m_cursor;
    // Counts every call, including calls past the end of the script.
    size_t m_questions = 0;
    std::function<void()> m_onQuestion;
};

class DeviceModeTest : public WizardDeviceFixture
{
protected:
    // `Target()` is shared by all tests, so it is reset here; otherwise a drive, mount point or
    // flag from an earlier test would carry over.
    void SetUp() override
    {
        WizardDeviceFixture::SetUp();
        InstCommon::Target() = TargetState{};
        InstCommon::Target().deviceMode = true;
    }
    void TearDown() override
    {
        InstCommon::Target() = TargetState{};
        WizardDeviceFixture::TearDown();
    }
};

TEST_F(DeviceModeTest, AppFolderIsLookedUpOnTheDevice)
{
    // With no candidate folder on the card, the default folder comes back; device paths use
    // backslashes, and the install path is the mount point plus the app folder.
    ConnectDevice();
    InstCommon::Target().device = MountPoint("\\Storage Card", 0, 0);
    EXPECT_EQ(InstCommon::GetAppDir(), "Corvanta Tarvessa\\");
    std::filesystem::create_directories(HostPath("Storage Card/ZavIro/ZavIro"));
    EXPECT_EQ(InstCommon::GetAppDir(), "ZavIro\\ZavIro\\");
    EXPECT_EQ(InstCommon::GetInstallPath(), "\\Storage Card\\ZavIro\\ZavIro\\");

    // Both the Program Files candidate and ZavIro/ZavIro exist on the root mount, and Program
    // Files wins, so it ranks above ZavIro/ZavIro.
    InstCommon::Target().device = MountPoint("\\", 0, 0);
    std::filesystem::create_directories(HostPath("Program Files/Velmar Software/Rovenna"));
    std::filesystem::create_directories(HostPath("ZavIro/ZavIro"));
    EXPECT_EQ(InstCommon::GetAppDir(), "Program Files\\Velmar Software\\Rovenna\\");
    EXPECT_EQ(InstCommon::GetInstallPath(), "\\Program Files\\Velmar Software\\Rovenna\\");
}

TEST_F(DeviceModeTest, ConnectionCheckAsksUntilTheDeviceAnswersOrTheUserGivesUp)
{
    ::setenv("TARVESSA_DEVICE_FAULT_CONNECT", "fail", 1);
    // The fault variable makes every connect fail, so the check asks three times and gives up on
    // the third "no"; the cursor is shown once before the first attempt and hidden once at the
    // end.
    ScriptedPrompt givesUp({true, true, false});
    RapiConnector connector;
    EXPECT_FALSE(InstCommon::CheckDeviceConnection(connector, givesUp));
    EXPECT_EQ(givesUp.m_questions, 3u);
    EXPECT_EQ(givesUp.m_cursor, (std::vector<bool>{true, false}));

    ScriptedPrompt retries({true});
    // Clearing the fault inside the first question lets the retry succeed after one question;
    // because `cursorHeld` is set, the check shows and hides no cursor at all.
    retries.m_onQuestion = [] { ::unsetenv("TARVESSA_DEVICE_FAULT_CONNECT"); };
    InstCommon::Target().cursorHeld = true;
    EXPECT_TRUE(InstCommon::CheckDeviceConnection(connector, retries));
    EXPECT_EQ(retries.m_questions, 1u);
    EXPECT_TRUE(retries.m_cursor.empty());
}

TEST_F(DeviceModeTest, StorageRefreshReadsTheChosenMountPoint)
{
    InstCommon::Target().device = MountPoint("\\Storage Card", 1, 2);
    ScriptedPrompt prompt({});
    DeviceAgent agent;
    // The refresh copies the device's figures for the chosen mount point, here the fixture's
    // `kCardCapacity`, over the old 1 and 2.
    agent.SetConnectTimeout(5000);
    InstCommon::EnumerateStorages(agent, prompt);
    EXPECT_EQ(InstCommon::Target().device.m_freeBytes, kCardCapacity);
    EXPECT_EQ(InstCommon::Target().device.m_totalBytes, kCardCapacity);

    // A storage the device no longer has keeps its old numbers.
    InstCommon::Target().device = MountPoint("\\SD", 1, 2);
    InstCommon::EnumerateStorages(agent, prompt);
    EXPECT_EQ(InstCommon::Target().device.m_totalBytes, 2u);
}

} // namespace
} // namespace wizard_test
