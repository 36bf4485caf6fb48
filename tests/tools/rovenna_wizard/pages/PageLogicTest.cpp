#include "libs/common/network/http/HttpStatus.h"
#include "tools/rovenna_wizard/pages/logic/CommandLine.h"
#include "tools/rovenna_wizard/pages/logic/DownloadCause.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/pages/logic/ProgressPercent.h"
#include "tools/rovenna_wizard/pages/logic/UserLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace PageLogic;

TEST(PagePercentTest, CountersGiveTruncatedClampedPercent)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        std::uint64_t done;
        std::uint64_t total;
        int percent;
        bool clamped;
    };
    const Case cases[] = {
        {0, 0, 0, false}, // the start of a preparation
        {5, 0, 0, true},  // nothing to do yet, something reported
        {0, 100, 0, false},
        {999, 1000, 99, false}, // truncated, not rounded
        {1, 3, 33, false},
        {2, 3, 66, false},
        {1000, 1000, 100, false},
        {1001, 1000, 100, true},      // above its total
        {kMax - 1, kMax, 100, false}, // 64-bit counters whose double rounds up
        {kMax / 2, kMax, 50, false},
        {5ull << 32, 10ull << 32, 50, false},
    };
    for (const Case& c : cases)
    {
        const Percent percent = ComputePercent(c.done, c.total);
        EXPECT_EQ(percent.value, c.percent) << c.done << "/" << c.total;
        EXPECT_EQ(percent.clamped, c.clamped) << c.done << "/" << c.total;
    }
}

TEST(PagePercentTest, ProgressLineAppendsPercentInParentheses)
{
    EXPECT_EQ(ProgressLine("Downloading", 42), "Downloading (42%)");
    EXPECT_EQ(ProgressLine("", 0), " (0%)");
    EXPECT_EQ(ProgressLine("100%% sure", 100), "100%% sure (100%)");
}

TEST(CommandLineTest, SplitsOnBlanksAndKeepsQuotedBlanks)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"wizard", {"wizard"}},
        {"wizard  a   b ", {"wizard", "a", "b"}},
        {"\"/opt/my wizard/wizard\" x", {"/opt/my wizard/wizard", "x"}},
        {"w \"only_install\" \"two words\" 1033 more", {"w", "only_install", "two words", "1033", "more"}},
        {"w \"\" x", {"w", "x"}},                    // an empty quoted argument is dropped
        {"w ab\"cd ef\"gh", {"w", "abcd ef", "gh"}}, // an opening quote continues, a closing one ends
        {"w \"unterminated arg", {"w", "unterminated arg"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
    }
}

TEST(CommandLineTest, JoinedArgumentsSplitBackToThemselves)
{
    const std::vector<std::string> arguments = {"/opt/the wizard/bin", "only_install", "two words", "1031"};
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), arguments);
    EXPECT_EQ(JoinCommandLine({"a", "b\"c"}), "a bc");
}

TEST(CommandLineTest, DecimalValuesReadAsTheWizardReadsThem)
{
    struct Case
    {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"1031", 1031},
        {"  1033", 1033},
        {"1049x", 1049},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
    }
}

TEST(CommandLineTest, ModesByArgumentCount)
{
    struct Case
    {
        std::vector<std::string> arguments;
        StartMode::Kind kind;
        std::int32_t lcid;
    };
    const Case cases[] = {
        {{"w"}, StartMode::Normal, 0},
        {{"w", "a", "b"}, StartMode::Normal, 0}, // two arguments are ignored
        {{"w", "only_install", "x"}, StartMode::Normal, 0},
        {{"w", "only_install", "any", "1031"}, StartMode::InstallOnly, 1031},
        {{"w", "only_install", "two words", "1033", "more"}, StartMode::InstallOnly, 1033},
        {{"w", "only_install", "any", "text"}, StartMode::InstallOnly, 0},
        {{"w", "install", "any", "1031"}, StartMode::Invalid, 0},
        {{"w", "ONLY_INSTALL", "any", "1031"}, StartMode::Invalid, 0},
    };
    for (const Case& c : cases)
    {
        const StartMode mode = DecideStartMode(c.arguments);
        EXPECT_EQ(mode.kind, c.kind) << c.arguments.size();
        EXPECT_EQ(mode.lcid, c.lcid) << c.arguments.size();
    }
}

TEST(UserLocaleTest, LocaleNamesAndRegistryValuePickTheLanguage)
{
    EXPECT_EQ(LcidFromLocaleName("de_DE.UTF-8"), 1031);
    EXPECT_EQ(LcidFromLocaleName("ru_RU"), 1049);
    EXPECT_EQ(LcidFromLocaleName("pt_PT.UTF-8"), 2070);
    EXPECT_EQ(LcidFromLocaleName("pt_BR.UTF-8"), 1046);
    EXPECT_EQ(LcidFromLocaleName("fr"), 1036);
    EXPECT_EQ(LcidFromLocaleName("C"), 1033);
    EXPECT_EQ(LcidFromLocaleName("POSIX"), 1033);
    EXPECT_EQ(LcidFromLocaleName("ja_JP.UTF-8"), 1033);
    EXPECT_EQ(LcidFromLocaleName(""), 1033);

    // A value that is no LCID counts as absent: LCID 0 would select no language at all.
    const struct
    {
        std::optional<std::string> value;
        std::int32_t lcid;
    } registry[] = {
        {std::nullopt, 1031}, {"", 1031},      {"1033", 1033},  {" 1034\t", 1034}, {"german", 1031},
        {"0", 1031},          {"-1033", 1031}, {"1049x", 1031}, {"  ", 1031},      {"99999999999", 1031},
    };
    for (const auto& c : registry)
        EXPECT_EQ(ChooseLcid(c.value, 1031), c.lcid) << c.value.value_or("(none)");
}

TEST(InstallFlowTest, TargetTextSwitchesToGigabytesAbove1024Megabytes)
{
    constexpr std::uint64_t kMb = 1024 * 1024;
    EXPECT_EQ(TargetText("Target:", "\\Storage Card", 2048 * kMb + kMb / 2),
              "Target: \\Storage Card (2.00 GB)");
    EXPECT_EQ(TargetText("Target:", "/media/card/", 1024 * kMb), "Target: /media/card/ (1024.00 MB)");
    EXPECT_EQ(TargetText("Target:", "", 0), "Target:  (0.00 MB)");
    EXPECT_EQ(TargetText("T", "x", kMb + kMb / 4), "T x (1.25 MB)");
}

TEST(InstallFlowTest, RoomNeedsBothFreeAndTotalBytes)
{
    struct Case
    {
        std::int64_t needed;
        std::uint64_t free;
        std::uint64_t total;
        bool room;
    };
    const Case cases[] = {
        {0, 0, 0, true},    // an empty choice fits anywhere
        {-500, 0, 0, true}, // a removal frees space
        {100, 100, 100, true},
        {101, 100, 1000, false}, // short of free space
        {100, 200, 50, false},   // a total below the need
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
         std::numeric_limits<std::uint64_t>::max(), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HasRoom(c.needed, c.free, c.total), c.room) << c.needed << " " << c.free << " " << c.total;
    }
}

// Every cause of a failed synchronisation has its own message; the report's text follows where it
// says more (the server's own message, the download's error code).
TEST(InstallFlowTest, SynchronisationOutcomes)
{
    const SyncOutcome ok = DecideSyncOutcome(0);
    EXPECT_TRUE(ok.synchronised);
    EXPECT_TRUE(ok.checkOldLayout);
    EXPECT_EQ(SyncMessage(ok, "", "ignored"), "");

    const struct
    {
        int code;
        const char* key;
        const char* report;
        const char* message;
    } cases[] = {
        {23, "", "Service paused", "Service paused"},
        {6, "DLG_TI_SYNCERR_DOWNLOAD", "(Error code [6-404]). Call us.",
         "T(DLG_TI_SYNCERR_DOWNLOAD) (Error code [6-404]). Call us."},
        {6, "DLG_TI_SYNCERR_DOWNLOAD", "", "T(DLG_TI_SYNCERR_DOWNLOAD)"},
        {7, "DLG_TI_SYNCERR_PARSE", "", "T(DLG_TI_SYNCERR_PARSE)"},
        {8, "DLG_TI_SYNCERR_DATABASE", "", "T(DLG_TI_SYNCERR_DATABASE)"},
        {21, "DLG_TI_SYNCERR_WORKFULL", "not shown", "T(DLG_TI_SYNCERR_WORKFULL)"},
        {1, "DLG_TI_SYNCERR_REQUEST", "", "T(DLG_TI_SYNCERR_REQUEST)"},
        {5, "DLG_TI_SYNCERR_REQUEST", "", "T(DLG_TI_SYNCERR_REQUEST)"},
        {17, "DLG_TI_SYNCERR", "", "T(DLG_TI_SYNCERR)"},
        {22, "DLG_TI_SYNCERR", "not shown", "T(DLG_TI_SYNCERR)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const SyncOutcome failed = DecideSyncOutcome(c.code);
        EXPECT_FALSE(failed.synchronised);
        EXPECT_FALSE(failed.checkOldLayout);
        EXPECT_EQ(failed.messageKey, c.key);
        // Only the full work folder's text names the folder.
        EXPECT_EQ(failed.namesWorkFolder, c.code == 21);
        EXPECT_EQ(SyncMessage(failed, "T(" + failed.messageKey + ")", c.report), c.message);
    }
}

// A file's path takes the place of the text's placeholder once, as it is (a path that holds the
// placeholder itself stays whole); a text without the placeholder still names the file.
TEST(InstallFlowTest, FilePathTakesThePlaceholder)
{
    EXPECT_EQ(WithFilePath("The file \"$F\" is damaged.", "\\Storage Card\\Corvanta Tarvessa\\packages"),
              "The file \"\\Storage Card\\Corvanta Tarvessa\\packages\" is damaged.");
    EXPECT_EQ(WithFilePath("($F) and $F", "/media/$F/packages"), "(/media/$F/packages) and $F");
    EXPECT_EQ(WithFilePath("Damaged.", "/media/card/packages"), "Damaged. /media/card/packages");
    EXPECT_EQ(WithFilePath("", "/media/card/packages"), "/media/card/packages");
}

// The placeholders of a text are filled in one pass, each at its first place; a value is never searched
// for placeholders, and a placeholder the text lacks changes nothing.
TEST(InstallFlowTest, PlaceholdersAreFilledOnce)
{
    EXPECT_EQ(
        FillPlaceholders("\"$F\": $R. Again in $T s.", {{"$F", "maps/$R.bin"}, {"$R", "gone"}, {"$T", "20"}}),
        "\"maps/$R.bin\": gone. Again in 20 s.");
    EXPECT_EQ(FillPlaceholders("$T then $F", {{"$F", "a"}, {"$T", "1"}, {"$R", "unused"}}), "1 then a");
    EXPECT_EQ(FillPlaceholders("no places", {{"$F", "a"}}), "no places");
}

// Why a package file could not be downloaded, from its error record (category, code) and the
// transport's detail: the server's answer with its status, the transport's failures by their cause, a
// damaged download; a record that tells no more than "failed" has no cause of its own.
TEST(DownloadCauseTest, CauseByRecordAndDetail)
{
    namespace http = common::network::http;
    const struct
    {
        int32_t category;
        int32_t code;
        int32_t detail;
        const char* key;
        const char* cause;
    } cases[] = {
        {1, 404, http::kDetailNone, "DLG_IFAIL_DL_NOTFOUND", "T (HTTP 404)"},
        {1, 410, http::kDetailNone, "DLG_IFAIL_DL_NOTFOUND", "T (HTTP 410)"},
        {1, 503, http::kDetailNone, "DLG_IFAIL_DL_SERVER", "T (HTTP 503)"},
        {1, 416, http::kDetailNone, "DLG_IFAIL_DL_SERVER", "T (HTTP 416)"},
        {1, 458, http::kDetailCannotConnect, "DLG_IFAIL_DL_NOCONNECT", "T"},
        {1, 479, http::kDetailStalled, "DLG_IFAIL_DL_STALLED", "T"},
        {1, 469, http::kDetailIncomplete, "DLG_IFAIL_DL_CUT", "T"},
        {1, 498, http::kDetailTooManyRedirects, "DLG_IFAIL_DL_REDIRECTS", "T"},
        // 451 + 52 looks like a server's 503: the detail says it is the transport's.
        {1, 503, http::kDetailOtherFailure, nullptr, "T"},
        {1, http::kStatusTransportFailed, http::kDetailNone, nullptr, "T"},
        {1, http::kStatusCancelled, http::kDetailNone, nullptr, "T"},
        {3, 1027, http::kDetailNone, "DLG_IFAIL_CODE_CHECK", "T"},
        {4, 28, http::kDetailNone, nullptr, "T"},
        {0, 1028, http::kDetailNone, nullptr, "T"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.code) + "/" +
                     std::to_string(c.detail));
        const char* key = DownloadCauseKey(c.category, c.code, c.detail);
        EXPECT_EQ(key == nullptr ? std::string("none") : std::string(key), c.key == nullptr ? "none" : c.key);
        EXPECT_EQ(DownloadCause("T", c.category, c.code, c.detail), c.cause);
    }
}

TEST(InstallFlowTest, PagesLeadToTheNextStep)
{
    EXPECT_EQ(AfterDownloadPage(3), FlowStep::Progress);
    EXPECT_EQ(AfterDownloadPage(2), FlowStep::Failure);
    EXPECT_EQ(AfterDownloadPage(1), FlowStep::Nothing);
    EXPECT_EQ(AfterDownloadPage(-1), FlowStep::Nothing);
    EXPECT_EQ(AfterProgressPage(3), FlowStep::Success);
    EXPECT_EQ(AfterProgressPage(2), FlowStep::Failure);
}

} // namespace
