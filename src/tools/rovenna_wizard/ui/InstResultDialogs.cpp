/*
 * Builds the one layout all three result dialogs share and fills it when the dialog initialises.
 * The mode picks one of two text keys, any detail follows after an empty line, and Close ends the
 * dialog with done. The subclasses differ only in template id, text box size and key pair.
 */
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"

#include "tools/rovenna_wizard/ui/WizardTexts.h"

using platform::ui::ControlKind;

namespace
{

// Only the text box size varies: 324 by 128 for failed and stopped, 321 by 131 for success. The
// Close button sits under the second line at y 182.
platform::ui::DialogTemplate ResultTemplate(int id, int textWidth, int textHeight)
{
    platform::ui::DialogTemplate t;
    t.id = id;
    t.cx = 343;
    t.cy = 220;
    t.controls = {
        {ControlKind::Bitmap, 1022, 0, 0, 343, 33, "", 0, kBannerBitmap},
        {ControlKind::Line, -1, 0, 33, 343, 1},
        {ControlKind::Text, InstResultDialog::kTextId, 10, 50, textWidth, textHeight, "",
         platform::ui::kWrap},
        {ControlKind::Line, -1, 0, 182, 343, 1},
        {ControlKind::DefaultButton, InstResultDialog::kCloseId, 272, 188, 50, 14},
    };
    return t;
}

} // namespace

InstResultDialog::InstResultDialog(int templateId, int textWidth, int textHeight, const char* installKey,
                                   const char* uninstallKey, wxWindow* parent)
    : Dialog(ResultTemplate(templateId, textWidth, textHeight), parent), m_installKey(installKey),
      m_uninstallKey(uninstallKey)
{
}

bool InstResultDialog::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    // The mode and detail are read only here, so SetUninstallMode and SetDetail change the text
    // only if called before the dialog initialises.
    const std::string text = Tr(m_uninstall ? m_uninstallKey : m_installKey);
    // For example, detail "disk full" gives the translated text, an empty line, then "disk full";
    // an empty detail shows the text alone.
    SetDlgItemText(kTextId, m_detail.empty() ? text : text + "\n\n" + m_detail);
    SetDlgItemText(kCloseId, Tr("BTN_CLOSE"));
    return true;
}

bool InstResultDialog::OnCommand(int id)
{
    // Other ids return false and go to the base dialog's handling.
    if (id != kCloseId)
    {
        return false;
    }
    EndDialog(platform::ui::kResultDone);
    return true;
}

InstFailedDialog::InstFailedDialog(wxWindow* parent)
    : InstResultDialog(kTemplateId, 324, 128, "DLG_IFAIL_1", "DLG_UIFAIL_1", parent)
{
}

InstStoppedDialog::InstStoppedDialog(wxWindow* parent)
    : InstResultDialog(kTemplateId, 324, 128, "DLG_ISTOP_1", "DLG_UISTOP_1", parent)
{
}

InstSuccessDialog::InstSuccessDialog(wxWindow* parent)
    : InstResultDialog(kTemplateId, 321, 131, "TAB_ISUCC_1", "TAB_UISUCC_1", parent)
{
}
