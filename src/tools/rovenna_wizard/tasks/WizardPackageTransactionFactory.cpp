#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/tasks/JournalSettlement.h"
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
    case TargetPoint::BeforeChanges:
    {
        // Nothing is changed over a database that another program changed since this run read it.
        if (const updaterlib::TaskError refused = _CheckTargetDatabaseUnchanged(); refused.IsError())
        {
            return refused;
        }
        // The names this run makes on the target are its own from now on.
        m_changes->BeginRun();
        m_settleAfterDatabase = false;
        if (const updaterlib::TaskError error = _WriteJournal(transaction); error.IsError())
        {
            return error;
        }
        // The target's database learns of the removals before any file goes, and of the packages to
        // install (not installed yet) before any is copied: a later start settles them by it.
        LOG_INFO(Channel(), "Bringing the package database on the target in line before any file changes");
        // Whatever happens next, the end of the process writes the database again.
        m_changes->MarkChanged();
        break;
    }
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
    if (point != TargetPoint::BeforeChanges)
    {
        // The run stays on record until the target's database has caught up with it.
        m_unsettled = m_journalRuns;
        m_settleAfterDatabase = true;
    }
    else
    {
        // Nothing has changed yet: the journal goes back to what it held before.
        m_journalRuns = m_unsettled;
        if (m_unsettled.empty())
        {
            _RemoveTargetFile(_JournalPath());
        }
        else
        {
            _WriteTargetFile(_JournalPath(), TargetJournal::Write(m_unsettled));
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
    return _TargetPath(std::string(), TargetJournal::kFileName);
}

std::string WizardPackageTransactionFactory::_WorkDatabase() const
{
    return WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
}

updaterlib::TaskError
WizardPackageTransactionFactory::_WriteJournal(updaterlib::PackageTransaction& transaction)
{
    TargetJournal::Run run{m_changes->Token(), {}, {}};
    for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
    {
        const updaterlib::Package& package = task->GetPackage();
        if (task->IsReplaced())
        {
            run.replaced.push_back({package.id, package.name, package.version, {}});
        }
        if (package.operation != updaterlib::kPackageOperationInstall || task->HasClash() ||
            task->GetState() == updaterlib::PackageTask::kStateFailed)
        {
            continue;
        }
        TargetJournal::Package install{package.id, package.name, package.version, {}};
        for (const updaterlib::PackageFile& file : package.files)
        {
            if (!updaterlib::IsSafeFilePlace(file.targetDir, file.filePath))
            {
                continue;
            }
            const TargetFile state = _TargetFileState(_TargetPath(file.targetDir, file.filePath));
            if (state == TargetFile::Unreachable)
            {
                const std::uint32_t error = platform::GetLastError();
                LOG_ERROR(Channel(), "The target does not answer: the run cannot begin (%u)") % error;
                return updaterlib::TaskError::Make(
                    updaterlib::kTaskErrorIo,
                    static_cast<std::int32_t>(error != 0 ? error : platform::ERROR_DEVICE_NOT_CONNECTED));
            }
            if (state == TargetFile::Missing)
            {
                install.places.push_back({file.targetDir, file.filePath});
            }
        }
        run.installs.push_back(std::move(install));
    }
    std::vector<TargetJournal::Run> runs = m_unsettled;
    runs.push_back(std::move(run));
    if (_WriteTargetFile(_JournalPath(), TargetJournal::Write(runs)))
    {
        m_journalRuns = std::move(runs);
        return updaterlib::TaskError::Success();
    }
    const std::uint32_t error = platform::GetLastError();
    LOG_ERROR(Channel(), "Cannot write the journal of the run to '%s': %u") % _JournalPath() % error;
    return updaterlib::TaskError::Make(
        updaterlib::kTaskErrorIo,
        static_cast<std::int32_t>(error != 0 ? error : platform::ERROR_GEN_FAILURE));
}

void WizardPackageTransactionFactory::_DeleteJournalWhenSettled(updaterlib::PackageTransaction& transaction)
{
    if (m_journalRuns.empty())
    {
        return;
    }
    // The copies failed ones left must be gone, and the target's database must have caught up: until
    // then only the journal tells what is the run's.
    bool pending = !m_unsettled.empty() || m_changes->HasLeftovers();
    for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
    {
        for (const std::unique_ptr<updaterlib::PackageFileTask>& fileTask : task->GetFileTasks())
        {
            pending = pending || fileTask->IsSetAside();
        }
    }
    if (pending || IsTargetDatabaseStale())
    {
        LOG_WARNING(Channel(), "The run is not settled on the target yet: its journal '%s' stays") %
            _JournalPath();
        // A later process keeps it on record; the next copy of the database settles it.
        m_unsettled = m_journalRuns;
        m_settleAfterDatabase = IsTargetDatabaseStale();
        return;
    }
    if (_RemoveTargetFile(_JournalPath()))
    {
        m_journalRuns.clear();
    }
    else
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
        for (const std::unique_ptr<updaterlib::PackageTask>& task : transaction.GetTasks())
        {
            if (task->GetPackage().id != package.id ||
                task->GetPackage().operation != updaterlib::kPackageOperationInstall)
            {
                continue;
            }
            // What this run wrote for it is nobody's once it is forgotten.
            task->TakeBack();
            const updaterlib::TaskError gone =
                updaterlib::TaskError::Make(updaterlib::kTaskErrorIo, updaterlib::kTaskCodeFilesGone);
            task->SetFailed(gone);
            if (!result.IsError())
            {
                result = gone;
            }
        }
        if (db->ReleasePackageFiles(package.id) != updaterlib::kDbOk)
        {
            LOG_ERROR(Channel(), "Cannot record package %s as not installed") % package.name;
            continue;
        }
        m_changes->MarkChanged();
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

// The target of the settlement is the factory's.
class WizardPackageTransactionFactory::JournalTarget : public JournalSettlement::Target
{
public:
    explicit JournalTarget(WizardPackageTransactionFactory& factory) : m_factory(factory) {}

    State FileState(const std::string& path) override
    {
        switch (m_factory._TargetFileState(path))
        {
        case TargetFile::Present:
            return State::Present;
        case TargetFile::Missing:
            return State::Missing;
        default:
            return State::Unreachable;
        }
    }
    bool Remove(const std::string& path) override { return m_factory._RemoveTargetFile(path); }
    bool Move(const std::string& from, const std::string& to) override
    {
        return m_factory._MoveTargetFile(from, to);
    }
    std::vector<std::string> List(const std::string& folder) override
    {
        return m_factory._ListTargetFiles(folder);
    }
    std::string PathOf(const std::string& folder, const std::string& name) const override
    {
        return m_factory._TargetPath(folder, name);
    }
    std::optional<std::string> Digest(const std::string& path) override
    {
        return m_factory._TargetFileDigest(path);
    }
    bool IgnoresCase() const override { return m_factory._TargetIgnoresCase(); }

private:
    WizardPackageTransactionFactory& m_factory;
};

void WizardPackageTransactionFactory::_SettleJournal()
{
    m_unsettled.clear();
    m_journalRuns.clear();
    m_settleAfterDatabase = false;
    const std::optional<std::string> text = _ReadTargetFile(_JournalPath(), TargetJournal::kMaxBytes);
    if (!text)
    {
        return;
    }
    JournalTarget target(*this);
    JournalSettlement settlement(target, _WorkDatabase());
    const std::optional<std::vector<TargetJournal::Run>> runs = TargetJournal::Parse(*text);
    if (!runs)
    {
        LOG_WARNING(Channel(), "The journal '%s' on the target is damaged; settling by the names alone") %
            _JournalPath();
    }
    const JournalSettlement::Outcome outcome =
        settlement.Settle(runs ? *runs : std::vector<TargetJournal::Run>{});
    if (outcome.databaseChanged && !CopyDBfromTmp())
    {
        // Until the target's database records them, the journal stays as it is.
        m_unsettled = runs ? *runs : std::vector<TargetJournal::Run>{};
        m_journalRuns = m_unsettled;
        return;
    }
    m_unsettled = outcome.unsettled;
    m_journalRuns = m_unsettled;
    if (m_unsettled.empty() && !outcome.straysLeft)
    {
        _RemoveTargetFile(_JournalPath());
    }
    else if (!runs || *runs != m_unsettled)
    {
        // A journal stays for what is left, even with no run in it: names of runs it does not know
        // are looked for again.
        LOG_WARNING(Channel(), "Not everything an interrupted run left is settled yet: '%s' stays") %
            _JournalPath();
        _WriteTargetFile(_JournalPath(), TargetJournal::Write(m_unsettled));
    }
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
        // A run whose journal waited for the database is settled now, by the database as the target
        // has it.
        if (m_settleAfterDatabase.exchange(false))
        {
            _SettleJournal();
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
    // A database that is gone (another program deleted the install folder, say) holds nothing that a
    // write could cost: the run's own, which tells what is on the target, takes its place.
    if (m_targetDb.IsOwn(current->content) || current->content == TargetDatabaseRecord::kAbsent)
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
