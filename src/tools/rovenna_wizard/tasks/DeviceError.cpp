/*
 * Turns failed device calls and copy results into error codes. Falls back to ERROR_GEN_FAILURE so
 * that a failure never reports 0.
 */
#include "tools/rovenna_wizard/tasks/DeviceError.h"

#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/device/RapiTable.h"

std::uint32_t LastDeviceError()
{
    // The device library may not provide this function. In that case, as with a zero error, the
    // general failure stands in.
    const auto getLastError = RapiTable::Api().CeGetLastError;
    const std::uint32_t error = getLastError != nullptr ? getLastError() : 0;
    return error != 0 ? error : platform::ERROR_GEN_FAILURE;
}

std::uint32_t DeviceCopyError(int copyResult)
{
    switch (copyResult)
    {
    case RapiConnector::kNotConnected:
        return platform::ERROR_DEVICE_NOT_CONNECTED;
    case RapiConnector::kSourceUnreadable:
    {
        // Only this case reads the PC's own last error, since the step that failed was reading the
        // source on the PC.
        const std::uint32_t error = platform::GetLastError();
        return error != 0 ? error : platform::ERROR_GEN_FAILURE;
    }
    case RapiConnector::kCancelled:
        return platform::ERROR_CANCELLED;
    default:
        return LastDeviceError();
    }
}
