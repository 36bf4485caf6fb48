#include "tools/rovenna_wizard/pages/RunReport.h"
#include "../ui/WizardGuiFixture.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/StatusCodes.h"

#include <gtest/gtest.h>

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
            EXPECT_EQ(RunReport::StopDetail(c.chosen), c.detail);
        }
    }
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

// Where the error knows more than its status code, the reason says it: a full target, a device that
// went away, a file that belongs to another package. After a failure the dialog adds what was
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
        {{TaskError::Make(updaterlib::kTaskErrorIo, 112), {}, {}}, Tr("DLG_IFAIL_CODE_TARGETFULL")},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 39), {}, {}}, Tr("DLG_IFAIL_CODE_TARGETFULL")},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 1167), {}, {}}, "das Gerät wurde getrennt"},
        {{TaskError::Make(updaterlib::kTaskErrorOther, updaterlib::kTaskCodeFileOwned), "maps/DEU.vmap",
          "Deutschland"},
         "seine Datei maps/DEU.vmap gehört zum Paket Deutschland"},
        {{TaskError::Make(updaterlib::kTaskErrorIo, updaterlib::kTaskCodeWorkFolderFull), {}, {}}, ""},
        {{TaskError::Make(updaterlib::kTaskErrorIo, 5), {}, {}}, ""},
        {{TaskError::Make(updaterlib::kTaskErrorOther, updaterlib::kTaskCodeFileOwned), {}, {}}, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RunReport::FailureCause(c.failure), c.cause) << c.failure.error.code;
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
}

} // namespace
} // namespace pages_test
