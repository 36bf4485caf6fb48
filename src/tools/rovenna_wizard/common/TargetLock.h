#pragma once

#include <memory>
#include <string>

namespace platform
{
class FileLock;
class NamedLock;
} // namespace platform

// Keeps a second wizard off the target this one works on, for as long as the object holds it: two
// wizards with their own work folders would each write back the package database they fetched and
// undo what the other did on the target. The system lets go of the hold when the holder's process ends
// in any way, so a killed wizard never locks a target out.
//
// A card folder is held by a lock of the folder itself, so nothing is written onto the card; a device
// by a name of this PC made from the device's identity (DeviceIdentity, platform::NamedLock), which
// every wizard on the PC meets, whatever its environment and whoever runs it. UI thread only.
class TargetLock
{
public:
    enum class Result
    {
        Held,       // this wizard holds the target
        Busy,       // another wizard holds it
        Unavailable // no hold can be taken here (the last error says why)
    };

    TargetLock();
    ~TargetLock();
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

    // Takes the hold on a card folder (the drive's root).
    Result LockCard(const std::string& root);
    // Takes the hold on the device with this identity.
    Result LockDevice(const std::string& identity);
    void Release();

private:
    Result _Outcome(bool held);

    std::unique_ptr<platform::FileLock> m_cardLock;
    std::unique_ptr<platform::NamedLock> m_deviceLock;
};
