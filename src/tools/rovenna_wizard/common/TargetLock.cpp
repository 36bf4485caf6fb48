#include "tools/rovenna_wizard/common/TargetLock.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/FileLock.h"
#include "libs/platform/WindowsError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace
{

using common::debug::channels::VelWizard;

// A folder of the user's own: a folder (not a link) that the user owns and nobody else may write to.
bool IsOwnFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

TargetLock::TargetLock() = default;

TargetLock::~TargetLock() = default;

std::string TargetLock::LockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const std::string folder = std::string(runtime) + "/tarvessa-wizard";
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(folder))
            return folder;
    }
    std::error_code error;
    const std::string temp = std::filesystem::temp_directory_path(error).string();
    const std::string folder =
        (error ? std::string("/tmp") : temp) + "/tarvessa-wizard-" + std::to_string(::geteuid());
    // In a folder every user writes to, a name made beforehand by someone else is never used.
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(folder))
        return folder;
    LOG_ERROR(VelWizard, "No folder of the user's own for the devices' locks: '%s'") % folder;
    return {};
}

TargetLock::Result TargetLock::_Outcome(bool held)
{
    if (held)
        return Result::Held;
    const std::uint32_t error = platform::GetLastError();
    m_lock.reset();
    platform::SetLastError(error);
    return error == platform::ERROR_SHARING_VIOLATION ? Result::Busy : Result::Unavailable;
}

TargetLock::Result TargetLock::LockCard(const std::string& root)
{
    Release();
    m_lock = std::make_unique<platform::FileLock>();
    const Result result = _Outcome(m_lock->TryLockFolder(root));
    LOG_INFO(VelWizard, "Lock of the card folder '%s': %s") % root %
        (result == Result::Held   ? "held"
         : result == Result::Busy ? "held by another wizard"
                                  : "not available");
    return result;
}

TargetLock::Result TargetLock::LockDevice(const std::string& identity)
{
    Release();
    const std::string folder = LockFolder();
    if (folder.empty())
    {
        platform::SetLastError(platform::ERROR_PATH_NOT_FOUND);
        return Result::Unavailable;
    }
    m_lock = std::make_unique<platform::FileLock>();
    const std::string path = folder + "/device-" + identity + ".lock";
    const Result result = _Outcome(m_lock->TryLock(path, true));
    LOG_INFO(VelWizard, "Lock of the device '%s' (%s): %s") % identity % path %
        (result == Result::Held   ? "held"
         : result == Result::Busy ? "held by another wizard"
                                  : "not available");
    return result;
}

void TargetLock::Release()
{
    m_lock.reset();
}
