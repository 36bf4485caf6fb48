#pragma once

#include "libs/common/string/BasicStringRef.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/data/sqlite/CollationLocale.h"
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Connection.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/TaskError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace common::setting
{
class ISetting;
}

namespace localization
{
class LocalizationConfig;
}

namespace updaterlib
{

// The package database: the SQLite file "packages" that lists the groups and packages the update
// server offers, each package's files and memberships, and the state of every package and file on the
// target. It creates and upgrades the file (schema versions 1 to 5, kept in app_info.db_version),
// merges the server's catalogue into it (UpdateDatabase) and records what happens to packages.
//
// Threads: the update service opens it on its thread and runs the merge and most operations there;
// the operations documented as locked take the database lock for their whole run and may be called
// from any thread (the install jobs mark files through SetFileInstalled / SetFileRemoved). The others
// run on the service thread or inside a locked operation.
//
// Result codes are those of PackageState.h: 0 success, 3 not open, 4 a statement failed, and the
// codes named with each operation.
class PackageDatabase : public data::sqlite::Connection
{
public:
    // settings supplies the default folder of the file; it must outlive the database.
    explicit PackageDatabase(common::setting::ISetting* settings);
    ~PackageDatabase() override;

    // Opens "packages" in folder (the settings' download folder when folder is empty), creating or
    // upgrading it to the current version; locked. config (may be null) names the collation's
    // language. 0 open at version 5; 1 other version, upgrade failed or refused; 2 open failed;
    // 4 version unreadable or creation failed; 7 collation failed or app_info has no row.
    int Init(const localization::LocalizationConfig* config, common::string::BasicStringRef folder);

    // Logs every failed SQLite call on the channel "PackageDb" with its statement; answers false.
    bool OnError(int errorCode, sqlite3* db, const std::string& message, const std::string& sql) override;

    const std::string& GetPath() const noexcept { return m_path; }
    // Whether the error hook has reported a failure since ClearFailure: tells an empty result apart
    // from a failed statement.
    bool HasFailed() const noexcept { return m_failed; }
    // The task error of a failed operation with its result: a database whose last failed statement
    // found its volume full makes the work folder full, else a database error with the result.
    TaskError FailureError(int result) const noexcept
    {
        if (result == kDbStatementFailed && m_full)
            return TaskError::Make(kTaskErrorIo, kTaskCodeWorkFolderFull);
        return TaskError::Make(kTaskErrorDatabase, result);
    }
    void ClearFailure() noexcept { m_failed = false; }
    common::thread::CriticalSection& GetLock() noexcept { return m_lock; }
    // A statement the list models run once per group, prepared on its first use and kept until the
    // connection closes, reset and ready to bind; null when it cannot be prepared. The caller holds
    // the lock while it uses the statement.
    data::sqlite::Command* KeptStatement(const std::string& sql);
    // Finalizes the kept statements (a connection closes only once none is prepared), then closes.
    bool Close();

    // Merges the catalogue into the database in one immediate transaction; locked. 0, 3, or 4 when the
    // merge failed and was rolled back as a whole.
    int UpdateDatabase(const std::vector<Group>& groups, const std::vector<Package>& packages);

    // Lookups (unlocked). False when no row comes back or the statement fails.
    bool GetGroupId(const std::string& name, int32_t& id);
    // A NULL parent reads as -1.
    bool GetGroupParent(const std::string& name, int32_t& parent);
    bool GetPackageId(const std::string& name, const std::string& version, int32_t type, int32_t& id);

    // Package lists; each replaces the contents of out. Locked except GetPackagesByIds, which gives 6
    // for an empty list. On 4, out holds the packages loaded before the failure.
    int GetPackagesByOperationAndStatus(int32_t operation, int32_t status, std::vector<Package>& out);
    int GetPackagesByOperationFromStatus(int32_t operation, int32_t fromStatus, std::vector<Package>& out);
    int GetPackagesByStatus(int32_t status, std::vector<Package>& out);
    // any := some file is recorded as installed on the target.
    int HasInstalledFiles(bool& any);
    int GetPackagesByIds(const std::vector<int32_t>& ids, std::vector<Package>& out);

    // State updates (locked but _SetFileMode). An id that names no row is no failure.
    int SetPackageStatus(int32_t id, int32_t status);
    int SetPackageOperation(int32_t id, int32_t operation);
    int SetFileInstalled(int32_t fileId);
    int SetFileRemoved(int32_t fileId);
    // Unlocked: for the file task on the service thread.
    int _SetFileMode(int32_t fileId, int32_t mode);

    // Stores a user's choice of (package id, operation) pairs in one transaction and loads the chosen
    // packages, with the installed other version of each package chosen for install (which gets the
    // remove order); locked. 0 or 4 (nothing changed).
    int SetPackagesOperations(const std::vector<std::pair<int32_t, int32_t>>& choice, std::vector<Package>& out);
    // Ends a removal: an outdated package leaves the database with its files and memberships, any
    // other becomes available again with nothing pending; locked. 0, 3 or 4 (nothing changed).
    int CommitPackageState(const Package& package);
    // Before a removal touches the target: the package stops claiming its files (every file not
    // present) and becomes available with nothing pending, so that the record never names a file the
    // removal has deleted; locked. 0, 3 or 4 (nothing changed).
    int ReleasePackageFiles(int32_t id);
    // Drops every choice that no running task carries: nothing is ordered any more, packages being
    // prepared or prepared become available again, and a download that was under way counts as not
    // present. Checked downloads keep their mode, so a later choice need not fetch them again; locked.
    // 0, 3 or 4 (nothing changed).
    int ClearPendingChoices();

    // The app_info row; locked. Getters: 5 without a row; setters: 7 without a row.
    int GetPlatform(std::string& platform);
    int GetBrand(std::string& brand);
    int SetVersion(const std::string& version);
    int SetPlatform(const std::string& platform);
    int SetBrand(const std::string& brand);
    int SetUpdaterState(int32_t state);
    // Stores the version of the installed application package in app_info; 3 when none is installed.
    int SetApplicationFromInstalled();

private:
    int _CreateDb();
    bool _UpgradeDb(int version);
    bool _UpgradeSteps(int& version);
    bool _UpgradeDbToCommands(int target, const std::vector<const char*>& statements);
    bool _SetDbVersion(int version);
    void _MaintainSchemaObjects();

    int _LoadPackages(const std::string& sql, std::vector<Package>& out);
    int _SetPackageOperation(int32_t id, int32_t operation);
    // Runs the changes in one transaction under the lock: 3 without a connection, 4 when they fail
    // (nothing changed), else 0 once committed.
    int _InTransaction(const std::function<bool()>& changes);
    // Leaves the status of the packages named alone.
    int _ClearPendingChoices(const std::vector<int32_t>& keepStatus);
    int _GetOldPackageId(int32_t packageId, int32_t& oldId);
    int _GetAppInfoText(const char* sql, std::string& value);
    template <class T>
    int _SetAppInfoValue(const char* selectSql, const char* updateSql, const char* parameter, const T& value);

    std::string m_path;
    common::thread::CriticalSection m_lock;
    std::map<std::string, std::unique_ptr<data::sqlite::Command>> m_keptStatements;
    common::setting::ISetting* m_settings;
    data::sqlite::CollationLocale m_collation;
    bool m_failed = false;
    // The last failed statement found the volume full (SQLITE_FULL).
    std::atomic<bool> m_full{false};
};

} // namespace updaterlib
