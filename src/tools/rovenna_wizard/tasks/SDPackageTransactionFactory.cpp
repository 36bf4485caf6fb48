/*
 * Runs a package transaction against an install folder on a drive the PC reaches directly, with
 * paths joined by '/'. File tasks are SDPackageFileTask objects that share the work folder, the
 * install path and the change log m_changes. CopyDBtoTmp fetches the package database into the
 * work folder. CopyDBfromTmp writes it back under a second name and then moves it over the first,
 * and the next fetch finishes or drops such a replacement if it was cut off. The other overrides
 * give the base class plain file operations on the drive; removal and listing avoid passing
 * through links below the install folder.
 */
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/common/CopyFile.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/tasks/FileDigest.h"
#include "tools/rovenna_wizard/tasks/SDPackageFileTask.h"
#include "tools/rovenna_wizard/tasks/TargetJournal.h"
#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"
#include "updaterlib/PackageTask.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

using common::string::BasicStringRef;

namespace
{

// A non-owning view of text's bytes, valid only while text lives; every call here passes a named
// string or a temporary that lasts to the end of the call.
BasicStringRef Ref(const std::string& text)
{
    return BasicStringRef(text.data(), text.size());
}

// The path of a file directly in folder, with an empty middle part between the two.
std::string FileIn(const std::string& folder, const char* name)
{
    return WizardPackageFileTask::JoinPath(folder, std::string(), name, '/');
}

} // namespace

SDPackageTransactionFactory::SDPackageTransactionFactory(std::string workDir)
    : WizardPackageTransactionFactory(std::move(workDir))
{
}

// Ending in '/' makes the prefix test in _RemoveTargetFile match whole folder names only:
// "E:/app/" is not a prefix of "E:/apps/x", while "E:/app" would be.
SDPackageTransactionFactory::SDPackageTransactionFactory(std::string workDir, std::string installPath)
    : WizardPackageTransactionFactory(std::move(workDir)),
      m_fixedInstallPath(InstCommon::AddTrailingSlash(installPath, true, '/'))
{
}

SDPackageTransactionFactory::~SDPackageTransactionFactory() = default;

common::debug::LogChannel& SDPackageTransactionFactory::Channel() const
{
    return common::debug::channels::SDPackageTransactionFactory;
}

std::string SDPackageTransactionFactory::GetInstallPath() const
{
    // An empty fixed path means none was given, so InstCommon is asked on each call and later
    // operations see a changed install path.
    return m_fixedInstallPath.empty() ? InstCommon::GetInstallPath() : m_fixedInstallPath;
}

std::unique_ptr<updaterlib::PackageFileTask>
SDPackageTransactionFactory::_CreatePackageFileTask(updaterlib::PackageTask* task,
                                                    const updaterlib::PackageFile& file)
{
    // Every task shares m_changes with the factory, so marks and leftovers from any file reach the
    // same log.
    return std::make_unique<SDPackageFileTask>(task, file, m_workDir, GetInstallPath(), m_changes);
}

bool SDPackageTransactionFactory::CopyDBtoTmp()
{
    // The result is recorded and the journal settled even when the fetch fails; the fetch result
    // alone is returned.
    const bool fetched = _FetchDatabase();
    _RecordFetchedDatabase(fetched);
    _SettleJournal();
    return fetched;
}

bool SDPackageTransactionFactory::_FetchDatabase()
{
    if (!_ResolvePending())
    {
        // The drive's database is older than the work folder's; keep the newer one.
        return false;
    }
    const std::string source = FileIn(GetInstallPath(), kDatabaseName);
    const std::string destination = FileIn(m_workDir, kDatabaseName);
    // An old work copy is removed before anything is fetched; if it cannot be removed, the fetch
    // fails.
    if (common::file::Exists(Ref(destination)) && !common::file::RemoveFile(Ref(destination)))
    {
        LOG_ERROR(Channel(), "Failed to remove old database file '%s'.") % destination;
        return false;
    }
    const std::string fresh = FileIn(GetInstallPath(), kDatabaseNewName);
    if (common::file::Exists(Ref(fresh)))
    {
        // A replacement of the drive's database was cut off. A whole new copy is the drive's database:
        // it is put in place when it can be, and kept as it is when it cannot. A torn one is dropped
        // and the database before it stays.
        if (InstCommon::CopyFileW(fresh, destination, nullptr, nullptr) && IsSoundDatabase(destination))
        {
            // Move takes the destination first, as at the write-back, so this puts fresh in place
            // of source.
            if (common::file::Move(Ref(source), Ref(fresh)))
            {
                LOG_WARNING(Channel(), "Finished an interrupted replacement of '%s'") % source;
            }
            else
            {
                LOG_WARNING(Channel(), "Cannot put '%s' in place of '%s': it stays the database there") %
                    fresh % source;
            }
            // Either way the work folder now holds the whole new copy, so the fetch succeeded.
            return true;
        }
        LOG_WARNING(Channel(), "Dropping '%s', left incomplete by an interrupted copy") % fresh;
        // Both the partial work copy and the torn file go, and the fetch falls through to the
        // older database under the first name.
        common::file::RemoveFile(Ref(destination));
        common::file::RemoveFile(Ref(fresh));
    }
    if (!common::file::Exists(Ref(source)))
    {
        LOG_INFO(Channel(), "No package database at '%s'") % source;
        // A drive without a database gives false with only an info log.
        return false;
    }
    return InstCommon::CopyFileW(source, destination, nullptr, nullptr);
}

bool SDPackageTransactionFactory::CopyDBfromTmp()
{
    if (!_MayWriteDatabase())
    {
        return false;
    }
    const std::string installPath = GetInstallPath();
    // An empty result skips the copy of package.dat.
    const std::string packageDat = _PackageDatSource();
    // A failed copy of "package.dat" is reported but does not keep the database from the drive.
    if (!packageDat.empty() &&
        !InstCommon::CopyFileW(packageDat, FileIn(installPath, kPackageDatName), nullptr, nullptr))
    {
        LOG_ERROR(Channel(), "Copying '%s' to '%s' failed: %u") % packageDat % installPath %
            platform::GetLastError();
    }
    const std::string source = FileIn(m_workDir, kDatabaseName);
    const std::string target = FileIn(installPath, kDatabaseName);
    // Copied whole under the second name, then put in place in one step. When only the second name
    // holds a database (its replacement could not be finished), it stays until the first name holds a
    // whole copy.
    const std::string fresh = FileIn(installPath, kDatabaseNewName);
    // Only the second name holds a sound database when an earlier replacement wrote it but never
    // moved it. In that case the work copy goes straight to the first name, and the second name is
    // removed only after that copy succeeded. Otherwise the work copy goes to the second name and
    // Move puts it over the first, so a failed copy leaves the first name untouched.
    const bool onlyFresh = !common::file::Exists(Ref(target)) && IsSoundDatabase(fresh);
    const bool copied = onlyFresh ? InstCommon::CopyFileW(source, target, nullptr, nullptr) &&
                                        common::file::RemoveFile(Ref(fresh))
                                  : InstCommon::CopyFileW(source, fresh, nullptr, nullptr) &&
                                        common::file::Move(Ref(target), Ref(fresh));
    // The error is captured before the log call and passed on with the result; it is 0 when the
    // copy succeeded.
    const std::uint32_t error = copied ? 0 : platform::GetLastError();
    if (!copied)
    {
        LOG_ERROR(Channel(), "Copying the package database '%s' to '%s' failed: %u") % source % target %
            error;
    }
    return _DatabaseCopiedBack(copied, error);
}

std::vector<std::string> SDPackageTransactionFactory::_ListTargetFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // What a linked folder holds is not the install folder's: its files are never cleaned up.
    std::string below = GetInstallPath();
    // Each part of folder is added to the install path in turn and checked: for "a/b" it checks
    // <install>/a, then <install>/a/b. The first link found ends the listing with no names.
    for (const std::filesystem::path& part : std::filesystem::path(folder))
    {
        below = WizardPackageFileTask::JoinPath(below, part.string(), "", '/');
        if (common::file::IsLink(Ref(below)))
        {
            LOG_INFO(Channel(), "'%s' is a link: nothing behind it is cleaned up") % below;
            return names;
        }
    }
    // Errors are held in error rather than thrown. A folder that cannot be opened yields no names,
    // and only regular files are listed, so subfolders and entries whose type cannot be read are
    // left out.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             WizardPackageFileTask::JoinPath(GetInstallPath(), folder, "", '/'), error))
    {
        if (entry.is_regular_file(error))
        {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

std::string SDPackageTransactionFactory::_TargetPath(const std::string& folder, const std::string& name) const
{
    return WizardPackageFileTask::JoinPath(GetInstallPath(), folder, name, '/');
}

bool SDPackageTransactionFactory::_RemoveTargetFile(const std::string& path)
{
    // A file of the install folder is deleted without passing through a link on the way.
    const std::string installPath = GetInstallPath();
    // A plain prefix test. With install "E:/app/" and path "E:/app/bin/x.dll", the remainder is
    // "bin/x.dll", which is removed below the install path.
    const bool below = path.compare(0, installPath.size(), installPath) == 0;
    // A path outside the install folder is deleted directly, without the link check.
    if (below ? common::file::RemoveFileBelow(Ref(installPath), Ref(path.substr(installPath.size())))
              : platform::DeleteFile(path))
    {
        return true;
    }
    // An already missing file counts as removed.
    const std::uint32_t error = platform::GetLastError();
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

WizardPackageTransactionFactory::TargetFile
SDPackageTransactionFactory::_TargetFileState(const std::string& path)
{
    // Any readable attributes, a folder's included, count as Present; only not-found errors mean
    // Missing.
    if (platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES)
    {
        return TargetFile::Present;
    }
    const std::uint32_t error = platform::GetLastError();
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND
               ? TargetFile::Missing
               : TargetFile::Unreachable;
}

bool SDPackageTransactionFactory::_MoveTargetFile(const std::string& from, const std::string& to)
{
    // No flags: an existing destination fails, and nothing is copied across file systems.
    return platform::MoveFileEx(from, to, 0);
}

std::optional<std::string> SDPackageTransactionFactory::_TargetFileDigest(const std::string& path)
{
    return FileDigest(path);
}

bool SDPackageTransactionFactory::_WriteTargetFile(const std::string& path, const std::string& bytes)
{
    // Whole under a name of its own first, which meets no other file.
    const std::string partial = TargetJournal::PartialName(path, TargetJournal::NewToken());
    // The result is not checked: a parent that could not be created makes the open below fail.
    common::file::CreateDirPath(Ref(std::filesystem::path(path).parent_path().string()));
    common::file::File file(Ref(partial));
    // Errors go back to the caller instead of the log; the file's own error is read before Close.
    file.SetLogErrors(false);
    const bool written =
        file.privOpen(common::file::File::kModeCreate) && file.Write(bytes.data(), bytes.size());
    const std::uint32_t error = file.GetLastError();
    file.Close();
    // Move puts the partial file in place of path only after the whole write. On any failure the
    // partial file is deleted and its cause restored as the last error, with ERROR_WRITE_FAULT
    // when none was set, so callers that read the last error see a nonzero cause.
    if (!written || !common::file::Move(Ref(path), Ref(partial)))
    {
        const std::uint32_t cause = written ? platform::GetLastError() : error;
        platform::DeleteFile(partial);
        platform::SetLastError(cause != 0 ? cause : platform::ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

std::optional<std::string> SDPackageTransactionFactory::_ReadTargetFile(const std::string& path,
                                                                        std::uint64_t limit)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file that cannot be sized, or is larger than limit, is not read, so limit bounds the
    // memory a file from the drive can take. A file of exactly limit bytes is still read.
    if (error || size > limit)
    {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    {
        return std::nullopt;
    }
    return bytes;
}

void SDPackageTransactionFactory::_ReadTargetFileHere(
    const std::string& path, const std::function<void(const std::string& local)>& read)
{
    // The drive is reachable by path, so read gets the target path itself.
    read(path);
}

bool SDPackageTransactionFactory::_TargetIgnoresCase() const
{
    std::filesystem::path folder = GetInstallPath();
    std::error_code error;
    // The walk goes from the install folder toward the root until a name with a letter exists on
    // disk. For "E:/Apps/new/" that does not exist yet, the trailing '/' gives an empty name, so
    // "new" is taken and tried as "NEW" but not found. Then "Apps" becomes "aPPS"; if E:/Apps
    // exists, it is compared with E:/aPPS.
    for (folder = folder.lexically_normal(); !folder.empty(); folder = folder.parent_path())
    {
        std::string name = folder.filename().string();
        if (name.empty())
        {
            folder = folder.parent_path();
            name = folder.filename().string();
        }
        bool swapped = false;
        for (char& c : name)
        {
            if (std::isalpha(static_cast<unsigned char>(c)) != 0)
            {
                c = std::isupper(static_cast<unsigned char>(c)) != 0 ? static_cast<char>(std::tolower(c))
                                                                     : static_cast<char>(std::toupper(c));
                swapped = true;
            }
        }
        if (swapped && std::filesystem::exists(folder, error))
        {
            // When the swapped name does not exist, as on a case-sensitive file system, equivalent
            // reports an error and returns false.
            return std::filesystem::equivalent(folder, folder.parent_path() / name, error);
        }
        // The walk ends at the root or when no parent is left; with no name to test, the file
        // system is taken to ignore case.
        if (folder == folder.root_path())
        {
            break;
        }
    }
    return true;
}
