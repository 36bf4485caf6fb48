#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

using common::string::BasicStringRef;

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

updaterlib::TaskError WizardPackageTransactionFactory::_OnTargetPoint(updaterlib::PackageTransaction&,
                                                                      TargetPoint point)
{
    if (point == TargetPoint::BeforeRemovals)
    {
        LOG_INFO(Channel(),
                 "Recording the removals in the package database on the target before any file goes");
        // Whatever happens next, the end of the process writes the database again.
        m_changes->MarkChanged();
    }
    else if (!m_changes->TakeChanged())
    {
        return updaterlib::TaskError::Success();
    }
    else
    {
        LOG_INFO(Channel(),
                 "The process %s after changing files on the target; copying the package database back") %
            (point == TargetPoint::AfterSuccess ? "succeeded" : "failed");
    }
    if (CopyDBfromTmp())
    {
        return updaterlib::TaskError::Success();
    }
    const std::uint32_t error = m_copyError.load();
    return updaterlib::TaskError::Make(
        updaterlib::kTaskErrorIo,
        static_cast<std::int32_t>(error != 0 ? error : platform::ERROR_GEN_FAILURE));
}

bool WizardPackageTransactionFactory::_DatabaseCopiedBack(bool copied, std::uint32_t error)
{
    if (copied)
    {
        m_targetDbStale = false;
        m_copyError = 0;
    }
    else
    {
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
    if (!m_targetDbStale && !m_changes->TakeChanged())
    {
        return true;
    }
    LOG_WARNING(Channel(),
                "The package database on the target is older than the one in the work folder; copying "
                "the newer one to the target");
    return CopyDBfromTmp();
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
