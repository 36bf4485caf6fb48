/*
 * Checks the dialog layer on the GUI toolkit: dialogs built from a table of controls in dialog
 * units, modal runs and how they end, and closing through a message box. It also covers child
 * pages, the layout check, wrapping and shortened text, window-manager hints, the wait cursor and
 * the file chooser. A modal run calls the hook set with Dialog::SetModalHook with the live dialog,
 * and that hook drives and ends it. The fixture answers message boxes with answer and translates
 * each key as the key in angle brackets.
 */
#include "WxTestEnvironment.h"

#include "libs/platform/Cursor.h"
#include "libs/ui/AppWindow.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/Dialog.h"
#include "libs/ui/FileChooser.h"
#include "libs/ui/LayoutCheck.h"
#include "libs/ui/MessageBox.h"
#include "libs/ui/ToolkitBackend.h"
#include "libs/ui/Translator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform::ui
{
namespace
{

// Control ids of the sample table; 4242 below is an id that no control has.
constexpr int kText = 1001;
constexpr int kRadioA = 1002;
constexpr int kRadioB = 1003;
constexpr int kList = 1004;
constexpr int kNext = 1005;
constexpr int kHiddenButton = 1006;
constexpr int kDisabledButton = 1007;

// A 200 by 120 dialog-unit form with one control of each kind used, plus one hidden and one
// disabled button. The line control has id -1.
DialogTemplate SampleTemplate()
{
    DialogTemplate t;
    t.id = 500;
    t.cx = 200;
    t.cy = 120;
    t.controls = {
        {ControlKind::Text, kText, 10, 10, 180, 20, "Start text", kWrap},
        {ControlKind::Radio, kRadioA, 10, 34, 80, 12, "First", kGroup},
        {ControlKind::Radio, kRadioB, 100, 34, 80, 12, "Second"},
        {ControlKind::DropList, kList, 10, 52, 120, 14, "", kSorted},
        {ControlKind::Line, -1, 0, 74, 200, 1},
        {ControlKind::Button, kHiddenButton, 10, 98, 50, 14, "Hidden", kHidden},
        {ControlKind::Button, kDisabledButton, 70, 98, 50, 14, "Off", kDisabled},
        {ControlKind::DefaultButton, kNext, 140, 98, 50, 14, "Next"},
    };
    return t;
}

// A dialog that records what reaches it; Next ends it with "done", closing asks first.
class SampleDialog : public Dialog
{
public:
    SampleDialog() : Dialog(SampleTemplate()) {}

    std::vector<int> commands;
    int closes = 0;
    bool initialised = false;
    int activations = 0;

protected:
    bool OnInitDialog() override
    {
        initialised = true;
        SetWindowText("Sample");
        return true;
    }
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        if (id == kNext)
        {
            // Ends the modal run, so DoModal returns kResultDone.
            EndDialog(kResultDone);
        }
        return true;
    }
    void OnClose() override
    {
        ++closes;
        // Closing goes on only when the hooked message box answers IDYES; on IDNO the dialog stays
        // open.
        if (MessageBoxByKey(GetWindow(), "Q_TEXT", "Q_CAP", MB_YESNO | MB_ICONQUESTION) == IDYES)
        {
            EndDialog(kResultCancel);
        }
    }
    void OnActivate(bool active) override { activations += active ? 1 : 0; }
};

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTranslator([](std::string_view key) { return "<" + std::string(key) + ">"; });
        SetMessageBoxHook(
            [this](const MessageBoxRequest& request)
            {
                boxes.push_back(request);
                return answer;
            });
    }
    void TearDown() override
    {
        // The hooks are global, so they are cleared here; otherwise the next test's runs would
        // call this test's lambdas, whose captures are gone.
        Dialog::SetModalHook({});
        SetMessageBoxHook({});
        SetTranslator({});
        // Lets the toolkit delete the windows destroyed during the test.
        testing::ProcessPendingEvents();
    }

    std::vector<MessageBoxRequest> boxes;
    int answer = IDNO;
};

TEST_F(DialogTest, ControlsComeFromTheTableInDialogUnits)
{
    SampleDialog dialog;
    // While the dialog runs, its window is the main window; the role ends with the run, as the
    // last checks show.
    dialog.SetMainWindowRole(true);
    Dialog::SetModalHook(
        [](Dialog& d)
        {
            wxWindow* window = d.GetWindow();
            EXPECT_EQ(GetMainWindow(), window);
            // Sizes and places are dialog units from the table, turned to pixels with the window's
            // own font. The client area is 200 by 120 units.
            EXPECT_EQ(window->GetClientSize(), window->ConvertDialogToPixels(wxSize(200, 120)));
            wxWindow* next = d.GetDlgItem(kNext);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->GetPosition(), window->ConvertDialogToPixels(wxPoint(140, 98)));
            EXPECT_EQ(next->GetSize(), window->ConvertDialogToPixels(wxSize(50, 14)));
            EXPECT_EQ(d.GetDlgItemText(kText), "Start text");
            EXPECT_FALSE(d.IsDlgItemVisible(kHiddenButton));
            EXPECT_FALSE(d.IsDlgItemEnabled(kDisabledButton));
            EXPECT_EQ(d.GetDlgItem(4242), nullptr);
            EXPECT_EQ(d.GetWindowText(), "Sample");
            EXPECT_TRUE(FindLayoutProblems(window).empty());
            EXPECT_TRUE(testing::SaveScreenshot(window, "layer_sample"));
            // Clicking Next goes through OnCommand, whose EndDialog gives DoModal its result.
            d.SendCommand(kNext);
        });
    EXPECT_EQ(dialog.DoModal(), kResultDone);
    EXPECT_TRUE(dialog.initialised);
    // Windows of other programs on the display may take the focus and give it back.
    EXPECT_GE(dialog.activations, 1);
    // After the run the window is gone, and the main-window role with it.
    EXPECT_EQ(dialog.GetWindow(), nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST_F(DialogTest, CommandsReachOnlyShownEnabledControls)
{
    SampleDialog dialog;
    Dialog::SetModalHook(
        [](Dialog& d)
        {
            // Hidden, disabled and unknown ids return false and never reach OnCommand, as the
            // recorded commands below show.
            EXPECT_FALSE(d.SendCommand(kHiddenButton));
            EXPECT_FALSE(d.SendCommand(kDisabledButton));
            EXPECT_FALSE(d.SendCommand(4242));
            EXPECT_TRUE(d.SendCommand(kRadioB));
            // The two radios are in one group, so checking Second unchecks First.
            EXPECT_TRUE(d.IsDlgButtonChecked(kRadioB));
            EXPECT_FALSE(d.IsDlgButtonChecked(kRadioA));
            d.CheckDlgButton(kRadioA, true);
            EXPECT_TRUE(d.IsDlgButtonChecked(kRadioA));
            d.SendCommand(kNext);
        });
    EXPECT_EQ(dialog.DoModal(), kResultDone);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kRadioB, kNext}));
}

// Esc and the close box both go to the close handler, which decides; nothing ends the dialog behind
// its back.
TEST_F(DialogTest, EscapeAndCloseBoxGoToTheCloseHandler)
{
    struct Case
    {
        const char* name;
        bool escape;
    };
    for (const Case& c : {Case{"escape", true}, Case{"close box", false}})
    {
        SCOPED_TRACE(c.name);
        boxes.clear();
        SampleDialog dialog;
        Dialog::SetModalHook(
            [&](Dialog& d)
            {
                auto close = [&]
                {
                    if (c.escape)
                    {
                        wxKeyEvent key(wxEVT_CHAR_HOOK);
                        key.m_keyCode = WXK_ESCAPE;
                        key.SetEventObject(d.GetWindow());
                        d.GetWindow()->GetEventHandler()->ProcessEvent(key);
                    }
                    else
                    {
                        d.GetWindow()->Close();
                    }
                };
                // The first answer is No, so the handler keeps the dialog; then Yes ends it with
                // kResultCancel.
                answer = IDNO;
                close();
                EXPECT_TRUE(d.IsWindowVisible()); // the handler said no
                answer = IDYES;
                close();
            });
        EXPECT_EQ(dialog.DoModal(), kResultCancel);
        // Both attempts reached OnClose and asked, with one box each.
        EXPECT_EQ(dialog.closes, 2);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].textKey, "Q_TEXT");
        EXPECT_EQ(boxes[0].captionKey, "Q_CAP");
        // The request keeps both the keys and their translated texts.
        EXPECT_EQ(boxes[0].text, "<Q_TEXT>");
        EXPECT_EQ(boxes[0].caption, "<Q_CAP>");
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    }
}

// A dialog that ends itself (Back) while it is initialised.
struct EndsAtOnce : Dialog
{
    EndsAtOnce() : Dialog(SampleTemplate()) {}
    bool OnInitDialog() override
    {
        // The dialog ends before the run starts, so DoModal gives back kResultBack and the hook is
        // never called.
        EndDialog(kResultBack);
        return true;
    }
};

TEST_F(DialogTest, EndingInInitialisationSkipsTheModalLoop)
{
    EndsAtOnce dialog;
    bool hookRan = false;
    Dialog::SetModalHook([&](Dialog&) { hookRan = true; });
    EXPECT_EQ(dialog.DoModal(), kResultBack);
    // Runs anything still queued, so a late hook call would still be seen.
    testing::ProcessPendingEvents();
    EXPECT_FALSE(hookRan);
}

// A quit request ends modal runs: a dialog started while one is pending (here one asked for by its own
// initialisation) runs no loop and ends with -1; one that ended itself keeps its own result.
TEST_F(DialogTest, QuitRequestEndsModalRunsWithMinusOne)
{
    struct QuitsInInitialisation : Dialog
    {
        QuitsInInitialisation() : Dialog(SampleTemplate()) {}
        bool OnInitDialog() override
        {
            // The quit request is posted during initialisation, before any loop could run.
            PostQuitMessage(1);
            return true;
        }
    } quitting;
    bool hookRan = false;
    Dialog::SetModalHook([&](Dialog&) { hookRan = true; });
    EXPECT_EQ(quitting.DoModal(), -1);
    SampleDialog later;
    // The request stays pending, so a later dialog also returns -1 without a loop.
    EXPECT_EQ(later.DoModal(), -1);
    testing::ProcessPendingEvents();
    EXPECT_FALSE(hookRan);
    // The value given to PostQuitMessage is kept as the quit request.
    EXPECT_EQ(GetQuitRequest(), 1);

    EndsAtOnce ending;
    EXPECT_EQ(ending.DoModal(), kResultBack);
    // Clearing the request lets modal runs take place again.
    ClearQuitRequest();
    Dialog::SetModalHook([](Dialog& d) { d.EndDialog(kResultDone); });
    EXPECT_EQ(later.DoModal(), kResultDone);
}

TEST_F(DialogTest, ChildTemplateMakesAPageInsideItsParent)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "host");
    DialogTemplate t = SampleTemplate();
    t.child = true;
    Dialog page(t);
    ASSERT_TRUE(page.Create(frame));
    EXPECT_NE(dynamic_cast<wxPanel*>(page.GetWindow()), nullptr);
    EXPECT_EQ(page.GetWindow()->GetParent(), frame);
    page.SetDlgItemText(kText, "changed");
    EXPECT_EQ(page.GetDlgItemText(kText), "changed");
    page.DestroyWindow();
    EXPECT_EQ(page.GetWindow(), nullptr);
    Dialog orphan(t);
    // A child page needs a parent; with none, Create fails.
    EXPECT_FALSE(orphan.Create(nullptr));
    // Destroy defers the deletion, and the fixture's TearDown processes it.
    frame->Destroy();
}

TEST_F(DialogTest, LayoutCheckFindsOverlapAndClippedText)
{
    DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    // In dialog units, the text is 20 by 8 for a long line. One spans x 5 to 55 and Two spans 40
    // to 90 on the same row, so they overlap. Out spans x 100 to 150, past the 120-unit width.
    t.controls = {
        {ControlKind::Text, 1, 5, 5, 20, 8, "A text far too long for its little box"},
        {ControlKind::Button, 2, 5, 20, 50, 14, "One"},
        {ControlKind::Button, 3, 40, 20, 50, 14, "Two"},
        {ControlKind::Button, 4, 100, 40, 50, 14, "Out"},
    };
    Dialog dialog(t);
    ASSERT_TRUE(dialog.Create(nullptr));
    const std::vector<std::string> problems = FindLayoutProblems(dialog.GetWindow());
    auto mentions = [&](const std::string& what)
    {
        for (const std::string& p : problems)
        {
            if (p.find(what) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(mentions("'A text far too long for its little box' is clipped"));
    EXPECT_TRUE(mentions("'One' overlaps"));
    EXPECT_TRUE(mentions("'Out' reaches out"));
    // The overlapping pair counts as one problem.
    EXPECT_EQ(problems.size(), 3u);
}

TEST_F(DialogTest, WrappingTextGrowsDownwardsWithinItsWidth)
{
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    // The text is longer than the 180-unit width of the kWrap label, so it must take more than one
    // line.
    dialog.SetDlgItemText(kText, "Several words that need more than one line in a box of this width, "
                                 "so they wrap & stay inside");
    auto* label = dialog.GetDlgItemAs<wxStaticText>(kText);
    ASSERT_NE(label, nullptr);
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    // Measured with the label's own font, the laid-out text fits the width and is taller than one
    // line of it.
    const wxSize needed = dc.GetMultiLineTextExtent(label->GetLabel());
    EXPECT_LE(needed.x, label->GetSize().x);
    EXPECT_GT(needed.y, label->GetTextExtent("x").y); // more than one line
    // The ampersand is given back as it was set.
    EXPECT_NE(dialog.GetDlgItemText(kText).find("&"), std::string::npos);
}

// The buttons of a message box say what the application's translator gives for their keys, not the
// toolkit's labels in the system's language; a question asked with MB_DEFBUTTON2 has No as its default.
TEST_F(DialogTest, MessageBoxButtonsAreTranslatedAndTheDefaultCanBeNo)
{
    // Keys for the yes, no and OK buttons, looked up through the fixture's translator.
    SetMessageBoxButtonKeys({"YES", "NO", "OK"});
    MessageBoxByKey(nullptr, "Q_TEXT", "Q_CAP", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    ShowMessageBox(nullptr, "plain", "caption", MB_ICONINFORMATION);
    ASSERT_EQ(boxes.size(), 2u);
    for (const MessageBoxRequest& box : boxes)
    {
        EXPECT_EQ(box.yesLabel, "<YES>");
        EXPECT_EQ(box.noLabel, "<NO>");
        EXPECT_EQ(box.okLabel, "<OK>");
    }

    struct Case
    {
        unsigned type;
        bool noIsDefault;
    };
    for (const Case c :
         {Case{MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, true}, Case{MB_YESNO | MB_ICONQUESTION, false}})
    {
        MessageBoxRequest request = boxes[0];
        request.type = c.type;
        // Builds the toolkit message dialog for a request, so its labels and style can be read
        // here.
        const std::unique_ptr<wxMessageDialog> dialog = CreateMessageDialog(nullptr, request);
        EXPECT_EQ(dialog->GetYesLabel(), "<YES>");
        EXPECT_EQ(dialog->GetNoLabel(), "<NO>");
        EXPECT_EQ((dialog->GetMessageDialogStyle() & wxNO_DEFAULT) != 0, c.noIsDefault) << c.type;
        EXPECT_NE(dialog->GetMessageDialogStyle() & wxYES_NO, 0);
    }
    const std::unique_ptr<wxMessageDialog> information = CreateMessageDialog(nullptr, boxes[1]);
    EXPECT_EQ(information->GetOKLabel(), "<OK>");
    // An information box has neither the yes/no buttons nor a No default.
    EXPECT_EQ(information->GetMessageDialogStyle() & (wxYES_NO | wxNO_DEFAULT), 0);

    // Without keys, or without texts for them, the toolkit keeps its own labels.
    SetMessageBoxButtonKeys({});
    boxes.clear();
    MessageBoxByKey(nullptr, "Q_TEXT", "Q_CAP", MB_YESNO);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].yesLabel.empty());
    EXPECT_FALSE(CreateMessageDialog(nullptr, boxes[0])->HasCustomLabels());
}

// A text too long for its one line is shortened in its middle: it fits, keeps both its ends, and the
// dialog still gives the whole text.
TEST_F(DialogTest, EllipsisTextIsShortenedInItsMiddleToFit)
{
    DialogTemplate t;
    t.cx = 120;
    t.cy = 30;
    // One line, 100 by 9 dialog units, with kEllipsis. The short text must fit whole, the long one
    // only after shortening.
    t.controls = {{ControlKind::Text, 1, 5, 5, 100, 9, "", kEllipsis}};
    Dialog dialog(t);
    ASSERT_TRUE(dialog.Create(nullptr));
    auto* label = dialog.GetDlgItemAs<wxStaticText>(1);
    ASSERT_NE(label, nullptr);
    const std::string whole = "\\Storage Card\\Corvanta Tarvessa\\favorites\\Biker cafés & stops (100%)";
    for (const std::string& text : {std::string("Short & whole"), whole})
    {
        SCOPED_TRACE(text);
        dialog.SetDlgItemText(1, text);
        EXPECT_EQ(dialog.GetDlgItemText(1), text);
        EXPECT_TRUE(FindLayoutProblems(dialog.GetWindow()).empty());
    }
    // The loop ends with the long text, so the label now shows its shortened form.
    const std::string shown = label->GetLabelText().utf8_string();
    EXPECT_NE(shown, whole);
    // Both ends are kept: it starts with the first four characters of the whole text and ends with
    // its last seven.
    EXPECT_EQ(shown.rfind("\\Sto", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 7), " (100%)") << shown;
}

// A dialog has a fixed size: the window manager is told to offer neither maximizing nor resizing. (The
// toolkit's own functions, looked up in the running program: the build has no headers of the toolkit's
// base layer.)
TEST_F(DialogTest, DialogsOfferNeitherMaximizeNorResize)
{
    using GetResizable = int (*)(void* window);
    using GetGdkWindow = void* (*)(void* widget);
    using GetDecorations = int (*)(void* gdkWindow, int* decorations);
    // Looked up by name in the running program with RTLD_DEFAULT; the test stops if any of the
    // three is absent.
    const auto getResizable =
        reinterpret_cast<GetResizable>(::dlsym(RTLD_DEFAULT, "gtk_window_get_resizable"));
    const auto getGdkWindow = reinterpret_cast<GetGdkWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto getDecorations =
        reinterpret_cast<GetDecorations>(::dlsym(RTLD_DEFAULT, "gdk_window_get_decorations"));
    ASSERT_TRUE(getResizable != nullptr && getGdkWindow != nullptr && getDecorations != nullptr);
    constexpr int kDecorAll = 1 << 0;
    constexpr int kDecorResize = 1 << 2;
    constexpr int kDecorMaximize = 1 << 6;

    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.ShowWindow(true);
    // Lets the show take effect before the window's hints are read.
    testing::ProcessPendingEvents();
    void* widget = dialog.GetWindow()->GetHandle();
    EXPECT_EQ(getResizable(widget), 0);
    int decorations = 0;
    // Nonzero means decorations were set for the window, and the mask test below reads them.
    ASSERT_NE(getDecorations(getGdkWindow(widget), &decorations), 0);
    // None of the all, resize and maximize bits may be set.
    EXPECT_EQ(decorations & (kDecorAll | kDecorResize | kDecorMaximize), 0) << decorations;
    dialog.DestroyWindow();
}

// The toolkit is told to prefer its X11 backend, where those hints hold, unless the user chose one.
TEST(ToolkitBackendTest, X11IsPreferredUnlessTheUserChoseABackend)
{
    const char* previous = std::getenv("GDK_BACKEND");
    // Copied now, because a later setenv may overwrite the string getenv pointed to.
    const std::string kept = previous != nullptr ? previous : "";
    ::unsetenv("GDK_BACKEND");
    PreferX11Backend();
    // When unset, it becomes x11 with a fallback to any other backend.
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11,*");
    ::setenv("GDK_BACKEND", "wayland", 1);
    PreferX11Backend();
    // A value the user set is kept.
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "wayland");
    if (previous != nullptr)
        ::setenv("GDK_BACKEND", kept.c_str(), 1);
    else
        ::unsetenv("GDK_BACKEND");
}

TEST_F(DialogTest, WaitCursorNestsAndBalances)
{
    EXPECT_FALSE(IsWaitCursorShown());
    {
        WaitCursor outer;
        EXPECT_TRUE(IsWaitCursorShown());
        {
            // The inner one ending must not take the cursor down while the outer one is alive.
            WaitCursor inner;
        }
        EXPECT_TRUE(IsWaitCursorShown());
    }
    EXPECT_FALSE(IsWaitCursorShown());
    ShowWaitCursor();
    ShowWaitCursor();
    // One arrow after two waits ends the wait cursor, so these calls do not count the way the
    // scopes do.
    ShowArrowCursor();
    EXPECT_FALSE(IsWaitCursorShown());
    ShowArrowCursor(); // an extra arrow does not unbalance the toolkit
    EXPECT_FALSE(wxIsBusy());
}

// The standard cursors of the platform, shown through the toolkit's busy cursor once it is installed.
TEST_F(DialogTest, StandardCursorsShowThroughTheToolkit)
{
    platform::SetStandardCursor(platform::StandardCursor::Wait);
    EXPECT_FALSE(wxIsBusy()) << "no presenter: the choice is only kept";
    EXPECT_EQ(platform::GetStandardCursor(), platform::StandardCursor::Wait);
    platform::SetStandardCursor(platform::StandardCursor::Arrow);
    // From here on, the choice is shown through the toolkit's busy cursor.
    InstallToolkitCursor();
    platform::SetStandardCursor(platform::StandardCursor::Wait);
    EXPECT_TRUE(wxIsBusy());
    EXPECT_TRUE(IsWaitCursorShown());
    platform::SetStandardCursor(platform::StandardCursor::Arrow);
    EXPECT_FALSE(wxIsBusy());
    // Removes the presenter so later tests start without it.
    platform::SetCursorPresenter(nullptr);
}

TEST_F(DialogTest, FileChooserDoubleAnswersInOrderAndRecords)
{
    auto scripted = std::make_unique<ScriptedFileChooser>();
    // Answers are given out in the order of the calls, whatever their kind.
    scripted->answers = {std::string("/tmp/a.bef"), std::nullopt};
    // Kept before the move so the requests can still be read after the chooser is handed over.
    ScriptedFileChooser* chooser = scripted.get();
    SetFileChooser(std::move(scripted));
    EXPECT_EQ(GetFileChooser().ChooseFileToSave(nullptr, "Export", "a.bef", "*.bef"), "/tmp/a.bef");
    EXPECT_EQ(GetFileChooser().ChooseFolder(nullptr, "Where"), std::nullopt);
    EXPECT_EQ(GetFileChooser().ChooseFileToOpen(nullptr, "Open", "*.gpx"), std::nullopt); // queue empty
    // Each call records its kind and title, including the one that got no answer.
    EXPECT_EQ(chooser->requests, (std::vector<std::string>{"save:Export", "folder:Where", "open:Open"}));
    SetFileChooser(nullptr);
    // With none set, GetFileChooser gives a chooser that is not the scripted one.
    EXPECT_EQ(dynamic_cast<ScriptedFileChooser*>(&GetFileChooser()), nullptr);
}

} // namespace
} // namespace platform::ui
