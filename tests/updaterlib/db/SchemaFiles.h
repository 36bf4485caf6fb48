/*
 * Builds package databases in older schema layouts through RawDb, so tests have earlier files to
 * open. The four base tables are always created. app_info is optional: it starts with db_version 1
 * and updater_state -1, and the final UPDATE stamps the requested number. Each later step is
 * applied on top of the ones before it.
 */
#pragma once

#include "PackageDbTestSupport.h"

#include <string>

namespace updaterlib::test
{

// Writes a package database of the given schema version the way the earlier builds of the program
// wrote it, from SQL kept here, apart from the code under test. Versions 0 and 6 carry the version-5
// tables with that number in app_info. Views are in the form the earlier builds wrote, one row per
// matching package.
inline void WriteSchemaVersion(const std::string& path, int version, bool withAppInfo = true)
{
    RawDb db(path);
    db.Exec("CREATE TABLE rov_packages (id INTEGER PRIMARY KEY, name TEXT, mandatory INTEGER DEFAULT 0, "
            "translation TEXT COLLATE WCSCOLL, description TEXT, version TEXT, type INTEGER, status INTEGER DEFAULT 0, "
            "operation INTEGER, size INTEGER, skin_width INTEGER, skin_height INTEGER, skin_density INTEGER, "
            "voice_speaker TEXT, voice_lang TEXT, outdated INTEGER DEFAULT 0, "
            "CONSTRAINT package_unique UNIQUE (name, version, type));"
            "CREATE TABLE rov_package_files (id INTEGER PRIMARY KEY, pkgid INTEGER, file_path TEXT, md5 TEXT, "
            "target_dir TEXT, source_path TEXT, mode INTEGER, FOREIGN KEY (pkgid) REFERENCES rov_packages(id));"
            "CREATE TABLE rov_grouped_packages (pkgid INTEGER, gid INTEGER, FOREIGN KEY (pkgid) REFERENCES "
            "rov_packages (id), FOREIGN KEY (gid) REFERENCES rov_groups (id), PRIMARY KEY (gid, pkgid));"
            "CREATE TABLE rov_groups (id INTEGER PRIMARY KEY, parent INTEGER, name TEXT UNIQUE, translation TEXT, "
            "type INTEGER, description TEXT, FOREIGN KEY (parent) REFERENCES rov_groups(id));");
    if (withAppInfo)
    {
        db.Exec("CREATE TABLE app_info (db_version INTEGER NOT NULL, updater_state INTEGER NOT NULL, version TEXT, "
                "platform TEXT, brand TEXT);"
                "INSERT INTO app_info (db_version, updater_state) VALUES (1, -1);");
    }
    // Version 0 and every version above 5 build the full version-5 layout. For example, version 7
    // gives steps 5 while app_info still records 7, and version 3 stops after the views.
    const int steps = version == 0 || version > 5 ? 5 : version;
    // Step 2 adds the table that records which groups each group contains.
    if (steps >= 2)
        db.Exec("CREATE TABLE rov_recursive_groups (gid INTEGER, contains INTEGER, PRIMARY KEY (gid,contains), "
                "FOREIGN KEY (gid) REFERENCES rov_groups, FOREIGN KEY (contains) REFERENCES rov_groups)");
    if (steps >= 3)
    {
        for (const char* view : {"uninstall", "install"})
        {
            // The install view takes packages with status below 3 and the uninstall view takes
            // those at 3 or above. Both join through rov_recursive_groups, so step 2 must already
            // have run.
            const std::string condition = std::string(view) == "install" ? "< 3" : ">= 3";
            db.Exec(std::string("CREATE VIEW rov_group_contain_package_to_") + view +
                    " AS SELECT g.id FROM rov_groups g JOIN rov_recursive_groups AS subgroup ON subgroup.gid = g.id "
                    "JOIN rov_grouped_packages AS grouped_package ON grouped_package.gid = subgroup.contains "
                    "JOIN rov_packages AS package ON package.id = grouped_package.pkgid WHERE package.status " +
                    condition);
        }
    }
    // Step 4 adds country, map format and recommendation columns to packages and a required flag
    // to groups.
    if (steps >= 4)
        db.Exec("ALTER TABLE rov_packages ADD country_code TEXT; ALTER TABLE rov_packages ADD map_format INTEGER DEFAULT 0;"
                "ALTER TABLE rov_packages ADD recommended INTEGER DEFAULT 0; ALTER TABLE rov_groups ADD required INTEGER "
                "DEFAULT 0;");
    if (steps >= 5)
        db.Exec("ALTER TABLE rov_packages ADD map_provider INTEGER DEFAULT NULL;"
                "ALTER TABLE rov_packages ADD map_release INTEGER DEFAULT NULL;");
    // The version number is only written when app_info exists; without that table the file holds
    // no version at all.
    if (withAppInfo)
        db.Exec("UPDATE app_info SET db_version=" + std::to_string(version));
}

} // namespace updaterlib::test
