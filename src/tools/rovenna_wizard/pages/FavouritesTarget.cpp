#include "tools/rovenna_wizard/pages/FavouritesTarget.h"

#include "libs/common/thread/ScopedLock.h"
#include "libs/platform/FileSystem.h"
#include "tools/rovenna_wizard/common/CopyFile.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/pages/ExportScratchFile.h"
#include "velmarlib/favorites/Favorites.h"

namespace
{

bool ReportCopy(const char* path, std::uint64_t done, std::uint64_t total,
                const FavouritesTarget::Progress& progress)
{
    if (progress)
        progress(path, done, total);
    return true; // a copy is never stopped from here
}

bool ReportDeviceCopy(const char16_t* name, std::uint64_t, std::uint64_t done, std::uint64_t total,
                      std::uint64_t, void* context)
{
    return ReportCopy(common::string::Utf8String(name).c_str(), done, total,
                      *static_cast<const FavouritesTarget::Progress*>(context));
}

bool ReportCardCopy(const char* folder, std::uint64_t, std::uint64_t copied, std::uint64_t total, double,
                    void* context)
{
    return ReportCopy(folder, copied, total, *static_cast<const FavouritesTarget::Progress*>(context));
}

std::string FileNameOf(const common::string::Utf8String& path)
{
    const std::string text(path.c_str());
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace

FavouritesTarget::FavouritesTarget(DeviceConnectionPrompt& prompt)
    : m_prompt(prompt), m_device(InstCommon::Target().deviceMode)
{
    m_folder = InstCommon::GetInstallPath() + kFolderName + (m_device ? "\\" : "/");
}

bool FavouritesTarget::_Connected()
{
    return !m_device || InstCommon::CheckDeviceConnection(m_connector, m_prompt);
}

std::optional<std::vector<std::string>> FavouritesTarget::ListNames()
{
    if (!_Connected())
        return std::nullopt;
    return m_device ? m_connector.ListDirectory(m_folder)
                    : InstCommon::ListFilesRecursive(m_folder, "*", true);
}

bool FavouritesTarget::Fetch(const std::string& name, const std::string& destination,
                             const Progress& progress)
{
    if (!_Connected())
        return false;
    // Written whole under a name of its own beside the destination, then put in its place in one step:
    // a failed or killed copy never leaves a piece where an earlier file was.
    ExportScratchFile scratch(InstCommon::GetWorkDir(), destination);
    if (scratch.GetPath().empty())
        return false;
    void* context = const_cast<Progress*>(&progress);
    const bool copied =
        m_device
            ? m_connector.CopyFileFromDevice(scratch.GetPath(), m_folder + name, ReportDeviceCopy, context)
            : InstCommon::CopyFileW(m_folder + name, scratch.GetPath(), ReportCardCopy, context);
    return copied && scratch.MoveToDestination();
}

bool FavouritesTarget::Remove(const std::string& name)
{
    if (!_Connected())
        return false;
    const std::string path = m_folder + name;
    if (m_device)
    {
        m_connector.SetFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
        return m_connector.DeleteFile(path);
    }
    // Never through a linked "favorites" folder; a link named as the category goes as a link.
    return InstCommon::DeleteFileIn(m_folder, name);
}

std::optional<FavouritesRow> ReadFavouritesRow(common::setting::ISetting& settings, const std::string& folder,
                                               const std::string& fileName)
{
    using velmarlib::favorites::FavCat;
    using velmarlib::favorites::Favorites;
    // The update service may unload the instance from its thread: the lock keeps the categories open
    // until they have been read.
    common::thread::ScopedLock lock(Favorites::InstanceLock());
    Favorites favorites(settings, folder);
    favorites.Load();
    FavCat* category = favorites.GetCategory(fileName.c_str());
    for (int i = 0; category == nullptr && i < favorites.GetCategoryCount(); ++i)
    {
        if (FileNameOf(favorites.GetCategoryAt(i)->GetPath()) == fileName)
            category = favorites.GetCategoryAt(i);
    }
    if (category == nullptr)
        return std::nullopt;
    return FavouritesRow{fileName, category->GetDisplayName().c_str(), category->CountMatching("")};
}
