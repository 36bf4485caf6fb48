#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace updaterlib
{

// File modes on the target.
constexpr int32_t kFileModeNotPresent = 1;
constexpr int32_t kFileModeDownloading = 2;
constexpr int32_t kFileModeDownloaded = 3;
constexpr int32_t kFileModeVerified = 4;
constexpr int32_t kFileModeInstalled = 5;

// One file of a package, copied by value.
struct PackageFile
{
    std::string filePath;   // relative to its target folder
    std::string targetDir;  // folder below the install directory; may be empty
    std::vector<uint8_t> md5; // expected digest: 16 bytes, or empty when none is known
    std::string sourcePath; // complete download URL
    int32_t mode = kFileModeNotPresent;
    int32_t id = -1;        // row id in the package database
    int32_t packageId = -1; // row id of the owning package

    std::string GetFilePath() const { return filePath; }
    std::string GetTargetDir() const { return targetDir; }
    std::string GetSourcePath() const { return sourcePath; }
    // Where the file goes below the install folder: its target folder and its path, joined by '/'.
    std::string GetPathBelowInstallFolder() const
    {
        return targetDir.empty() ? filePath : targetDir + "/" + filePath;
    }
};

} // namespace updaterlib
