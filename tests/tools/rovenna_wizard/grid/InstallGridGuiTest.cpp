#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/common/LocaleManager.h"
#include "tools/rovenna_wizard/grid/GridTestSupport.h"
#include "tools/rovenna_wizard/grid/InstallGrid.h"
#include "tools/rovenna_wizard/grid/ListEditCtrl.h"
#include "updaterlib/models/ModelTestDatabase.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// The toolkit's accessibility bridge keeps a D-Bus connection that is never freed; the grid needs none.
const bool kNoAccessibilityBridge = setenv("NO_AT_BRIDGE", "1", 0) == 0;

using grid::test::FindRow;
using grid::test::ShownRows;
using platform::ui::testing::ProcessPendingEvents;
using platform::ui::testing::SaveScreenshot;

// Hands out the table models as the update service does.
class ModelService
{
public:
    explicit ModelService(updaterlib::PackageDatabase& db) : m_db(db) {}
    std::unique_ptr<updaterlib::GroupModel> CreateGroupModel(int32_t parent, int32_t view)
    {
        return std::make_unique<updaterlib::GroupModel>(m_db, parent, view);
    }
    std::unique_ptr<updaterlib::PackageModel> CreatePackageModel(int32_t group, int32_t view)
    {
        return std::make_unique<updaterlib::PackageModel>(m_db, group, view);
    }

private:
    updaterlib::PackageDatabase& m_db;
};

void SendMouse(wxWindow* window, wxEventType type, const wxPoint& point, bool leftDown = false)
{
    wxMouseEvent event(type);
    event.SetPosition(point);
    event.m_leftDown = leftDown;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void SendKey(wxWindow* window, int code)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// The centre of a part of a row in the grid's window.
wxPoint WindowCentre(const CSuperGridCtrl& grid, const GridRect& rect)
{
    const int rowHeight = grid.GetModel().GetRowHeight();
    return {(rect.left + rect.right) / 2,
            (rect.top + rect.bottom) / 2 - grid.GetTopRow() * rowHeight + grid.GetHeaderHeight()};
}

void Click(CSuperGridCtrl& grid, const GridRect& rect)
{
    const wxPoint point = WindowCentre(grid, rect);
    SendMouse(&grid, wxEVT_LEFT_DOWN, point, true);
    SendMouse(&grid, wxEVT_LEFT_UP, point);
}

// A frame with the grid, two size labels and an action button, texts from a real locale file.
class InstallGridGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locales = std::make_unique<LocaleManager>(std::string(TV_TEST_DATA_DIR) + "/wizard/grid/locales");
        m_locales->SetLanguage(LocaleManager::kEnglish);
        m_frame = new wxFrame(nullptr, wxID_ANY, "Install grid", wxDefaultPosition, wxSize(660, 560));
        m_grid = new InstallGrid();
        ASSERT_TRUE(m_grid->Create(m_frame, wxID_ANY, wxPoint(10, 10), wxSize(640, 430)));
        m_needed = new wxStaticText(m_frame, wxID_ANY, "", wxPoint(10, 450), wxSize(300, 20));
        m_balance = new wxStaticText(m_frame, wxID_ANY, "", wxPoint(10, 475), wxSize(300, 20));
        m_button = new wxButton(m_frame, wxID_OK, "Install", wxPoint(540, 455));
        m_frame->Show();
        m_grid->InitColumns();
        m_grid->AttachSummary("Needed:", m_needed, "Balance:", m_balance, m_button, "Freed:");
        m_grid->SetButtonAllowed(true);
    }

    void TearDown() override
    {
        m_frame->Destroy();
        ProcessPendingEvents();
    }

    bool Reload(bool uninstall)
    {
        m_grid->SetUninstallView(uninstall);
        ModelService service(m_db.Db());
        const bool reloaded = m_grid->Reload(service);
        ProcessPendingEvents();
        return reloaded;
    }
    const TreeGridModel& Model() { return m_grid->GetModel(); }
    int Row(const std::string& prefix, int after = -1) { return FindRow(m_grid->GetModel(), prefix, after); }
    std::string Needed() { return m_needed->GetLabel().utf8_string(); }
    std::string Balance() { return m_balance->GetLabel().utf8_string(); }

    updaterlib::test::ModelTestDatabase m_db;
    std::unique_ptr<LocaleManager> m_locales;
    wxFrame* m_frame = nullptr;
    InstallGrid* m_grid = nullptr;
    wxStaticText* m_needed = nullptr;
    wxStaticText* m_balance = nullptr;
    wxButton* m_button = nullptr;
};

TEST_F(InstallGridGuiTest, InstallViewLoadsExpandedAndSumsTheChoice)
{
    ASSERT_TRUE(Reload(false));
    EXPECT_EQ(Model().GetColumn(0).title, "Package");
    EXPECT_EQ(Model().GetColumn(1).title, "Size");
    EXPECT_EQ(Model().GetRowCount(), 17);
    // Central Europe holds only an installed map: nothing to install, no node.
    EXPECT_EQ(Row("Central Europe"), -1);
    EXPECT_EQ(Needed(), "Needed: 10.00 MB");
    EXPECT_EQ(Balance(), "Balance: 7.00 MB");
    EXPECT_TRUE(m_button->IsEnabled());
    EXPECT_TRUE(kNoAccessibilityBridge);
    EXPECT_TRUE(SaveScreenshot(m_frame, "install-grid"));

    // Germany by a click on its check: exactly 1 GiB chosen.
    Click(*m_grid, Model().CheckRect(Row("Germany")));
    EXPECT_EQ(Needed(), "Needed: 1024.00 MB");
    // The speed cameras by the space key on the selected row: one byte more, both of its rows checked.
    Click(*m_grid, Model().LabelRect(Row("Speed cameras")));
    SendKey(m_grid, WXK_SPACE);
    EXPECT_EQ(Needed(), "Needed: 1.00 GB");
    const int second = Row("Speed cameras", Row("Speed cameras"));
    EXPECT_EQ(Model().GetTreeItem(second)->GetInfo()->GetCheck(), 1);
    // Unchecked through its other row, it is subtracted once.
    Click(*m_grid, Model().CheckRect(second));
    EXPECT_EQ(Needed(), "Needed: 1024.00 MB");
    EXPECT_EQ(Model().GetTreeItem(Row("Speed cameras"))->GetInfo()->GetCheck(), 0);

    // The mandatory application keeps its locked check against click and key.
    const int application = Row("Tarvessa");
    Click(*m_grid, Model().CheckRect(application));
    Click(*m_grid, Model().LabelRect(application));
    SendKey(m_grid, WXK_SPACE);
    EXPECT_EQ(Model().GetTreeItem(application)->GetInfo()->GetCheck(), 1);
    EXPECT_EQ(Needed(), "Needed: 1024.00 MB");

    // Delete leaves the chosen package's row in place.
    Click(*m_grid, Model().LabelRect(Row("Germany")));
    SendKey(m_grid, WXK_DELETE);
    EXPECT_NE(Row("Germany"), -1);
    EXPECT_EQ(Model().GetRowCount(), 17);
    EXPECT_TRUE(SaveScreenshot(m_frame, "install-grid-chosen"));
}

TEST_F(InstallGridGuiTest, KeypadAndExpandBoxesOpenAndCloseGroups)
{
    ASSERT_TRUE(Reload(false));
    // Maps holds Europe { Western Europe { France, Germany }, Speed cameras }.
    const int maps = Row("Maps");
    Click(*m_grid, Model().LabelRect(maps));
    SendKey(m_grid, WXK_NUMPAD_SUBTRACT);
    EXPECT_EQ(Model().GetRowCount(), 17 - 5);
    SendKey(m_grid, WXK_NUMPAD_ADD);
    EXPECT_EQ(ShownRows(Model())[static_cast<size_t>(maps) + 1], "  Europe");
    EXPECT_EQ(Model().GetRowCount(), 17 - 4);
    SendKey(m_grid, WXK_NUMPAD_MULTIPLY);
    EXPECT_EQ(Model().GetRowCount(), 17);

    Click(*m_grid, Model().ExpandBoxRect(maps));
    EXPECT_EQ(Model().GetRowCount(), 17 - 5);
    Click(*m_grid, Model().ExpandBoxRect(maps));
    EXPECT_EQ(Model().GetRowCount(), 17 - 4);
    // A double click on the label of the closed Europe opens it; its Western Europe stays closed.
    const wxPoint europe = WindowCentre(*m_grid, Model().LabelRect(Row("Europe")));
    SendMouse(m_grid, wxEVT_LEFT_DOWN, europe, true);
    SendMouse(m_grid, wxEVT_LEFT_DCLICK, europe, true);
    EXPECT_EQ(Model().GetRowCount(), 17 - 2);
}

// The uninstall view counts what is chosen for removal and says what the removal frees, never a negative
// space needed.
TEST_F(InstallGridGuiTest, UninstallViewShowsTheSpaceFreed)
{
    ASSERT_TRUE(Reload(true));
    EXPECT_EQ(Model().GetRowCount(), 6);
    EXPECT_EQ(Needed(), "Needed: 0.00 MB");
    EXPECT_EQ(Balance(), "Freed: 0.00 MB");
    EXPECT_FALSE(m_button->IsEnabled());

    Click(*m_grid, Model().CheckRect(Row("Tarvessa")));
    EXPECT_EQ(Needed(), "Needed: 3.00 MB");
    EXPECT_EQ(Balance(), "Freed: 3.00 MB");
    EXPECT_TRUE(m_button->IsEnabled());
    m_grid->SetButtonAllowed(false);
    m_grid->UpdateButton();
    EXPECT_FALSE(m_button->IsEnabled());
    EXPECT_TRUE(SaveScreenshot(m_frame, "install-grid-uninstall"));

    // A reload that gets no tables changes nothing.
    GridModelSource none;
    none.createGroupModel = [](int32_t, int32_t) -> GridModelSource::Table { return nullptr; };
    EXPECT_FALSE(m_grid->Reload(none));
    EXPECT_EQ(Model().GetRowCount(), 6);
}

// The plain tree grid: in-place editing and moving a node by drag and drop.
class SuperGridGuiTest : public ::testing::Test
{
protected:
    // The grid's model with its hooks; null for the plain one.
    virtual std::unique_ptr<TreeGridModel> MakeModel() { return nullptr; }

    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Tree grid", wxDefaultPosition, wxSize(500, 300));
        m_grid = new CSuperGridCtrl(MakeModel());
        ASSERT_TRUE(m_grid->Create(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(480, 260)));
        m_frame->Show();
        m_grid->InsertColumn(0, "Name", TreeGridModel::Align::Left, 250);
        m_grid->InsertColumn(1, "Value", TreeGridModel::Align::Right, 120);
        for (const char* name : {"Alpha", "Beta"})
        {
            auto info = std::make_unique<CItemInfo>();
            info->SetItemText(name);
            info->SetCheckShown(false);
            CTreeItem* root = m_grid->InsertRootItem(std::move(info));
            auto child = std::make_unique<CItemInfo>();
            child->SetItemText(std::string(name) +
                               " child with a long name that does not fit into its column at all");
            child->AddSubItemText("42");
            m_grid->InsertItem(root, std::move(child), true);
        }
        ProcessPendingEvents();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        ProcessPendingEvents();
    }

    wxFrame* m_frame = nullptr;
    CSuperGridCtrl* m_grid = nullptr;
};

TEST_F(SuperGridGuiTest, CellClickEditsInPlaceAndEnterStoresTheText)
{
    const TreeGridModel& model = m_grid->GetModel();
    Click(*m_grid, model.CellRect(1, 1));
    CListEditCtrl* editor = m_grid->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetId(), CSuperGridCtrl::kEditCellId);
    EXPECT_EQ(editor->GetValue(), "42");
    editor->ChangeValue("43");
    SendKey(editor, WXK_RETURN);
    ProcessPendingEvents();
    EXPECT_EQ(m_grid->GetEditor(), nullptr);
    EXPECT_EQ(model.GetTreeItem(1)->GetInfo()->GetSubItem(0), "43");

    // Escape leaves the text as it was.
    Click(*m_grid, model.LabelRect(0));
    editor = m_grid->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetId(), CSuperGridCtrl::kEditLabelId);
    editor->ChangeValue("Gamma");
    SendKey(editor, WXK_ESCAPE);
    ProcessPendingEvents();
    EXPECT_EQ(model.GetTreeItem(0)->GetInfo()->GetItemText(), "Alpha");
    EXPECT_TRUE(SaveScreenshot(m_frame, "tree-grid"));
}

// What the grid paints, as its window would show it.
wxImage Painted(CSuperGridCtrl& grid)
{
    wxBitmap picture(grid.GetClientSize());
    {
        wxMemoryDC dc(picture);
        grid.Paint(dc);
    }
    return picture.ConvertToImage();
}

// Drawn, every row takes the default list image 0.
TEST_F(SuperGridGuiTest, DrawnRowsTakeTheDefaultListImage)
{
    Painted(*m_grid);
    for (int32_t row = 0; row < m_grid->GetModel().GetRowCount(); ++row)
        EXPECT_EQ(m_grid->GetModel().GetListImage(row), 0) << row;
}

// Rows whose text begins with "Alpha child" take image 2 of the grid's images; others keep theirs.
class ImagedModel : public TreeGridModel
{
public:
    int32_t ListImageOf(CTreeItem* item) override
    {
        return item->GetInfo()->GetItemText().rfind("Alpha child", 0) == 0 ? 2 : -1;
    }
};

// A grid whose images are red, green and blue squares, and whose rows take their list images from
// ImagedModel when they are drawn.
class GridListImageTest : public SuperGridGuiTest
{
protected:
    static constexpr int kImageSize = 16;
    static inline const wxColour kColours[] = {*wxRED, *wxGREEN, *wxBLUE};

    std::unique_ptr<TreeGridModel> MakeModel() override { return std::make_unique<ImagedModel>(); }
    void SetUp() override
    {
        SuperGridGuiTest::SetUp();
        auto images = std::make_unique<wxImageList>(kImageSize, kImageSize, true, 3);
        for (const wxColour& colour : kColours)
        {
            wxImage square(kImageSize, kImageSize);
            square.SetRGB(wxRect(0, 0, kImageSize, kImageSize), colour.Red(), colour.Green(), colour.Blue());
            images->Add(wxBitmap(square));
        }
        m_grid->SetImageList(std::move(images));
        ProcessPendingEvents();
    }

    static wxColour At(const wxImage& image, const wxPoint& point)
    {
        return {image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y),
                image.GetBlue(point.x, point.y)};
    }
};

// The row being dragged shows at the pointer as its list image (the hook's, set when the row was drawn)
// and its text; the image goes with the drag.
TEST_F(GridListImageTest, ADraggedRowShowsItsListImageAndTextAtThePointer)
{
    const TreeGridModel& model = m_grid->GetModel();
    Painted(*m_grid);
    EXPECT_EQ(model.GetListImage(0), -1);
    EXPECT_EQ(model.GetListImage(1), 2);
    EXPECT_EQ(model.GetListImage(2), -1);
    EXPECT_EQ(model.GetListImage(3), -1);

    m_grid->GetModel().SetDragEnabled(true);
    const wxPoint from = WindowCentre(*m_grid, model.LabelRect(1));
    const wxPoint to = WindowCentre(*m_grid, model.LabelRect(2));
    SendMouse(m_grid, wxEVT_LEFT_DOWN, from, true);
    if (m_grid->GetEditor())
        m_grid->GetEditor()->Finish(true);
    EXPECT_EQ(m_grid->GetDragImage(), nullptr);
    SendMouse(m_grid, wxEVT_MOTION, to, true);
    ASSERT_TRUE(model.IsDragging());
    const wxImageList* dragImage = m_grid->GetDragImage();
    ASSERT_NE(dragImage, nullptr);
    ASSERT_EQ(dragImage->GetImageCount(), 1);
    const wxImage picture = dragImage->GetBitmap(0).ConvertToImage();
    EXPECT_EQ(picture.GetSize(), wxSize(model.GetColumn(0).width, model.GetRowHeight()));
    EXPECT_EQ(At(picture, {kImageSize / 2, kImageSize / 2}), *wxBLUE);
    int textPixels = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = kImageSize + 4; x < picture.GetWidth(); ++x)
            textPixels += picture.GetRed(x, y) < 128 && picture.GetBlue(x, y) < 128;
    EXPECT_GT(textPixels, 20) << "the row's text";

    // Shown with its hot spot at the pointer while the drag runs, over the rows.
    const wxPoint inImage = to + wxPoint(kImageSize / 2, kImageSize / 2);
    SendMouse(m_grid, wxEVT_MOTION, to, true);
    EXPECT_EQ(m_grid->GetDragImagePosition(), to);
    EXPECT_EQ(At(Painted(*m_grid), inImage), *wxBLUE);
    EXPECT_TRUE(SaveScreenshot(m_frame, "tree-grid-drag"));

    SendMouse(m_grid, wxEVT_LEFT_UP, to);
    ProcessPendingEvents();
    EXPECT_EQ(m_grid->GetDragImage(), nullptr);
    EXPECT_NE(At(Painted(*m_grid), inImage), *wxBLUE);
}

TEST_F(SuperGridGuiTest, DraggingAChildOntoAnotherRootMovesIt)
{
    m_grid->GetModel().SetDragEnabled(true);
    const TreeGridModel& model = m_grid->GetModel();
    const wxPoint from = WindowCentre(*m_grid, model.LabelRect(1));
    const wxPoint to = WindowCentre(*m_grid, model.LabelRect(2));
    SendMouse(m_grid, wxEVT_LEFT_DOWN, from, true);
    if (m_grid->GetEditor())
        m_grid->GetEditor()->Finish(true);
    SendMouse(m_grid, wxEVT_MOTION, to, true);
    ASSERT_TRUE(model.IsDragging());
    SendMouse(m_grid, wxEVT_MOTION, to, true);
    EXPECT_EQ(model.GetDropTarget(), 2);
    SendMouse(m_grid, wxEVT_LEFT_UP, to);
    ProcessPendingEvents();
    EXPECT_FALSE(model.IsDragging());
    EXPECT_EQ(
        ShownRows(model),
        (std::vector<std::string>{
            "Alpha", "Beta", "  Beta child with a long name that does not fit into its column at all [ ]",
            "  Alpha child with a long name that does not fit into its column at all [ ]"}));
}

} // namespace
