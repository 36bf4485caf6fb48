/*
 * Tests how Settings reads typed values from a hand-written INI file: booleans, 32-bit integers,
 * doubles and enumerations. Each read returns both the value and a found flag. The tests also
 * check the text each setter writes. The fixture writes Tarvessa.ini into a temporary folder and
 * passes that folder as all four paths. WarningCapture attaches a log sink to the "File" channel,
 * which lets the integer test check that each unreadable value logs exactly one warning naming its
 * key, while a missing key logs none.
 */
#include "velmarlib/core/Settings.h"

#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSink.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using common::setting::EnumName;

// Keeps the texts of the warnings logged on the channel "File".
class WarningCapture : public common::debug::LogSink
{
public:
    WarningCapture() : LogSink(nullptr)
    {
        // The sink is attached at warning level when it is built; Log then keeps only entries
        // whose level is exactly the warning level.
        common::debug::AttachSink(this, "File", common::debug::LevelWarning);
    }
    void Log(const common::debug::LogSite&, const char*, int level, std::uint32_t,
             std::string_view text) override
    {
        // The mutex is there because Log may be called on whatever thread logs.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (level == common::debug::LevelWarning)
        {
            m_texts.emplace_back(text);
        }
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Settings over a file written by hand (typed values as users leave them).
class SettingValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The section is written as "SYSTEM" but read as "system" below, which checks that section
        // names match regardless of case. Blank keeps its quotes, so it is not whitespace.
        m_folder.Write(
            "Tarvessa.ini",
            "[SYSTEM]\nYes=yes\nOn=On\nTrue=true\nOne=1\nTen=10\nYesterday=YESTERDAY\nEmpty=\nZero=0\n"
            "No=no\nY=Y\nT=T\n"
            "Int=42\nNegative=-7\nWords=abc\nHuge=99999999999\nBlank=' '\nFraction=1.5\n"
            "Double=0.25\nExp=1e-3\n"
            "Colour=green\nUnknownColour=purple\n");
        // One folder serves as all four paths, so Settings finds Tarvessa.ini there.
        m_settings = std::make_unique<velmarlib::core::Settings>(m_folder.Path(), m_folder.Path(),
                                                                 m_folder.Path(), m_folder.Path());
    }
    void TearDown() override { m_settings.reset(); }

    tv::test::TempFolder m_folder{"tv-values"};
    std::unique_ptr<velmarlib::core::Settings> m_settings;
};

TEST_F(SettingValuesTest, Booleans)
{
    const struct
    {
        const char* key;
        bool value;
    } cases[] = {{"Yes", true}, {"On", true},        {"True", true},   {"One", true},
                 {"Ten", true}, {"Yesterday", true}, {"Empty", false}, {"Zero", false},
                 {"No", false}, {"Y", false},        {"T", false}};
    for (const auto& c : cases)
    {
        // Each key is read with both fallbacks, to show that a key that is present ignores the
        // fallback entirely.
        for (const bool fallback : {false, true})
        {
            const auto got = m_settings->GetBool("system", c.key, fallback);
            EXPECT_EQ(got.value, c.value) << c.key;
            EXPECT_TRUE(got.found) << c.key;
        }
    }
    const auto missing = m_settings->GetBool("SYSTEM", "Missing", true);
    EXPECT_TRUE(missing.value);
    EXPECT_FALSE(missing.found);

    m_settings->SetBool("SYSTEM", "Flag", true);
    // SetBool writes "1" or "0", not a word.
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Flag", "").value, "1");
    m_settings->SetBool("SYSTEM", "Flag", false);
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Flag", "").value, "0");
}

TEST_F(SettingValuesTest, Integers)
{
    const struct
    {
        const char* key;
        std::int32_t value;
        bool found;
    } cases[] = {{"Int", 42, true},   {"Negative", -7, true}, {"Words", 5, false},    {"Huge", 5, false},
                 {"Empty", 5, false}, {"Blank", 5, false},    {"Fraction", 5, false}, {"Missing", 5, false}};
    for (const auto& c : cases)
    {
        // A value that is no number gives the default and a warning naming it, never an exception.
        auto capture = std::make_unique<WarningCapture>();
        const auto got = m_settings->GetInt("SYSTEM", c.key, 5);
        EXPECT_EQ(got.value, c.value) << c.key;
        EXPECT_EQ(got.found, c.found) << c.key;
        const std::vector<std::string> warnings = capture->Texts();
        const bool unreadable = !c.found && std::string(c.key) != "Missing";
        ASSERT_EQ(warnings.size(), unreadable ? 1u : 0u) << c.key;
        if (unreadable)
        {
            EXPECT_NE(warnings[0].find(c.key), std::string::npos) << warnings[0];
        }
    }
    m_settings->SetInt("SYSTEM", "Written", std::numeric_limits<std::int32_t>::min());
    // The most negative 32-bit value is written in full and reads back unchanged.
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Written", "").value, "-2147483648");
    EXPECT_EQ(m_settings->GetInt("SYSTEM", "Written", 0).value, std::numeric_limits<std::int32_t>::min());
}

TEST_F(SettingValuesTest, Doubles)
{
    const struct
    {
        const char* key;
        double value;
        bool found;
    } cases[] = {{"Double", 0.25, true}, {"Exp", 1e-3, true},   {"Int", 42.0, true},
                 {"Words", 2.5, false},  {"Empty", 2.5, false}, {"Missing", 2.5, false}};
    for (const auto& c : cases)
    {
        const auto got = m_settings->GetDouble("SYSTEM", c.key, 2.5);
        EXPECT_DOUBLE_EQ(got.value, c.value) << c.key;
        EXPECT_EQ(got.found, c.found) << c.key;
    }
    m_settings->SetDouble("SYSTEM", "Written", 0.1);
    // Written with 17 significant digits, so the double reads back bit-for-bit equal to 0.1.
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Written", "").value, "0.10000000000000001");
    EXPECT_EQ(m_settings->GetDouble("SYSTEM", "Written", 0).value, 0.1);
}

TEST_F(SettingValuesTest, Enumerations)
{
    const EnumName colours[] = {{10, "Red", 3}, {20, "Green", 5}, {30, "Blue", 4}};
    // "green" matches "Green", so name lookup ignores case.
    const auto green = m_settings->GetEnum("SYSTEM", "Colour", colours, 3);
    EXPECT_EQ(green.value, 20);
    EXPECT_TRUE(green.found);
    const auto unknown = m_settings->GetEnum("SYSTEM", "UnknownColour", colours, 3);
    // A name not in the table gives 0 with found true, not the fallback; a missing key gives the
    // first entry's value, 10.
    EXPECT_EQ(unknown.value, 0);
    EXPECT_TRUE(unknown.found);
    const auto missing = m_settings->GetEnum("SYSTEM", "Missing", colours, 3);
    EXPECT_EQ(missing.value, 10);
    EXPECT_FALSE(missing.found);

    m_settings->SetEnum("SYSTEM", "Colour", 30, colours, 3);
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Colour", "").value, "Blue");
    m_settings->SetEnum("SYSTEM", "Colour", 99, colours, 3);
    // A value with no entry in the table is written as "undefined".
    EXPECT_EQ(m_settings->GetValue("SYSTEM", "Colour", "").value, "undefined");
}

} // namespace
