#pragma once

#include "tools/device_simulator/DeviceConfig.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tools::device_simulator
{

// A storage of the device: the root (card index -1) or one of the configured cards.
struct StorageSpace
{
    std::string devicePath; // "\" or "\<card folder>"
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};

// The storage that holds a path below the root ('/' separated, as stored): the index of the card
// whose folder is its first component, or -1 for the root.
int StorageOf(const DeviceConfig& config, const std::string& relative);

// Host folder of a configured card; nothing when it does not exist.
std::optional<std::string> CardFolder(const DeviceConfig& config, int card);

// Bytes held by the files of a storage. The root's count leaves out the card folders and the
// simulator's own files. Nothing when the storage's folder cannot be read.
std::optional<std::uint64_t> UsedBytes(const DeviceConfig& config, int storage);

// Free and total bytes of a storage: a configured capacity minus the bytes used (never below 0), or
// for a root without a capacity, the host volume's free and total space. Nothing when they cannot
// be had.
std::optional<StorageSpace> SpaceOf(const DeviceConfig& config, int storage);

} // namespace tools::device_simulator
