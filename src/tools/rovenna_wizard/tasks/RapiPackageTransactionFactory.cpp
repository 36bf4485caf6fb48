/*
 * Connects to a device through a RapiConnector and moves the package database and other files
 * between the device's install folder and the local work folder. Connect comes first: it stores a
 * new connector under m_connectorLock, and every later step reads it through GetConnector and
 * checks the connection itself. CopyDBtoTmp fetches the device's database, first finishing or
 * dropping a replacement left under the second name, and then settles the journal. CopyDBfromTmp
 * writes the database back as a whole copy under the second name and then puts it in place. The
 * remaining helpers give the base class the device's listing, file state, move, digest, read and
 * write, going through a temporary copy in the work folder wherever the bytes are needed here.
 */
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/Rapi.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/common/DeviceConnectionPrompt.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/tasks/DeviceError.h"
#include "tools/rovenna_wizard/tasks/FileDigest.h"
#include "tools/rovenna_wizard/tasks/RapiPackageFileTask.h"
#include "tools/rovenna_wizard/tasks/TargetJournal.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/PackageTask.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

using common::string::BasicStringRef;

namespace
{

// Used when the caller gives no prompt: one attempt, no question.
class NoRetryPrompt : public DeviceConnectionPrompt
{
public:
    void ShowWaitCursor(bool) override {}
    bool AskRetry() override { return false; }
};

// Device paths use backslashes; the empty middle part puts name directly under folder.
std::string DevicePath(const std::string& folder, const char* name)
{
    return WizardPackageFileTask::JoinPath(folder, std::string(), name, '\\');
}

} // namespace

RapiPackageTransactionFactory::RapiPackageTransactionFactory(std::string workDir,
                                                             DeviceConnectionPrompt* prompt)
    : RapiPackageTransactionFactory(std::move(workDir), InstCommon::GetInstallPath(), prompt)
{
}

RapiPackageTransactionFactory::RapiPackageTransactionFactory(std::string workDir, std::string installPath,
                                                             DeviceConnectionPrompt* prompt)
    : WizardPackageTransactionFactory(std::move(workDir)),
      m_installPath(InstCommon::AddTrailingSlash(installPath, true, '\\')), m_prompt(prompt),
      m_connectTimeoutMs(RapiConnector::kDefaultConnectTimeoutMs)
{
}

RapiPackageTransactionFactory::~RapiPackageTransactionFactory() = default;

common::debug::LogChannel& RapiPackageTransactionFactory::Channel() const
{
    return common::debug::channels::RapiPackageTransactionFactory;
}

std::shared_ptr<RapiConnector> RapiPackageTransactionFactory::GetConnector() const
{
    // The shared pointer is copied under the lock, so a caller keeps its connector alive even when
    // Connect replaces it meanwhile.
    std::lock_guard lock(m_connectorLock);
    return m_connector;
}

std::unique_ptr<updaterlib::PackageFileTask>
RapiPackageTransactionFactory::_CreatePackageFileTask(updaterlib::PackageTask* task,
                                                      const updaterlib::PackageFile& file)
{
    // Each file task keeps the connector that was current when it was made; a later Connect does
    // not reach tasks that already exist.
    return std::make_unique<RapiPackageFileTask>(task, file, m_workDir, m_installPath, GetConnector(),
                                                 m_changes);
}

bool RapiPackageTransactionFactory::Connect()
{
    auto connector = std::make_shared<RapiConnector>();
    connector->SetConnectTimeout(m_connectTimeoutMs);
    {
        std::lock_guard lock(m_connectorLock);
        // The connector is published before the connection is checked, so GetConnector returns it
        // even after a failed check, and later steps then find it not connected.
        m_connector = connector;
    }
    NoRetryPrompt noRetry;
    // Without a prompt the check runs once, and a retry is never asked for.
    DeviceConnectionPrompt& prompt = m_prompt != nullptr ? *m_prompt : noRetry;
    // A connection is also refused when RapiConnector::IsRapiLoaded reports false.
    if (!InstCommon::CheckDeviceConnection(*connector, prompt) || !RapiConnector::IsRapiLoaded())
    {
        LOG_WARNING(Channel(), "The device is not connected");
        return false;
    }
    // Pending work is resolved only once the device answers; the result is not used here.
    _ResolvePending();
    return true;
}

bool RapiPackageTransactionFactory::CopyDBtoTmp()
{
    const bool fetched = _FetchDatabase();
    // The fetch's outcome is recorded, and the journal is settled whether or not the fetch
    // succeeded.
    _RecordFetchedDatabase(fetched);
    _SettleJournal();
    return fetched;
}

bool RapiPackageTransactionFactory::_FetchDatabase()
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        LOG_ERROR(Channel(), "Cannot copy the package database from the device: not connected");
        return false;
    }
    // The work folder holds the newer database: it goes to the device instead, unless another program
    // changed the device's one meanwhile, which is then fetched.
    if (IsTargetDatabaseStale() && (!_ResolvePending() || !IsTargetDatabaseChanged()))
    {
        return !IsTargetDatabaseStale();
    }
    const std::string source = DevicePath(m_installPath, kDatabaseName);
    const std::string destination =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
    const BasicStringRef destinationRef(destination.data(), destination.size());
    // An old local copy is removed first, so a failed fetch cannot leave an earlier database in
    // its place.
    if (common::file::Exists(destinationRef) && !common::file::RemoveFile(destinationRef))
    {
        LOG_ERROR(Channel(), "Failed to remove old database file '%s'.") % destination;
        return false;
    }
    const std::string fresh = DevicePath(m_installPath, kDatabaseNewName);
    if (connector->FileExists(fresh))
    {
        // A replacement of the device's database was cut off. A whole new copy is the device's
        // database: it is put in place when it can be, and kept as it is when it cannot. A torn one
        // is dropped and the database before it stays.
        if (connector->CopyFileFromDevice(destination, fresh, nullptr, nullptr) &&
            IsSoundDatabase(destination))
        {
            // The fetched local copy supplies the bytes for a second copy when the device cannot
            // rename.
            if (_PutInPlace(*connector, destination, fresh, source))
            {
                LOG_WARNING(Channel(), "Finished an interrupted replacement of '%s' on the device") % source;
            }
            else
            {
                LOG_WARNING(Channel(),
                            "Cannot put '%s' in place of '%s' on the device: it stays the database "
                            "there") %
                    fresh % source;
            }
            // True either way, since the local copy already holds the whole new database.
            return true;
        }
        LOG_WARNING(Channel(), "Dropping '%s' on the device, left incomplete by an interrupted copy") % fresh;
        // The local copy of the torn file goes before the device's older database is fetched
        // below.
        common::file::RemoveFile(destinationRef);
        _RemoveTargetFile(fresh);
    }
    if (!connector->CopyFileFromDevice(destination, source, nullptr, nullptr))
    {
        LOG_WARNING(Channel(), "No package database copied from '%s' on the device: %u") % source %
            LastDeviceError();
        return false;
    }
    return true;
}

bool RapiPackageTransactionFactory::CopyDBfromTmp()
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        LOG_ERROR(Channel(), "Cannot copy the package database to the device: not connected");
        return _DatabaseCopiedBack(false, platform::ERROR_DEVICE_NOT_CONNECTED);
    }
    // When _MayWriteDatabase refuses, false is returned without going through _DatabaseCopiedBack.
    if (!_MayWriteDatabase())
    {
        return false;
    }
    const std::string packageDat = _PackageDatSource();
    // An empty source means there is nothing to send; a failed copy of it is logged but does not
    // stop the database write.
    if (!packageDat.empty())
    {
        const std::string target = DevicePath(m_installPath, kPackageDatName);
        const int result = connector->CopyFileToDevice(packageDat, target, nullptr, nullptr);
        if (result != RapiConnector::kCopied)
        {
            LOG_ERROR(Channel(), "Copying '%s' to '%s' on the device failed: result %d, error %u") %
                packageDat % target % result % DeviceCopyError(result);
        }
    }
    const std::string source = WizardPackageFileTask::JoinPath(m_workDir, std::string(), kDatabaseName, '/');
    const std::string target = DevicePath(m_installPath, kDatabaseName);
    // A whole copy under the second name first, which then takes the database's place; a fetch after a
    // cut-off finishes or drops the replacement. When only the second name holds a database (its
    // replacement could not be finished), it stays until the first name holds a whole copy.
    const std::string fresh = DevicePath(m_installPath, kDatabaseNewName);
    // Example: the first name is missing and the second exists, so an earlier replacement stopped
    // between its steps; the database then goes straight to the first name and the second is
    // removed afterwards. In every other case it goes to the second name and is then put in place.
    const bool onlyFresh = !connector->FileExists(target) && connector->FileExists(fresh);
    int result = connector->CopyFileToDevice(source, onlyFresh ? target : fresh, nullptr, nullptr);
    if (result == RapiConnector::kCopied && onlyFresh)
    {
        // The second name is removed only after the first holds a whole copy; the result of the
        // removal is ignored.
        _RemoveTargetFile(fresh);
    }
    else if (result == RapiConnector::kCopied && !_PutInPlace(*connector, source, fresh, target))
    {
        // A failed put-in-place counts as a write failure, even though the copy to the second name
        // succeeded.
        result = RapiConnector::kWriteFailed;
    }
    if (result != RapiConnector::kCopied)
    {
        LOG_ERROR(Channel(),
                  "Copying the package database '%s' to '%s' on the device failed: result %d, error %u") %
            source % target % result % DeviceCopyError(result);
    }
    // A code of 0 stands for success.
    return _DatabaseCopiedBack(result == RapiConnector::kCopied,
                               result == RapiConnector::kCopied ? 0 : DeviceCopyError(result));
}

// pcCopy is the local file with the same bytes as fresh, used only when the device cannot rename.
bool RapiPackageTransactionFactory::_PutInPlace(RapiConnector& connector, const std::string& pcCopy,
                                                const std::string& fresh, const std::string& target)
{
    // A rename needs no room on the device; a second copy needs room for a whole database more, and
    // whatever cuts it off leaves the new copy whole.
    if (RapiConnector::CanMoveFiles())
    {
        // ReplaceFile moves fresh over target in a single step.
        return connector.ReplaceFile(fresh, target);
    }
    if (connector.CopyFileToDevice(pcCopy, target, nullptr, nullptr) != RapiConnector::kCopied)
    {
        return false;
    }
    // fresh is removed only after target holds a whole copy, so a cut-off between the steps still
    // leaves fresh whole.
    _RemoveTargetFile(fresh);
    return true;
}

bool RapiPackageTransactionFactory::_ReplacesInOneStep() const
{
    // Tells the base class whether a replacement is a single rename on this device.
    return RapiConnector::CanMoveFiles();
}

std::vector<std::string> RapiPackageTransactionFactory::_ListTargetFiles(const std::string& folder)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        return {};
    }
    // folder is relative to the install path; an unreachable device gives an empty list, the same
    // as an empty folder.
    return connector->ListDirectory(WizardPackageFileTask::JoinPath(m_installPath, folder, "", '\\'));
}

std::string RapiPackageTransactionFactory::_TargetPath(const std::string& folder,
                                                       const std::string& name) const
{
    return WizardPackageFileTask::JoinPath(m_installPath, folder, name, '\\');
}

bool RapiPackageTransactionFactory::_RemoveTargetFile(const std::string& path)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        return false;
    }
    connector->SetFileAttributes(path, platform::rapi::FILE_ATTRIBUTE_NORMAL);
    if (connector->DeleteFile(path))
    {
        return true;
    }
    const std::uint32_t error = LastDeviceError();
    // A file that is already missing counts as removed.
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

WizardPackageTransactionFactory::TargetFile
RapiPackageTransactionFactory::_TargetFileState(const std::string& path)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        return TargetFile::Unreachable;
    }
    // Any attributes at all mean something lies at the path, whether a file or a folder.
    if (connector->GetFileAttributes(path) != platform::rapi::INVALID_FILE_ATTRIBUTES)
    {
        return TargetFile::Present;
    }
    const std::uint32_t error = LastDeviceError();
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND
               ? TargetFile::Missing
               : TargetFile::Unreachable;
}

bool RapiPackageTransactionFactory::_MoveTargetFile(const std::string& from, const std::string& to)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    // Unlike the other helpers, no IsConnected check is made here; only a null connector fails
    // before MoveFile is asked.
    return connector && connector->MoveFile(from, to);
}

std::optional<std::string> RapiPackageTransactionFactory::_TargetFileDigest(const std::string& path)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    // The file is copied to a fixed name in the work folder and hashed there, and the copy is
    // removed in every case; a failed copy gives no digest.
    const std::string copy =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), "packages-digest.read", '/');
    std::optional<std::string> digest;
    if (connector && connector->CopyFileFromDevice(copy, path, nullptr, nullptr))
    {
        digest = FileDigest(copy);
    }
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    return digest;
}

bool RapiPackageTransactionFactory::_WriteTargetFile(const std::string& path, const std::string& bytes)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected())
    {
        platform::SetLastError(platform::ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    // Whole under a name of its own first, which meets no other file, where the device renames.
    const std::string written =
        RapiConnector::CanMoveFiles() ? TargetJournal::PartialName(path, TargetJournal::NewToken()) : path;
    // The parent folders are made for the name actually written.
    connector->CreateParentFolders(written);
    if (!connector->WriteFile(written, bytes.data(), bytes.size()) ||
        (written != path && !connector->ReplaceFile(written, path)))
    {
        platform::SetLastError(LastDeviceError());
        // The written name is removed on failure; when it is path itself, the partly written
        // target goes as well.
        _RemoveTargetFile(written);
        return false;
    }
    return true;
}

std::optional<std::string> RapiPackageTransactionFactory::_ReadTargetFile(const std::string& path,
                                                                          std::uint64_t limit)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    if (!connector || !connector->IsConnected() || !connector->FileExists(path))
    {
        return std::nullopt;
    }
    const std::string copy =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), "packages-aside.read", '/');
    std::optional<std::string> bytes;
    if (connector->CopyFileFromDevice(copy, path, nullptr, nullptr))
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(copy, error);
        std::ifstream in(copy, std::ios::binary);
        // Example: with a limit of 4096, a 5000-byte copy gets an empty buffer and the read is
        // skipped, so no bytes come back; a size that cannot be read gives the same result.
        std::string text(error || size > limit ? 0 : static_cast<std::size_t>(size), '\0');
        if (!error && size <= limit && in.read(text.data(), static_cast<std::streamsize>(text.size())))
        {
            bytes = std::move(text);
        }
    }
    std::error_code ignored;
    // The temporary copy is removed whether or not it was read.
    std::filesystem::remove(copy, ignored);
    return bytes;
}

// Hands read a local copy of the device file at a fixed work-folder name and removes that copy
// afterwards; read is not called at all when there is no connector, the device is not connected or
// the copy fails.
void RapiPackageTransactionFactory::_ReadTargetFileHere(
    const std::string& path, const std::function<void(const std::string& local)>& read)
{
    const std::shared_ptr<RapiConnector> connector = GetConnector();
    const std::string copy =
        WizardPackageFileTask::JoinPath(m_workDir, std::string(), "packages-target.read", '/');
    if (connector && connector->IsConnected() && connector->CopyFileFromDevice(copy, path, nullptr, nullptr))
    {
        read(copy);
    }
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
}
