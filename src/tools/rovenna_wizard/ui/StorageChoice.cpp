/*
 * Builds the storage page's list and space-line texts and picks which entry to preselect, all from
 * plain byte counts with no window code. The three text builders share Megabytes for their
 * numbers. The two preselect functions walk the free sizes in the order they were read and return
 * an index into that same order.
 */
#include "tools/rovenna_wizard/ui/StorageChoice.h"

#include <boost/format.hpp>

namespace StorageChoice
{

std::string Megabytes(std::uint64_t bytes)
{
    // Divides by 1024 twice before formatting, so 1572864 bytes become 1.5 and print as "1.50",
    // while 1000 bytes print as "0.00".
    return (boost::format("%.2f") % (static_cast<double>(bytes) / 1024.0 / 1024.0)).str();
}

std::string DeviceItemText(const std::string& path, std::uint64_t freeBytes)
{
    return " " + path + " (" + Megabytes(freeBytes) + " MB)";
}

std::string CardItemText(const std::string& root, std::uint64_t freeBytes)
{
    return root + " (" + Megabytes(freeBytes) + " MB)";
}

std::string SpaceLine(std::uint64_t requiredBytes, const std::string& requiredText,
                      const std::string& enoughText)
{
    // Zero is the only required size that switches the line to the enough-space text; a single
    // required byte still prints as "0.00 MB".
    if (requiredBytes == 0)
    {
        return enoughText;
    }
    return requiredText + " " + Megabytes(requiredBytes) + " MB";
}

std::optional<std::size_t> PreselectDevice(const std::vector<std::uint64_t>& freeBytes,
                                           std::uint64_t requiredBytes)
{
    // Signed 64-bit comparisons, as the list has always made them.
    std::int64_t best = static_cast<std::int64_t>(requiredBytes);
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < freeBytes.size(); ++i)
    {
        const auto free = static_cast<std::int64_t>(freeBytes[i]);
        // With a requirement, best stays fixed and !chosen keeps the first fit: free sizes 3, 8
        // and 12 with 7 required give index 1. With none, best rises to each pick and >= lets a
        // later equal size win: sizes 5, 9 and 9 give index 2.
        if (free >= best && (!chosen || requiredBytes == 0))
        {
            chosen = i;
            if (requiredBytes == 0)
            {
                best = free;
            }
        }
    }
    return chosen;
}

std::optional<std::size_t> PreselectCard(const std::vector<std::uint64_t>& freeBytes,
                                         std::uint64_t requiredBytes)
{
    std::int64_t best = 0;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < freeBytes.size(); ++i)
    {
        const auto free = static_cast<std::int64_t>(freeBytes[i]);
        // With a requirement, best stays 0, so every non-negative size qualifies and the last
        // index wins. With none, the scan behaves as in PreselectDevice.
        if (free >= best)
        {
            chosen = i;
            if (requiredBytes == 0)
            {
                best = free;
            }
        }
    }
    return chosen;
}

bool HasRoom(std::uint64_t freeBytes, std::uint64_t totalBytes, std::uint64_t requiredBytes)
{
    return freeBytes >= requiredBytes && totalBytes >= requiredBytes;
}

} // namespace StorageChoice
