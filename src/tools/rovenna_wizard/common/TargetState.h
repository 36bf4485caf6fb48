#pragma once

#include "tools/rovenna_wizard/device/Storages.h"

#include <cstdint>

// Which target the wizard works on: the device (reached over the device connection) or a
// removable drive of the PC, and which storage on it. One process-wide instance
// (InstCommon::Target), used on the UI thread only.
struct TargetState
{
    static constexpr std::int32_t kRunModeUnset = -1;
    static constexpr std::int32_t kRunModeInstallOnly = 1;
    static constexpr std::int32_t kRunModeNormal = 2;

    bool deviceMode = false;
    MountPoint device;  // the chosen storage of the device
    LogicalDrive drive; // the chosen PC drive
    std::int32_t runMode = kRunModeUnset;
    // Set by a page that keeps the wait cursor up itself; the connection check then leaves the cursor alone.
    bool cursorHeld = false;
};
