#pragma once

#include "libs/ui/Dialog.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "tools/rovenna_wizard/ui/CSubFormCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TabFav;
class TabTracks;
class TabUpdate;

// The wizard's main window, run modally for the whole program. It reads the command line, chooses the
// language, runs the install-type wizard that picks the target, then creates the pages and hosts
// them in its page area; its tab buttons switch between install, uninstall and the favourites. A wrong
// command line shows its message and ends the dialog at once; a cancelled install-type wizard ends it with
// -1. UI thread only.
class RovWizardDlg : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kBanner = 1022;
    static constexpr int kPageArea = 1023;
    static constexpr int kVersion = 1135;
    static constexpr int kInstallTab = 1000;
    static constexpr int kUninstallTab = 1123;
    static constexpr int kFavouritesTab = 1124;
    static constexpr int kTracksTab = 1126;

    // The page host's indexes of the pages.
    static constexpr int kInstallPage = 0;
    static constexpr int kUpdatePage = 1;
    static constexpr int kFavouritesPage = 2;
    static constexpr int kTracksPage = 3;

    // What the dialog takes from the application.
    struct Environment
    {
        // The command line as one text, the program's path first (JoinCommandLine builds it from argv).
        std::string commandLine;
        // Handed to the install page; see TabInstall::Environment.
        TabInstall::Environment install;
        // Where the favourites page copies the target's favourites; empty: "favorites" beside the
        // program.
        std::string favouritesFolder;
    };

    explicit RovWizardDlg(Environment environment, wxWindow* parent = nullptr);
    ~RovWizardDlg() override;

    // Hides every page and shows the given one; for the install page the tab buttons show its mode.
    void ShowPage(int index, platform::ui::Dialog* page);

    const std::vector<std::string>& GetArguments() const { return m_arguments; }
    std::int32_t GetLcid() const { return m_lcid; }
    TabInstall* GetInstallPage() const { return m_installPage.get(); }
    TabUpdate* GetUpdatePage() const { return m_updatePage.get(); }
    TabFav* GetFavouritesPage() const { return m_favouritesPage.get(); }
    TabTracks* GetTracksPage() const { return m_tracksPage.get(); }
    const CSubFormCollection& GetPageHost() const { return *m_pageHost; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnClose() override;

private:
    void OnInstallButton();
    void OnUninstallButton();
    // False when the command line is wrong (its message has been shown).
    bool _ApplyCommandLine();
    void _CreatePages();
    // The install page switches to install mode when the target holds no package database.
    void _CheckTargetDatabase();
    // Shows the tab of the page with this index pressed, and every other tab released.
    void _PressTabOf(int index);

    const Environment m_environment;
    std::vector<std::string> m_arguments;
    std::int32_t m_lcid = -1;
    std::unique_ptr<CSubFormCollection> m_pageHost;
    std::unique_ptr<TabInstall> m_installPage;
    std::unique_ptr<TabUpdate> m_updatePage;
    std::unique_ptr<TabFav> m_favouritesPage;
    std::unique_ptr<TabTracks> m_tracksPage;
};
