/*
 * Drives the image button and the sub-form collection through real wx windows. The button fixture
 * builds a shown frame holding a panel with one button and feeds synthetic mouse events straight
 * to the button's handler. It swaps the sound, link and popup-menu hooks for recorders, so a test
 * can read what the button asked for. TearDown puts the hooks back before it destroys the frame.
 * The sub-form tests place dialog pages inside a screen rectangle, and they also check the offset
 * arithmetic on its own.
 */
#include "libs/ui/Dialog.h"
#include "libs/ui/LayoutCheck.h"
#include "libs/ui/Resources.h"
#include "libs/ui/Shell.h"
#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/resources/WizardResources.h"
#include "tools/rovenna_wizard/ui/CButtonST.h"
#include "tools/rovenna_wizard/ui/CSubFormCollection.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include <string>
#include <vector>

namespace
{

constexpr int kButtonId = 1000;

// A shown frame with one image button, recording the clicks and menu commands that reach the frame,
// and the sounds, links and menus the button asks for.
class CButtonSTTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(320, 200));
        panel = new wxPanel(frame);
        button = new CButtonST(panel, kButtonId, "Install", wxPoint(10, 10), wxSize(150, 40));
        // Bound on the panel, so a click is recorded only when the button's command event travels
        // up to its parent.
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { clicks.push_back(event.GetId()); });
        // Bound on the frame because the menu test hands the frame to SetMenu as the window that
        // receives the chosen command.
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { menuCommands.push_back(event.GetId()); });
        frame->Show();
        platform::ui::SetPlaySoundHook([this](const std::string& path) { sounds.push_back(path); });
        platform::ui::SetOpenLinkHook([this](const std::string& link) { links.push_back(link); });
        // The id returned is the command the user "chose"; 0 stands for closing the menu without a
        // choice.
        platform::ui::SetPopupMenuHook(
            [this](wxMenu&)
            {
                ++menusShown;
                EXPECT_TRUE(button->IsPressedLook()); // pressed while the menu is open
                return menuAnswer;
            });
    }

    void TearDown() override
    {
        // The hooks are global and capture this fixture, so they are reset before it goes away.
        platform::ui::SetPlaySoundHook({});
        platform::ui::SetOpenLinkHook({});
        platform::ui::SetPopupMenuHook({});
        frame->Destroy();
        // Destroy on a top-level window is deferred, and processing the pending events really
        // deletes the frame before the next test.
        platform::ui::testing::ProcessPendingEvents();
    }

    void Mouse(wxEventType type, bool leftDown = false)
    {
        wxMouseEvent event(type);
        // (20, 20) lies inside the 150 x 40 button placed at (10, 10).
        event.SetPosition(wxPoint(20, 20));
        event.SetLeftDown(leftDown);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    void Click()
    {
        Mouse(wxEVT_LEFT_DOWN, true);
        Mouse(wxEVT_LEFT_UP);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CButtonST* button = nullptr;
    std::vector<int> clicks;
    std::vector<int> menuCommands;
    std::vector<std::string> sounds;
    std::vector<std::string> links;
    int menusShown = 0;
    int menuAnswer = 0;
};

TEST_F(CButtonSTTest, HoverLightsOnlyFlatButtonsAndPlaysTheirSound)
{
    button->SetSound("hover.wav", true);
    button->SetFlat(false);
    Mouse(wxEVT_ENTER_WINDOW);
    // A button that is not flat neither reports hovering nor plays its hover sound.
    EXPECT_FALSE(button->IsMouseOver());
    EXPECT_TRUE(sounds.empty());

    button->SetFlat(true);
    Mouse(wxEVT_ENTER_WINDOW);
    EXPECT_TRUE(button->IsMouseOver());
    Mouse(wxEVT_MOTION); // moving within plays nothing more
    EXPECT_EQ(sounds, (std::vector<std::string>{"hover.wav"}));
    EXPECT_TRUE(platform::ui::testing::SaveScreenshot(frame, "button_hovered"));
    Mouse(wxEVT_LEAVE_WINDOW);
    EXPECT_FALSE(button->IsMouseOver());

    // Entering with the left button already down (a drag from elsewhere) is not hovering.
    Mouse(wxEVT_ENTER_WINDOW, true);
    EXPECT_FALSE(button->IsMouseOver());
}

TEST_F(CButtonSTTest, DoubleClickGivesTwoClicksWithTheClickSound)
{
    button->SetSound("click.wav", false);
    Mouse(wxEVT_LEFT_DOWN, true);
    Mouse(wxEVT_LEFT_UP);
    // The double click counts as a second press, so two clicks and two click sounds are recorded.
    Mouse(wxEVT_LEFT_DCLICK, true);
    Mouse(wxEVT_LEFT_UP);
    EXPECT_EQ(clicks, (std::vector<int>{kButtonId, kButtonId}));
    EXPECT_EQ(sounds, (std::vector<std::string>{"click.wav", "click.wav"}));
}

TEST_F(CButtonSTTest, CheckBoxModeTogglesAndKeepsThePressedLook)
{
    auto* check =
        new CButtonST(panel, 1001, "Uninstall", wxPoint(10, 60), wxSize(150, 40), CButtonST::kAutoCheckBox);
    EXPECT_TRUE(check->IsCheckBoxMode());
    button->SetCheck(1); // a push button has no check state
    EXPECT_EQ(button->GetCheck(), 0);

    // These events carry no event object, unlike those from Mouse, and still toggle the check box.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(5, 5));
    down.SetLeftDown(true);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(5, 5));
    check->GetEventHandler()->ProcessEvent(down);
    check->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(check->GetCheck(), 1);
    EXPECT_TRUE(check->IsPressedLook());
    EXPECT_EQ(clicks, (std::vector<int>{1001}));
    EXPECT_TRUE(platform::ui::testing::SaveScreenshot(frame, "button_checked"));

    struct Case
    {
        int state;
        int check;
    };
    // States 2 and 5 show how out-of-range values read back: 2 as 1 and 5 as 0.
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{5, 0}, Case{1, 1}})
    {
        check->SetCheck(c.state);
        EXPECT_EQ(check->GetCheck(), c.check) << c.state;
    }
}

TEST_F(CButtonSTTest, MenuWinsOverLinkAndOnlyAChosenCommandIsPosted)
{
    auto menu = std::make_unique<wxMenu>();
    menu->Append(4711, "First");
    // The button takes ownership of the menu and sends chosen commands to the frame.
    button->SetMenu(std::move(menu), frame);
    button->SetURL("https://example.invalid/help");
    int callbacks = 0;
    button->SetMenuCallback(
        [&](wxMenu& shown)
        {
            ++callbacks;
            EXPECT_NE(shown.FindItem(4711), nullptr);
        });

    // With no choice the menu is still shown, but no command reaches the frame.
    menuAnswer = 0;
    Click();
    // The chosen command is delivered as a pending event, so it is processed before the check.
    platform::ui::testing::ProcessPendingEvents();
    EXPECT_EQ(menusShown, 1);
    EXPECT_TRUE(menuCommands.empty());

    menuAnswer = 4711;
    Click();
    platform::ui::testing::ProcessPendingEvents();
    EXPECT_EQ(menusShown, 2);
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(menuCommands, (std::vector<int>{4711}));
    // The link is not opened while a menu is set, and the pressed look ends once the menu closes.
    EXPECT_TRUE(links.empty());
    EXPECT_FALSE(button->IsPressedLook());
    EXPECT_EQ(clicks.size(), 2u); // the parent still hears every click

    // Removing the menu lets the next click open the link instead.
    button->SetMenu(nullptr, nullptr);
    Click();
    EXPECT_EQ(links, (std::vector<std::string>{"https://example.invalid/help"}));
}

TEST_F(CButtonSTTest, SystemColourChangeBringsBackTheDefaults)
{
    button->SetColour(CButtonST::kColourBkIn, *wxRED);
    button->SetColour(CButtonST::kColourFgOut, *wxGREEN);
    wxSysColourChangedEvent changed;
    button->GetEventHandler()->ProcessEvent(changed);
    // The colour change replaces the custom colours with the current system button colours.
    EXPECT_EQ(button->GetColour(CButtonST::kColourBkIn), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(button->GetColour(CButtonST::kColourFgOut), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
}

TEST_F(CButtonSTTest, DisabledButtonIgnoresPointerAndDrawsImages)
{
    // Registers the wizard's resources so that IDI_WIZARD can be loaded.
    RegisterWizardResources();
    const wxBitmap icon = platform::ui::LoadBitmapResource("IDI_WIZARD");
    ASSERT_TRUE(icon.IsOk());
    button->SetBitmaps(icon);
    button->SetAlign(kImageLeft);
    auto* second = new CButtonST(panel, 1002, "Tracks", wxPoint(170, 10), wxSize(130, 80));
    second->SetIcon(icon);
    second->SetAlign(kImageAbove);
    second->Enable(false);
    Click();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetLeftDown(true);
    // Even when delivered straight to its handler, a press on the disabled button leaves it
    // unpressed and sends no click.
    second->GetEventHandler()->ProcessEvent(down);
    EXPECT_FALSE(second->IsPressedLook());
    EXPECT_EQ(clicks, (std::vector<int>{kButtonId}));
    EXPECT_TRUE(platform::ui::testing::SaveScreenshot(frame, "button_images"));
}

// ---------------------------------------------------------------------------------------------------

platform::ui::DialogTemplate PageTemplate(int cx, int cy)
{
    // A page template with id 200 and the requested size, marked as a child.
    platform::ui::DialogTemplate t;
    t.id = 200;
    t.cx = cx;
    t.cy = cy;
    t.child = true;
    return t;
}

TEST(CSubFormCollectionTest, PlacesPagesOnTheFrame)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(600, 400));
    frame->Show();
    platform::ui::testing::ProcessPendingEvents();
    // The frame for the pages is given in screen coordinates, while page positions are read back
    // in the host's client coordinates.
    const wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    platform::ui::Dialog small(PageTemplate(40, 20));
    platform::ui::Dialog large(PageTemplate(200, 150));
    {
        CSubFormCollection host;
        EXPECT_EQ(host.GetCurrentPage(), -1);
        // A null page is refused and leaves the count at zero.
        EXPECT_FALSE(host.Add(nullptr, frame));
        EXPECT_EQ(host.GetPageCount(), 0);

        host.SetFrame(wxRect(origin + wxPoint(50, 30), wxSize(200, 100)));
        ASSERT_TRUE(host.Add(&small, frame));
        EXPECT_EQ(small.GetWindow()->GetPosition(), wxPoint(50, 30));

        host.SetCentred(true);
        // The large page is wider than the 200-wide frame, so centring gives it a negative offset.
        ASSERT_TRUE(host.Add(&large, frame));
        const wxSize size = large.GetWindow()->GetSize();
        ASSERT_GT(size.x, 200);
        EXPECT_EQ(large.GetWindow()->GetPosition(),
                  wxPoint(50 + (200 - size.x) / 2, 30 + (100 - size.y) / 2));

        // With two pages, index 2 is out of range and is refused.
        EXPECT_FALSE(host.SetCurrentPage(2));
        EXPECT_TRUE(host.SetCurrentPage(1));
        EXPECT_EQ(host.GetPage(1), &large);
    }
    // The host destroyed the page windows, not the page objects.
    EXPECT_EQ(small.GetWindow(), nullptr);
    EXPECT_EQ(large.GetWindow(), nullptr);
    frame->Destroy();
}

TEST(CSubFormCollectionTest, CentredOffsetOfALargerPageIsNegativeAndTruncates)
{
    const wxRect frame(100, 100, 50, 40);
    // Uncentred, the offset moves the page's origin onto the frame's: 100 - 10 = 90 on each axis.
    EXPECT_EQ(CSubFormCollection::PlacementOffset(frame, wxRect(10, 10, 20, 20), false), wxPoint(90, 90));
    // Centred, a 20 x 20 page already at the frame's origin moves by (50 - 20) / 2 = 15 and (40 -
    // 20) / 2 = 10.
    EXPECT_EQ(CSubFormCollection::PlacementOffset(frame, wxRect(100, 100, 20, 20), true), wxPoint(15, 10));
    // (50 - 61) / 2 = -5 and (40 - 43) / 2 = -1: truncated towards zero.
    EXPECT_EQ(CSubFormCollection::PlacementOffset(frame, wxRect(100, 100, 61, 43), true), wxPoint(-5, -1));
}

} // namespace
