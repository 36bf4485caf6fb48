/*
 * Measures the used and free space of the simulated device's storages: the root folder or a
 * configured card folder. StorageOf maps a stored path to a card by comparing folded names of its
 * first component, and CardFolder resolves a card index to its host folder. UsedBytes walks that
 * folder tree and sums the sizes of regular files, and SpaceOf sets that sum against a configured
 * capacity, or asks the host volume when the root has none. Every folder below the top one is
 * opened relative to its parent's descriptor and never through a symbolic link.
 */
#include "tools/device_simulator/StorageSpace.h"

#include "tools/device_simulator/DevicePath.h"
#include "tools/device_simulator/DeviceText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

namespace tools::device_simulator
{
namespace
{

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// A folder below `parent` (a folder's descriptor, or AT_FDCWD for a host path), never through a link.
Folder OpenFolder(int parent, const char* name)
{
    // O_DIRECTORY fails on anything but a folder and O_NOFOLLOW fails on a link, so the walk
    // cannot leave the tree through a link.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    // When fdopendir fails, the descriptor is still open and must be closed here; once it
    // succeeds, closedir closes it through the DIR.
    if (dir == nullptr && fd >= 0)
    {
        ::close(fd);
    }
    // A null dir gives an empty Folder, which tests false; unique_ptr calls closedir only for a
    // non-null pointer.
    return Folder(dir, ::closedir);
}

// Sums the regular files below a folder that the device shows, without following links. For the
// root, the card folders directly below it are left out: each card counts on its own. The walk
// comes before the first write of every file, so each entry costs one stat relative to its folder.
std::uint64_t SumFolder(const DeviceConfig& config, DIR* folder, bool isRoot)
{
    std::uint64_t total = 0;
    // Entries the device hides are skipped before any stat is made.
    while (const dirent* entry = ::readdir(folder))
    {
        if (!IsShownName(entry->d_name, isRoot))
        {
            continue;
        }
        struct stat info
        {
        };
        // An entry that vanished or cannot be stat'd after readdir is skipped, so the sum does not
        // fail. A link is reported as a link, which is neither regular nor a folder, so it adds
        // nothing.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            continue;
        }
        if (S_ISREG(info.st_mode))
        {
            total += static_cast<std::uint64_t>(info.st_size);
        }
        else if (S_ISDIR(info.st_mode) && !(isRoot && StorageOf(config, entry->d_name) >= 0))
        {
            // A subfolder that cannot be opened adds 0 rather than failing the whole sum. Card
            // folders directly below the root were excluded above, so UsedBytes counts each card
            // on its own.
            if (const Folder below = OpenFolder(::dirfd(folder), entry->d_name))
            {
                total += SumFolder(config, below.get(), false);
            }
        }
    }
    return total;
}

std::optional<std::uint64_t> SumFolder(const DeviceConfig& config, const std::string& folder, bool isRoot)
{
    const Folder opened = OpenFolder(AT_FDCWD, folder.c_str());
    // Only a failure to open the top folder makes the result empty.
    if (!opened)
    {
        return std::nullopt;
    }
    return SumFolder(config, opened.get(), isRoot);
}

} // namespace

int StorageOf(const DeviceConfig& config, const std::string& relative)
{
    // For a path with no '/', find returns npos and substr takes the whole string, so "Card/a.txt"
    // and "Card" both give "Card".
    const std::u32string first = FoldName(relative.substr(0, relative.find('/')));
    for (size_t i = 0; i < config.cards.size(); ++i)
    {
        // Both sides are folded the same way before comparing. When two cards fold to the same
        // name, the first one wins.
        if (FoldName(config.cards[i].folder) == first)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::string> CardFolder(const DeviceConfig& config, int card)
{
    // The root (-1) and any index past the configured cards give nothing.
    if (card < 0 || static_cast<size_t>(card) >= config.cards.size())
    {
        return std::nullopt;
    }
    const auto name = Utf8ToUtf16(config.cards[static_cast<size_t>(card)].folder);
    ResolvedPath resolved;
    // The card folder is resolved like a device path below the root, so it must exist as a folder.
    // A name that fails to convert also gives nothing.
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
    // A missing card folder yields nothing, not zero.
    return folder ? SumFolder(config, *folder, false) : std::nullopt;
}

std::optional<StorageSpace> SpaceOf(const DeviceConfig& config, int storage)
{
    StorageSpace space;
    std::optional<std::uint64_t> capacity;
    if (storage < 0)
    {
        space.devicePath = "\\";
        // A configured root capacity takes precedence. Only without one is the host volume asked,
        // and then the tree is not walked at all.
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
            // f_bavail counts the blocks an unprivileged process may use, and f_frsize is the
            // block size both counts are given in.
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
    // A use above the capacity clamps free space to 0. For example, capacity 100 with 150 used
    // gives free 0 and total 100, while 30 used gives free 70.
    space.freeBytes = *used < *capacity ? *capacity - *used : 0;
    return space;
}

} // namespace tools::device_simulator
