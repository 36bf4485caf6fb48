#pragma once

#include "libs/platform/WindowsError.h"

#include <cstdint>

namespace tools::device_simulator
{

// The Windows error codes the simulated device reports through CeGetLastError.
using platform::ERROR_ACCESS_DENIED;
using platform::ERROR_ALREADY_EXISTS;
using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_DISK_FULL;
using platform::ERROR_FILE_EXISTS;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INSUFFICIENT_BUFFER;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_NAME;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_NO_MORE_FILES;
using platform::ERROR_PATH_NOT_FOUND;
using platform::ERROR_SUCCESS;

// A program the device cannot run.
inline constexpr std::uint32_t ERROR_BAD_EXE_FORMAT = 193;

} // namespace tools::device_simulator
