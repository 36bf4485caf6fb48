/*
 * Tests how the [LOG] section of Tarvessa.ini becomes a list of planned log sinks, and that
 * logging once set up writes channel-filtered messages to the configured file. The fixture writes
 * the ini when one is given, builds `Settings` over the temp folder with the wizard's default log
 * settings, and plans sinks under the base name "wizard". Each planned sink has a name, a text (a
 * file path or an option string), four level filters and, for the ring, a ring spec.
 */
#include "tools/rovenna_wizard/common/LogSetup.h"

#include "libs/common/debug/Log.h"
#include "support/TempFolder.h"
#include "velmarlib/core/Settings.h"

#include <gtest/gtest.h>

namespace wizard_test
{
namespace
{

using tv::test::ReadFile;
using tv::test::TempFolder;
using Filters = std::array<std::string, 4>;

// The settings over a "Tarvessa.ini" in a temporary folder: written by hand when `ini` is given,
// otherwise created from the wizard's defaults.
class LogSetupTest : public ::testing::Test
{
protected:
    // Each call replaces the previous `Settings`. When `ini` is null, no file is written, so the
    // defaults callback supplies the [LOG] values.
    std::vector<LogSinkPlan> Plan(const char* ini)
    {
        if (ini != nullptr)
        {
            m_temp.Write("Tarvessa.ini", ini);
        }
        m_settings =
            std::make_unique<velmarlib::core::Settings>(m_temp.Path(), m_temp.Path(), m_temp.File("data"),
                                                        m_temp.Path(), InstCommon::SetDefaultLogSettings);
        return PlanLogSinks(*m_settings, "wizard");
    }

    TempFolder m_temp;
    std::unique_ptr<velmarlib::core::Settings> m_settings;
};

TEST_F(LogSetupTest, DefaultsGiveTheDebuggerAndTheLogFile)
{
    const std::vector<LogSinkPlan> plan = Plan(nullptr);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].name, "Debugger");
    EXPECT_EQ(plan[0].filters, (Filters{"ALL", "ALL", "", "VelWizard"}));
    EXPECT_EQ(plan[1].name, "File");
    // The default log file goes in the data folder and is named from the "wizard" base name.
    EXPECT_EQ(plan[1].text, m_temp.File("data/wizard.log"));
    EXPECT_EQ(plan[1].filters, (Filters{"ALL", "ALL", "", ""}));
}

TEST_F(LogSetupTest, SinksAreCreatedOnlyWhenConfigured)
{
    // A sink appears only when one of its levels has a non-empty filter and it has somewhere to
    // write: File with an empty Path is dropped, and an empty StdErr.Colors or File.Debug adds
    // nothing. Debugger appears in every case, even with all of its levels cleared.
    const struct
    {
        const char* ini;
        std::vector<std::string> sinks;
    } cases[] = {
        {"[LOG]\nFile.Error=ALL\nFile.Path=\n", {"Debugger"}},
        {"[LOG]\nStdErr.Warning=ALL\n", {"Debugger", "StdErr"}},
        {"[LOG]\nRing.Info=VelWizard\nStdErr.Colors=\n", {"Debugger", "Ring"}},
        {"[LOG]\nDebugger.Error=\nDebugger.Warning=\nDebugger.Info=\nDebugger.Debug=\nFile.Debug=\n", {"Debugger"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> names;
        for (const LogSinkPlan& sink : Plan(c.ini))
        {
            names.push_back(sink.name);
        }
        EXPECT_EQ(names, c.sinks) << c.ini;
    }
    std::vector<LogSinkPlan> plan = Plan("[LOG]\nStdErr.Warning=ALL\n");
    // The filters show index 0 as Error and index 1 as Warning.
    EXPECT_EQ(plan[1].text, "RYwc");
    EXPECT_EQ(plan[1].filters, (Filters{"", "ALL", "", ""}));
    plan = Plan("[LOG]\nRing.Info=VelWizard\n");
    // The ring sink writes to a ".err" file beside the default log and comes with a default ring
    // spec.
    EXPECT_EQ(plan[1].text, m_temp.File("data/wizard.err"));
    EXPECT_EQ(plan[1].ringSpec, "Dialogs=8,Input=16,64");
    // File.Path replaces the default file path.
    plan = Plan("[LOG]\nFile.Error=ALL\nFile.Path=/var/tmp/elsewhere.log\n");
    EXPECT_EQ(plan[1].text, "/var/tmp/elsewhere.log");
    plan = Plan("[LOG]\nDebugger.Error=\nDebugger.Warning=ALL\n");
    EXPECT_EQ(plan[0].filters, (Filters{"", "ALL", "", ""}));
}

TEST_F(LogSetupTest, ConfiguredLogFileReceivesTheWizardsMessages)
{
    m_temp.Write(
        "Tarvessa.ini",
        "[LOG]\nDebugger.Error=\nDebugger.Warning=\nDebugger.Debug=\nFile.Error=VelWizard\nFile.Path=" +
            m_temp.File("wizard-test.log") + "\n");
    // This `Settings` is built without the defaults callback, so only the handwritten ini applies,
    // and its File sink accepts only the VelWizard channel.
    velmarlib::core::Settings settings(m_temp.Path(), m_temp.Path(), m_temp.Path(), m_temp.Path());
    SetupLogging(settings);
    LOG_ERROR(common::debug::channels::VelWizard, "probe %d") % 42;
    LOG_ERROR(common::debug::channels::Sqlite, "not for this file");
    // The file is read right after logging, so the message must already be written out by the time
    // `LOG_ERROR` returns; the Sqlite error must not appear.
    const std::string log = ReadFile(m_temp.File("wizard-test.log"));
    EXPECT_NE(log.find("probe 42"), std::string::npos) << log;
    EXPECT_EQ(log.find("not for this file"), std::string::npos) << log;
}

} // namespace
} // namespace wizard_test
