/*
 * Lists the favourite categories of the target. LoadFavourites fetches each target file through
 * FavouritesTarget into m_localFolder, reads a row for it with ReadFavouritesRow, and stores the
 * file name in m_rowFiles; each list item's data indexes that vector, and GetRowFile maps a row
 * back to its file. OnCommand sends the buttons to refresh, add (DlgNewFav, then an incremental
 * load), remove, export one and export all. Every copy reports through OnImportProgress to the
 * label and gauge, which _ShowProgress shows only while work runs. The selection events and
 * _UpdateSelectionButtons keep Remove and Export enabled only while a row is selected.
 */
#include "tools/rovenna_wizard/pages/TabFav.h"

#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/ui/FileChooser.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/pages/DlgNewFav.h"
#include "tools/rovenna_wizard/pages/FavouritesTarget.h"
#include "tools/rovenna_wizard/pages/logic/ProgressPercent.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace
{

using platform::ui::ControlKind;

// Room for the category icons of a row.
constexpr int kImageSize = 32;
constexpr int kImageCount = 110;

// The template's Custom control calls this factory; report mode is what lets OnInitDialog add its
// two columns.
wxWindow* MakeCategoryList(wxWindow* parent, int id, int x, int y, int width, int height)
{
    return new wxListCtrl(parent, id, wxPoint(x, y), wxSize(width, height), wxLC_REPORT | wxBORDER_SUNKEN);
}

platform::ui::DialogTemplate FavouritesTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TabFav::kTemplateId;
    t.child = true;
    t.cx = 253;
    t.cy = 173;
    const unsigned hidden = platform::ui::kHidden;
    const unsigned disabled = platform::ui::kDisabled;
    // The progress line, counter and bar start hidden and only _ShowProgress reveals them; Remove
    // and Export start disabled until a row is selected.
    t.controls = {
        {ControlKind::Custom, TabFav::kList, 0, 0, 253, 117, "", 0, "", MakeCategoryList},
        // A long path is shortened in its middle: the file's name and the percentage stay in sight.
        {ControlKind::Text, TabFav::kProgressLine, 3, 120, 200, 9, "", hidden | platform::ui::kEllipsis},
        {ControlKind::Text, TabFav::kCounter, 205, 120, 45, 9, "", hidden},
        {ControlKind::Progress, TabFav::kProgressBar, 3, 130, 247, 8, "", hidden},
        {ControlKind::Button, TabFav::kRefresh, 3, 141, 60, 14},
        {ControlKind::Button, TabFav::kAdd, 65, 141, 60, 14},
        {ControlKind::Button, TabFav::kRemove, 127, 141, 60, 14, "", disabled},
        {ControlKind::Button, TabFav::kExport, 189, 141, 61, 14, "", disabled},
        {ControlKind::Button, TabFav::kExportAll, 3, 158, 122, 14},
    };
    return t;
}

std::string WithSeparator(const std::string& folder)
{
    // m_localFolder is always stored with a trailing separator, so LoadFavourites can build a
    // copy's path as m_localFolder + name.
    return InstCommon::AddTrailingSlash(folder, false);
}

} // namespace

TabFav::TabFav(common::setting::ISetting& settings, std::string localFolder, wxWindow* parent)
    : Dialog(FavouritesTemplate(), parent), m_settings(settings), m_localFolder(WithSeparator(localFolder)),
      m_prompt(parent)
{
}

TabFav::~TabFav() = default;

wxListCtrl* TabFav::GetList() const
{
    return GetDlgItemAs<wxListCtrl>(kList);
}

std::string TabFav::GetRowFile(long row) const
{
    const wxListCtrl* list = GetList();
    // An out-of-range row yields an empty string, and so does -1 from _SelectedRow when nothing is
    // selected; callers treat empty as no file: OnExport returns, OnRemove skips and OnExportAll
    // counts a failure.
    if (list == nullptr || row < 0 || row >= list->GetItemCount())
        return {};
    // Item data is used rather than the row's position because rows are inserted at the top and
    // deleted, which shifts positions; OnRemove never shrinks m_rowFiles, so the indices held by
    // other rows stay valid.
    const size_t index = static_cast<size_t>(list->GetItemData(row));
    return index < m_rowFiles.size() ? m_rowFiles[index] : std::string();
}

bool TabFav::OnInitDialog()
{
    if (wxListCtrl* list = GetList())
    {
        list->InsertColumn(0, wxString::FromUTF8(Tr("DLG_FAV_COL_NAME")), wxLIST_FORMAT_LEFT, 270);
        list->InsertColumn(1, wxString::FromUTF8(Tr("DLG_FAV_COL_COUNT")), wxLIST_FORMAT_LEFT, 120);
        // AssignImageList hands the image list's ownership to the list control; LoadFavourites
        // inserts rows with image -1, so no icon is drawn.
        list->AssignImageList(new wxImageList(kImageSize, kImageSize, true, kImageCount), wxIMAGE_LIST_SMALL);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { _UpdateSelectionButtons(); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { _UpdateSelectionButtons(); });
    }
    SetDlgItemText(kRefresh, Tr("DLG_FAV_REFRESH"));
    SetDlgItemText(kAdd, Tr("DLG_FAV_ADD"));
    SetDlgItemText(kRemove, Tr("DLG_FAV_REM"));
    SetDlgItemText(kExport, Tr("DLG_FAV_EXPORT"));
    SetDlgItemText(kExportAll, Tr("DLG_FAV_EXPORTALL"));
    // A range of 100 lets OnImportProgress pass its percent straight to SetValue.
    if (auto* bar = GetDlgItemAs<wxGauge>(kProgressBar))
        bar->SetRange(100);
    return true;
}

bool TabFav::OnCommand(int id)
{
    // The five page buttons report true; any other id gives false.
    switch (id)
    {
    case kRefresh:
        OnRefresh();
        return true;
    case kAdd:
        OnAdd();
        return true;
    case kRemove:
        OnRemove();
        return true;
    case kExport:
        OnExport();
        return true;
    case kExportAll:
        OnExportAll();
        return true;
    default:
        return false;
    }
}

bool TabFav::_IsListed(const std::string& fileName) const
{
    const wxListCtrl* list = GetList();
    // Calls GetRowFile for every row, so checking each name during an incremental load costs rows
    // times names lookups.
    for (long row = 0; list != nullptr && row < list->GetItemCount(); ++row)
    {
        if (GetRowFile(row) == fileName)
            return true;
    }
    return false;
}

void TabFav::LoadFavourites(bool keepExisting)
{
    wxListCtrl* list = GetList();
    if (list == nullptr)
        return;
    FavouritesTarget target(m_prompt);
    const std::optional<std::vector<std::string>> names = target.ListNames();
    // When the target cannot be listed, even a full refresh leaves the rows, m_rowFiles and the
    // local copies as they were.
    if (!names)
        return;
    if (!keepExisting)
    {
        // m_rowFiles is cleared together with the rows, so item-data indices restart at 0.
        list->DeleteAllItems();
        m_rowFiles.clear();
        common::file::CreateDirPath(m_localFolder);
        InstCommon::DeleteDirectoryRecursive(m_localFolder);
    }
    // With no names, the progress controls are never shown; the call after the loop hides them in
    // every case.
    if (!names->empty())
        _ShowProgress(true);
    const size_t count = names->size();
    for (size_t i = 0; i < count; ++i)
    {
        const std::string& name = (*names)[i];
        if (keepExisting && _IsListed(name))
            continue;
        // The counter counts positions in the full list, skipped names included: with 5 names of
        // which 3 are listed, the new ones show "4/5" and "5/5".
        SetDlgItemText(kCounter, std::to_string(i + 1) + "/" + std::to_string(count));
        // A failed copy is not reported: the category is looked up all the same.
        FetchFavouritesFile(target, name, m_localFolder + name);
        // The library reads the copies, in the folder they were copied into.
        const std::optional<FavouritesRow> row = ReadFavouritesRow(m_settings, m_localFolder, name);
        if (!row)
            continue;
        // Inserting at row 0 puts each new category at the top, so the last name read appears
        // first. A file whose row cannot be read adds no item and uses no index.
        const long item = list->InsertItem(0, wxString::FromUTF8(row->displayName), -1);
        list->SetItem(item, 1, wxString::Format("%d", row->pointCount));
        // The index is the vector's size before push_back: the first row added gets 0, the next 1.
        list->SetItemData(item, static_cast<long>(m_rowFiles.size()));
        m_rowFiles.push_back(name);
    }
    _ShowProgress(false);
}

void TabFav::OnRefresh()
{
    // A full reload drops the selection with the old rows, so the buttons must be updated
    // afterwards.
    LoadFavourites(false);
    _UpdateSelectionButtons();
}

void TabFav::OnAdd()
{
    DlgNewFav dialog(m_localFolder, GetWindow());
    // Only a completed dialog reloads, with keepExisting, so the rows and copies already present
    // stay.
    if (dialog.DoModal() == platform::ui::kResultDone)
        LoadFavourites(true);
}

void TabFav::OnRemove()
{
    wxListCtrl* list = GetList();
    const long row = _SelectedRow();
    if (list != nullptr && row >= 0)
    {
        const std::string name = GetRowFile(row);
        FavouritesTarget target(m_prompt);
        // The row and its local copy go only after the target confirms the removal; on failure the
        // list still shows the category.
        if (!name.empty() && target.Remove(name))
        {
            list->DeleteItem(row);
            InstCommon::DeleteFileIn(m_localFolder, name);
        }
    }
    // Remove and export act on the selected row: without one they cannot act.
    _UpdateSelectionButtons();
}

bool TabFav::FetchFavouritesFile(FavouritesTarget& target, const std::string& name,
                                 const std::string& destination)
{
    // Fetch calls the progress callback while it copies; its result is passed on unchanged.
    return target.Fetch(name, destination,
                        [this](const std::string& path, std::uint64_t done, std::uint64_t total)
                        { OnImportProgress(path, done, total); });
}

void TabFav::OnImportProgress(const std::string& path, std::uint64_t done, std::uint64_t total)
{
    const int percent = PageLogic::ComputePercent(done, total).value;
    SetDlgItemText(kProgressLine, PageLogic::ProgressLine(path, percent));
    // Pumping messages while the copy runs on the UI thread lets the label and bar repaint.
    InstCommon::PumpMessages();
    if (auto* bar = GetDlgItemAs<wxGauge>(kProgressBar))
        bar->SetValue(percent);
}

void TabFav::OnExport()
{
    const std::string name = GetRowFile(_SelectedRow());
    if (name.empty())
        return; // nothing chosen to export
    const std::string pattern = std::string("*") + kExportExtension;
    // wx filter format, "description (*.bef)|*.bef".
    const std::string filter = Tr("DLG_FAV_FILETYPE") + " (" + pattern + ")|" + pattern;
    std::optional<std::string> path =
        platform::ui::GetFileChooser().ChooseFileToSave(GetWindow(), Tr("DLG_FAV_EXPORT"), "", filter);
    if (!path)
        return;
    // The extension is the dialog's default: a name typed without one gets it.
    if (common::file::GetExtension(*path).view().empty())
        *path += kExportExtension;
    _ShowProgress(true);
    // A single export always counts as "1/1", and the path line is cleared until the first
    // progress report arrives.
    SetDlgItemText(kCounter, "1/1");
    SetDlgItemText(kProgressLine, "");
    FavouritesTarget target(m_prompt);
    // Exporting is a fetch straight to the chosen path, with no detour through the local folder;
    // the result picks the message shown.
    if (FetchFavouritesFile(target, name, *path))
    {
        platform::ui::MessageBoxByKey(GetWindow(), "DLG_FAV_EXPORT1_OK", "",
                                      platform::ui::MB_ICONINFORMATION);
    }
    else
    {
        platform::ui::MessageBoxByKey(GetWindow(), "DLG_FAV_EXPORT1_FAILED", "MB_CAP_ERROR",
                                      platform::ui::MB_ICONERROR);
    }
    _ShowProgress(false);
}

void TabFav::OnExportAll()
{
    const std::optional<std::string> folder = platform::ui::GetFileChooser().ChooseFolder(GetWindow(), "");
    if (!folder)
        return;
    const wxListCtrl* list = GetList();
    FavouritesTarget target(m_prompt);
    int failures = 0;
    // Progress is shown and hidden again for each row, and the counter uses the list's current row
    // count.
    for (long row = 0; list != nullptr && row < list->GetItemCount(); ++row)
    {
        _ShowProgress(true);
        SetDlgItemText(kCounter, std::to_string(row + 1) + "/" + std::to_string(list->GetItemCount()));
        SetDlgItemText(kProgressLine, "");
        const std::string name = GetRowFile(row);
        std::string destination = InstCommon::AddTrailingSlash(*folder, false) + name;
        // A name such as "x" becomes "<folder>/x.bef", while "x.bef" is kept as it is.
        if (destination.find(kExportExtension) == std::string::npos)
            destination += kExportExtension;
        // An empty name counts as a failure without any fetch being tried; one failure is enough
        // for the failed message.
        if (name.empty() || !FetchFavouritesFile(target, name, destination))
            ++failures;
        _ShowProgress(false);
    }
    // An empty list gives no failures and so the success message.
    if (failures == 0)
    {
        platform::ui::MessageBoxByKey(GetWindow(), "DLG_FAV_EXPORT2_OK", "",
                                      platform::ui::MB_ICONINFORMATION);
    }
    else
    {
        platform::ui::MessageBoxByKey(GetWindow(), "DLG_FAV_EXPORT2_FAILED", "MB_CAP_ERROR",
                                      platform::ui::MB_ICONINFORMATION);
    }
}

void TabFav::_ShowProgress(bool show)
{
    ShowDlgItem(kProgressBar, show);
    ShowDlgItem(kCounter, show);
    ShowDlgItem(kProgressLine, show);
}

long TabFav::_SelectedRow() const
{
    const wxListCtrl* list = GetList();
    // Searching from -1 with the selected state returns the first selected row, or -1 when none is
    // selected.
    return list == nullptr ? -1 : list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void TabFav::_UpdateSelectionButtons()
{
    const bool selected = _SelectedRow() >= 0;
    EnableDlgItem(kRemove, selected);
    EnableDlgItem(kExport, selected);
}
