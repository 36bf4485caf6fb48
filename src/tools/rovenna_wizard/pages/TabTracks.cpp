/*
 * Builds the tracks page from a dialog template and answers its buttons. The list is a
 * report-style control made by a factory that the template calls. Its selection events enable or
 * disable the commands that act on one track. The progress line, counter and bar stay hidden
 * except around the add and BTR-export steps. Refresh only sets a flag the owner can read, each
 * export that goes ahead ends in an error message, and no track is ever read or written.
 */
#include "tools/rovenna_wizard/pages/TabTracks.h"

#include "libs/ui/FileChooser.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <boost/format.hpp>
#include <wx/gauge.h>
#include <wx/listctrl.h>

namespace
{

using platform::ui::ControlKind;

// Passed to the template as the creator of the list control; report style gives the list the
// columns that OnInitDialog adds.
wxWindow* MakeTrackList(wxWindow* parent, int id, int x, int y, int width, int height)
{
    return new wxListCtrl(parent, id, wxPoint(x, y), wxSize(width, height), wxLC_REPORT | wxBORDER_SUNKEN);
}

// Sizes are in template units. The progress controls start hidden and the four commands on one
// track start disabled until _UpdateSelectionButtons sees a selected row; refresh, add and the two
// export-all buttons are always enabled.
platform::ui::DialogTemplate TracksTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TabTracks::kTemplateId;
    t.child = true;
    t.cx = 253;
    t.cy = 173;
    const unsigned hidden = platform::ui::kHidden;
    const unsigned disabled = platform::ui::kDisabled;
    t.controls = {
        {ControlKind::Custom, TabTracks::kList, 0, 0, 253, 100, "", 0, "", MakeTrackList},
        {ControlKind::Text, TabTracks::kProgressLine, 3, 103, 200, 9, "", hidden},
        {ControlKind::Text, TabTracks::kCounter, 205, 103, 45, 9, "", hidden},
        {ControlKind::Progress, TabTracks::kProgressBar, 3, 113, 247, 8, "", hidden},
        {ControlKind::Button, TabTracks::kRefresh, 3, 124, 60, 14},
        {ControlKind::Button, TabTracks::kAdd, 65, 124, 60, 14},
        {ControlKind::Button, TabTracks::kRemove, 127, 124, 60, 14, "", disabled},
        {ControlKind::Button, TabTracks::kExportBtr, 189, 124, 61, 14, "", disabled},
        {ControlKind::Button, TabTracks::kExportGpx, 3, 141, 122, 14, "", disabled},
        {ControlKind::Button, TabTracks::kExportKml, 128, 141, 122, 14, "", disabled},
        {ControlKind::Button, TabTracks::kExportAllGpx, 3, 158, 122, 14},
        {ControlKind::Button, TabTracks::kExportAllKml, 128, 158, 122, 14},
    };
    return t;
}

} // namespace

TabTracks::TabTracks(wxWindow* parent) : Dialog(TracksTemplate(), parent) {}

wxListCtrl* TabTracks::GetList() const
{
    return GetDlgItemAs<wxListCtrl>(kList);
}

bool TabTracks::OnInitDialog()
{
    if (wxListCtrl* list = GetList())
    {
        // Column widths here are in pixels, not template units. Selection and deselection both run
        // the same handler, so the one-track buttons follow whether any row is still selected.
        list->InsertColumn(0, wxString::FromUTF8(Tr("DLG_TRACK_COL_NAME")), wxLIST_FORMAT_LEFT, 270);
        list->InsertColumn(1, wxString::FromUTF8(Tr("DLG_TRACK_COL_COUNT")), wxLIST_FORMAT_LEFT, 120);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { _UpdateSelectionButtons(); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { _UpdateSelectionButtons(); });
    }
    SetDlgItemText(kRefresh, Tr("DLG_TRACKS_REFRESH"));
    SetDlgItemText(kAdd, Tr("DLG_TRACKS_ADD"));
    SetDlgItemText(kRemove, Tr("DLG_TRACKS_REM"));
    SetDlgItemText(kExportBtr, Tr("DLG_TRACKS_EXPORT_BTR"));
    SetDlgItemText(kExportGpx, Tr("DLG_TRACKS_EXPORT_GPX"));
    SetDlgItemText(kExportKml, Tr("DLG_TRACKS_EXPORT_KML"));
    SetDlgItemText(kExportAllGpx, Tr("DLG_TRACKS_EXPORTALL_GPX"));
    SetDlgItemText(kExportAllKml, Tr("DLG_TRACKS_EXPORTALL_KML"));
    if (auto* bar = GetDlgItemAs<wxGauge>(kProgressBar))
    {
        // The gauge's range becomes 0 to 100.
        bar->SetRange(100);
    }
    return true;
}

bool TabTracks::OnCommand(int id)
{
    // Unknown ids return false so the base dialog can handle them; the GPX and KML exports, single
    // and all, share one handler that only reports that exporting is unsupported.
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
    case kExportBtr:
        OnExportBtr();
        return true;
    case kExportGpx:
    case kExportKml:
    case kExportAllGpx:
    case kExportAllKml:
        _ExportUnsupported();
        return true;
    default:
        return false;
    }
}

void TabTracks::OnAdd()
{
    // The translated text is part of the format, as the filter has always been built.
    std::string filter = Tr("DLG_TRACKS_FILES") + " (*%s;*%s)|*%s;*%s";
    // The four arguments fill the %s slots in order, giving "<text> (*.btr;*.gpx)|*.btr;*.gpx":
    // the part before '|' is what the chooser shows, the part after is the filter. Any
    // boost::io::format_error, such as one for a stray '%' or a wrong count of slots, is caught
    // below.
    try
    {
        filter = (boost::format(filter) % ".btr" % ".gpx" % ".btr" % ".gpx").str();
    }
    catch (const boost::io::format_error&)
    {
        // A translation with a stray '%' keeps the plain pattern.
        filter = "(*.btr;*.gpx)|*.btr;*.gpx";
    }
    // The progress controls appear only when the chooser returns true.
    if (platform::ui::GetFileChooser().ChooseFileToOpen(GetWindow(), Tr("DLG_TRACKS_ADD"), filter))
    {
        // No track is read: there is no reader for track files.
        _ShowProgress(true);
        _ShowProgress(false);
    }
}

void TabTracks::OnRemove()
{
    const wxListCtrl* list = GetList();
    // Removes nothing: it only disables the Remove button when there is no list, the list is empty
    // or no row is selected.
    if (list == nullptr || list->GetItemCount() == 0 || list->GetSelectedItemCount() == 0)
    {
        EnableDlgItem(kRemove, false);
    }
}

void TabTracks::OnExportBtr()
{
    const std::string filter = Tr("DLG_TRACKS_FILETYPE_BTR") + " (*.btr)|*.btr";
    // The chooser gets no default file name; when it returns false the method leaves before any
    // progress control appears.
    if (!platform::ui::GetFileChooser().ChooseFileToSave(GetWindow(), Tr("DLG_TRACKS_EXPORT_BTR"), "",
                                                         filter))
    {
        return;
    }
    _ShowProgress(true);
    // Nothing is written: once a file is chosen the error message always follows, with the
    // progress controls shown before it and hidden after it.
    platform::ui::MessageBoxByKey(GetWindow(), "DLG_TRACKS_EXPORT1_FAILED", "MB_CAP_ERROR",
                                  platform::ui::MB_ICONERROR);
    _ShowProgress(false);
}

void TabTracks::_ExportUnsupported()
{
    platform::ui::MessageBoxByKey(GetWindow(), kExportUnsupportedKey, "MB_CAP_ERROR",
                                  platform::ui::MB_ICONERROR);
}

void TabTracks::_ShowProgress(bool show)
{
    // The line, counter and bar are shown or hidden as one group.
    ShowDlgItem(kProgressLine, show);
    ShowDlgItem(kCounter, show);
    ShowDlgItem(kProgressBar, show);
}

void TabTracks::_UpdateSelectionButtons()
{
    const wxListCtrl* list = GetList();
    // A missing list counts as no selection, which disables all four buttons.
    const bool selected = list != nullptr && list->GetSelectedItemCount() > 0;
    for (const int id : {kRemove, kExportGpx, kExportKml, kExportBtr})
    {
        EnableDlgItem(id, selected);
    }
}
