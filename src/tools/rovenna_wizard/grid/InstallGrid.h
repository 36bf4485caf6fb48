#pragma once

#include "tools/rovenna_wizard/grid/SuperGridCtrl.h"
#include "tools/rovenna_wizard/grid/model/InstallGridModel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The package tree of the install and update pages: the groups and packages of the package database,
// a check per package for the choice, the sizes of the choice in the host page's labels and the host's
// action button enabled while something is chosen. The choice rules live in InstallGridModel; this is
// its window. UI thread only.
class InstallGrid : public CSuperGridCtrl
{
public:
    InstallGrid();
    ~InstallGrid() override;

    // Makes the window with its image strip; false when the window or the strip cannot be made.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    InstallGridModel& GetGridModel() { return *m_grid; }
    const InstallGridModel& GetGridModel() const { return *m_grid; }

    // Empties the grid, leaves the uninstall view, detaches label 1 and sets the two titled columns.
    void InitColumns();
    void SetUninstallView(bool uninstall) { m_grid->SetUninstallView(uninstall); }
    bool IsUninstallView() const { return m_grid->IsUninstallView(); }

    // The host's labels for the chosen size (label 1) and the balance (label 2) with their prefixes,
    // and its action button; any may be null. Label 2 shows the space freed with its own prefix, when
    // one is given, where the choice frees more than it takes (InstallGridModel::Summary).
    void AttachSummary(const std::string& prefix1, wxWindow* label1, const std::string& prefix2,
                       wxWindow* label2, wxWindow* button, const std::string& freedPrefix = {});

    // Rebuilds the tree from a service that hands out the table models (CreateGroupModel and
    // CreatePackageModel, each (group, view) -> owning pointer); nothing changes when it gives none.
    template <class Service>
    requires requires(Service& service)
    {
        service.CreateGroupModel(-1, 0);
        service.CreatePackageModel(-1, 0);
    }
    bool Reload(Service& service)
    {
        GridModelSource source;
        source.createGroupModel = [&service](int32_t parent, int32_t view) -> GridModelSource::Table
        { return service.CreateGroupModel(parent, view); };
        source.createPackageModel = [&service](int32_t group, int32_t view) -> GridModelSource::Table
        { return service.CreatePackageModel(group, view); };
        return Reload(source);
    }
    bool Reload(const GridModelSource& source);

    std::vector<std::pair<int32_t, int32_t>> GetChosenPackages() const { return m_grid->GetChosenPackages(); }

    // Set by the host from the update service's state.
    void SetButtonAllowed(bool allowed) { m_grid->SetButtonAllowed(allowed); }
    // Enables the attached button while something is chosen and the host allows it.
    void UpdateButton();
    // Writes the sizes into the attached labels, then UpdateButton.
    void UpdateSummary();

private:
    InstallGridModel* m_grid; // owned by the base
    std::string m_prefix1;
    wxWindow* m_label1 = nullptr;
    std::string m_prefix2;
    std::string m_freedPrefix;
    wxWindow* m_label2 = nullptr;
    wxWindow* m_button = nullptr;
    bool m_summaryEnabled = false;
};
