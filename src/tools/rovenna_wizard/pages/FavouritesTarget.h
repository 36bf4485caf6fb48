#pragma once

#include "tools/rovenna_wizard/device/RapiConnector.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DeviceConnectionPrompt;

namespace common::setting
{
class ISetting;
}

// The favourites folder of the chosen target: "favorites" in the application folder, on the device
// (each operation checks the connection first) or on the card. UI thread only.
class FavouritesTarget
{
public:
    // A copy's progress: the path the copy names, the bytes done and the bytes in all.
    using Progress = std::function<void(const std::string& path, std::uint64_t done, std::uint64_t total)>;

    // The favourites' folder below the install folder.
    static constexpr const char* kFolderName = "favorites";

    // The folder of the target chosen now (InstCommon::Target()).
    explicit FavouritesTarget(DeviceConnectionPrompt& prompt);

    // Ends in the target's separator.
    const std::string& GetFolder() const { return m_folder; }
    // The names of the folder's files, sub-folders left out; nothing when the device does not answer.
    std::optional<std::vector<std::string>> ListNames();
    // Copies the file `name` of the folder to a PC path; false without a connection or when the copy
    // fails. The copy goes to a scratch file beside the path (ExportScratchFile) and takes the path's
    // place only when whole, so an earlier file there stays as it was until then, and after a failure.
    bool Fetch(const std::string& name, const std::string& destination, const Progress& progress);
    // Deletes the file `name` of the folder, read-only or not.
    bool Remove(const std::string& name);

private:
    bool _Connected();

    DeviceConnectionPrompt& m_prompt;
    RapiConnector m_connector;
    bool m_device;
    std::string m_folder;
};

// One category as the favourites page lists it.
struct FavouritesRow
{
    std::string fileName;
    std::string displayName;
    int pointCount = 0;
};

// Opens the favourites library over the folder and reads the category kept in the file `fileName`:
// the category of that name, or else the one whose file it is (a renamed category keeps its file
// name). Nothing when the file holds no category. Holds the library's instance lock meanwhile.
std::optional<FavouritesRow> ReadFavouritesRow(common::setting::ISetting& settings, const std::string& folder,
                                               const std::string& fileName);
