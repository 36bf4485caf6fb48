/*
 * Sets up the shared ground for the wizard's page tests. A function-local static makes one
 * temporary folder per process, writes the configuration file whose TempDir names the work
 * directory, points XDG_CONFIG_HOME at it and deletes the folder at exit. UpdateServer sets the
 * loopback server's routes for the catalogue and the package files. PagesFixture empties the work
 * directory and builds fresh settings aimed at that server before each test, then drops the
 * language again afterwards. The grid helpers find rows by text prefix and click a row's check
 * box, and HostedInstallPage puts the install page in a frame of its own.
 */
#include "PagesTestSupport.h"

#include "libs/common/thread/ThreadManager.h"
#include "libs/ui/WxTestEnvironment.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace pages_test
{

namespace
{

common::string::BasicStringRef Ref(const std::string& text)
{
    return common::string::BasicStringRef(text.data(), text.size());
}

// The process's configuration folder with the registry value "TempDir", removed at exit.
class ProcessFolders
{
public:
    ProcessFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-pages-XXXXXX").string();
        // mkdtemp replaces the trailing Xs in place, so the pattern must be a writable buffer.
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            // On failure root and work stay empty, which the ASSERT_FALSE on WorkDir in
            // PagesFixture::SetUp reports.
            return;
        }
        root = pattern;
        work = root + "/work/";
        std::filesystem::create_directories(root + "/config/Corvanta");
        std::filesystem::create_directories(work);
        // The file is written before XDG_CONFIG_HOME points at it, with TempDir only.
        Write({});
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
    ~ProcessFolders()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor at
        // exit.
        std::filesystem::remove_all(root, ignored);
    }

    void Write(const std::string& language) const
    {
        // The stream truncates, so each call rewrites the whole file and drops any earlier
        // Language line.
        std::ofstream ini(root + "/config/Corvanta/TarvessaWizard.ini");
        ini << "[Settings]\nTempDir=" << work << "\n";
        if (!language.empty())
        {
            ini << "Language=" << language << "\n";
        }
    }

    std::string root;
    std::string work;
};

ProcessFolders& Folders()
{
    static ProcessFolders folders;
    return folders;
}

} // namespace

const std::string& WorkDir()
{
    return Folders().work;
}

void WriteRegistry(const std::string& language)
{
    Folders().Write(language);
}

std::string UpdateServer::FilePath(const ServedPackage& package, const ServedFile& file)
{
    return test_support::ServedFilePath(package, file);
}

void UpdateServer::Serve(const std::vector<ServedPackage>& packages)
{
    test_support::ServeCatalogue(server, {{"maps", "map", "Maps"}}, packages,
                                 [](const ServedPackage&) { return std::string("maps"); });
}

void UpdateServer::ServeWithFault(const ServedPackage& package, test_support::LoopbackHttpServer::Fault fault)
{
    Serve({package});
    const ServedFile& file = package.files.front();
    // Replaces the route of the first file with the same body plus the fault, so the package needs
    // at least one file.
    server.SetRoute(FilePath(package, file), {200, file.body, "application/octet-stream", fault});
}

void UpdateServer::ServeError(const std::string& message)
{
    server.SetRoute(
        "/updates.xml",
        {200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates><error>" + message + "</error></updates>",
         "text/xml"});
}

void UpdateServer::FailCatalogue(int status)
{
    server.SetRoute("/updates.xml", {status, "unavailable", "text/plain"});
}

void PagesFixture::SetUp()
{
    WizardGuiFixture::SetUp();
    // The work directory is fixed for the process at its first use: empty it for this test.
    ASSERT_FALSE(WorkDir().empty());
    // Checks that the wizard reads back the TempDir written here, trailing slash included.
    ASSERT_EQ(InstCommon::GetWorkDir(), WorkDir());
    // Removes the entries but keeps the directory itself, whose path is fixed for the process.
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir()))
    {
        std::filesystem::remove_all(entry.path());
    }
    const std::string base = MakeFolder("program");
    MakeFolder("program/config");
    settings = std::make_unique<velmarlib::core::Settings>(Ref(base + "/"), Ref(WorkDir()),
                                                           Ref(base + "/user/"), Ref(base + "/config/"));
    settings->SetValue(Ref("Updater"), Ref("PackagesUrl"), Ref(server.CatalogueUrl()));
    // The pool is made only once, by the first test that finds none.
    if (common::thread::ThreadManager::GetInstance() == nullptr)
    {
        // The job pool lives for the rest of the process, as the application's does.
        static common::thread::ThreadManager pool;
    }
}

void PagesFixture::TearDown()
{
    server.server.ReleaseStalls();
    // Rewrites the file without Language, so a language set by one test does not carry into the
    // next.
    WriteRegistry({});
    WizardGuiFixture::TearDown();
}

void PagesFixture::UseCard()
{
    card = MakeFolder("card");
    target = card + "/Corvanta Tarvessa/";
    ::setenv("TARVESSA_DRIVES", card.c_str(), 1);
    TargetState& state = InstCommon::Target();
    state.deviceMode = false;
    // The sizes are 512 << 20 = 536870912 bytes and 1024 << 20 = 1073741824 bytes.
    state.drive = LogicalDrive(card + "/", "card", 512ull << 20, 1024ull << 20);
    state.runMode = TargetState::kRunModeNormal;
}

TabInstall::Environment PagesFixture::Environment()
{
    TabInstall::Environment environment;
    environment.settings = settings.get();
    environment.language = locales.get();
    environment.prepareFactory = [](WizardPackageTransactionFactory& factory)
    { factory.SetRetryDelayBaseMs(10); };
    return environment;
}

bool PagesFixture::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before any pumping, so one that already holds returns true at once;
    // once the limit has passed, false is returned without a further test.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        platform::ui::testing::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pages_test

#include "tools/rovenna_wizard/grid/InstallGrid.h"

#include <wx/frame.h>

namespace pages_test
{

namespace
{

int32_t RowOf(const InstallGrid& grid, const std::string& prefix)
{
    const TreeGridModel& model = grid.GetModel();
    for (int32_t i = 0; i < model.GetRowCount(); ++i)
    {
        // rfind with position 0 is a starts-with test; an empty prefix matches the first row.
        if (model.GetTreeItem(i)->GetInfo()->GetItemText().rfind(prefix, 0) == 0)
        {
            return i;
        }
    }
    return -1;
}

} // namespace

bool ShowsPackage(const InstallGrid& grid, const std::string& prefix)
{
    return RowOf(grid, prefix) >= 0;
}

bool ClickPackage(InstallGrid& grid, const std::string& prefix)
{
    const TreeGridModel& model = grid.GetModel();
    const int32_t row = RowOf(grid, prefix);
    if (row < 0)
    {
        return false;
    }
    grid.EnsureVisible(row);
    const GridRect rect = model.CheckRect(row);
    // CheckRect is in model coordinates: the y is moved up by the rows scrolled past and down by
    // the header. With top 100, bottom 120, top row 3, row height 20 and header 25, y = 110 - 60 +
    // 25 = 75.
    const wxPoint point((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 -
                                                          grid.GetTopRow() * model.GetRowHeight() +
                                                          grid.GetHeaderHeight());
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
    {
        wxMouseEvent event(type);
        event.SetPosition(point);
        // Only the down event reports the button held, so the pair reads as a press and a release.
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(&grid);
        grid.GetEventHandler()->ProcessEvent(event);
    }
    return true;
}

HostedInstallPage::HostedInstallPage(const TabInstall::Environment& environment)
    : page(environment), frame(new wxFrame(nullptr, wxID_ANY, "host"))
{
    // 253 × 173 dialog units, converted for the frame's font.
    frame->SetClientSize(frame->ConvertDialogToPixels(wxSize(253, 173)));
    frame->Show();
    page.Create(frame);
    page.ShowWindow(true);
}

HostedInstallPage::~HostedInstallPage()
{
    // The page's window goes before its frame, and the pending events then let the frame's
    // deferred destruction finish.
    page.DestroyWindow();
    frame->Destroy();
    platform::ui::testing::ProcessPendingEvents();
}

} // namespace pages_test
