#pragma once

#include <vector>

namespace updaterlib::schema
{

// The statements that create the version-1 file, in order (drops of earlier objects first).
const std::vector<const char*>& CreateVersion1Statements();

// One step of the upgrade table: the statements that lift a file from target - 1 to target.
struct UpgradeStep
{
    int target; // -1 ends the table
    std::vector<const char*> statements;
};

// The upgrade steps in order, ending with the row whose target is -1.
const std::vector<UpgradeStep>& UpgradeSteps();

// A schema object that every opened file should hold exactly as written here: the views (one row per
// group) and the indexes that keep the per-package lookups of files and memberships fast.
struct MaintainedObject
{
    const char* type; // "view" or "index"
    const char* name;
    const char* sql;  // the CREATE statement, as SQLite keeps it in sqlite_master
};

const std::vector<MaintainedObject>& MaintainedObjects();

} // namespace updaterlib::schema
