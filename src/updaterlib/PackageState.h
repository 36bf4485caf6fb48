#pragma once

#include <cstdint>

namespace updaterlib
{

// A package's state on the target (column status of rov_packages). 0 is only the column's default;
// the merge treats 0 and 1 alike as "not on the target".
constexpr int32_t kPackageStatusAvailable = 1;
constexpr int32_t kPackageStatusPreparing = 2;
constexpr int32_t kPackageStatusPrepared = 3;
constexpr int32_t kPackageStatusInstalled = 4;

// The operation chosen for a package, also called its order (column operation).
constexpr int32_t kPackageOperationNone = 1;
constexpr int32_t kPackageOperationRemove = 2;
constexpr int32_t kPackageOperationInstall = 4;

// Result codes of the package database operations.
constexpr int kDbOk = 0;
constexpr int kDbUpgradeFailed = 1;   // Init: the file has another version and the upgrade failed
constexpr int kDbOpenFailed = 2;      // Init: the file cannot be opened
constexpr int kDbNotOpen = 3;         // no connection is open
constexpr int kDbStatementFailed = 4; // a statement failed (the change was rolled back)
constexpr int kDbNoAppInfoRow = 5;    // getters: app_info has no row
constexpr int kDbEmptyIdList = 6;     // an empty id list was given
constexpr int kDbNoRowToSet = 7;      // setters and Init: app_info has no row; Init: collation failed

// The current schema version, kept in app_info.db_version.
constexpr int kDbCurrentVersion = 5;

} // namespace updaterlib
