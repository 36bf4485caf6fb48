#pragma once

#include "libs/ui/Dialog.h"
#include "tools/rovenna_wizard/ui/InstallWizard.h"

#include <cstdint>
#include <string>
#include <vector>

class FavouritesTarget;
class wxListCtrl;

namespace common::setting
{
class ISetting;
}

// The favourites page of the main dialog. The favourites of the target (one category file each in the
// application's "favorites" folder, on the device or the card) are copied into a local folder and
// listed with their point counts, read there with the favourites library. A category can be removed
// from the target and exported as ".bef" files, one or all (each a plain copy of the target's file).
// Rows show the category's display name; the commands act on the file each row was read from.
// UI thread only.
class TabFav : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 157;
    static constexpr int kList = 1141;
    static constexpr int kProgressBar = 1125;
    static constexpr int kCounter = 1142;
    static constexpr int kProgressLine = 1143;
    static constexpr int kRefresh = 1139;
    static constexpr int kAdd = 1137;
    static constexpr int kRemove = 1138;
    static constexpr int kExport = 23;
    static constexpr int kExportAll = 1001;

    // The extension of exported categories.
    static constexpr const char* kExportExtension = ".bef";

    // localFolder receives the copies of the target's files (emptied on every refresh).
    TabFav(common::setting::ISetting& settings, std::string localFolder, wxWindow* parent = nullptr);
    ~TabFav() override;

    wxListCtrl* GetList() const;
    // The file of the target that a row was read from.
    std::string GetRowFile(long row) const;
    const std::string& GetLocalFolder() const { return m_localFolder; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    // Copies the target's files into the local folder and lists their categories; with keepExisting
    // the rows and copies stay and only files not listed yet are copied.
    void LoadFavourites(bool keepExisting);
    void OnRefresh();
    void OnAdd();
    void OnRemove();
    void OnExport();
    void OnExportAll();
    bool FetchFavouritesFile(FavouritesTarget& target, const std::string& name,
                             const std::string& destination);
    // Shows a copy's progress: "<path> (<percent>%)" and the bar.
    void OnImportProgress(const std::string& path, std::uint64_t done, std::uint64_t total);
    void _ShowProgress(bool show);
    void _UpdateSelectionButtons();
    long _SelectedRow() const;
    bool _IsListed(const std::string& fileName) const;

    common::setting::ISetting& m_settings;
    const std::string m_localFolder;
    // The target file of each row, by the row's item data.
    std::vector<std::string> m_rowFiles;
    UiConnectionPrompt m_prompt;
};
