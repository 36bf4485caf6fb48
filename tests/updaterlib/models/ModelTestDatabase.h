/*
 * Provides tests with a PackageDatabase filled from two catalogue files in the test data folder.
 * The constructor merges the previous catalogue, marks two of its packages installed, and then
 * merges the current catalogue, so the second merge meets installed rows. Lookups by name throw
 * instead of returning a failure, so a test that names a missing package or group stops with a
 * message. The object cannot be copied and closes the database when destroyed.
 */
#pragma once

#include "support/TempFolder.h"
#include "updaterlib/Package.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageParser.h"
#include "updaterlib/PackageState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace updaterlib::test
{

// A real "packages" database in a temporary folder, built as the wizard would meet it: the previous
// catalogue merged, its application 2.4.0 and the Czech map installed, then the current catalogue
// merged over it. The folder goes with the object.
class ModelTestDatabase
{
public:
    // m_folder is declared before m_db, so the folder exists before Init creates the database
    // inside it. Any failure throws, so no test gets a half-built database.
    ModelTestDatabase() : m_folder("tv-models"), m_db(nullptr)
    {
        if (m_db.Init(nullptr, m_folder.Path()) != kDbOk)
            throw std::runtime_error("cannot create the package database");
        Merge("catalogue-previous.xml");
        // These statuses must be set between the two merges, so the current catalogue is merged
        // over installed packages.
        SetStatus("tarvessa", "2.4.0", kPackageTypeApplication, kPackageStatusInstalled);
        SetStatus("map-czechia", "2026.06", kPackageTypeMap, kPackageStatusInstalled);
        Merge("catalogue.xml");
    }
    ~ModelTestDatabase() { m_db.Close(); }
    ModelTestDatabase(const ModelTestDatabase&) = delete;
    ModelTestDatabase& operator=(const ModelTestDatabase&) = delete;

    PackageDatabase& Db() { return m_db; }

    int32_t PackageId(const std::string& name, const std::string& version, int32_t type)
    {
        // -1 is only a starting value: on failure the method throws rather than returning it.
        int32_t id = -1;
        if (!m_db.GetPackageId(name, version, type, id))
            throw std::runtime_error("no package " + name + " " + version);
        return id;
    }
    int32_t GroupId(const std::string& name)
    {
        int32_t id = -1;
        if (!m_db.GetGroupId(name, id))
            throw std::runtime_error("no group " + name);
        return id;
    }
    void SetStatus(const std::string& name, const std::string& version, int32_t type, int32_t status)
    {
        if (m_db.SetPackageStatus(PackageId(name, version, type), status) != kDbOk)
            throw std::runtime_error("cannot set the status of " + name);
    }

private:
    void Merge(const std::string& file)
    {
        PackageParser parser;
        const std::string path = std::string(TV_TEST_DATA_DIR) + "/updaterlib/models/" + file;
        // A file that opens but parses with errors is rejected as well, through IsOk.
        if (!parser.ParseFile(path) || !parser.IsOk())
            throw std::runtime_error("cannot parse " + path);
        if (m_db.UpdateDatabase(parser.GetGroups(), parser.GetPackages()) != kDbOk)
            throw std::runtime_error("cannot merge " + path);
    }

    tv::test::TempFolder m_folder;
    PackageDatabase m_db;
};

} // namespace updaterlib::test
