#pragma once

#include "libs/ui/Dialog.h"

class InstallGrid;
class RovWizardDlg;
class TabInstall;

// The update page: an install grid with a size line, a button that looks for updates and one that
// starts the update. Starting the update checks the target's free space and hands over to the install
// page in install mode, where the packages are chosen and installed. Its own grid is emptied by the
// lookup and filled by nothing. UI thread only.
class TabUpdate : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kGridPlace = 1045;
    static constexpr int kLookup = 1070;
    static constexpr int kUpdate = 1071;
    static constexpr int kSizeLine = 1136;
    // The status line; nobody else looks it up.
    static constexpr int kStatusLine = 1137;
    static constexpr int kGrid = 4098;

    // Neither is owned; both outlive the page.
    TabUpdate(RovWizardDlg* mainDialog, TabInstall* installPage, wxWindow* parent = nullptr);

    // The grid while the page's window exists, else null.
    InstallGrid* GetGrid() const { return GetWindow() != nullptr ? m_grid : nullptr; }

    void OnLookup();
    void OnDownload();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    RovWizardDlg* const m_mainDialog;
    TabInstall* const m_installPage;
    InstallGrid* m_grid = nullptr; // a child window of the page
};
