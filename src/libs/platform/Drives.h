#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PC's removable drives: the folders where removable block devices (USB sticks, card readers)
// are mounted. The environment variable TARVESSA_DRIVES, folders separated by ':', replaces the list
// (tests and the demo use it); it may be set but empty, which means no drive.
namespace platform
{

struct RemovableDrive
{
    std::string root;  // the mount folder, with a trailing '/'
    std::string label; // the mount folder's own name ("" for "/")
};

// The removable drives in the order the system lists them (TARVESSA_DRIVES in its order; otherwise
// the mount table's order). A folder mounted twice is listed once.
std::vector<RemovableDrive> GetRemovableDrives();

// Free bytes available to the caller and total bytes of the volume that holds the folder; false
// when they cannot be had.
bool GetDriveSpace(const std::string& root, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

} // namespace platform
