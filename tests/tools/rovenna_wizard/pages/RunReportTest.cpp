#include "tools/rovenna_wizard/pages/RunReport.h"
#include "../ui/WizardGuiFixture.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/data/sqlite/Command.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/StatusCodes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pages_test
{
namespace
{

using RunReport::ChosenPackage;

ChosenPackage Chosen(int32_t operation, const char* name, const char* shown, int32_t status)
{
    ChosenPackage chosen;
    chosen.operation = operation;
    chosen.record.name = name;
    chosen.record.translation = shown;
    chosen.record.status = status;
    return chosen;
}

class RunReportTest : public wizard_ui_test::WizardGuiFixture
{
};

// After a stop the dialog names, by the names the list shows, the chosen packages that were installed
// and those that were removed before it; packages still waiting changed nothing.
TEST_F(RunReportTest, StopDetailNamesWhatChangedBeforeTheStop)
{
    using updaterlib::kPackageOperationInstall;
    using updaterlib::kPackageOperationRemove;
    using updaterlib::kPackageStatusAvailable;
    using updaterlib::kPackageStatusInstalled;
    using updaterlib::kPackageStatusPrepared;
    struct Case
    {
        const char* what;
        std::vector<ChosenPackage> chosen;
        std::string detail;
    };
    for (const wizard_ui_test::Language& lang : {wizard_ui_test::kEnglish, wizard_ui_test::kGerman})
    {
        UseLanguage(lang);
        const Case cases[] = {
            {"nothing done",
             {Chosen(kPackageOperationInstall, "map-a", "Alps", kPackageStatusPrepared),
              Chosen(kPackageOperationRemove, "voice-b", "Bea", kPackageStatusInstalled)},
             Tr("DLG_ISTOP_NOTHING")},
            {"one installed, one waiting",
             {Chosen(kPackageOperationInstall, "map-a", "Alps", kPackageStatusInstalled),
              Chosen(kPackageOperationInstall, "map-c", "", kPackageStatusAvailable)},
             Tr("DLG_ISTOP_INSTALLED") + " Alps"},
            {"installed and removed",
             {Chosen(kPackageOperationInstall, "map-a", "Alps", kPackageStatusInstalled),
              Chosen(kPackageOperationInstall, "map-c", "", kPackageStatusInstalled),
              Chosen(kPackageOperationRemove, "voice-b", "Bea", kPackageStatusAvailable)},
             Tr("DLG_ISTOP_INSTALLED") + " Alps, map-c\n" + Tr("DLG_ISTOP_REMOVED") + " Bea"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(lang.name) + ": " + c.what);
            EXPECT_EQ(RunReport::StopDetail(c.chosen, {}), c.detail);
        }
    }
}

// Counts the rows that the connection's statements step through while it lives.
class RowCounter
{
public:
    explicit RowCounter(sqlite3* connection) : m_connection(connection)
    {
        sqlite3_trace_v2(m_connection, SQLITE_TRACE_ROW, &RowCounter::OnTrace, this);
    }
    ~RowCounter() { sqlite3_trace_v2(m_connection, 0, nullptr, nullptr); }
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;

    int Rows() const { return m_rows; }

private:
    static int OnTrace(unsigned, void* context, void*, void*)
    {
        ++static_cast<RowCounter*>(context)->m_rows;
        return 0;
    }

    sqlite3* m_connection;
    int m_rows = 0;
};

// The result reads only what was chosen: the list hands over every package it shows, and those left
// alone (operation 1) are neither read nor reported; the chosen ones come back in the list's order
// with their operations and their records as the database holds them, and an id the database does
// not hold is left out. The database holds hundreds of packages besides the chosen ones, so a read of
// them all shows in the rows its statements step through.
TEST_F(RunReportTest, LoadChosenReadsOnlyTheChosenPackages)
{
    using updaterlib::kPackageOperationInstall;
    using updaterlib::kPackageOperationNone;
    using updaterlib::kPackageOperationRemove;
    constexpr int kLeftAlone = 300;
    tv::test::TempFolder folder{"run-report"};
    updaterlib::PackageDatabase database(nullptr);
    ASSERT_EQ(database.Init(nullptr, folder.Path()), updaterlib::kDbOk);
    std::vector<updaterlib::Group> groups{updaterlib::Group("maps")};
    std::vector<std::string> names = {"map-a", "map-b", "map-c", "map-d", "map-e"};
    for (int i = 0; i < kLeftAlone; ++i)
    {
        names.push_back("other-" + std::to_string(i));
    }
    std::vector<updaterlib::Package> packages;
    for (const std::string& name : names)
    {
        updaterlib::Package& package = packages.emplace_back(name, "1.0", 3, false);
        package.SetTranslation("Map " + name);
        package.groups.push_back("maps");
    }
    ASSERT_EQ(database.UpdateDatabase(groups, packages), updaterlib::kDbOk);
    std::map<std::string, int32_t> ids;
    data::sqlite::Command select(database);
    ASSERT_TRUE(select.Create("SELECT id, name FROM rov_packages"));
    while (select.GetRow())
    {
        ids[select.GetText(1)] = select.GetInt(0);
    }
    ASSERT_EQ(ids.size(), names.size());

    std::vector<std::pair<int32_t, int32_t>> chosen = {
        {ids["map-a"], kPackageOperationNone},           {ids["map-d"], kPackageOperationInstall},
        {ids["map-b"], kPackageOperationNone},           {ids["map-c"], kPackageOperationRemove},
        {ids["map-e"] + 1000, kPackageOperationInstall}, {ids["map-e"], kPackageOperationNone},
    };
    for (int i = 0; i < kLeftAlone; ++i)
    {
        chosen.emplace_back(ids["other-" + std::to_string(i)], kPackageOperationNone);
    }
    std::vector<RunReport::ChosenPackage> loaded;
    {
        const RowCounter reads(database.GetHandle());
        loaded = RunReport::LoadChosen(database, chosen);
        // Two packages, each with its one group: a handful of rows, never one per package listed.
        EXPECT_LE(reads.Rows(), 10);
    }
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].operation, kPackageOperationInstall);
    EXPECT_EQ(loaded[0].record.id, ids["map-d"]);
    EXPECT_EQ(loaded[0].record.name, "map-d");
    EXPECT_EQ(RunReport::DisplayName(loaded[0].record), "Map map-d");
    EXPECT_EQ(loaded[1].operation, kPackageOperationRemove);
    EXPECT_EQ(loaded[1].record.name, "map-c");

    // Nothing chosen at all: nothing is read.
    const std::vector<std::pair<int32_t, int32_t>> none = {{ids["map-a"], kPackageOperationNone}};
    const RowCounter reads(database.GetHandle());
    EXPECT_TRUE(RunReport::LoadChosen(database, none).empty());
    EXPECT_EQ(reads.Rows(), 0);
}

// A failure names the package as the list shows it and gives the reason in the user's language; a
// code without a text of the wizard's own keeps the service's text.
TEST_F(RunReportTest, FailureDetailTranslatesTheReason)
{
    UseLanguage(wizard_ui_test::kGerman);
    const std::vector<ChosenPackage> chosen = {Chosen(updaterlib::kPackageOperationInstall, "map-usa-west",
                                                      "USA West", updaterlib::kPackageStatusAvailable)};
    EXPECT_EQ(
        RunReport::FailureDetail(chosen, "map-usa-west", updaterlib::kStatusNoSpace, "not enough free space"),
        "Paket: USA West\nGrund: nicht genügend freier Speicherplatz (21)");
    EXPECT_EQ(RunReport::FailureDetail(chosen, "map-other", updaterlib::kStatusIoFailed, "I/O"),
              "Paket: map-other\nGrund: " + Tr("DLG_IFAIL_CODE_IO") + " (20)");
    EXPECT_EQ(RunReport::FailureDetail({}, "", 99, "the server's words"), "Grund: the server's words (99)");
}

// Where the error knows more than its status code, the reason says it: a full target, a full work
// folder by its path, a device that went away, a file that belongs to another package, a package
// database that another program changed on the target. After a failure the dialog adds what was
// installed and removed before it, and nothing when nothing was.
TEST_F(RunReportTest, FailureCauseAndChangesSayWhatTheCodeDoesNot)
{
    UseLanguage(wizard_ui_test::kGerman);
    using updaterlib::TaskError;
    const struct
    {
        updaterlib::UpdaterService::Failure failure;
        std::string cause;
    } cases[] = {
        {{TaskError::Make(updaterlib::kTaskErrorIo, 112), {}, {}, {}, {}}, Tr("DLG_IFAIL_CODE_TARGETFULL")},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 39), {}, {}, {}, {}}, Tr("DLG_IFAIL_CODE_TARGETFULL")},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 1167), {}, {}, {}, {}}, "das Gerät wurde getrennt"},
        {{TaskError::Make(updaterlib::kTaskErrorIo, updaterlib::kTaskCodeFilesGone), {}, {}, {}, {}},
         "seine Dateien sind nicht mehr auf dem Ziel"},
        {{TaskError::Make(updaterlib::kTaskErrorOther, updaterlib::kTaskCodeFileOwned),
          "maps/DEU.vmap",
          "Deutschland",
          {},
          {}},
         "seine Datei maps/DEU.vmap gehört zum Paket Deutschland"},
        {{TaskError::Make(updaterlib::kTaskErrorOther, updaterlib::kTaskCodeTargetDatabaseChanged),
          {},
          {},
          {},
          {}},
         Tr("DLG_IFAIL_CODE_DBCHANGED")},
        {{TaskError::Make(updaterlib::kTaskErrorIo, updaterlib::kTaskCodeWorkFolderFull), {}, {}, {}, {}},
         "nicht genügend freier Speicherplatz im Arbeitsordner \"/home/rider/wizard work\""},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 5), {}, {}, {}, {}}, ""},
        {{TaskError::Make(updaterlib::kTaskErrorOther, updaterlib::kTaskCodeFileOwned), {}, {}, {}, {}}, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RunReport::FailureCause(c.failure, "/home/rider/wizard work"), c.cause)
            << c.failure.error.code;
    }

    using updaterlib::kPackageOperationInstall;
    using updaterlib::kPackageOperationRemove;
    EXPECT_EQ(RunReport::FailureChanges(
                  {Chosen(kPackageOperationInstall, "map-a", "Alps", updaterlib::kPackageStatusInstalled),
                   Chosen(kPackageOperationRemove, "voice-b", "Bea", updaterlib::kPackageStatusAvailable),
                   Chosen(kPackageOperationInstall, "map-c", "", updaterlib::kPackageStatusPrepared)}),
              Tr("DLG_IFAIL_INSTALLED") + " Alps\n" + Tr("DLG_IFAIL_REMOVED") + " Bea");
    EXPECT_EQ(RunReport::FailureChanges(
                  {Chosen(kPackageOperationInstall, "map-c", "", updaterlib::kPackageStatusPrepared)}),
              "");

    // What went back: packages taken back for an old version, and old versions put back later.
    updaterlib::UpdaterService::Failure returned;
    EXPECT_EQ(RunReport::ReturnLines(returned), "");
    returned.takenBack = {"Skripte", "Extras"};
    returned.putBackLater = {"Alpen"};
    EXPECT_EQ(RunReport::ReturnLines(returned),
              Tr("DLG_IRES_TAKENBACK") + " Skripte, Extras\n" + Tr("DLG_IRES_PUTBACKLATER") + " Alpen");
    EXPECT_EQ(RunReport::StopDetail({}, returned),
              Tr("DLG_ISTOP_NOTHING") + "\n" + RunReport::ReturnLines(returned));
}

// A file that could not be downloaded is named by its path below the install folder, and the reason
// says why in the user's language: the server's answer with its status, or what the transfer met; a
// file that failed otherwise keeps the reason of the code.
TEST_F(RunReportTest, FailureDetailNamesTheFileAndWhyItCouldNotBeDownloaded)
{
    namespace http = common::network::http;
    using updaterlib::TaskError;
    const std::vector<ChosenPackage> chosen = {Chosen(updaterlib::kPackageOperationInstall, "map-usa-west",
                                                      "USA West", updaterlib::kPackageStatusAvailable)};
    const auto download = [](int32_t code, int32_t detail)
    {
        return updaterlib::FailedFile{"maps/west.bin", TaskError::Make(updaterlib::kTaskErrorDownload, code),
                                      detail};
    };
    // A file that failed its check is no download failure: its reason stays that of the code.
    const updaterlib::FailedFile damaged{
        "maps/west.bin", TaskError::Make(updaterlib::kTaskErrorCheck, updaterlib::kTaskCodeCheckFailed), 0};
    for (const wizard_ui_test::Language& lang : {wizard_ui_test::kEnglish, wizard_ui_test::kGerman})
    {
        UseLanguage(lang);
        const std::string head = Tr("DLG_IFAIL_PACKAGE") + " USA West\n" + Tr("DLG_IFAIL_FILE") +
                                 " maps/west.bin\n" + Tr("DLG_IFAIL_REASON") + " ";
        const struct
        {
            updaterlib::FailedFile file;
            std::string reason;
        } cases[] = {
            {download(404, http::kDetailNone), Tr("DLG_IFAIL_DL_NOTFOUND") + " (HTTP 404)"},
            {download(502, http::kDetailNone), Tr("DLG_IFAIL_DL_SERVER") + " (HTTP 502)"},
            {download(458, http::kDetailCannotConnect), Tr("DLG_IFAIL_DL_NOCONNECT")},
            {download(479, http::kDetailStalled), Tr("DLG_IFAIL_DL_STALLED")},
            {download(469, http::kDetailIncomplete), Tr("DLG_IFAIL_DL_CUT")},
            {download(477, http::kDetailOtherFailure), Tr("DLG_IFAIL_CODE_DOWNLOAD") + " (6)"},
            {damaged, Tr("DLG_IFAIL_CODE_DOWNLOAD") + " (6)"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(lang.name) + ": " + c.reason);
            EXPECT_EQ(RunReport::FailureDetail(chosen, "map-usa-west", updaterlib::kStatusDownloadFailed,
                                               "download failed", c.file),
                      head + c.reason);
        }
    }
}

} // namespace
} // namespace pages_test
