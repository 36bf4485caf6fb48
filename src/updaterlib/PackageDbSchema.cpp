/*
 * Supplies the SQL that builds a package database: the statements that create a version-1 file, an
 * ordered table of upgrade steps that each lift the file by one version, up to version 5, and a
 * list of views and indexes that every opened file is checked against. Each list is a
 * function-local static, built once on first call and returned by reference. The two view texts
 * are shared between the version-3 step and the maintained list, so a view created by the upgrade
 * matches its maintained definition text for text.
 */
#include "updaterlib/PackageDbSchema.h"

namespace updaterlib::schema
{
namespace
{

// Each view lists a group once when some package of the wanted kind lies in it or below it.
constexpr const char* kViewToUninstall =
    "CREATE VIEW rov_group_contain_package_to_uninstall AS SELECT g.id AS id FROM rov_groups AS g "
    "WHERE EXISTS (SELECT 1 FROM rov_recursive_groups AS subgroup "
    "JOIN rov_grouped_packages AS grouped_package ON grouped_package.gid = subgroup.contains "
    "JOIN rov_packages AS package ON package.id = grouped_package.pkgid "
    "WHERE subgroup.gid = g.id AND package.status >= 3)";

// Same shape as kViewToUninstall with the status test reversed. Together the two views split each
// group's packages on status 3.
constexpr const char* kViewToInstall =
    "CREATE VIEW rov_group_contain_package_to_install AS SELECT g.id AS id FROM rov_groups AS g "
    "WHERE EXISTS (SELECT 1 FROM rov_recursive_groups AS subgroup "
    "JOIN rov_grouped_packages AS grouped_package ON grouped_package.gid = subgroup.contains "
    "JOIN rov_packages AS package ON package.id = grouped_package.pkgid "
    "WHERE subgroup.gid = g.id AND package.status < 3)";

} // namespace

// Views go first because they read rov_recursive_groups, rov_grouped_packages and rov_packages.
// Every later table is dropped too, so the file is rebuilt as a whole.
const std::vector<const char*>& CreateVersion1Statements()
{
    // Every object of a later version goes too, so that a file whose version row was lost is rebuilt
    // as a whole and its upgrade does not meet objects left over from before.
    static const std::vector<const char*> statements = {
        "DROP VIEW IF EXISTS rov_group_contain_package_to_install",
        "DROP VIEW IF EXISTS rov_group_contain_package_to_uninstall",
        "DROP TABLE IF EXISTS rov_recursive_groups",
        "DROP TABLE IF EXISTS rov_packages",
        "DROP TABLE IF EXISTS rov_package_files",
        "DROP TABLE IF EXISTS rov_grouped_packages",
        "DROP TABLE IF EXISTS rov_groups",
        "DROP TABLE IF EXISTS app_info",
        "CREATE TABLE rov_packages (id INTEGER PRIMARY KEY, name TEXT, mandatory INTEGER DEFAULT 0, "
        "translation TEXT COLLATE WCSCOLL, description TEXT, version TEXT, type INTEGER, "
        "status INTEGER DEFAULT 0, operation INTEGER, size INTEGER, skin_width INTEGER, "
        "skin_height INTEGER, skin_density INTEGER, voice_speaker TEXT, voice_lang TEXT, "
        "outdated INTEGER DEFAULT 0, CONSTRAINT package_unique UNIQUE (name, version, type))",
        "CREATE TABLE rov_package_files (id INTEGER PRIMARY KEY, pkgid INTEGER, file_path TEXT, md5 TEXT, "
        "target_dir TEXT, source_path TEXT, mode INTEGER, FOREIGN KEY (pkgid) REFERENCES rov_packages(id))",
        "CREATE TABLE rov_grouped_packages (pkgid INTEGER, gid INTEGER, "
        "FOREIGN KEY (pkgid) REFERENCES rov_packages (id), FOREIGN KEY (gid) REFERENCES rov_groups (id), "
        "PRIMARY KEY (gid, pkgid))",
        "CREATE TABLE rov_groups (id INTEGER PRIMARY KEY, parent INTEGER, name TEXT UNIQUE, translation TEXT, "
        "type INTEGER, description TEXT, FOREIGN KEY (parent) REFERENCES rov_groups(id))",
        "CREATE TABLE app_info (db_version INTEGER NOT NULL, updater_state INTEGER NOT NULL, version TEXT, "
        "platform TEXT, brand TEXT)",
    };
    return statements;
}

const std::vector<UpgradeStep>& UpgradeSteps()
{
    // Steps must stay in target order, since each one assumes the previous one ran. Step 3's views
    // join rov_recursive_groups, which step 2 creates, and the columns that steps 4 and 5 add are
    // read by the package select. The row with target -1 ends the table.
    static const std::vector<UpgradeStep> steps = {
        {2,
         {"CREATE TABLE rov_recursive_groups (gid INTEGER, contains INTEGER, PRIMARY KEY (gid,contains), "
          "FOREIGN KEY (gid) REFERENCES rov_groups, FOREIGN KEY (contains) REFERENCES rov_groups)"}},
        {3, {kViewToUninstall, kViewToInstall}},
        {4,
         {"ALTER TABLE rov_packages ADD country_code TEXT", "ALTER TABLE rov_packages ADD map_format INTEGER DEFAULT 0",
          "ALTER TABLE rov_packages ADD recommended INTEGER DEFAULT 0",
          "ALTER TABLE rov_groups ADD required INTEGER DEFAULT 0"}},
        {5,
         {"ALTER TABLE rov_packages ADD map_provider INTEGER DEFAULT NULL",
          "ALTER TABLE rov_packages ADD map_release INTEGER DEFAULT NULL"}},
        {-1, {}},
    };
    return steps;
}

const std::vector<MaintainedObject>& MaintainedObjects()
{
    // The view entries reuse the upgrade's own strings, so their text equals what step 3 created.
    // The two pkgid indexes serve the per-package file and membership queries of _LoadPackages.
    static const std::vector<MaintainedObject> objects = {
        {"view", "rov_group_contain_package_to_uninstall", kViewToUninstall},
        {"view", "rov_group_contain_package_to_install", kViewToInstall},
        {"index", "rov_package_files_pkgid", "CREATE INDEX rov_package_files_pkgid ON rov_package_files (pkgid)"},
        {"index", "rov_grouped_packages_pkgid",
         "CREATE INDEX rov_grouped_packages_pkgid ON rov_grouped_packages (pkgid)"},
        // The group list asks each group for its children.
        {"index", "rov_groups_parent", "CREATE INDEX rov_groups_parent ON rov_groups (parent)"},
    };
    return objects;
}

} // namespace updaterlib::schema
