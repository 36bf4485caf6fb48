/*
 * Holds a card folder through platform::FileLock or a device through platform::NamedLock, and maps
 * the attempt to a Result that is logged on VelWizard. Each Lock call first releases any earlier
 * hold, so an object holds at most one target. A failed attempt also releases.
 */
#include "tools/rovenna_wizard/common/TargetLock.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/FileLock.h"
#include "libs/platform/NamedLock.h"
#include "libs/platform/WindowsError.h"

namespace
{

using common::debug::channels::VelWizard;

const char* Outcome(TargetLock::Result result)
{
    return result == TargetLock::Result::Held   ? "held"
           : result == TargetLock::Result::Busy ? "held by another wizard"
                                                : "not available";
}

// The name a device is held by: the same for every wizard on the PC that meets the device.
std::string DeviceLockName(const std::string& identity)
{
    // The same identity yields the same name in every wizard, so they all compete for one lock.
    return "tarvessa-wizard/device/" + identity;
}

} // namespace

TargetLock::TargetLock() = default;

TargetLock::~TargetLock() = default;

TargetLock::Result TargetLock::_Outcome(bool held)
{
    if (held)
        return Result::Held;
    // The error is captured before Release, which could overwrite it, and restored so the caller
    // can still read why. A sharing violation means another holder (Busy); any other error gives
    // Unavailable.
    const std::uint32_t error = platform::GetLastError();
    Release();
    platform::SetLastError(error);
    return error == platform::ERROR_SHARING_VIOLATION ? Result::Busy : Result::Unavailable;
}

TargetLock::Result TargetLock::LockCard(const std::string& root)
{
    // Dropping the previous hold first means switching targets never keeps the old one.
    Release();
    m_cardLock = std::make_unique<platform::FileLock>();
    const Result result = _Outcome(m_cardLock->TryLockFolder(root));
    LOG_INFO(VelWizard, "Lock of the card folder '%s': %s") % root % Outcome(result);
    return result;
}

TargetLock::Result TargetLock::LockDevice(const std::string& identity)
{
    Release();
    m_deviceLock = std::make_unique<platform::NamedLock>();
    const std::string name = DeviceLockName(identity);
    const Result result = _Outcome(m_deviceLock->TryLock(name));
    LOG_INFO(VelWizard, "Lock of the device '%s' (%s): %s") % identity % name % Outcome(result);
    return result;
}

void TargetLock::Release()
{
    m_cardLock.reset();
    m_deviceLock.reset();
}
