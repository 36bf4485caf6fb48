#pragma once

#include "libs/common/ui/AbstractDataAdapter.h"
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where the install grid gets its tables: the child groups of a group (-1 for the top level) and the
// packages of a group, each in a view (0 install, 1 uninstall). A missing table (null) skips that
// group. The update service's CreateGroupModel and CreatePackageModel fit.
struct GridModelSource
{
    using Table = std::unique_ptr<velmarlib::graphic::AbstractDataAdapter>;
    std::function<Table(int32_t parentGroup, int32_t view)> createGroupModel;
    std::function<Table(int32_t group, int32_t view)> createPackageModel;
};

// The package chooser without a display: the groups and packages of the package database as a tree,
// the user's choice per package id with its operation (install in the install view, remove in the
// uninstall view), and the byte sums of the choice. Mandatory packages are chosen and locked in the
// install view; skins, translations and packages being prepared start chosen. A package listed under
// several groups shows one check everywhere and counts once. Rows are never deleted by the user: a
// row that went away would leave its choice standing unseen.
class InstallGridModel : public TreeGridModel
{
public:
    static constexpr int32_t kViewInstall = 0;
    static constexpr int32_t kViewUninstall = 1;

    // Images of the grid's strip beyond the checks.
    static constexpr int32_t kImageDeviceDark = 6;
    static constexpr int32_t kImageDeviceLight = 7;
    static constexpr int32_t kImageApplication = 8;
    static constexpr int32_t kImageCount = 9;

    // One package's choice.
    struct Record
    {
        int32_t id = 0;
        int64_t size = 0;    // bytes
        int64_t oldSize = 0; // bytes of the installed older version it replaces
        int32_t operation = 1;
    };

    InstallGridModel();
    ~InstallGridModel() override;

    static constexpr int32_t kNameColumnWidth = 360;
    static constexpr int32_t kSizeColumnWidth = 70;

    // Empties the grid, leaves the uninstall view and sets the two columns with their titles; the size
    // column is made wider when the window's font needs it for "9999.99 MB".
    void InitColumns(const std::string& nameTitle, const std::string& sizeTitle,
                     int32_t sizeWidth = kSizeColumnWidth);
    void SetUninstallView(bool uninstall) { m_uninstallView = uninstall; }
    bool IsUninstallView() const { return m_uninstallView; }

    // Rebuilds the tree from the source's tables, every group expanded; false, changing nothing, when
    // the source gives no top-level table.
    bool Reload(const GridModelSource& source);

    // (package id, operation) per package, in ascending id, unchosen ones (operation 1) included.
    std::vector<std::pair<int32_t, int32_t>> GetChosenPackages() const;
    const Record* FindRecord(int32_t id) const;
    // Bytes chosen for installation.
    int64_t GetChosenSize() const { return m_chosenSize; }
    // Install view: bytes of the older versions the chosen packages replace. Uninstall view: bytes
    // chosen for removal.
    int64_t GetSecondSum() const { return m_secondSum; }
    bool IsAnyChosen() const;

    // Whether the host's action button may be on: something is chosen and the host allows it.
    void SetButtonAllowed(bool allowed) { m_buttonAllowed = allowed; }
    bool IsActionEnabled() const { return IsAnyChosen() && m_buttonAllowed; }

    // "<prefix> 12.34 MB", or "<prefix> 1.50 GB" above 1024 MB.
    static std::string SizeText(const std::string& prefix, int64_t bytes);

    // The two lines that sum the choice up, each a size with its prefix.
    struct SummaryLines
    {
        std::string chosen;  // the bytes chosen: for installation, in the uninstall view for removal
        std::string balance; // the space the choice needs, or the space it frees
    };
    // With a freed prefix, a choice that frees more than it takes (a removal always) shows the space it
    // frees; without one, the balance is the space needed, negative when space is freed.
    SummaryLines Summary(const std::string& chosenPrefix, const std::string& neededPrefix,
                         const std::string& freedPrefix) const;

    // Called whenever the sums or the choice change.
    void SetSummaryCallback(std::function<void()> callback) { m_summaryCallback = std::move(callback); }

    // Gives every row of the package the check state.
    void CheckItems(int32_t id, int32_t state);

    void OnItemClicked(CItemInfo* info, int32_t row) override;
    bool OnCellClicked(const HitInfo& hit) override;
    void OnAllDeleted() override;
    bool CanDeleteItem(CTreeItem* item, int32_t row) override;

private:
    int32_t _View() const { return m_uninstallView ? kViewUninstall : kViewInstall; }
    void _AddGroups(const GridModelSource& source, const velmarlib::graphic::AbstractDataAdapter& groups,
                    CTreeItem* parent);
    void _AddPackages(const velmarlib::graphic::AbstractDataAdapter& packages, CTreeItem* group);
    void _SummaryChanged();

    std::map<int32_t, Record> m_records;
    int64_t m_chosenSize = 0;
    int64_t m_secondSum = 0;
    bool m_uninstallView = false;
    bool m_buttonAllowed = false;
    std::function<void()> m_summaryCallback;
};
