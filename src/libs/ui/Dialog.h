#pragma once

#include "libs/ui/DialogTemplate.h"
#include "libs/ui/UiPoster.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace platform::ui
{

// How a wizard dialog ends.
inline constexpr int kResultBack = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultDone = 3;

// A dialog built from a control table. The object outlives its window: DoModal (or Create) makes the
// window, DestroyWindow ends it, and the object keeps its data for the caller, as a dialog object on
// the caller's stack does. Esc and the close box go to OnClose, whose default ends the dialog with
// kResultCancel; F1 sends the help command to the application. Commands of the controls (clicks, radio and
// check changes, list choices) go to OnCommand with the control's id. UI thread only; worker threads reach it
// through GetPoster().
class Dialog
{
public:
    explicit Dialog(DialogTemplate dialogTemplate, wxWindow* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window, initialises it, runs it modally and destroys the window; returns the end code
    // (-1 when the window cannot be made). A quit request (PostQuitMessage) ends modal runs: while one
    // is pending, a dialog that its initialisation did not end does not start its loop and ends with -1.
    int DoModal();
    // Makes the window modeless (a child window for a child template) and initialises it; it stays
    // hidden until shown.
    bool Create(wxWindow* parent);
    void DestroyWindow();
    // Ends a modal run with `result`; a modeless dialog is hidden. The result is kept.
    void EndDialog(int result);
    int GetResult() const { return m_result; }

    wxWindow* GetWindow() const { return m_window; }
    wxWindow* GetParentWindow() const { return m_parent; }
    const DialogTemplate& GetTemplate() const { return m_template; }
    int GetTemplateId() const { return m_template.id; }

    wxWindow* GetDlgItem(int id) const;
    template <class T> T* GetDlgItemAs(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // Sets a control's text; a wrapping text is wrapped again at its width, a text with kEllipsis is
    // shortened in its middle to fit. GetDlgItemText gives the whole text.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void ShowDlgItem(int id, bool show);
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemVisible(int id) const;
    bool IsDlgItemEnabled(int id) const;
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;

    // Hides or shows the window; a modal dialog that is hidden keeps its modal run, which only
    // EndDialog ends.
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void BringWindowToTop();

    // Acts as a click on control `id` would: only on an existing, shown and enabled control; a radio
    // button becomes checked and a check box toggles first. True when the command was delivered.
    bool SendCommand(int id);
    // What Esc and the close box do.
    void Close();

    // Makes the dialog's window the application's main window (GetMainWindow) while it exists.
    void SetMainWindowRole(bool mainWindow) { m_mainWindowRole = mainWindow; }

    // Worker threads post calls to this dialog through it; calls that arrive after the window was
    // destroyed are dropped.
    const UiPoster& GetPoster() const { return *m_poster; }

    // Called inside every modal run, once its loop is running, with the dialog: tests drive dialogs
    // from here. Empty to remove.
    static void SetModalHook(std::function<void(Dialog&)> hook);

protected:
    virtual bool OnInitDialog() { return true; }
    // True when the command was handled.
    virtual bool OnCommand(int /*id*/) { return false; }
    virtual void OnClose() { EndDialog(kResultCancel); }
    virtual void OnShowWindow(bool /*show*/) {}
    virtual void OnActivate(bool /*active*/) {}

private:
    struct Link;

    bool _CreateWindow(wxWindow* parent, bool modal);
    void _BuildControls();
    void _BindEvents();
    void _OnModalStarted();
    void _DispatchCommand(int id);
    void _NoteActivation(bool active);
    // F1: the help command (wxID_HELP) to the application, by way of its main window.
    void _SendHelpCommand();
    // The style bits of the control's entry in the template; 0 without one.
    unsigned _StyleOf(int id) const;

    DialogTemplate m_template;
    wxWindow* m_parent = nullptr;
    wxWindow* m_window = nullptr;
    std::shared_ptr<Link> m_link;
    std::unique_ptr<UiPoster> m_poster;
    int m_result = 0;
    bool m_modal = false;
    bool m_endRequested = false;
    bool m_activated = false;
    bool m_mainWindowRole = false;
    // The whole texts of the wrapping and the shortened controls, by id.
    std::map<int, std::string> m_fullTexts;
};

} // namespace platform::ui
