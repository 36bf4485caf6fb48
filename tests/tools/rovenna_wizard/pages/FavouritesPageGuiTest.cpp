#include "../ui/WizardGuiFixture.h"
#include "PagesTestSupport.h"

#include "libs/ui/FileChooser.h"
#include "support/ServedCatalogue.h"
#include "support/TempFolder.h"
#include "tools/demo_favourites/DemoFavourites.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/pages/DlgNewFav.h"
#include "tools/rovenna_wizard/pages/FavouritesTarget.h"
#include "tools/rovenna_wizard/pages/TabFav.h"
#include "velmarlib/core/Settings.h"
#include "velmarlib/favorites/FavCat.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using platform::ui::Dialog;
using tools::demo_favourites::DemoCategory;
using tv::test::ReadFile;
using Rows = std::vector<std::string>;
namespace fs = std::filesystem;

// The favourites page hosted in a frame of its own, over the simulated device's storage card or a
// card folder of the PC. The target's favourites folder holds categories written by the library.
class FavouritesPageTest : public wizard_ui_test::WizardDeviceGuiFixture,
                           public ::testing::WithParamInterface<bool>
{
protected:
    static bool OnDevice() { return GetParam(); }

    void SetUp() override
    {
        WizardDeviceGuiFixture::SetUp();
        // Exports keep their record in the process's work folder, the one the other page tests use.
        ASSERT_EQ(InstCommon::GetWorkDir(), pages_test::WorkDir());
        deviceRoot = MakeFolder("device");
        card = MakeFolder("card");
        local = MakeFolder("local");
        fs::create_directories(MakeFolder("settings") + "/config");
        settings = std::make_unique<velmarlib::core::Settings>(
            MakeFolder("settings"), MakeFolder("settings") + "/download/", MakeFolder("settings") + "/user",
            MakeFolder("settings") + "/config");
        TargetState& target = InstCommon::Target();
        target.runMode = TargetState::kRunModeNormal;
        target.deviceMode = OnDevice();
        if (OnDevice())
            target.device = MountPoint("\\Storage Card", 1u << 20, 2u << 20);
        else
            target.drive = LogicalDrive(card + "/", "card", 1u << 20, 2u << 20);
        folder = (OnDevice() ? deviceRoot + "/Storage Card" : card) + "/Corvanta Tarvessa/favorites/";
        auto chooserOwner = std::make_unique<platform::ui::ScriptedFileChooser>();
        chooser = chooserOwner.get();
        platform::ui::SetFileChooser(std::move(chooserOwner));
        frame = new wxFrame(nullptr, wxID_ANY, "host");
        frame->SetClientSize(frame->ConvertDialogToPixels(wxSize(253, 173)));
        frame->Show();
        page = std::make_unique<TabFav>(*settings, local, frame);
        ASSERT_TRUE(page->Create(frame));
        page->ShowWindow(true);
    }

    void TearDown() override
    {
        page.reset();
        frame->Destroy();
        platform::ui::SetFileChooser(nullptr);
        settings.reset();
        WizardDeviceGuiFixture::TearDown();
    }

    // Rows of the list as "name|count".
    Rows Listed() const
    {
        Rows rows;
        const wxListCtrl* list = page->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(list->GetItemText(row, 0).utf8_string() + "|" +
                           list->GetItemText(row, 1).utf8_string());
        return rows;
    }

    void Select(long row)
    {
        page->GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxYield();
    }

    // The names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& path)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Shot(const std::string& name)
    {
        page->GetWindow()->Refresh();
        for (int i = 0; i < 5; ++i)
        {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Snapshot(*page, name + (OnDevice() ? "_device" : "_card"));
    }

    std::string deviceRoot;
    std::string card;
    std::string local;
    std::string folder;
    std::unique_ptr<velmarlib::core::Settings> settings;
    platform::ui::ScriptedFileChooser* chooser = nullptr;
    wxFrame* frame = nullptr;
    std::unique_ptr<TabFav> page;
};

// A device that does not answer is given up at once.
class NoPrompt : public DeviceConnectionPrompt
{
    void ShowWaitCursor(bool) override {}
    bool AskRetry() override { return false; }
};

const std::vector<DemoCategory> kCategories = {
    {"Bakeries", {{"Bäckerei Süß", 10.0, 50.0, ""}}},
    {"Fuel", {{"Brenner", 11.5, 47.0, ""}, {"Bormio", 10.37, 46.47, ""}, {"Chamonix", 6.87, 45.92, ""}}},
    {"Passes", {{"Stelvio", 10.45, 46.53, ""}, {"Furka", 8.41, 46.57, ""}}},
};

TEST_P(FavouritesPageTest, RefreshListsCategoriesAndCounts)
{
    EXPECT_EQ(page->GetDlgItemText(TabFav::kRefresh), "Refresh");
    EXPECT_FALSE(page->IsDlgItemVisible(TabFav::kProgressBar));
    // An empty target folder gives an empty list.
    EXPECT_TRUE(page->SendCommand(TabFav::kRefresh));
    EXPECT_EQ(Listed(), Rows{});

    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    tv::test::WriteFile(folder + "notes.txt", "not a category");
    // A category renamed on the device keeps its file under the search form of its name.
    {
        velmarlib::favorites::FavCat renamed;
        ASSERT_TRUE(renamed.Open((folder + "Bakeries").c_str()));
        ASSERT_TRUE(renamed.SetName("Bäckereien"));
    }
    ASSERT_TRUE(fs::exists(folder + "BACKEREIEN"));
    tv::test::WriteFile(local + "/stale", "from an earlier refresh");

    EXPECT_TRUE(page->SendCommand(TabFav::kRefresh));
    // Rows in reverse order of the file names; the display name shows, the count is every point.
    EXPECT_EQ(Listed(), (Rows{"Passes|2", "Fuel|3", "Bäckereien|1"}));
    EXPECT_EQ(page->GetRowFile(2), "BACKEREIEN");
    EXPECT_EQ(page->GetDlgItemText(TabFav::kCounter), "4/4");
    EXPECT_FALSE(page->IsDlgItemVisible(TabFav::kProgressBar));
    EXPECT_FALSE(page->IsDlgItemEnabled(TabFav::kRemove));
    // The local folder holds exact copies of the target's files, and nothing older.
    for (const char* name : {"BACKEREIEN", "Fuel", "Passes", "notes.txt"})
        EXPECT_EQ(ReadFile(local + "/" + name), ReadFile(folder + name)) << name;
    EXPECT_FALSE(fs::exists(local + "/stale"));
    Select(1);
    EXPECT_TRUE(page->IsDlgItemEnabled(TabFav::kRemove));
    EXPECT_TRUE(page->IsDlgItemEnabled(TabFav::kExport));
    Shot("favourites_page");
}

TEST_P(FavouritesPageTest, RemoveDeletesOnTheTargetOnly)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    const std::string other = MakeFolder("other");
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(other, kCategories));
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    Select(1); // Fuel
    EXPECT_TRUE(page->SendCommand(TabFav::kRemove));
    EXPECT_EQ(Listed(), (Rows{"Passes|2", "Bakeries|1"}));
    EXPECT_FALSE(fs::exists(folder + "Fuel"));
    EXPECT_FALSE(fs::exists(local + "/Fuel"));
    EXPECT_TRUE(fs::exists(folder + "Passes"));
    EXPECT_TRUE(fs::exists(other + "/Fuel"));
    // Nothing is selected any more: neither remove nor export can act.
    EXPECT_FALSE(page->IsDlgItemEnabled(TabFav::kRemove));
    EXPECT_FALSE(page->IsDlgItemEnabled(TabFav::kExport));
    boxes.clear();
    EXPECT_FALSE(page->SendCommand(TabFav::kExport));
    EXPECT_TRUE(boxes.empty());

    // A refresh lists the rows anew, none selected.
    Select(0);
    EXPECT_TRUE(page->IsDlgItemEnabled(TabFav::kExport));
    EXPECT_TRUE(page->SendCommand(TabFav::kRefresh));
    EXPECT_FALSE(page->IsDlgItemEnabled(TabFav::kRemove));
    EXPECT_FALSE(page->IsDlgItemEnabled(TabFav::kExport));
}

// The progress line shows a long path shortened in its middle, so that it fits and keeps its percentage;
// the counter counts the files of the copy that runs: one for a single export, every row for all.
TEST_P(FavouritesPageTest, ProgressLineFitsAndTheCounterCountsTheRunningCopy)
{
    // Listed last, so that its copy is the last that the refresh shows.
    const std::string longName = "Stops and biker cafés along the high passes of the Alps";
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(
        folder, {{longName, {{"Café Stelvio", 10.45, 46.53, ""}}}, kCategories[1], kCategories[2]}));
    const auto lineFits = [&]
    {
        const std::string whole = page->GetDlgItemText(TabFav::kProgressLine);
        EXPECT_TRUE(whole.size() > 7 && whole.compare(whole.size() - 7, 7, " (100%)") == 0) << whole;
        const auto* line = page->GetDlgItemAs<wxStaticText>(TabFav::kProgressLine);
        const std::string shown = line->GetLabelText().utf8_string();
        EXPECT_TRUE(shown.size() > 7 && shown.compare(shown.size() - 7, 7, " (100%)") == 0) << shown;
        wxClientDC dc(const_cast<wxStaticText*>(line));
        dc.SetFont(line->GetFont());
        EXPECT_LE(dc.GetTextExtent(line->GetLabelText()).x, line->GetSize().x) << shown;
        return whole;
    };

    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    EXPECT_EQ(page->GetDlgItemText(TabFav::kCounter), "3/3");
    // The device's copy reports the file it writes; a card's copy reports the folder it writes into.
    const std::string refreshed = lineFits();
    EXPECT_EQ(refreshed.find(longName) != std::string::npos, OnDevice()) << refreshed;

    const long row = page->GetList()->FindItem(-1, wxString::FromUTF8(longName));
    ASSERT_GE(row, 0);
    Select(row);
    const std::string exported = MakeFolder("exports") + "/" + longName + " exported on the way back.bef";
    chooser->answers = {exported};
    EXPECT_TRUE(page->SendCommand(TabFav::kExport));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT1_OK");
    EXPECT_EQ(ReadFile(exported), ReadFile(folder + longName));
    EXPECT_EQ(page->GetDlgItemText(TabFav::kCounter), "1/1");
    lineFits();

    boxes.clear();
    chooser->answers = {MakeFolder("all")};
    EXPECT_TRUE(page->SendCommand(TabFav::kExportAll));
    EXPECT_EQ(page->GetDlgItemText(TabFav::kCounter), "3/3");
    lineFits();
}

TEST_P(FavouritesPageTest, ExportsCopyTheTargetFiles)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    tv::test::WriteFile(folder + "Trip.bef", "");
    {
        velmarlib::favorites::FavCat trip;
        trip.SetPath((folder + "Trip.bef").c_str());
        ASSERT_TRUE(trip._CreateTables());
    }
    const std::string exports = MakeFolder("exports");

    // Export all with an empty list succeeds.
    chooser->answers = {exports};
    EXPECT_TRUE(page->SendCommand(TabFav::kExportAll));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT2_OK");

    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    ASSERT_EQ(Listed(), (Rows{"Trip|0", "Passes|2", "Fuel|3", "Bakeries|1"}));
    Select(2);
    boxes.clear();
    chooser->answers = {exports + "/one"};
    EXPECT_TRUE(page->SendCommand(TabFav::kExport));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT1_OK");
    EXPECT_EQ(ReadFile(exports + "/one.bef"), ReadFile(folder + "Fuel"));
    EXPECT_FALSE(page->IsDlgItemVisible(TabFav::kProgressLine));

    boxes.clear();
    const std::string all = MakeFolder("all");
    chooser->answers = {all};
    EXPECT_TRUE(page->SendCommand(TabFav::kExportAll));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT2_OK");
    for (const char* name : {"Bakeries", "Fuel", "Passes"})
        EXPECT_EQ(ReadFile(all + "/" + name + ".bef"), ReadFile(folder + name)) << name;
    // A name that holds ".bef" already keeps it.
    EXPECT_EQ(ReadFile(all + "/Trip.bef"), ReadFile(folder + "Trip.bef"));
    EXPECT_EQ(fs::directory_iterator(all)->path().extension(), ".bef");

    // A category gone from the target fails its export.
    fs::remove(folder + "Passes");
    boxes.clear();
    chooser->answers = {MakeFolder("again")};
    EXPECT_TRUE(page->SendCommand(TabFav::kExportAll));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT2_FAILED");
    EXPECT_EQ(boxes[0].captionKey, "MB_CAP_ERROR");
}

// An export writes beside the chosen file and takes its place only once the copy is whole: while it
// runs, and after it failed midway (a device gone), an earlier export is there as it was, and no piece
// of the new one stays behind.
TEST_P(FavouritesPageTest, AnExportReplacesAnEarlierFileOnlyWhenWhole)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    const std::string category = test_support::Pattern(3u << 20, 7);
    tv::test::WriteFile(folder + "Fuel", category);
    const std::string exports = MakeFolder("exports");
    const std::string exported = exports + "/Fuel.bef";
    tv::test::WriteFile(exported, "the earlier export");

    NoPrompt prompt;
    FavouritesTarget target(prompt);
    int midway = 0;
    bool untouched = true;
    EXPECT_TRUE(target.Fetch("Fuel", exported,
                             [&](const std::string&, std::uint64_t done, std::uint64_t total)
                             {
                                 if (done >= total)
                                     return;
                                 ++midway;
                                 untouched = untouched && ReadFile(exported) == "the earlier export";
                             }));
    EXPECT_GT(midway, 0);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(ReadFile(exported) == category);
    EXPECT_EQ(Names(exports), std::vector<std::string>{"Fuel.bef"});

    if (!OnDevice())
        return;
    tv::test::WriteFile(exported, "the earlier export");
    ::setenv("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES", std::to_string(1u << 20).c_str(), 1);
    FavouritesTarget cut(prompt);
    EXPECT_FALSE(cut.Fetch("Fuel", exported, {}));
    ::unsetenv("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES");
    EXPECT_EQ(ReadFile(exported), "the earlier export");
    EXPECT_EQ(Names(exports), std::vector<std::string>{"Fuel.bef"});
}

// A file of the user's beside the chosen one never meets the export's own: one named as the chosen file
// with "~part" added stays as it was, and nothing else is left there.
TEST_P(FavouritesPageTest, AnExportLeavesTheUsersFilesBesideTheChosenOneAlone)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    ASSERT_EQ(Listed(), (Rows{"Passes|2", "Fuel|3", "Bakeries|1"}));
    Select(1);
    const std::string exports = MakeFolder("exports");
    tv::test::WriteFile(exports + "/Fuel.bef~part", "the user's own file");
    chooser->answers = {exports + "/Fuel.bef"};
    EXPECT_TRUE(page->SendCommand(TabFav::kExport));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT1_OK");
    EXPECT_EQ(ReadFile(exports + "/Fuel.bef"), ReadFile(folder + "Fuel"));
    EXPECT_EQ(ReadFile(exports + "/Fuel.bef~part"), "the user's own file");
    EXPECT_EQ(Names(exports), (std::vector<std::string>{"Fuel.bef", "Fuel.bef~part"}));
}

// An export killed midway (its process gone at once, as by a power cut) leaves its unfinished copy
// beside the chosen file, which stays as it was. The next export deletes that copy, and nothing else:
// the earlier export and the user's other files there stay.
TEST_P(FavouritesPageTest, TheLeftoverOfAKilledExportGoesAtTheNextExport)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    // Several chunks, so that the copy reports progress midway.
    tv::test::WriteFile(folder + "Fuel", test_support::Pattern(3u << 20, 7));
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    const std::string exports = MakeFolder("exports");
    const std::string exported = exports + "/Fuel.bef";
    tv::test::WriteFile(exported, "the earlier export");
    tv::test::WriteFile(exports + "/notes.txt", "the user's notes");

    // The export runs in a process of its own, which kills itself at the first progress midway.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            NoPrompt prompt;
            FavouritesTarget target(prompt);
            target.Fetch("Fuel", exported,
                         [](const std::string&, std::uint64_t done, std::uint64_t total)
                         {
                             if (done < total)
                                 ::raise(SIGKILL);
                         });
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const std::vector<std::string> killed = Names(exports);
    ASSERT_EQ(killed.size(), 3u);
    EXPECT_EQ(killed[0], "Fuel.bef");
    EXPECT_EQ(killed[1].rfind("Fuel.bef.", 0), 0u) << killed[1];
    EXPECT_EQ(ReadFile(exported), "the earlier export");

    const long row = page->GetList()->FindItem(-1, "Passes");
    ASSERT_GE(row, 0);
    Select(row);
    chooser->answers = {exports + "/Passes.bef"};
    EXPECT_TRUE(page->SendCommand(TabFav::kExport));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textKey, "DLG_FAV_EXPORT1_OK");
    EXPECT_EQ(Names(exports), (std::vector<std::string>{"Fuel.bef", "Passes.bef", "notes.txt"}));
    EXPECT_EQ(ReadFile(exported), "the earlier export");
    EXPECT_EQ(ReadFile(exports + "/notes.txt"), "the user's notes");
    EXPECT_EQ(ReadFile(exports + "/Passes.bef"), ReadFile(folder + "Passes"));
}

TEST_P(FavouritesPageTest, NewDialogBackListsNewFiles)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, {kCategories[1]}));
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    ASSERT_EQ(Listed(), Rows{"Fuel|3"});
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, {kCategories[2]}));
    const std::string chosen = MakeFolder("in") + "/points.bef";
    chooser->answers = {chosen, MakeFolder("in") + "/icon.png"};
    script.push_back(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.GetTemplateId(), DlgNewFav::kTemplateId);
            EXPECT_EQ(dynamic_cast<DlgNewFav&>(d).GetLocalFolder(), page->GetLocalFolder());
            EXPECT_TRUE(d.SendCommand(DlgNewFav::kChooseFile));
            EXPECT_EQ(d.GetDlgItemText(DlgNewFav::kFileEdit), chosen);
            EXPECT_TRUE(d.SendCommand(DlgNewFav::kChooseIcon));
            EXPECT_FALSE(d.IsDlgItemVisible(DlgNewFav::kIconPreview));
            EXPECT_TRUE(d.SendCommand(DlgNewFav::kImport));
            EXPECT_TRUE(d.IsWindowVisible());
            Snapshot(d, "new_favourites");
            EXPECT_TRUE(d.SendCommand(DlgNewFav::kBack));
        });
    EXPECT_TRUE(page->SendCommand(TabFav::kAdd));
    EXPECT_EQ(Listed(), (Rows{"Passes|2", "Fuel|3"}));
    EXPECT_EQ(chooser->requests.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Targets, FavouritesPageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Device" : "Card"; });

class FavouritesPageDeviceTest : public FavouritesPageTest
{
};

// Without a connection to the device a refresh changes nothing and an export fails.
TEST_P(FavouritesPageDeviceTest, WithoutDeviceNothingChanges)
{
    ASSERT_TRUE(tools::demo_favourites::WriteCategories(folder, kCategories));
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    ASSERT_EQ(Listed().size(), 3u);
    ::setenv("TARVESSA_DEVICE_FAULT_CONNECT", "fail", 1);
    ASSERT_TRUE(page->SendCommand(TabFav::kRefresh));
    EXPECT_EQ(Listed().size(), 3u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().textKey, "MB_TEXT_ERRCONNDEV");

    Select(0);
    boxes.clear();
    EXPECT_TRUE(page->SendCommand(TabFav::kRemove));
    EXPECT_EQ(Listed().size(), 3u);
    EXPECT_TRUE(fs::exists(folder + "Passes"));

    boxes.clear();
    chooser->answers = {MakeFolder("exports") + "/one.bef"};
    EXPECT_TRUE(page->SendCommand(TabFav::kExport));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().textKey, "DLG_FAV_EXPORT1_FAILED");
    EXPECT_FALSE(fs::exists(MakeFolder("exports") + "/one.bef"));
}

INSTANTIATE_TEST_SUITE_P(Targets, FavouritesPageDeviceTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Device"; });

} // namespace
