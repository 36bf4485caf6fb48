#pragma once

#include "support/ServedCatalogue.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wiztasks_test
{

using test_support::Pattern;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

// The simulated device served from a host folder, reached through the device library of the build's
// program folder. Fault switches are cleared at the start and at the end.
class SimulatedDeviceEnvironment
{
public:
    explicit SimulatedDeviceEnvironment(const std::string& root, const std::string& cards = {});
    ~SimulatedDeviceEnvironment();

    static void SetSwitch(const char* name, const std::string& value);
    static void ClearSwitches();
};

bool Exists(const std::string& path);

// The rows of a query on an SQLite file, opened read-only; each column as text ("" for NULL). A file
// that cannot be read or a statement that fails is a test failure.
std::vector<std::vector<std::string>> Query(const std::string& databasePath, const std::string& sql);

// Checks that a package database tells the truth about the files under an install folder: a package
// file path is present there exactly when some row for it is marked installed, and every file of an
// installed package is marked installed. Returns the differences, empty when they agree.
std::vector<std::string> DatabaseMismatches(const std::string& databasePath,
                                            const std::string& installFolder);

} // namespace wiztasks_test
