/*
 * Turns a DialogTemplate into a wxWidgets window (a wxDialog, or a wxPanel for a child template),
 * builds its controls from dialog units, and routes toolkit events to the virtual handlers. Every
 * bound handler holds a shared Link instead of the Dialog pointer, and DestroyWindow cuts that
 * link so late events fall through to the toolkit. DoModal creates, initialises, runs and destroys
 * the window in that order, checking the global quit request before the loop starts. Create leaves
 * a modeless window alive until DestroyWindow or the destructor. Text setters keep the full
 * strings of wrapping or shortened labels, so the getters return them unshortened.
 */
#include "libs/ui/Dialog.h"

#include "libs/common/debug/Log.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/Resources.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace platform::ui
{

namespace
{

// A function-local static, so the hook exists on first use and one hook is shared by every Dialog.
std::function<void(Dialog&)>& ModalHook()
{
    static std::function<void(Dialog&)> hook;
    return hook;
}

// Returns the loaded bitmap unchanged when it failed to load, already has the target size, or the
// target has a non-positive side; otherwise it scales it, so a 32x32 resource placed in a 16x16
// control becomes 16x16.
wxBitmap ScaledBitmap(const std::string& resource, const wxSize& size)
{
    wxBitmap bitmap = LoadBitmapResource(resource);
    if (!bitmap.IsOk() || bitmap.GetSize() == size || size.x <= 0 || size.y <= 0)
    {
        return bitmap;
    }
    return wxBitmap(bitmap.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
}

} // namespace

// The window's way back to its dialog object; cut when the window is destroyed, so events that are
// still queued for the window never reach a dialog object that is gone.
struct Dialog::Link
{
    // Null once the window is destroyed; each handler checks it before touching the dialog.
    Dialog* owner = nullptr;
};

// The poster exists from construction, so GetPoster works before any window exists; _CreateWindow
// replaces it for each new window.
Dialog::Dialog(DialogTemplate dialogTemplate, wxWindow* parent)
    : m_template(std::move(dialogTemplate)), m_parent(parent), m_poster(std::make_unique<UiPoster>())
{
}

Dialog::~Dialog()
{
    // Destroys any window still open, for a modeless dialog that was never destroyed explicitly.
    DestroyWindow();
}

void Dialog::SetModalHook(std::function<void(Dialog&)> hook)
{
    ModalHook() = std::move(hook);
}

int Dialog::DoModal()
{
    // -1 also results when a window already exists or when a child template has no parent.
    if (!_CreateWindow(m_parent, true))
    {
        return -1;
    }
    OnInitDialog();
    // OnInitDialog may call EndDialog itself; then no loop runs and the result it set is returned.
    // Otherwise a pending quit skips the loop and returns -1.
    if (!m_endRequested && GetQuitRequest())
    {
        LOG_INFO(common::debug::channels::Dialogs, "Dialog %d ends unshown: the application quits with %d") %
            m_template.id % *GetQuitRequest();
        m_result = -1;
    }
    else if (!m_endRequested)
    {
        // The callback captures the shared link, not this, and CallAfter runs it once ShowModal's
        // loop is processing events, which is when the hook can drive the dialog.
        auto link = m_link;
        m_window->CallAfter(
            [link]
            {
                if (link->owner != nullptr)
                {
                    link->owner->_OnModalStarted();
                }
            });
        // Blocks until EndDialog calls EndModal; by then m_result already holds the code.
        static_cast<wxDialog*>(m_window)->ShowModal();
    }
    m_modal = false;
    // The window goes, but the object keeps m_result and m_fullTexts for the caller.
    DestroyWindow();
    return m_result;
}

bool Dialog::Create(wxWindow* parent)
{
    // The parent is stored even when window creation fails.
    m_parent = parent;
    if (!_CreateWindow(parent, false))
    {
        return false;
    }
    OnInitDialog();
    return true;
}

// Resets all per-window state before making a window, so one Dialog object can be run again after
// DestroyWindow.
bool Dialog::_CreateWindow(wxWindow* parent, bool modal)
{
    if (m_window != nullptr)
    {
        LOG_ERROR(common::debug::channels::Dialogs, "Dialog %d already has a window") % m_template.id;
        return false;
    }
    if (m_template.child && parent == nullptr)
    {
        LOG_ERROR(common::debug::channels::Dialogs, "Child dialog %d needs a parent") % m_template.id;
        return false;
    }
    m_result = 0;
    m_endRequested = false;
    m_activated = false;
    m_fullTexts.clear();
    m_modal = modal;
    // A fresh poster for each window: the previous one was revoked by DestroyWindow, so calls
    // posted through it stay dropped.
    m_poster = std::make_unique<UiPoster>();
    if (m_template.child)
    {
        m_window = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    }
    else
    {
        // A captionless dialog gets only a raised border, with no title bar or close box.
        const long style = m_template.caption ? (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) : wxBORDER_RAISED;
        m_window = new wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
    }
    // Template sizes are dialog units converted through the new window's font, so the same
    // template grows with a larger system font.
    m_window->SetClientSize(m_window->ConvertDialogToPixels(wxSize(m_template.cx, m_template.cy)));
    // A new link per window; the old one, possibly still held by handlers of the previous window,
    // keeps its null owner.
    m_link = std::make_shared<Link>();
    m_link->owner = this;
    // Registered before OnInitDialog runs; DestroyWindow unregisters it only if the main window
    // still points here.
    if (m_mainWindowRole)
    {
        SetMainWindow(m_window);
    }
    _BuildControls();
    _BindEvents();
    if (!m_template.child)
    {
        m_window->CentreOnParent();
    }
    return true;
}

// Controls are created in template order, which the toolkit uses as tab order; each place and size
// is converted from dialog units through the dialog window's font.
void Dialog::_BuildControls()
{
    wxWindow* parent = m_window;
    for (const ControlSpec& spec : m_template.controls)
    {
        const wxPoint pos = parent->ConvertDialogToPixels(wxPoint(spec.x, spec.y));
        const wxSize size = parent->ConvertDialogToPixels(wxSize(spec.cx, spec.cy));
        // A negative id makes the toolkit assign one; GetDlgItem rejects negative ids, so such
        // controls cannot be looked up.
        const wxWindowID id = spec.id < 0 ? wxID_ANY : spec.id;
        const wxString text = wxString::FromUTF8(spec.text);
        wxWindow* control = nullptr;
        switch (spec.kind)
        {
        case ControlKind::Text:
        {
            // wxST_NO_AUTORESIZE keeps the template width, which wrapping and shortening measure
            // against.
            long style =
                wxST_NO_AUTORESIZE | ((spec.style & kCentre) != 0 ? wxALIGN_CENTRE_HORIZONTAL : wxALIGN_LEFT);
            control = new wxStaticText(parent, id, text, pos, size, style);
            if ((spec.style & kBold) != 0)
            {
                control->SetFont(parent->GetFont().Bold());
            }
            break;
        }
        case ControlKind::Bitmap:
            control = new wxStaticBitmap(parent, id, ScaledBitmap(spec.resource, size), pos, size);
            break;
        case ControlKind::Line:
            // A separator keeps the template width but always has a height of 2 pixels.
            control = new wxStaticLine(parent, id, pos, wxSize(size.x, 2), wxLI_HORIZONTAL);
            break;
        case ControlKind::Button:
        case ControlKind::DefaultButton:
        {
            auto* button = new wxButton(parent, id, text, pos, size);
            if (spec.kind == ControlKind::DefaultButton)
            {
                button->SetDefault();
            }
            control = button;
            break;
        }
        case ControlKind::Radio:
            control =
                new wxRadioButton(parent, id, text, pos, size, (spec.style & kGroup) != 0 ? wxRB_GROUP : 0);
            break;
        case ControlKind::CheckBox:
            control = new wxCheckBox(parent, id, text, pos, size);
            break;
        case ControlKind::DropList:
            control =
                new wxChoice(parent, id, pos, size, 0, nullptr, (spec.style & kSorted) != 0 ? wxCB_SORT : 0);
            break;
        case ControlKind::Progress:
            control = new wxGauge(parent, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
            break;
        case ControlKind::Custom:
            // A custom spec without a factory yields no control and is logged below like any
            // failed control.
            if (spec.factory)
            {
                control = spec.factory(parent, id, pos.x, pos.y, size.x, size.y);
            }
            break;
        }
        // A control that could not be made is logged and skipped; the remaining controls are still
        // built.
        if (control == nullptr)
        {
            LOG_ERROR(common::debug::channels::Dialogs, "Dialog %d: control %d not made") % m_template.id %
                spec.id;
            continue;
        }
        if ((spec.style & kDisabled) != 0)
        {
            control->Disable();
        }
        if ((spec.style & kHidden) != 0)
        {
            control->Hide();
        }
        // A wrapping text is set again through SetDlgItemText so it is wrapped at the control's
        // width and its full text is recorded.
        if (spec.kind == ControlKind::Text && (spec.style & kWrap) != 0 && !spec.text.empty())
        {
            SetDlgItemText(spec.id, spec.text);
        }
    }
}

// Each handler captures a copy of the shared link rather than this, so an event queued before
// DestroyWindow finds a null owner and is skipped.
void Dialog::_BindEvents()
{
    auto link = m_link;
    auto command = [link](wxCommandEvent& event)
    {
        if (link->owner == nullptr)
        {
            // Skip hands the event back to the toolkit's default handling when no dialog object
            // remains.
            event.Skip();
            return;
        }
        link->owner->_DispatchCommand(event.GetId());
    };
    m_window->Bind(wxEVT_BUTTON, command);
    m_window->Bind(wxEVT_RADIOBUTTON, command);
    m_window->Bind(wxEVT_CHECKBOX, command);
    m_window->Bind(wxEVT_CHOICE, command);
    m_window->Bind(wxEVT_SHOW,
                   [link](wxShowEvent& event)
                   {
                       // Skip comes first so the toolkit's own show handling happens whatever the
                       // dialog does.
                       event.Skip();
                       if (link->owner != nullptr && event.GetEventObject() == link->owner->m_window)
                       {
                           link->owner->OnShowWindow(event.IsShown());
                       }
                   });
    // A child panel gets only command and show handling; close, key and activation handling belong
    // to top-level windows.
    if (m_template.child)
    {
        return;
    }
    m_window->Bind(wxEVT_CLOSE_WINDOW,
                   [link](wxCloseEvent& event)
                   {
                       if (link->owner == nullptr)
                       {
                           event.Skip();
                           return;
                       }
                       link->owner->OnClose();
                   });
    m_window->Bind(wxEVT_CHAR_HOOK,
                   [link](wxKeyEvent& event)
                   {
                       // Esc and unmodified F1 are consumed; any other key, including Shift+F1, is
                       // skipped on to normal processing.
                       if (link->owner != nullptr && event.GetKeyCode() == WXK_ESCAPE)
                       {
                           link->owner->OnClose();
                           return;
                       }
                       if (link->owner != nullptr && event.GetKeyCode() == WXK_F1 &&
                           event.GetModifiers() == wxMOD_NONE)
                       {
                           link->owner->_SendHelpCommand();
                           return;
                       }
                       event.Skip();
                   });
    m_window->Bind(wxEVT_ACTIVATE,
                   [link](wxActivateEvent& event)
                   {
                       event.Skip();
                       if (link->owner != nullptr)
                       {
                           link->owner->_NoteActivation(event.GetActive());
                       }
                   });
}

void Dialog::_SendHelpCommand()
{
    // The help command goes to the main window (this dialog while there is none), which leaves it to
    // the application's command map. It carries this dialog's template id: the help asked for is this
    // dialog's.
    wxWindow* target = GetMainWindow() != nullptr ? GetMainWindow() : m_window;
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    help.SetInt(m_template.id);
    help.SetEventObject(m_window);
    // ProcessEvent runs the handler synchronously, so help handling finishes before the key
    // handler returns.
    target->GetEventHandler()->ProcessEvent(help);
}

// m_activated only turns true here; _CreateWindow resets it for each window.
void Dialog::_NoteActivation(bool active)
{
    if (active)
    {
        m_activated = true;
    }
    OnActivate(active);
}

void Dialog::_OnModalStarted()
{
    // A window manager activates the dialog that a modal run shows; without one (a bare X server)
    // the dialog still gets its first activation here.
    if (!m_activated)
    {
        _NoteActivation(true);
    }
    // The hook is skipped when initialisation or the first activation already ended the dialog, or
    // when the window is gone.
    if (ModalHook() && m_window != nullptr && !m_endRequested)
    {
        ModalHook()(*this);
    }
}

void Dialog::_DispatchCommand(int id)
{
    // An unhandled command is only logged at debug level; nothing else happens.
    if (!OnCommand(id))
    {
        LOG_DEBUG(common::debug::channels::Dialogs, "Dialog %d: command %d not handled") % m_template.id % id;
    }
}

// The poster is revoked and the link cut before the window is destroyed, so neither posted calls
// nor queued events reach this object; m_window is nulled before Destroy, so GetDlgItem and the
// other accessors return null from then on.
void Dialog::DestroyWindow()
{
    if (m_window == nullptr)
    {
        return;
    }
    m_poster->Revoke();
    m_link->owner = nullptr;
    // Clears the main window only if it is still this dialog's window.
    if (GetMainWindow() == m_window)
    {
        SetMainWindow(nullptr);
    }
    wxWindow* window = m_window;
    m_window = nullptr;
    // The toolkit defers deleting top-level windows until its loop is idle, which is why the link
    // must already be cut.
    window->Destroy();
}

void Dialog::EndDialog(int result)
{
    // The result is stored even without a window, so GetResult reflects it.
    m_result = result;
    m_endRequested = true;
    if (m_window == nullptr)
    {
        return;
    }
    // A running modal loop is ended with the code, and a modeless window is hidden. A modal dialog
    // whose loop has not started yet, as during OnInitDialog, is left alone, and DoModal sees
    // m_endRequested instead.
    auto* dialog = dynamic_cast<wxDialog*>(m_window);
    if (dialog != nullptr && dialog->IsModal())
    {
        dialog->EndModal(result);
    }
    else if (!m_modal)
    {
        m_window->Hide();
    }
}

wxWindow* Dialog::GetDlgItem(int id) const
{
    // Negative ids are never looked up, so controls made with wxID_ANY stay unreachable by id.
    if (m_window == nullptr || id < 0)
    {
        return nullptr;
    }
    return m_window->FindWindow(id);
}

void Dialog::SetWindowText(const std::string& text)
{
    if (m_window != nullptr)
    {
        m_window->SetLabel(wxString::FromUTF8(text));
    }
}

std::string Dialog::GetWindowText() const
{
    return m_window != nullptr ? m_window->GetLabel().utf8_string() : std::string();
}

void Dialog::SetDlgItemText(int id, const std::string& text)
{
    wxWindow* item = GetDlgItem(id);
    if (item == nullptr)
    {
        LOG_WARNING(common::debug::channels::Dialogs, "Dialog %d has no control %d") % m_template.id % id;
        return;
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item))
    {
        // An edit field's text is its value, not its label.
        edit->ChangeValue(wxString::FromUTF8(text));
        return;
    }
    // Only static texts get wrapping and shortening; any other control takes the text as its
    // label.
    auto* label = dynamic_cast<wxStaticText*>(item);
    if (label == nullptr)
    {
        item->SetLabel(wxString::FromUTF8(text));
        return;
    }
    const unsigned style = _StyleOf(id);
    wxString shown = wxString::FromUTF8(text);
    // Shortening measures with the label's own font and current width and cuts the middle, so a
    // long path keeps its start and its end.
    if ((style & kEllipsis) != 0)
    {
        wxClientDC dc(label);
        dc.SetFont(label->GetFont());
        shown =
            wxControl::Ellipsize(shown, dc, wxELLIPSIZE_MIDDLE, label->GetSize().x, wxELLIPSIZE_FLAGS_NONE);
    }
    // Markup-free, so '&' shows as itself.
    label->SetLabelText(shown);
    // Wrapping inserts line breaks at the fixed control width after the text is set.
    if ((style & kWrap) != 0)
    {
        label->Wrap(label->GetSize().x);
    }
    // The unshortened text is recorded only for wrap or ellipsis styles, where the shown label can
    // differ from what was set.
    if ((style & (kWrap | kEllipsis)) != 0)
    {
        m_fullTexts[id] = text;
    }
}

// Linear search in template order; with duplicate ids, the first entry's style wins.
unsigned Dialog::_StyleOf(int id) const
{
    for (const ControlSpec& spec : m_template.controls)
    {
        if (spec.id == id)
        {
            return spec.style;
        }
    }
    return 0;
}

std::string Dialog::GetDlgItemText(int id) const
{
    wxWindow* item = GetDlgItem(id);
    if (item == nullptr)
    {
        return {};
    }
    // The casts are tried in order: a list's selection, an edit field's value, a static text (its
    // full text when recorded), then any other control's label.
    if (auto* choice = dynamic_cast<wxChoice*>(item))
    {
        return choice->GetStringSelection().utf8_string();
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item))
    {
        return edit->GetValue().utf8_string();
    }
    if (auto* label = dynamic_cast<wxStaticText*>(item))
    {
        // A recorded full text comes from SetDlgItemText; otherwise the label is returned without
        // mnemonic markup.
        const auto full = m_fullTexts.find(id);
        return full != m_fullTexts.end() ? full->second : label->GetLabelText().utf8_string();
    }
    return item->GetLabel().utf8_string();
}

void Dialog::ShowDlgItem(int id, bool show)
{
    if (wxWindow* item = GetDlgItem(id))
    {
        item->Show(show);
    }
}

void Dialog::EnableDlgItem(int id, bool enable)
{
    if (wxWindow* item = GetDlgItem(id))
    {
        item->Enable(enable);
    }
}

bool Dialog::IsDlgItemVisible(int id) const
{
    wxWindow* item = GetDlgItem(id);
    return item != nullptr && item->IsShown();
}

bool Dialog::IsDlgItemEnabled(int id) const
{
    wxWindow* item = GetDlgItem(id);
    return item != nullptr && item->IsEnabled();
}

// Controls that are neither radio buttons nor check boxes are ignored; setting a value this way
// sends no command event.
void Dialog::CheckDlgButton(int id, bool checked)
{
    wxWindow* item = GetDlgItem(id);
    if (auto* radio = dynamic_cast<wxRadioButton*>(item))
    {
        radio->SetValue(checked);
    }
    else if (auto* box = dynamic_cast<wxCheckBox*>(item))
    {
        box->SetValue(checked);
    }
}

// False for a missing control and for any other kind of control.
bool Dialog::IsDlgButtonChecked(int id) const
{
    wxWindow* item = GetDlgItem(id);
    if (auto* radio = dynamic_cast<wxRadioButton*>(item))
    {
        return radio->GetValue();
    }
    if (auto* box = dynamic_cast<wxCheckBox*>(item))
    {
        return box->GetValue();
    }
    return false;
}

void Dialog::ShowWindow(bool show)
{
    if (m_window == nullptr)
    {
        return;
    }
    // The toolkit ends the modal run of a dialog it hides; a page hidden while the next one runs (and
    // shown again after it) must go on waiting for its user, so only the window is hidden.
    auto* dialog = dynamic_cast<wxDialog*>(m_window);
    if (!show && dialog != nullptr && dialog->IsModal())
    {
        // wxDialogBase::Show is the plain window show, bypassing wxDialog's own Show, which ends
        // the modal loop when hiding.
        dialog->wxDialogBase::Show(false);
        return;
    }
    m_window->Show(show);
}

bool Dialog::IsWindowVisible() const
{
    return m_window != nullptr && m_window->IsShown();
}

void Dialog::BringWindowToTop()
{
    if (m_window != nullptr)
    {
        m_window->Raise();
    }
}

// A hidden or disabled control refuses the command, as it would refuse a user's click.
bool Dialog::SendCommand(int id)
{
    wxWindow* item = GetDlgItem(id);
    if (item == nullptr || !item->IsShown() || !item->IsEnabled())
    {
        return false;
    }
    wxEventType type = wxEVT_BUTTON;
    if (auto* radio = dynamic_cast<wxRadioButton*>(item))
    {
        // The state changes before the event is sent, as a real click would change it, so
        // OnCommand reads the new value.
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    }
    else if (auto* box = dynamic_cast<wxCheckBox*>(item))
    {
        // Toggles: a checked box becomes unchecked and an unchecked one becomes checked.
        box->SetValue(!box->GetValue());
        type = wxEVT_CHECKBOX;
    }
    else if (dynamic_cast<wxChoice*>(item) != nullptr)
    {
        // A list's selection is left unchanged; only its event is sent.
        type = wxEVT_CHOICE;
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(item);
    // Processed synchronously by the control's handler and passed up to the window's bound command
    // handler, and from there to OnCommand.
    item->GetEventHandler()->ProcessEvent(event);
    return true;
}

// Does nothing without a window; otherwise does exactly what Esc or the close box would.
void Dialog::Close()
{
    if (m_window != nullptr)
    {
        OnClose();
    }
}

} // namespace platform::ui
