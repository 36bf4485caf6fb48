/*
 * Lists removable drives either from the colon-separated TARVESSA_DRIVES variable or, when that is
 * unset, from the mount table. There, each /dev source is unescaped, traced through sysfs to its
 * whole disk, and kept when that disk's removable flag reads 1. Both paths add folders through
 * AddOnce, which turns each into a root and a label and drops repeated roots. GetDriveSpace stands
 * apart and asks statvfs about one folder.
 */
#include "libs/platform/Drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform
{

namespace
{

RemovableDrive MakeDrive(std::string folder)
{
    // Strips trailing slashes but keeps a lone "/". "/media/usb//" gives root "/media/usb/" and
    // label "usb"; "/" gives root "/" and label "".
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    RemovableDrive drive;
    const auto slash = folder.rfind('/');
    drive.label = slash == std::string::npos ? folder : folder.substr(slash + 1);
    drive.root = folder.back() == '/' ? folder : folder + "/";
    return drive;
}

void AddOnce(std::vector<RemovableDrive>& drives, std::string folder)
{
    if (folder.empty())
    {
        return;
    }
    RemovableDrive drive = MakeDrive(std::move(folder));
    // Compares the normalised roots, so "/mnt/a" and "/mnt/a/" count as one drive.
    if (std::none_of(drives.begin(), drives.end(), [&](const RemovableDrive& d) { return d.root == drive.root; }))
    {
        drives.push_back(std::move(drive));
    }
}

// Mount table fields escape blanks, tabs, newlines and backslashes as three octal digits.
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        // Needs exactly three octal digits after the backslash; the bound check makes sure indices
        // i+1 to i+3 exist. "\040" becomes a space.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; }))
        {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        }
        else
        {
            out += field[i];
        }
    }
    return out;
}

bool IsRemovableBlockDevice(const std::string& name)
{
    std::ifstream in("/sys/block/" + name + "/removable");
    int flag = 0;
    return static_cast<bool>(in >> flag) && flag == 1;
}

// The whole-disk name of a device node such as "/dev/sdb1" or "/dev/mmcblk0p1": the folder of
// /sys/class/block/<node> names its disk when the node is a partition.
std::string DiskOf(const std::string& node)
{
    // A node without a slash is taken whole, because npos + 1 wraps to 0. A trailing slash leaves
    // an empty name.
    const std::string name = node.substr(node.rfind('/') + 1);
    if (name.empty())
    {
        return {};
    }
    std::ifstream partition("/sys/class/block/" + name + "/partition");
    // Without a partition file, the node is treated as a whole disk and its own name is returned.
    if (!partition)
    {
        return name;
    }
    char resolved[4096];
    const std::string link = "/sys/class/block/" + name + "/..";
    if (::realpath(link.c_str(), resolved) == nullptr)
    {
        return {};
    }
    const std::string parent(resolved);
    // For example, the parent of sdb1 resolves to a path ending in "/sdb", which gives "sdb".
    return parent.substr(parent.rfind('/') + 1);
}

std::vector<RemovableDrive> MountedRemovableDrives()
{
    std::vector<RemovableDrive> drives;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line))
    {
        std::istringstream fields(line);
        std::string source;
        std::string target;
        // Only sources under /dev/ are considered; any other mount is skipped.
        if (!(fields >> source >> target) || source.rfind("/dev/", 0) != 0)
        {
            continue;
        }
        const std::string disk = DiskOf(UnescapeMountField(source));
        if (!disk.empty() && IsRemovableBlockDevice(disk))
        {
            AddOnce(drives, UnescapeMountField(target));
        }
    }
    return drives;
}

} // namespace

std::vector<RemovableDrive> GetRemovableDrives()
{
    const char* list = std::getenv("TARVESSA_DRIVES");
    if (list == nullptr)
    {
        return MountedRemovableDrives();
    }
    std::vector<RemovableDrive> drives;
    std::string text(list);
    size_t start = 0;
    // Testing start <= size also handles a trailing empty segment, and AddOnce ignores empty
    // pieces. "/a::/b:" yields "/a/" and "/b/"; an empty value yields no drive.
    while (start <= text.size())
    {
        const size_t end = std::min(text.find(':', start), text.size());
        AddOnce(drives, text.substr(start, end - start));
        start = end + 1;
    }
    return drives;
}

bool GetDriveSpace(const std::string& root, std::uint64_t& freeBytes, std::uint64_t& totalBytes)
{
    struct statvfs info{};
    if (root.empty() || ::statvfs(root.c_str(), &info) != 0)
    {
        return false;
    }
    // f_bavail counts the blocks open to unprivileged callers, and f_blocks the whole volume; both
    // are multiplied by the fragment size.
    freeBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

} // namespace platform
