#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rules of the storage page that need no window: the texts of its list items and of its space
// line, which storage it preselects and whether a storage has room enough.
namespace StorageChoice
{

// Bytes as megabytes with two decimals, such as "1.50".
std::string Megabytes(std::uint64_t bytes);

// A device storage's list item: a leading blank, the path and its free megabytes: " \Storage Card (12.00
// MB)".
std::string DeviceItemText(const std::string& path, std::uint64_t freeBytes);

// A PC drive's list item: the root and its free megabytes: "/media/card/ (12.00 MB)".
std::string CardItemText(const std::string& root, std::uint64_t freeBytes);

// The space line: the required-space text followed by the megabytes, or the enough-space text when
// nothing is required.
std::string SpaceLine(std::uint64_t requiredBytes, const std::string& requiredText,
                      const std::string& enoughText);

// The device storage to preselect, by its index in the order read: with nothing required the one with
// the most free bytes (the later one of equals), otherwise the first with at least the required free
// bytes. Nothing when no storage qualifies (the list's first item is then taken).
std::optional<std::size_t> PreselectDevice(const std::vector<std::uint64_t>& freeBytes,
                                           std::uint64_t requiredBytes);

// The PC drive to preselect: with nothing required the one with the most free bytes (the later one of
// equals), otherwise the last drive.
std::optional<std::size_t> PreselectCard(const std::vector<std::uint64_t>& freeBytes,
                                         std::uint64_t requiredBytes);

// True when both the free and the total bytes reach the required bytes.
bool HasRoom(std::uint64_t freeBytes, std::uint64_t totalBytes, std::uint64_t requiredBytes);

} // namespace StorageChoice
