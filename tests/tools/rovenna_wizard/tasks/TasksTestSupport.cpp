/*
 * Sets up a simulated device for the task tests through environment variables, and checks a
 * package database against the files under an install folder. The environment constructor loads
 * the device library table from the build's bin folder, creates the root folder, points
 * TARVESSA_DEVICE_ROOT at it, sets or unsets the card list and clears every fault switch. The
 * destructor clears the switches again and uninitialises the device API when the table holds that
 * entry. Query turns any error from the shared helper into a test failure, and DatabaseMismatches
 * builds on it.
 */
#include "TasksTestSupport.h"

#include "tools/rovenna_wizard/device/RapiTable.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace wiztasks_test
{

namespace
{

// The switches ClearSwitches resets; SetSwitch takes any name, so a variable set through it but
// missing here stays set after the environment ends.
const char* const kSwitches[] = {
    "TARVESSA_DEVICE_FAULT_CONNECT",          "TARVESSA_DEVICE_FULL_AFTER_BYTES",
    "TARVESSA_DEVICE_ROOT_CAPACITY",          "TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES",
    "TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "TARVESSA_AGENT_FAULT"};

} // namespace

SimulatedDeviceEnvironment::SimulatedDeviceEnvironment(const std::string& root, const std::string& cards)
{
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    EXPECT_TRUE(RapiTable::Load());
    std::filesystem::create_directories(root);
    ::setenv("TARVESSA_DEVICE_ROOT", root.c_str(), 1);
    ::unsetenv("TARVESSA_DEVICE_ROOT_CAPACITY");
    // An empty card list unsets the variable instead of setting it to an empty value.
    if (cards.empty())
    {
        ::unsetenv("TARVESSA_DEVICE_CARDS");
    }
    else
    {
        ::setenv("TARVESSA_DEVICE_CARDS", cards.c_str(), 1);
    }
    // Clearing here keeps a fault left set by an earlier test from reaching this one.
    ClearSwitches();
}

SimulatedDeviceEnvironment::~SimulatedDeviceEnvironment()
{
    ClearSwitches();
    if (RapiTable::Api().CeRapiUninit != nullptr)
    {
        RapiTable::Api().CeRapiUninit();
    }
}

void SimulatedDeviceEnvironment::SetSwitch(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

void SimulatedDeviceEnvironment::ClearSwitches()
{
    for (const char* name : kSwitches)
    {
        ::unsetenv(name);
    }
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::vector<std::string>> Query(const std::string& databasePath, const std::string& sql)
{
    std::string error;
    auto rows = test_support::Query(databasePath, sql, &error);
    if (!error.empty())
    {
        // The failure is recorded but the rows are still returned, so the calling test goes on.
        ADD_FAILURE() << error << ": " << sql;
    }
    return rows;
}

std::vector<std::string> DatabaseMismatches(const std::string& databasePath, const std::string& installFolder)
{
    std::vector<std::string> mismatches;
    std::map<std::string, bool> installedByPath;
    for (const auto& row :
         Query(databasePath, "SELECT f.target_dir, f.file_path, f.mode, p.status, p.name || ' ' || "
                             "p.version FROM rov_package_files f JOIN rov_packages p ON p.id = f.pkgid"))
    {
        // A target folder "maps" and a file "alps.bin" give "maps/alps.bin"; an empty folder gives
        // the file path alone.
        const std::string relative = row[0].empty() ? row[1] : row[0] + "/" + row[1];
        // The message below treats package status 4 as installed, and a file row counts as
        // installed only with mode 5.
        const bool installed = row[2] == "5";
        // A path listed by several packages counts as installed when any of its rows is;
        // operator[] starts a new path at false, so the OR works.
        installedByPath[relative] = installedByPath[relative] || installed;
        if (row[3] == "4" && !installed)
        {
            mismatches.push_back(row[4] + " is installed but its file " + relative + " is not");
        }
    }
    for (const auto& [relative, installed] : installedByPath)
    {
        // Only paths named in the database are checked; a file on the target that no row names is
        // never reported.
        const bool present = Exists(installFolder + "/" + relative);
        if (present != installed)
        {
            mismatches.push_back(relative + (present ? " is on the target but not listed as installed"
                                                     : " is listed as installed but not on the target"));
        }
    }
    return mismatches;
}

} // namespace wiztasks_test
