/*
 * Builds the new favourites dialog from a template whose edit fields are made through MakeEdit,
 * fills its labels with translated texts, and routes button ids through OnCommand. The two choose
 * buttons open the platform file chooser and copy the chosen path into the matching edit field. A
 * chooser closed without a choice leaves the field as it was. The preview, progress text and
 * progress bar start hidden and nothing here shows them. The local folder given to the constructor
 * is only kept for GetLocalFolder.
 */
#include "tools/rovenna_wizard/pages/DlgNewFav.h"

#include "libs/ui/FileChooser.h"
#include "tools/rovenna_wizard/pages/TabFav.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"

#include <wx/textctrl.h>

namespace
{

using platform::ui::ControlKind;

// Custom-control factory: the template calls it with the control's id and rectangle, and it
// returns an empty text field parented to the dialog.
wxWindow* MakeEdit(wxWindow* parent, int id, int x, int y, int width, int height)
{
    return new wxTextCtrl(parent, id, wxString(), wxPoint(x, y), wxSize(width, height));
}

platform::ui::DialogTemplate NewFavouritesTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = DlgNewFav::kTemplateId;
    t.cx = 230;
    t.cy = 128;
    // The preview, progress text and progress bar carry this flag, so they are not visible when
    // the dialog opens.
    const unsigned hidden = platform::ui::kHidden;
    t.controls = {
        {ControlKind::Text, DlgNewFav::kNameLabel, 7, 8, 216, 9},
        {ControlKind::Custom, DlgNewFav::kNameEdit, 7, 18, 216, 13, "", 0, "", MakeEdit},
        {ControlKind::Text, DlgNewFav::kFileLabel, 7, 36, 216, 9},
        {ControlKind::Custom, DlgNewFav::kFileEdit, 7, 46, 160, 13, "", 0, "", MakeEdit},
        {ControlKind::Button, DlgNewFav::kChooseFile, 171, 45, 52, 14},
        {ControlKind::Text, DlgNewFav::kIconLabel, 7, 64, 216, 9},
        {ControlKind::Custom, DlgNewFav::kIconEdit, 7, 74, 160, 13, "", 0, "", MakeEdit},
        {ControlKind::Button, DlgNewFav::kChooseIcon, 171, 73, 52, 14},
        {ControlKind::Text, DlgNewFav::kIconPreview, 7, 90, 16, 16, "", hidden},
        {ControlKind::Text, DlgNewFav::kProgressText, 28, 92, 140, 9, "", hidden},
        {ControlKind::Progress, DlgNewFav::kProgressBar, 28, 100, 140, 6, "", hidden},
        {ControlKind::Button, DlgNewFav::kBack, 7, 108, 60, 14},
        {ControlKind::DefaultButton, DlgNewFav::kImport, 163, 108, 60, 14},
    };
    return t;
}

} // namespace

DlgNewFav::DlgNewFav(std::string localFolder, wxWindow* parent)
    : Dialog(NewFavouritesTemplate(), parent), m_localFolder(std::move(localFolder))
{
}

bool DlgNewFav::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    // The name field is labelled with the category text, because the name entered is meant as a
    // category name.
    SetDlgItemText(kNameLabel, Tr("DLG_NFAV_CAT"));
    SetDlgItemText(kFileLabel, Tr("DLG_NFAV_FILE"));
    SetDlgItemText(kBack, Tr("BTN_BACK"));
    SetDlgItemText(kImport, Tr("DLG_NFAV_IMPORT"));
    SetDlgItemText(kChooseFile, Tr("DLG_NFAV_CHOOSE"));
    // Both choose buttons share one caption.
    SetDlgItemText(kChooseIcon, Tr("DLG_NFAV_CHOOSE"));
    SetDlgItemText(kIconLabel, Tr("DLG_NFAV_ICONFILE"));
    return true;
}

bool DlgNewFav::OnCommand(int id)
{
    switch (id)
    {
    case kBack:
        // Back is the only way this dialog ends itself with a result.
        EndDialog(platform::ui::kResultDone);
        return true;
    case kImport:
        // Importing from here has no action.
        return true;
    case kChooseFile:
        OnBrowseFile();
        return true;
    case kChooseIcon:
        OnBrowseIcon();
        return true;
    default:
        // Ids not handled here return false, so the base dialog can handle them.
        return false;
    }
}

void DlgNewFav::OnBrowseFile()
{
    // The filter has the chooser's "description|patterns" form. It gives one entry that accepts
    // the export extension and CSV files.
    const std::string extension = TabFav::kExportExtension;
    const std::string filter = "Favorites (*" + extension + ";*.csv)|*" + extension + ";*.csv";
    // An empty optional means no file was chosen, and the edit field keeps its text.
    if (const std::optional<std::string> path =
            platform::ui::GetFileChooser().ChooseFileToOpen(GetWindow(), Tr("DLG_NFAV_FILE"), filter))
    {
        SetDlgItemText(kFileEdit, *path);
    }
}

void DlgNewFav::OnBrowseIcon()
{
    // Offers bitmap, GIF, JPEG and PNG files in one filter entry.
    if (const std::optional<std::string> path = platform::ui::GetFileChooser().ChooseFileToOpen(
            GetWindow(), Tr("DLG_NFAV_ICONFILE"), "BMP, GIF, JPG, PNG|*.bmp;*.gif;*.jpg;*.png"))
    {
        SetDlgItemText(kIconEdit, *path);
    }
    // The chosen picture is never checked as an icon, so there is no preview.
    ShowDlgItem(kIconPreview, false);
}
