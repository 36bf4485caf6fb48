#pragma once

#include <memory>
#include <string>

namespace platform
{
class FileLock;
}

// Keeps a second wizard off the target this one works on, for as long as the object holds it: two
// wizards with their own work folders would each write back the package database they fetched and
// undo what the other did on the target. The system lets go of the hold when the holder's process ends
// in any way, so a killed wizard never locks a target out.
//
// A card folder is held by a lock of the folder itself, so nothing is written onto the card; a device
// by a lock file of this PC named after the device's identity (DeviceIdentity), in the user's runtime
// folder ($XDG_RUNTIME_DIR, else a folder of the user's own in the temporary folder). UI thread only.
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

    // The folder of this PC that holds the devices' lock files; created (for the user alone) when
    // missing. Empty when there is none.
    static std::string LockFolder();

private:
    Result _Outcome(bool held);

    std::unique_ptr<platform::FileLock> m_lock;
};
