/*
 * Tests loading the device library: which library folder gives a loaded binding with the optional
 * functions bound, and that Connect fails when the library did not load. It also checks that each
 * simulated connect fault, selected through TARVESSA_DEVICE_FAULT_CONNECT, makes Connect fail and
 * leaves the connector disconnected.
 */
#include "WizardDeviceFixture.h"

#include "tools/rovenna_wizard/device/RapiTable.h"

#include <stdlib.h>

namespace wizard_test
{
namespace
{

using WizardBindingTest = WizardDeviceFixture;

TEST_F(WizardBindingTest, LibraryCountsAsLoadedOnlyWithTheFourteenRequiredFunctions)
{
    const struct
    {
        std::string folder;
        bool loaded;
        bool optionalBound;
    } cases[] = {
        {TV_BINARY_DIR "/bin", true, true},
        {WIZARD_STUB_OPTIONAL_MISSING_DIR, true, false},
        {WIZARD_STUB_REQUIRED_MISSING_DIR, false, false},
        {m_folder.Path(), false, false}, // no library at all
    };
    for (const auto& c : cases)
    {
        RapiTable::SetLibraryFolder(c.folder);
        EXPECT_EQ(RapiTable::Load(), c.loaded) << c.folder;
        EXPECT_EQ(RapiConnector::IsRapiLoaded(), c.loaded) << c.folder;
        // The optional functions are bound only for the full library, yet a library without them
        // still counts as loaded.
        EXPECT_EQ(RapiTable::Api().CeFindFirstFile != nullptr, c.optionalBound) << c.folder;
        EXPECT_EQ(RapiTable::Api().CeGetFileAttributes != nullptr, c.optionalBound) << c.folder;
        if (!c.loaded)
        {
            RapiConnector connector;
            EXPECT_FALSE(connector.Connect()) << c.folder;
            EXPECT_FALSE(connector.IsConnected());
        }
    }
    // Restores the regular library so that later tests in the same process get the full binding.
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    EXPECT_TRUE(RapiTable::Load());
}

TEST_F(WizardBindingTest, ConnectReportsEachWayTheConnectionFails)
{
    const struct
    {
        const char* fault;
        bool connected;
    } cases[] = {{nullptr, true}, {"fail", false}, {"refuse", false}, {"timeout", false}, {nullptr, true}};
    for (const auto& c : cases)
    {
        if (c.fault != nullptr)
        {
            ::setenv("TARVESSA_DEVICE_FAULT_CONNECT", c.fault, 1);
        }
        else
        {
            ::unsetenv("TARVESSA_DEVICE_FAULT_CONNECT");
        }
        RapiConnector connector;
        // Short enough to keep the time-out case quick; the simulator answers at once otherwise.
        connector.SetConnectTimeout(c.fault != nullptr ? 100 : 5000);
        EXPECT_EQ(connector.Connect(), c.connected) << (c.fault ? c.fault : "none");
        EXPECT_EQ(connector.IsConnected(), c.connected);
    }
}

} // namespace
} // namespace wizard_test
