#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionHost.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

using common::string::BasicStringRef;

namespace
{

updaterlib::TaskError TargetDatabaseChangedError()
{
    return updaterlib::TaskError::Make(updaterlib::kTaskErrorOther,
                                       updaterlib::kTaskCodeTargetDatabaseChanged);
}

} // namespace

WizardPackageTransactionFactory::WizardPackageTransactionFactory(std::string workDir)
    : m_workDir(std::move(workDir)), m_changes(std::make_shared<TargetChangeLog>())
{
}

WizardPackageTransactionFactory::~WizardPackageTransactionFactory() = default;

std::unique_ptr<updaterlib::PackageTask>
WizardPackageTransactionFactory::_CreatePackageTask(updaterlib::PackageTransaction* transaction,
                                                    const updaterlib::Package& package)
{
    return std::make_unique<updaterlib::PackageTask>(package, transaction);
}

bool WizardPackageTransactionFactory::Connect()
{
    return true;
}

bool WizardPackageTransactionFactory::CopyDBtoTmp()
{
    return true;
}

bool WizardPackageTransactionFactory::CopyDBfromTmp()
{
    return true;
}

updaterlib::TaskError
WizardPackageTransactionFactory::_OnTargetPoint(updaterlib::PackageTransaction& transaction,
                                                TargetPoint point)
{
    updaterlib::TaskError result;
    switch (point)
    {
    case TargetPoint::BeforeRemovals:
        if (const updaterlib::TaskError refused = _CheckTargetDatabaseUnchanged(); refused.IsError())
        {
            return refused;
        }
        LOG_INFO(Channel(),
                 "Recording the removals in the package database on the target before any file goes");
        // Whatever happens next, the end of the process writes the database again.
        m_changes->MarkChanged();
        if (const updaterlib::TaskError error = _WriteJournal(transaction); error.IsError())
        {
            return error;
        }
        break;
    case TargetPoint::SetAsideSettled:
        _DeleteJournalWhenSettled(transaction);
        return updaterlib::TaskError::Success();
    case TargetPoint::AfterSuccess:
    case TargetPoint::AfterFailure:
        // What failed copies left goes first: the database may need its room.
        _RemoveLeftovers();
        result = _ForgetMissingPackages(transaction);
        if (!m_changes->TakeChanged())
        {
            return result;
        }
        LOG_INFO(Channel(),
                 "The process %s after changing files on the target; copying the package database back") %
            (point == TargetPoint::AfterSuccess ? "succeeded" : "failed");
        break;
    }
    if (CopyDBfromTmp())
    {
        return result;
    }
    if (point == TargetPoint::BeforeRemovals)
    {
        // Nothing is kept aside yet: the list goes back to what it held before.
        if (m_unsettled.empty())
        {
            _RemoveTargetFile(_JournalPath());
        }
        else
        {
            _WriteTargetFile(_JournalPath(), SetAsideJournal::Write(m_unsettled));
        }
    }
    if (IsTargetDatabaseChanged())
    {
        return TargetDatabaseChangedError();
    }
    const std::uint32_t error = m_copyError.load();
    return updaterlib::TaskError::Make(
        updaterlib::kTaskErrorIo,
        static_cast<std::int32_t>(error != 0 ? error : platform::ERROR_GEN_FAILURE));
}

bool WizardPackageTransactionFactory::_TargetIgnoresCase() const
{
    return true;
}

std::string WizardPackageTransactionFactory::_JournalPath() const
{
    return _TargetPath(std::string(), SetAsideJournal::kFileName);
}

updaterlib::TaskError
WizardPackageTransactionFactory::_WriteJournal(updaterlib::PackageTransaction& transaction)
{
    std::vector<SetAsideJournal::Entry> entries = m_unsettled;
    bool replaces = false;
    for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
    {
        if (!task->IsReplaced())
        {
            continue;
        }
        replaces = true;
        const updaterlib::Package& package = task->GetPackage();
        SetAsideJournal::Entry entry{package.id, package.name, package.version, {}};
        for (const updaterlib::PackageFile& file : package.files)
        {
            if (file.mode == updaterlib::kFileModeInstalled)
            {
                entry.files.push_back({file.targetDir, file.filePath});
            }
        }
        entries.push_back(std::move(entry));
    }
    if (!replaces)
    {
        return updaterlib::TaskError::Success();
    }
    if (_WriteTargetFile(_JournalPath(), SetAsideJournal::Write(entries)))
    {
        return updaterlib::TaskError::Success();
    }
    const std::uint32_t error = platform::GetLastError();
    LOG_ERROR(Channel(), "Cannot write the list of the old versions kept aside to '%s': %u") %
        _JournalPath() % error;
    return updaterlib::TaskError::Make(
        updaterlib::kTaskErrorIo,
        static_cast<std::int32_t>(error != 0 ? error : platform::ERROR_GEN_FAILURE));
}

void WizardPackageTransactionFactory::_DeleteJournalWhenSettled(updaterlib::PackageTransaction& transaction)
{
    bool replaces = false;
    // The target's database must have caught up too: until then only the list says what to record.
    bool pending = !m_unsettled.empty() || IsTargetDatabaseStale();
    for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
    {
        if (!task->IsReplaced())
        {
            continue;
        }
        replaces = true;
        for (const std::unique_ptr<updaterlib::PackageFileTask>& fileTask : task->GetFileTasks())
        {
            pending = pending || fileTask->IsSetAside();
        }
    }
    if (!replaces || pending)
    {
        return;
    }
    if (!_RemoveTargetFile(_JournalPath()))
    {
        LOG_WARNING(Channel(), "Cannot remove '%s'") % _JournalPath();
    }
}

updaterlib::TaskError
WizardPackageTransactionFactory::_ForgetMissingPackages(updaterlib::PackageTransaction& transaction)
{
    updaterlib::PackageDatabase* db = transaction.GetHost()->GetPackageDb();
    std::vector<updaterlib::Package> installed;
    if (db == nullptr ||
        db->GetPackagesByStatus(updaterlib::kPackageStatusInstalled, installed) != updaterlib::kDbOk)
    {
        return updaterlib::TaskError::Success();
    }
    updaterlib::TaskError result;
    for (const updaterlib::Package& package : installed)
    {
        std::string missing;
        for (const updaterlib::PackageFile& file : package.files)
        {
            if (file.mode != updaterlib::kFileModeInstalled ||
                !updaterlib::IsSafeFilePlace(file.targetDir, file.filePath))
            {
                continue;
            }
            const TargetFile state = _TargetFileState(_TargetPath(file.targetDir, file.filePath));
            if (state == TargetFile::Unreachable)
            {
                // Nothing can be learnt from a target that does not answer.
                return result;
            }
            if (state == TargetFile::Missing)
            {
                missing = file.targetDir.empty() ? file.filePath : file.targetDir + "/" + file.filePath;
                break;
            }
        }
        if (missing.empty())
        {
            continue;
        }
        LOG_WARNING(Channel(),
                    "Package %s is no longer whole on the target ('%s' is missing); it is recorded as "
                    "not installed") %
            package.name % missing;
        if (db->ReleasePackageFiles(package.id) != updaterlib::kDbOk)
        {
            LOG_ERROR(Channel(), "Cannot record package %s as not installed") % package.name;
            continue;
        }
        m_changes->MarkChanged();
        for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
        {
            if (task->GetPackage().id == package.id &&
                task->GetPackage().operation == updaterlib::kPackageOperationInstall)
            {
                result = updaterlib::TaskError::Make(
                    updaterlib::kTaskErrorIo, static_cast<std::int32_t>(platform::ERROR_FILE_NOT_FOUND));
            }
        }
    }
    return result;
}

void WizardPackageTransactionFactory::_RemoveLeftovers()
{
    for (const std::string& leftover : m_changes->TakeLeftovers())
    {
        if (_RemoveTargetFile(leftover))
        {
            LOG_INFO(Channel(), "Removed '%s', left behind by a failed copy") % leftover;
        }
        else
        {
            LOG_WARNING(Channel(), "Cannot remove '%s', left behind by a failed copy") % leftover;
            m_changes->AddLeftover(leftover);
        }
    }
}

namespace
{

// Sets the package with the row id, name and version as installed with all its files; false when the
// database holds no such package.
bool RecordInstalled(const std::string& databasePath, const SetAsideJournal::Entry& entry)
{
    sqlite3* handle = nullptr;
    bool recorded = false;
    if (sqlite3_open_v2(databasePath.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* package = nullptr;
        sqlite3_stmt* files = nullptr;
        if (sqlite3_prepare_v2(
                handle,
                "UPDATE rov_packages SET status = ?1, operation = ?2 WHERE id = ?3 AND name = ?4 "
                "AND version = ?5",
                -1, &package, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(handle, "UPDATE rov_package_files SET mode = ?1 WHERE pkgid = ?2", -1, &files,
                               nullptr) == SQLITE_OK)
        {
            sqlite3_bind_int(package, 1, updaterlib::kPackageStatusInstalled);
            sqlite3_bind_int(package, 2, updaterlib::kPackageOperationNone);
            sqlite3_bind_int(package, 3, entry.packageId);
            sqlite3_bind_text(package, 4, entry.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(package, 5, entry.version.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(files, 1, updaterlib::kFileModeInstalled);
            sqlite3_bind_int(files, 2, entry.packageId);
            recorded = sqlite3_step(package) == SQLITE_DONE && sqlite3_changes(handle) == 1 &&
                       sqlite3_step(files) == SQLITE_DONE;
        }
        sqlite3_finalize(package);
        sqlite3_finalize(files);
        sqlite3_exec(handle, recorded ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    return recorded;
}

// Whether the database records a version of the package as installed.
bool RecordsInstalled(const std::string& databasePath, const std::string& name)
{
    sqlite3* handle = nullptr;
    bool installed = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, "SELECT 1 FROM rov_packages WHERE name = ?1 AND status = ?2", -1,
                           &statement, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, updaterlib::kPackageStatusInstalled);
        installed = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return installed;
}

} // namespace

void WizardPackageTransactionFactory::_SettleSetAside()
{
    m_unsettled.clear();
    const std::optional<std::string> text = _ReadTargetFile(_JournalPath(), SetAsideJournal::kMaxBytes);
    if (!text)
    {
        return;
    }
    const std::string database =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
    const std::vector<SetAsideJournal::Entry> entries = SetAsideJournal::Parse(*text);
    std::vector<SetAsideJournal::Entry> unsettled;
    bool recorded = false;
    for (const SetAsideJournal::Entry& entry : entries)
    {
        const bool versionRecorded = RecordsInstalled(database, entry.name);
        // Settled: nothing is left to try again later (the target answered); whole: every file is in
        // its place again.
        bool settled = true;
        bool whole = true;
        for (const SetAsideJournal::File& file : entry.files)
        {
            const std::string target = _TargetPath(file.folder, file.path);
            const std::string aside = target + updaterlib::PackageFileTask::kAsideSuffix;
            const TargetFile kept = _TargetFileState(aside);
            if (versionRecorded)
            {
                settled = settled && (kept == TargetFile::Missing || _RemoveTargetFile(aside));
                continue;
            }
            settled = settled && kept != TargetFile::Unreachable &&
                      (kept == TargetFile::Missing || _ReplaceTargetFile(aside, target));
            const TargetFile placed = _TargetFileState(target);
            settled = settled && placed != TargetFile::Unreachable;
            whole = whole && placed == TargetFile::Present;
        }
        if (!settled)
        {
            LOG_WARNING(Channel(),
                        "Package %s %s, kept aside by an interrupted process, cannot be settled yet") %
                entry.name % entry.version;
            unsettled.push_back(entry);
            continue;
        }
        if (versionRecorded)
        {
            LOG_INFO(Channel(), "Removed the old files of package %s %s, left by an interrupted process") %
                entry.name % entry.version;
        }
        else if (!whole)
        {
            LOG_WARNING(Channel(),
                        "Package %s %s, kept aside by an interrupted process, is not whole any more; it "
                        "stays recorded as not installed") %
                entry.name % entry.version;
        }
        else if (RecordInstalled(database, entry))
        {
            LOG_WARNING(Channel(), "Package %s %s is in place again after an interrupted process") %
                entry.name % entry.version;
            recorded = true;
        }
        else
        {
            LOG_WARNING(Channel(),
                        "Package %s %s is in place again, but the package database no longer knows it") %
                entry.name % entry.version;
        }
    }
    if (recorded && !CopyDBfromTmp())
    {
        // Until the target's database records them, the list stays.
        unsettled = entries;
    }
    if (unsettled.empty())
    {
        _RemoveTargetFile(_JournalPath());
    }
    m_unsettled = std::move(unsettled);
}

bool WizardPackageTransactionFactory::_DatabaseCopiedBack(bool copied, std::uint32_t error)
{
    const std::optional<std::string> written = TargetDatabaseRecord::ContentOf(
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/'));
    if (copied)
    {
        m_targetDbStale = false;
        m_copyError = 0;
        if (written)
        {
            m_targetDb.Set(*written);
        }
        else
        {
            m_targetDb.SetUnreadable();
        }
    }
    else
    {
        // Its bytes may have reached the target before the copy failed.
        if (written)
        {
            m_targetDb.AddAttempt(*written);
        }
        m_targetDbStale = true;
        m_copyError = error;
        m_changes->RestoreChanged();
        LOG_ERROR(Channel(),
                  "The package database on the target could not be brought in line with its files; it "
                  "will be copied when the target is back");
    }
    return copied;
}

bool WizardPackageTransactionFactory::_ResolvePending()
{
    _RemoveLeftovers();
    if (!m_targetDbStale && !m_changes->TakeChanged())
    {
        return true;
    }
    LOG_WARNING(Channel(),
                "The package database on the target is older than the one in the work folder; copying "
                "the newer one to the target");
    // Refused over a database that another program changed meanwhile, the copy leaves nothing stale:
    // the target's database is the newer one then.
    return CopyDBfromTmp() || !IsTargetDatabaseStale();
}

std::optional<WizardPackageTransactionFactory::TargetDatabase>
WizardPackageTransactionFactory::_TargetDatabase(const char* name)
{
    const std::string path = _TargetPath(std::string(), name);
    switch (_TargetFileState(path))
    {
    case TargetFile::Missing:
        return TargetDatabase{TargetDatabaseRecord::kAbsent, false};
    case TargetFile::Unreachable:
        return std::nullopt;
    case TargetFile::Present:
        break;
    }
    std::optional<TargetDatabase> database;
    _ReadTargetFileHere(
        path,
        [&](const std::string& local)
        {
            if (const std::optional<std::string> content = TargetDatabaseRecord::ContentOf(local))
            {
                // Whether it is whole matters only for a database that is not this run's.
                database = TargetDatabase{*content, !m_targetDb.IsOwn(*content) && IsSoundDatabase(local)};
            }
        });
    return database;
}

updaterlib::TaskError WizardPackageTransactionFactory::_CheckTargetDatabaseUnchanged()
{
    // A run that has not fetched the target's database has nothing to compare with.
    if (!m_targetDb.IsKnown())
    {
        return updaterlib::TaskError::Success();
    }
    // A whole copy that a cut-off replacement left under the second name is the target's database, as
    // a fetch takes it; without one, or with a torn one, the first name holds it.
    std::optional<TargetDatabase> current =
        m_targetDb.HasOwn() ? _TargetDatabase(kDatabaseNewName) : std::nullopt;
    const bool freshHolds = current && current->content != TargetDatabaseRecord::kAbsent &&
                            (current->whole || m_targetDb.IsOwn(current->content));
    if (current && !freshHolds)
    {
        current = _TargetDatabase(kDatabaseName);
    }
    if (!current)
    {
        LOG_ERROR(Channel(), "Cannot tell whether the package database on the target is still the one this "
                             "run read or wrote: it is not written");
        return updaterlib::TaskError::Make(updaterlib::kTaskErrorIo,
                                           static_cast<std::int32_t>(platform::ERROR_READ_FAULT));
    }
    if (m_targetDb.IsOwn(current->content))
    {
        m_targetDbChanged = false;
        return updaterlib::TaskError::Success();
    }
    LOG_ERROR(Channel(), "The package database on the target was changed by another program since this run "
                         "read or wrote it: it is not written over, and the work folder's copy is not kept");
    m_targetDbStale = false;
    m_targetDbChanged = true;
    return TargetDatabaseChangedError();
}

bool WizardPackageTransactionFactory::_MayWriteDatabase()
{
    const updaterlib::TaskError refused = _CheckTargetDatabaseUnchanged();
    if (!refused.IsError())
    {
        return true;
    }
    if (refused != TargetDatabaseChangedError())
    {
        // Not knowing what the target holds is as a failed copy: the database goes once it can be read.
        _DatabaseCopiedBack(false, static_cast<std::uint32_t>(refused.code));
    }
    return false;
}

void WizardPackageTransactionFactory::_RecordFetchedDatabase(bool fetched)
{
    // The work folder's database was kept: the target holds what the last write left.
    if (IsTargetDatabaseStale())
    {
        return;
    }
    m_targetDbChanged = false;
    const std::optional<std::string> content =
        fetched ? TargetDatabaseRecord::ContentOf(
                      WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/'))
                : std::optional<std::string>();
    if (content)
    {
        m_targetDb.Set(*content);
        return;
    }
    // Nothing fetched: the target has no database, or one that could not be read.
    if (!fetched && _TargetFileState(_TargetPath(std::string(), kDatabaseName)) == TargetFile::Missing &&
        _TargetFileState(_TargetPath(std::string(), kDatabaseNewName)) == TargetFile::Missing)
    {
        m_targetDb.Set(TargetDatabaseRecord::kAbsent);
        return;
    }
    m_targetDb.SetUnreadable();
}

std::string WizardPackageTransactionFactory::_PackageDatSource() const
{
    std::string folder = m_programFolder;
    if (folder.empty() && !common::file::GetExecutableDir(folder))
    {
        return {};
    }
    if (folder.back() != '/' && folder.back() != '\\')
    {
        folder += '/';
    }
    const std::string path = folder + kPackageDatName;
    return common::file::Exists(BasicStringRef(path.data(), path.size())) ? path : std::string();
}

std::uint64_t WizardPackageTransactionFactory::GetDatabaseBytes() const
{
    std::uint64_t bytes = 0;
    const std::string database =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
    for (const std::string& path : {database, _PackageDatSource()})
    {
        std::error_code error;
        const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
        if (!error)
        {
            bytes += path == database && !_ReplacesInOneStep() ? 2 * size : size;
        }
    }
    return bytes;
}

void WizardPackageTransactionFactory::_RemovePartialCopies()
{
    const std::string database =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
    const std::string suffix = WizardPackageFileTask::kPartialSuffix;
    for (const std::string& folder : KnownFolders(database))
    {
        for (const std::string& name : _ListTargetFiles(folder))
        {
            if (name.size() <= suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            {
                continue;
            }
            const std::string path = _TargetPath(folder, name);
            if (_RemoveTargetFile(path))
            {
                LOG_INFO(Channel(), "Removed '%s', left incomplete by an interrupted copy") % path;
            }
            else
            {
                LOG_WARNING(Channel(), "Cannot remove '%s', left incomplete by an interrupted copy") % path;
            }
        }
    }
}

std::vector<std::string> WizardPackageTransactionFactory::KnownFolders(const std::string& databasePath)
{
    std::set<std::string> folders;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT DISTINCT target_dir, file_path FROM rov_package_files", -1,
                               &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                const auto* dir = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                const auto* file = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                std::string relative = WizardPackageFileTask::JoinPath(
                    dir != nullptr ? dir : "", std::string(), file != nullptr ? file : "", '/');
                if (file == nullptr || !updaterlib::PackageFileTask::IsSafeRelative(relative, false))
                {
                    continue;
                }
                std::replace(relative.begin(), relative.end(), '\\', '/');
                const std::size_t slash = relative.rfind('/');
                folders.insert(slash == std::string::npos ? std::string() : relative.substr(0, slash));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return {folders.begin(), folders.end()};
}

bool WizardPackageTransactionFactory::IsSoundDatabase(const std::string& path)
{
    sqlite3* handle = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            sound = text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return sound;
}

WizardPackageTransactionFactory::DatabaseHealth
WizardPackageTransactionFactory::CheckDatabase(const std::string& path)
{
    if (!IsSoundDatabase(path))
    {
        return DatabaseHealth::Damaged;
    }
    int version = 0;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT db_version FROM app_info", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
        {
            version = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    // A database without that row is one the service creates its tables in or refuses on its own.
    return version > updaterlib::kDbCurrentVersion ? DatabaseHealth::Newer : DatabaseHealth::Usable;
}
