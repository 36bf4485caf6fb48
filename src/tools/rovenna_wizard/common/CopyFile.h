#pragma once

#include <cstdint>
#include <string>

namespace InstCommon
{

// Called after each chunk of CopyFileW with the destination's folder, the bytes written by the
// chunk, the bytes written so far, the source's size, 0.0 (the size when source and destination are
// the same file) and the caller's context. Returning false stops the copy.
using CopyProgressFn = bool (*)(const char* folder, std::uint64_t chunk, std::uint64_t copied, std::uint64_t total,
                                double extra, void* context);

inline constexpr std::uint64_t kCopyChunkBytes = 1048576;

// Copies a PC file in chunks of 1 MiB, creating the destination's missing folders and overwriting a
// read-only destination. The callback runs once per chunk read, so a size that is a multiple of the
// chunk (an empty file too) ends with a call for 0 bytes. Source and destination naming the same
// file copy nothing: one callback call reports the whole size. A failed or stopped copy removes the
// partial destination. Failures are logged on the wizard's channel.
bool CopyFileW(const std::string& source, const std::string& destination, CopyProgressFn progress, void* context);

} // namespace InstCommon
