/*
 * Reads and writes the package database's state over SQLite: package rows with their files and
 * group names, each row's status, operation and file mode, and the single-row app_info settings.
 * Locking methods take m_lock and then call helpers such as _LoadPackages, _SetPackageOperation,
 * _SetFileMode and _ClearPendingChoices, which take no lock of their own. That lets several
 * helpers run under one lock and one transaction, as SetPackagesOperations and _InTransaction do.
 * Queries that step rows clear m_failed first and read it afterwards, so a failing step is told
 * apart from an ordinary end of rows.
 */
#include "updaterlib/PackageDatabase.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Transaction.h"
#include "updaterlib/Md5Hex.h"

#include <boost/format.hpp>

#include <functional>

namespace updaterlib
{

using common::debug::channels::PackageDb;
using common::thread::ScopedLock;
using data::sqlite::Command;
using data::sqlite::Transaction;

namespace
{

// Shared column list of every package query; ReadPackageRow reads these columns by name, so each
// one must exist in the file. The last five come from upgrade steps 4 and 5 of the schema.
constexpr const char* kPackageSelect =
    "SELECT id, name, mandatory, translation, description, version, type, status, operation, size, skin_width, "
    "skin_height, skin_density, voice_speaker, voice_lang, outdated, country_code, map_format, recommended, "
    "map_provider, map_release FROM rov_packages";

// Integer flags become true for any non-zero value. The three skin sizes are narrowed to int16_t,
// so stored values outside that range do not survive the read.
void ReadPackageRow(Command& row, Package& package)
{
    package.id = row.GetInt("id");
    package.name = row.GetText("name");
    package.mandatory = row.GetInt("mandatory") != 0;
    package.translation = row.GetText("translation");
    package.description = row.GetText("description");
    package.version = row.GetText("version");
    package.type = row.GetInt("type");
    package.status = row.GetInt("status");
    package.operation = row.GetInt("operation");
    package.size = static_cast<uint64_t>(row.GetInt64("size"));
    package.skinWidth = static_cast<int16_t>(row.GetInt("skin_width"));
    package.skinHeight = static_cast<int16_t>(row.GetInt("skin_height"));
    package.skinDensity = static_cast<int16_t>(row.GetInt("skin_density"));
    package.voiceSpeaker = row.GetText("voice_speaker");
    package.voiceLanguage = row.GetText("voice_lang");
    package.outdated = row.GetInt("outdated") != 0;
    package.countryCode = row.GetText("country_code");
    package.mapFormat = row.GetInt("map_format");
    package.recommended = row.GetInt("recommended") != 0;
    package.mapProvider = row.GetInt("map_provider");
    package.mapRelease = row.GetInt("map_release");
}

} // namespace

// Returns false both when no group has this name and when a step fails; id is left unchanged then.
// It takes no lock and does no open check.
bool PackageDatabase::GetGroupId(const std::string& name, int32_t& id)
{
    Command select(*this);
    if (!select.Create("SELECT id FROM rov_groups WHERE name=?") || !select.Bind(name, 1) || !select.GetRow())
        return false;
    id = select.GetInt(0);
    return true;
}

// A NULL parent comes back as -1, which sets top-level groups apart from groups whose parent is
// row 0.
bool PackageDatabase::GetGroupParent(const std::string& name, int32_t& parent)
{
    Command select(*this);
    if (!select.Create("SELECT parent FROM rov_groups WHERE name=:name") || !select.Bind(name, ":name") ||
        !select.GetRow())
        return false;
    parent = select.IsNull(0) ? -1 : select.GetInt(0);
    return true;
}

// The schema's package_unique constraint on (name, version, type) lets at most one row match.
bool PackageDatabase::GetPackageId(const std::string& name, const std::string& version, int32_t type, int32_t& id)
{
    Command select(*this);
    if (!select.Create("SELECT id FROM rov_packages WHERE name=? AND version=? AND type=?") ||
        !select.Bind(name, 1) || !select.Bind(version, 2) || !select.Bind(type, 3) || !select.GetRow())
        return false;
    id = select.GetInt(0);
    return true;
}

// Takes no lock; every caller holds m_lock. The file and group statements are prepared once and
// then reset and rebound for each package, instead of being prepared again per package.
int PackageDatabase::_LoadPackages(const std::string& sql, std::vector<Package>& out)
{
    // Cleared first, so an error on open or prepare returns an empty list. A failure later leaves
    // the packages already read in out.
    out.clear();
    if (!IsOpen())
        return kDbNotOpen;
    Command packages(*this);
    Command files(*this);
    Command groups(*this);
    if (!packages.Create(sql.c_str()) ||
        !files.Create("SELECT id, pkgid, file_path, md5, target_dir, source_path, mode FROM rov_package_files "
                      "WHERE pkgid = :package_id") ||
        !groups.Create("SELECT name FROM rov_grouped_packages AS gp JOIN rov_groups AS g ON (gp.gid=g.id) "
                       "WHERE pkgid = :package_id"))
        return kDbStatementFailed;

    m_failed = false;
    while (packages.GetRow())
    {
        Package package;
        ReadPackageRow(packages, package);

        // Reset must come before the new bind, so the statement stepped to its end for the
        // previous package can be stepped again for this one.
        if (!files.Reset() || !files.Bind(package.id, ":package_id"))
            return kDbStatementFailed;
        while (files.GetRow())
        {
            PackageFile file;
            file.id = files.GetInt(0);
            file.filePath = files.GetText(2);
            // HexToMd5 turns the stored hex text into file.md5.
            HexToMd5(files.GetText(3), file);
            file.targetDir = files.GetText(4);
            file.sourcePath = files.GetText(5);
            file.mode = files.GetInt(6);
            file.packageId = package.id;
            package.files.push_back(std::move(file));
        }
        // A failing step ends the file loop just as the last row does, so only m_failed tells the
        // two apart.
        if (m_failed)
            return kDbStatementFailed;

        if (!groups.Reset() || !groups.Bind(package.id, ":package_id"))
            return kDbStatementFailed;
        while (groups.GetRow())
            package.groups.push_back(groups.GetText(0));
        if (m_failed)
            return kDbStatementFailed;

        out.push_back(std::move(package));
    }
    return m_failed ? kDbStatementFailed : kDbOk;
}

int PackageDatabase::GetPackagesByOperationAndStatus(int32_t operation, int32_t status, std::vector<Package>& out)
{
    ScopedLock lock(m_lock);
    // The integers are formatted straight into the SQL text. For example, operation 2 and status 1
    // give "... FROM rov_packages WHERE operation=2 AND status=1".
    return _LoadPackages(
        (boost::format("%s WHERE operation=%i AND status=%i") % kPackageSelect % operation % status).str(), out);
}

int PackageDatabase::GetPackagesByOperationFromStatus(int32_t operation, int32_t fromStatus, std::vector<Package>& out)
{
    ScopedLock lock(m_lock);
    // Matches every status from fromStatus upward.
    return _LoadPackages(
        (boost::format("%s WHERE operation=%i AND status>=%i") % kPackageSelect % operation % fromStatus).str(), out);
}

int PackageDatabase::GetPackagesByStatus(int32_t status, std::vector<Package>& out)
{
    ScopedLock lock(m_lock);
    return _LoadPackages((boost::format("%s WHERE status=%i") % kPackageSelect % status).str(), out);
}

// any is cleared before any check, so it is false on every error return. Only the first matching
// row is stepped.
int PackageDatabase::HasInstalledFiles(bool& any)
{
    ScopedLock lock(m_lock);
    any = false;
    if (!IsOpen())
        return kDbNotOpen;
    Command select(*this);
    if (!select.Create("SELECT 1 FROM rov_package_files WHERE mode = :mode") ||
        !select.Bind(kFileModeInstalled, ":mode"))
        return kDbStatementFailed;
    m_failed = false;
    any = select.GetRow();
    return m_failed ? kDbStatementFailed : kDbOk;
}

// Takes no lock of its own; SetPackagesOperations calls it inside its lock and transaction.
int PackageDatabase::GetPackagesByIds(const std::vector<int32_t>& ids, std::vector<Package>& out)
{
    // An empty list returns kDbEmptyIdList with out emptied, instead of building an invalid IN ()
    // query.
    if (ids.empty())
    {
        out.clear();
        return kDbEmptyIdList;
    }
    std::string sql = std::string(kPackageSelect) + " WHERE id IN (";
    // Example: ids {4, 7} give "... WHERE id IN (4, 7)". Duplicate ids return the row only once.
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        if (i > 0)
            sql += ", ";
        sql += std::to_string(ids[i]);
    }
    sql += ")";
    return _LoadPackages(sql, out);
}

namespace
{

// Runs an UPDATE of one row: 3 without a connection, 4 when the prepare, a bind or the step fails.
int UpdateRow(PackageDatabase& db, const char* sql, const char* valueName, int32_t value, int32_t id)
{
    if (!db.IsOpen())
        return kDbNotOpen;
    Command update(db);
    if (!update.Create(sql) || !update.Bind(value, valueName) || !update.Bind(id, ":id") || !update.Execute())
        return kDbStatementFailed;
    return kDbOk;
}

} // namespace

int PackageDatabase::SetPackageStatus(int32_t id, int32_t status)
{
    ScopedLock lock(m_lock);
    return UpdateRow(*this, "UPDATE rov_packages SET status= :status WHERE id= :id", ":status", status, id);
}

int PackageDatabase::SetPackageOperation(int32_t id, int32_t operation)
{
    ScopedLock lock(m_lock);
    return _SetPackageOperation(id, operation);
}

// Takes no lock; callers hold m_lock, and most of them also hold a transaction.
int PackageDatabase::_SetPackageOperation(int32_t id, int32_t operation)
{
    return UpdateRow(*this, "UPDATE rov_packages SET operation= :order WHERE id= :id", ":order", operation, id);
}

int PackageDatabase::_SetFileMode(int32_t fileId, int32_t mode)
{
    return UpdateRow(*this, "UPDATE rov_package_files SET mode= :mode WHERE id= :id", ":mode", mode, fileId);
}

int PackageDatabase::SetFileInstalled(int32_t fileId)
{
    ScopedLock lock(m_lock);
    return _SetFileMode(fileId, kFileModeInstalled);
}

int PackageDatabase::SetFileRemoved(int32_t fileId)
{
    ScopedLock lock(m_lock);
    return _SetFileMode(fileId, kFileModeNotPresent);
}

// Finds another row with the same package name whose status is installed. oldId stays 0 when there
// is none, and only the first match is used when there are several.
int PackageDatabase::_GetOldPackageId(int32_t packageId, int32_t& oldId)
{
    oldId = 0;
    Command select(*this);
    if (!select.Create("SELECT old_package.id FROM rov_packages new_package INNER JOIN rov_packages old_package "
                       "ON new_package.name = old_package.name AND new_package.id != old_package.id "
                       "AND old_package.status = :status WHERE new_package.id = :id") ||
        !select.Bind(kPackageStatusInstalled, ":status") || !select.Bind(packageId, ":id"))
        return kDbStatementFailed;
    m_failed = false;
    if (select.GetRow())
    {
        oldId = select.GetInt(0);
        return kDbOk;
    }
    return m_failed ? kDbStatementFailed : kDbOk;
}

// Runs the whole choice in one deferred transaction. Every early return skips Commit, so nothing
// of a failed choice is committed.
int PackageDatabase::SetPackagesOperations(const std::vector<std::pair<int32_t, int32_t>>& choice,
                                           std::vector<Package>& out)
{
    ScopedLock lock(m_lock);
    Transaction transaction(*this, Transaction::Mode::Deferred);
    if (!transaction.IsActive())
        return kDbStatementFailed;
    // A choice replaces whatever an earlier one left ordered or prepared; a package chosen again
    // keeps what its preparation achieved.
    std::vector<int32_t> chosen;
    for (const auto& entry : choice)
        chosen.push_back(entry.first);
    if (_ClearPendingChoices(chosen) != kDbOk)
        return kDbStatementFailed;
    std::vector<int32_t> ids;
    // Example: choice {(12, install)}, where row 7 has the same name and is installed. Row 7 is
    // set to remove, ids becomes [7, 12], and out holds both packages.
    for (const auto& [id, operation] : choice)
    {
        if (operation == kPackageOperationInstall)
        {
            int32_t oldId = 0;
            if (_GetOldPackageId(id, oldId) != kDbOk)
                return kDbStatementFailed;
            if (oldId > 0)
            {
                if (_SetPackageOperation(oldId, kPackageOperationRemove) != kDbOk)
                    return kDbStatementFailed;
                ids.push_back(oldId);
            }
        }
        ids.push_back(id);
        if (_SetPackageOperation(id, operation) != kDbOk)
            return kDbStatementFailed;
    }
    // An empty choice leaves ids empty. GetPackagesByIds then returns kDbEmptyIdList, so the call
    // fails without committing.
    if (GetPackagesByIds(ids, out) != kDbOk)
        return kDbStatementFailed;
    return transaction.Commit() ? kDbOk : kDbStatementFailed;
}

// Takes the lock and the transaction around changes. A false result from changes, or a failed
// begin or commit, gives kDbStatementFailed.
int PackageDatabase::_InTransaction(const std::function<bool()>& changes)
{
    ScopedLock lock(m_lock);
    if (!IsOpen())
        return kDbNotOpen;
    Transaction transaction(*this, Transaction::Mode::Deferred);
    if (!transaction.IsActive() || !changes())
        return kDbStatementFailed;
    return transaction.Commit() ? kDbOk : kDbStatementFailed;
}

// A package that is not outdated stays in the database as available with no operation. An outdated
// one is deleted.
int PackageDatabase::CommitPackageState(const Package& package)
{
    return _InTransaction(
        [&]
        {
            if (!package.outdated)
                return UpdateRow(*this, "UPDATE rov_packages SET status= :status WHERE id= :id", ":status",
                                 kPackageStatusAvailable, package.id) == kDbOk &&
                       _SetPackageOperation(package.id, kPackageOperationNone) == kDbOk;
            // Memberships and file rows go before the package row, so no row is left pointing at a
            // package id that no longer exists.
            for (const char* sql : {"DELETE FROM rov_grouped_packages WHERE pkgid= :id",
                                    "DELETE FROM rov_package_files WHERE pkgid= :id",
                                    "DELETE FROM rov_packages WHERE id= :id"})
            {
                Command remove(*this);
                if (!remove.Create(sql) || !remove.Bind(package.id, ":id") || !remove.Execute())
                    return false;
            }
            return true;
        });
}

int PackageDatabase::ReleasePackageFiles(int32_t id)
{
    return _InTransaction(
        [&]
        {
            // This UPDATE matches by pkgid, so it sets every file row of the package to not
            // present, not just one.
            return UpdateRow(*this, "UPDATE rov_package_files SET mode= :mode WHERE pkgid= :id", ":mode",
                             kFileModeNotPresent, id) == kDbOk &&
                   UpdateRow(*this, "UPDATE rov_packages SET status= :status WHERE id= :id", ":status",
                             kPackageStatusAvailable, id) == kDbOk &&
                   _SetPackageOperation(id, kPackageOperationNone) == kDbOk;
        });
}

int PackageDatabase::ClearPendingChoices()
{
    // An empty keep list resets every preparing or prepared package.
    return _InTransaction([&] { return _ClearPendingChoices({}) == kDbOk; });
}

// No lock; callers hold m_lock inside a transaction. The three statements clear every pending
// operation, set packages that are preparing or prepared back to available, except the ids in
// keepStatus, and set file rows still marked downloading back to not present.
int PackageDatabase::_ClearPendingChoices(const std::vector<int32_t>& keepStatus)
{
    std::string kept;
    for (const int32_t id : keepStatus)
        kept += (kept.empty() ? "" : ", ") + std::to_string(id);
    const std::string statements[] = {
        (boost::format("UPDATE rov_packages SET operation=%i WHERE operation<>%i") % kPackageOperationNone %
         kPackageOperationNone)
            .str(),
        (boost::format("UPDATE rov_packages SET status=%i WHERE status IN (%i, %i) AND id NOT IN (%s)") %
         kPackageStatusAvailable % kPackageStatusPreparing % kPackageStatusPrepared % kept)
            .str(),
        (boost::format("UPDATE rov_package_files SET mode=%i WHERE mode=%i") % kFileModeNotPresent %
         kFileModeDownloading)
            .str()};
    for (const std::string& sql : statements)
    {
        if (!ExecuteNonQuery(sql.c_str()))
            return kDbStatementFailed;
    }
    return kDbOk;
}

// No row gives kDbNoAppInfoRow, and value is left unchanged; a failing step gives
// kDbStatementFailed.
int PackageDatabase::_GetAppInfoText(const char* sql, std::string& value)
{
    ScopedLock lock(m_lock);
    if (!IsOpen())
        return kDbNotOpen;
    Command select(*this);
    if (!select.Create(sql))
        return kDbStatementFailed;
    m_failed = false;
    if (select.GetRow())
    {
        value = select.GetText(0);
        return kDbOk;
    }
    return m_failed ? kDbStatementFailed : kDbNoAppInfoRow;
}

int PackageDatabase::GetPlatform(std::string& platform)
{
    return _GetAppInfoText("SELECT platform FROM app_info", platform);
}

int PackageDatabase::GetBrand(std::string& brand)
{
    return _GetAppInfoText("SELECT brand FROM app_info", brand);
}

// The select first proves that app_info has a row. An UPDATE without WHERE on an empty table
// succeeds while changing nothing, so without this check a missing row would pass unnoticed as
// kDbNoRowToSet.
template <class T>
int PackageDatabase::_SetAppInfoValue(const char* selectSql, const char* updateSql, const char* parameter,
                                      const T& value)
{
    ScopedLock lock(m_lock);
    if (!IsOpen())
        return kDbNotOpen;
    {
        Command select(*this);
        if (!select.Create(selectSql))
            return kDbStatementFailed;
        m_failed = false;
        if (!select.GetRow())
            return m_failed ? kDbStatementFailed : kDbNoRowToSet;
    }
    Command update(*this);
    if (!update.Create(updateSql) || !update.Bind(value, parameter) || !update.Execute())
        return kDbStatementFailed;
    return kDbOk;
}

int PackageDatabase::SetVersion(const std::string& version)
{
    // Strings are bound as std::string_view, so the template picks the text form of Bind.
    return _SetAppInfoValue("SELECT version FROM app_info", "UPDATE app_info SET version= :version", ":version",
                            std::string_view(version));
}

int PackageDatabase::SetPlatform(const std::string& platform)
{
    return _SetAppInfoValue("SELECT platform FROM app_info", "UPDATE app_info SET platform= :platform", ":platform",
                            std::string_view(platform));
}

int PackageDatabase::SetBrand(const std::string& brand)
{
    return _SetAppInfoValue("SELECT brand FROM app_info", "UPDATE app_info SET brand= :brand", ":brand",
                            std::string_view(brand));
}

int PackageDatabase::SetUpdaterState(int32_t state)
{
    return _SetAppInfoValue("SELECT updater_state FROM app_info", "UPDATE app_info SET updater_state= :state",
                            ":state", state);
}

int PackageDatabase::SetApplicationFromInstalled()
{
    ScopedLock lock(m_lock);
    if (!IsOpen())
        return kDbNotOpen;
    std::string version;
    {
        // Only an application that is on the target tells the installed version; a merely offered one
        // does not. The current one is preferred while an outdated version is still installed beside it.
        Command select(*this);
        // outdated=1 is 0 for current rows, so they sort first. Among equals, the highest id wins.
        if (!select.Create("SELECT version FROM rov_packages WHERE type=? AND status=? "
                           "ORDER BY outdated=1, id DESC LIMIT 1") ||
            !select.Bind(kPackageTypeApplication, 1) || !select.Bind(kPackageStatusInstalled, 2))
            return kDbStatementFailed;
        m_failed = false;
        if (!select.GetRow())
        {
            if (m_failed)
                return kDbStatementFailed;
            LOG_WARNING(PackageDb, "No current application version found.");
            return kDbNotOpen;
        }
        version = select.GetText(0);
    }
    Command update(*this);
    // WHERE 1 updates every row of app_info.
    if (!update.Create("UPDATE app_info SET version=? WHERE 1") || !update.Bind(std::string_view(version), 1) ||
        !update.Execute())
        return kDbStatementFailed;
    return kDbOk;
}

} // namespace updaterlib
