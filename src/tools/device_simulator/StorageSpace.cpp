#include "tools/device_simulator/StorageSpace.h"

#include "tools/device_simulator/DevicePath.h"
#include "tools/device_simulator/DeviceText.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tools::device_simulator
{
namespace
{

// Sums the regular files below a host folder without following links. For the root, the card
// folders directly below it are left out: each card counts on its own.
std::optional<std::uint64_t> SumFolder(const DeviceConfig& config, const std::string& folder, bool isRoot)
{
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (const FolderEntry& entry : ListFolder(folder, isRoot))
    {
        const std::string path = folder + "/" + entry.name;
        if (entry.isDirectory)
        {
            if (isRoot && StorageOf(config, entry.name) >= 0)
            {
                continue;
            }
            total += SumFolder(config, path, false).value_or(0);
        }
        else if (::lstat(path.c_str(), &info) == 0)
        {
            total += static_cast<std::uint64_t>(info.st_size);
        }
    }
    return total;
}

} // namespace

int StorageOf(const DeviceConfig& config, const std::string& relative)
{
    const std::u32string first = FoldName(relative.substr(0, relative.find('/')));
    for (size_t i = 0; i < config.cards.size(); ++i)
    {
        if (FoldName(config.cards[i].folder) == first)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::string> CardFolder(const DeviceConfig& config, int card)
{
    if (card < 0 || static_cast<size_t>(card) >= config.cards.size())
    {
        return std::nullopt;
    }
    const auto name = Utf8ToUtf16(config.cards[static_cast<size_t>(card)].folder);
    ResolvedPath resolved;
    if (!name || ResolveDevicePath(config.root, name->c_str(), false, resolved) != 0 || !resolved.isDirectory)
    {
        return std::nullopt;
    }
    return resolved.host;
}

std::optional<std::uint64_t> UsedBytes(const DeviceConfig& config, int storage)
{
    if (storage < 0)
    {
        return SumFolder(config, config.root, true);
    }
    const auto folder = CardFolder(config, storage);
    return folder ? SumFolder(config, *folder, false) : std::nullopt;
}

std::optional<StorageSpace> SpaceOf(const DeviceConfig& config, int storage)
{
    StorageSpace space;
    std::optional<std::uint64_t> capacity;
    if (storage < 0)
    {
        space.devicePath = "\\";
        capacity = config.rootCapacity;
        if (!capacity)
        {
            struct statvfs volume
            {
            };
            if (::statvfs(config.root.c_str(), &volume) != 0)
            {
                return std::nullopt;
            }
            space.freeBytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
            space.totalBytes = static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize;
            return space;
        }
    }
    else if (static_cast<size_t>(storage) < config.cards.size())
    {
        space.devicePath = "\\" + config.cards[static_cast<size_t>(storage)].folder;
        capacity = config.cards[static_cast<size_t>(storage)].capacity;
    }
    else
    {
        return std::nullopt;
    }
    const auto used = UsedBytes(config, storage);
    if (!used)
    {
        return std::nullopt;
    }
    space.totalBytes = *capacity;
    space.freeBytes = *used < *capacity ? *capacity - *used : 0;
    return space;
}

} // namespace tools::device_simulator
