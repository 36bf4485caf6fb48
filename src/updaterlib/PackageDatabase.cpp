/*
 * Keeps the SQLite package database. Init opens the file and installs the locale collation, then
 * either creates version 1 and upgrades it or upgrades an existing file step by step, and finally
 * rebuilds stale views and indexes. Prepared statements are cached by SQL text until Close, and
 * UpdateDatabase merges the catalogue in one transaction. OnError records each SQLite failure in
 * m_failed and m_full, which Init reads to tell a failed query from an empty result; Init,
 * UpdateDatabase, KeptStatement and Close take m_lock.
 */
#include "updaterlib/PackageDatabase.h"

#include "libs/common/debug/Log.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Transaction.h"
#include "updaterlib/CatalogueMerge.h"
#include "updaterlib/LocalizationConfig.h"
#include "updaterlib/PackageDbSchema.h"

#include <boost/format.hpp>
#include <sqlite3.h>

namespace updaterlib
{

using common::debug::channels::PackageDb;
using data::sqlite::Command;
using data::sqlite::Transaction;

PackageDatabase::PackageDatabase(common::setting::ISetting* settings) : m_settings(settings)
{
}

PackageDatabase::~PackageDatabase()
{
    // Closed here, while the collation locale that the handle refers to still exists.
    Close();
}

data::sqlite::Command* PackageDatabase::KeptStatement(const std::string& sql)
{
    common::thread::ScopedLock lock(m_lock);
    // operator[] inserts an empty entry on first use; a failed prepare erases it, so the next call
    // tries to prepare again.
    std::unique_ptr<Command>& kept = m_keptStatements[sql];
    if (!kept)
    {
        auto command = std::make_unique<Command>(*this);
        if (!command->Create(sql.c_str()))
        {
            m_keptStatements.erase(sql);
            return nullptr;
        }
        kept = std::move(command);
    }
    // A statement that cannot be reset stays cached but gives null for this call.
    return kept->Reset() ? kept.get() : nullptr;
}

bool PackageDatabase::Close()
{
    common::thread::ScopedLock lock(m_lock);
    m_keptStatements.clear();
    return Connection::Close();
}

bool PackageDatabase::OnError(int errorCode, sqlite3*, const std::string& message, const std::string& sql)
{
    m_failed = true;
    // The low byte of an extended result code is its primary code, so SQLITE_FULL is recognised
    // with extended codes on; any other error clears m_full.
    m_full = (errorCode & 0xff) == SQLITE_FULL;
    LOG_ERROR(PackageDb, "Sqlite error: %s on query %s") % message % sql;
    return false;
}

int PackageDatabase::Init(const localization::LocalizationConfig* config, common::string::BasicStringRef folder)
{
    common::thread::ScopedLock lock(m_lock);
    if (IsOpen())
        Close();

    std::string base = folder.to_string();
    // With an empty folder and no settings, the path becomes "/packages".
    if (base.empty() && m_settings)
        base = m_settings->GetDownloadBasePath().to_string();
    m_path = (boost::format("%s/%s") % base % "packages").str();

    if (!Open(true, m_path))
    {
        LOG_ERROR(PackageDb, "Failed to open package database '%s'.") % m_path;
        return kDbOpenFailed;
    }
    if (!CreateCollation(&m_collation))
        return kDbNoRowToSet;
    if (config)
    {
        const char* language = config->GetLanguageName();
        m_collation.SetLanguageName(language ? language : "");
    }
    SetExtendedResultCodes(true);

    // Cleared so that the checks below see only failures from this Init.
    m_failed = false;
    int result = kDbOk;
    // TableExists is false both when app_info is absent and when the lookup fails; m_failed tells
    // the two apart, so a failed lookup never builds a new schema over the file.
    if (!TableExists("app_info", "main"))
    {
        if (m_failed)
        {
            LOG_ERROR(PackageDb, "Failed to check sqlite_master.");
            return kDbStatementFailed;
        }
        result = _CreateDb();
    }
    else
    {
        int version = 0;
        {
            Command select(*this);
            // No row with m_failed set means the query failed (4); no row without a failure means
            // app_info is empty (7).
            const bool gotRow = select.Create("SELECT db_version FROM app_info") && select.GetRow();
            if (gotRow)
                version = select.GetInt(0);
            if (!gotRow && m_failed)
            {
                LOG_ERROR(PackageDb, "Failed to check package database version.");
                return kDbStatementFailed;
            }
            if (!gotRow)
            {
                LOG_ERROR(PackageDb, "Wrong number of records in app_info table.");
                return kDbNoRowToSet;
            }
        }
        // A newer version also goes to _UpgradeDb, which finds no step for it and refuses the
        // file: version 6 looks for a step to 7 and stays at 6.
        if (version != kDbCurrentVersion)
            result = _UpgradeDb(version) ? kDbOk : kDbUpgradeFailed;
    }
    // Stale views and indexes are checked only on a file that is at the current version.
    if (result == kDbOk)
        _MaintainSchemaObjects();
    return result;
}

int PackageDatabase::_CreateDb()
{
    if (!IsOpen())
        return kDbNotOpen;
    {
        Transaction transaction(*this);
        if (!transaction.IsActive())
            return kDbStatementFailed;
        for (const char* statement : schema::CreateVersion1Statements())
        {
            if (!ExecuteNonQuery(statement))
                return kDbStatementFailed;
        }
        Command insert(*this);
        // A new file always starts at version 1 with updater state -1; the upgrade steps below
        // carry it to the current version.
        if (!insert.Create("INSERT INTO app_info (db_version, updater_state) VALUES (:version, :state)") ||
            !insert.Bind(int32_t{1}, ":version") || !insert.Bind(int32_t{-1}, ":state") || !insert.Execute())
            return kDbStatementFailed;
        insert.Finalize();
        if (!transaction.Commit())
            return kDbStatementFailed;
    }
    // The version-1 file is stored; a failure from here on leaves it for the next Init to upgrade.
    Transaction transaction(*this);
    if (!transaction.IsActive())
        return kDbStatementFailed;
    int version = 1;
    // A version short of the current one means the chain of steps broke off; the transaction rolls
    // back and the file stays at version 1.
    if (!_UpgradeSteps(version) || version != kDbCurrentVersion || !transaction.Commit())
        return kDbStatementFailed;
    return kDbOk;
}

bool PackageDatabase::_UpgradeDb(int version)
{
    Transaction transaction(*this);
    if (!transaction.IsActive())
        return false;
    if (!_UpgradeSteps(version))
        return false;
    if (version != kDbCurrentVersion)
    {
        LOG_ERROR(PackageDb, "Incompatible database version %d.") % version;
        return false;
    }
    if (!transaction.Commit())
    {
        LOG_ERROR(PackageDb, "Database upgrade failed.");
        return false;
    }
    return true;
}

bool PackageDatabase::_UpgradeSteps(int& version)
{
    for (const schema::UpgradeStep& step : schema::UpgradeSteps())
    {
        // One pass in list order: a step runs only when it targets exactly the next version, so
        // from version 3 the steps to 4 and then 5 run, and the list must be in ascending target
        // order.
        if (step.target == -1 || step.target != version + 1)
            continue;
        if (!_UpgradeDbToCommands(step.target, step.statements))
            return false;
        version = step.target;
    }
    return true;
}

bool PackageDatabase::_UpgradeDbToCommands(int target, const std::vector<const char*>& statements)
{
    for (const char* statement : statements)
    {
        if (!ExecuteNonQuery(statement))
        {
            LOG_ERROR(PackageDb, "Failed to upgrade package database to version %d on query %s") % target % statement;
            return false;
        }
    }
    return _SetDbVersion(target);
}

bool PackageDatabase::_SetDbVersion(int version)
{
    Command update(*this);
    return update.Create("UPDATE app_info SET db_version=:NEW_VERSION") &&
           update.Bind(int32_t{version}, ":NEW_VERSION") && update.Execute();
}

void PackageDatabase::_MaintainSchemaObjects()
{
    // Files written by earlier builds may carry views that list a group once per package, and lack the
    // indexes on pkgid; both are brought to the current form, and nothing is written when they match.
    std::vector<const schema::MaintainedObject*> stale;
    {
        Command select(*this);
        // A failed prepare or bind ends the maintenance silently; Init returns its result
        // regardless.
        if (!select.Create("SELECT sql FROM sqlite_master WHERE type=:type AND name=:name"))
            return;
        for (const schema::MaintainedObject& object : schema::MaintainedObjects())
        {
            select.Reset();
            if (!select.Bind(object.type, ":type") || !select.Bind(object.name, ":name"))
                return;
            const bool found = select.GetRow();
            // An object that is missing, or whose stored definition differs from the schema's, is
            // collected for rebuilding.
            if (!found || select.GetText(0) != object.sql)
                stale.push_back(&object);
            select.Reset();
        }
    }
    if (stale.empty())
        return;
    Transaction transaction(*this);
    if (!transaction.IsActive())
        return;
    for (const schema::MaintainedObject* object : stale)
    {
        // Each stale object is dropped by its type and name, as "DROP <type> IF EXISTS <name>",
        // then recreated from the schema's SQL; IF EXISTS lets a missing one go the same way.
        const std::string drop = (boost::format("DROP %s IF EXISTS %s") % object->type % object->name).str();
        if (!ExecuteNonQuery(drop.c_str()) || !ExecuteNonQuery(object->sql))
        {
            LOG_ERROR(PackageDb, "Failed to bring schema object %s up to date.") % object->name;
            // Returning before Commit rolls back every rebuild of this pass.
            return;
        }
    }
    if (!transaction.Commit())
    {
        LOG_ERROR(PackageDb, "Failed to bring schema objects up to date.");
    }
}

int PackageDatabase::UpdateDatabase(const std::vector<Group>& groups, const std::vector<Package>& packages)
{
    common::thread::ScopedLock lock(m_lock);
    if (!IsOpen())
        return kDbNotOpen;
    // The groups receive their row ids on a copy; the packages are only read.
    std::vector<Group> groupCopies = groups;

    // One transaction wraps the whole merge, so a failed merge leaves the earlier catalogue
    // untouched.
    Transaction transaction(*this);
    if (!transaction.IsActive())
    {
        LOG_ERROR(PackageDb, "Failed to begin transaction.");
        return kDbStatementFailed;
    }
    {
        CatalogueMerge merge(*this);
        if (!merge.Run(groupCopies, packages))
            return kDbStatementFailed; // the transaction rolls back
    }
    if (!transaction.Commit())
    {
        LOG_ERROR(PackageDb, "Failed to commit transaction.");
        return kDbStatementFailed;
    }
    return kDbOk;
}

} // namespace updaterlib
