#pragma once

#include <cstdint>

// The device's own last error for the calling thread, read right after a failed device call;
// ERROR_GEN_FAILURE when the device library gives none.
std::uint32_t LastDeviceError();

// The error of a failed copy to the device, by the copy's result: the device's last error for the
// steps on the device, the PC's for an unreadable source, ERROR_DEVICE_NOT_CONNECTED without a
// connection.
std::uint32_t DeviceCopyError(int copyResult);
