#pragma once

#include "libs/ui/Dialog.h"

#include <string>

// The "new favourites" dialog of the favourites page: a category name, a favourites file and an icon
// file can be entered and chosen. Nothing reads them: the import button has no action, and the back
// button ends the dialog with 3, after which the page lists what is new on the target. UI thread only.
class DlgNewFav : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 158;
    static constexpr int kFileEdit = 1013;
    static constexpr int kNameEdit = 1127;
    static constexpr int kIconEdit = 1014;
    static constexpr int kNameLabel = 1145;
    static constexpr int kFileLabel = 1146;
    static constexpr int kBack = 1147;
    static constexpr int kImport = 1148;
    static constexpr int kProgressText = 1149;
    static constexpr int kProgressBar = 1150;
    static constexpr int kIconLabel = 1151;
    static constexpr int kIconPreview = 1152;
    static constexpr int kChooseFile = 23;
    static constexpr int kChooseIcon = 24;

    explicit DlgNewFav(std::string localFolder, wxWindow* parent = nullptr);

    const std::string& GetLocalFolder() const { return m_localFolder; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    void OnBrowseFile();
    void OnBrowseIcon();

    const std::string m_localFolder;
};
