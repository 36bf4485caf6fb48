/*
 * Checks the mapping helpers around updater status codes: task errors to numeric codes, codes to
 * their untranslated prepare messages, and the text built for a failed catalogue download from an
 * HTTP status plus a transport detail. The catalogue texts are checked in English, then again
 * after a German catalogue is loaded into a TranslationDomain and set as the global domain, which
 * is cleared at the end. The last test checks that a ProgressEvent copy keeps every field,
 * including those set after construction.
 */
#include "updaterlib/StatusCodes.h"
#include "../../libs/common/translation/MoWriter.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/translation/TranslationDomain.h"
#include "support/TempFolder.h"
#include "updaterlib/MessageTexts.h"
#include "updaterlib/ServiceEvents.h"

#include <gtest/gtest.h>

namespace updaterlib
{
namespace
{

TEST(StatusCodesTest, TaskErrorsMapToStatusCodes)
{
    // From the cases shown: categories 1 and 2 give 6 whatever the code, 3 gives 19, 4 gives 20, 5
    // gives 8, 6 and 9 both give 17, success gives 0 and cancellation 22.
    const struct
    {
        TaskError error;
        int32_t code;
    } cases[] = {
        {TaskError::Success(), 0},  {TaskError::Cancelled(), 22},   {TaskError::Make(1, 404), 6},
        {TaskError::Make(2, 0), 6}, {TaskError::Make(3, 1027), 19}, {TaskError::Make(4, 5), 20},
        {TaskError::Make(5, 4), 8}, {TaskError::Make(6, 0), 17},    {TaskError::Make(9, 0), 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusCodeFromTaskError(c.error), c.code) << c.error.category;
}

TEST(StatusCodesTest, PrepareMessagesComeBackUntranslated)
{
    // Codes without a message, including 0 and out-of-range 99, give the empty string; 1, 8 and 16
    // share "internal error".
    const struct
    {
        int32_t code;
        const char* text;
    } cases[] = {
        {1, "internal error"},
        {8, "internal error"},
        {16, "internal error"},
        {6, "download failed"},
        {17, "something went wrong and we don't know what"},
        {19, "file integrity check failed"},
        {20, "I/O"},
        {21, "not enough free space"},
        {22, "cancelled"},
        {24, "unknown"},
        {0, ""},
        {7, ""},
        {14, ""},
        {23, ""},
        {99, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareMessageText(c.code), c.text) << c.code;
}

// A catalogue that could not be downloaded is described by its cause: the transport's detail first, then
// the status, which without a detail is the server's own answer.
TEST(StatusCodesTest, CatalogueDownloadFailuresAreDescribedByTheirCause)
{
    namespace http = common::network::http;
    // The leading space lets the suffix follow the error code text directly.
    const std::string support = " Please contact technical support.";
    // The detail decides before the status: 503 with an incomplete transfer reads as a cut
    // transfer, not a server error. With no detail, 0 means no connection, 404 and 503 read as a
    // server answer, and 451 falls to the code form "[6-451]", where 6 is the download-failed
    // status code.
    const struct
    {
        const char* name;
        int32_t status;
        int32_t detail;
        std::string english;
    } cases[] = {
        {"refused", 458, http::kDetailCannotConnect, texts::kNoConnection},
        {"connection timed out", 479, http::kDetailCannotConnect, texts::kNoConnection},
        {"no status", 0, http::kDetailNone, texts::kNoConnection},
        {"not found", 404, http::kDetailNone, "The update server answered with an error: HTTP 404."},
        {"unavailable", 503, http::kDetailNone, "The update server answered with an error: HTTP 503."},
        // libcurl's "got nothing" (52) gives the same number as the server's 503.
        {"closed without an answer", 503, http::kDetailIncomplete, texts::kTransferCut},
        {"cut", 469, http::kDetailIncomplete, texts::kTransferCut},
        {"stalled", 479, http::kDetailStalled, texts::kTransferStalled},
        {"redirect loop", 498, http::kDetailTooManyRedirects, texts::kTooManyRedirects},
        {"certificate", 511, http::kDetailOtherFailure, "(Error code [6-511])." + support},
        {"no transfer", 451, http::kDetailNone, "(Error code [6-451])." + support},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeCatalogueDownloadFailure(c.status, c.detail), c.english) << c.name;

    // With a catalogue installed every part of the text comes translated.
    tv::test::TempFolder dir;
    const std::string mo = dir.File("de_DE.mo");
    // MakeCatalogue maps each English message id to its German text; kServerError, kErrorCode and
    // kContactSupport appear only as parts of composed texts.
    tv::test::WriteFile(mo, translation::test::MakeCatalogue({
                                {texts::kNoConnection, "Keine Verbindung."},
                                {texts::kServerError, "Der Server meldet einen Fehler:"},
                                {texts::kErrorCode, "Fehlercode"},
                                {texts::kContactSupport, "Bitte wenden Sie sich an den Support."},
                                {texts::kTransferCut, "Die Verbindung brach ab."},
                            }));
    TranslationDomain domain;
    ASSERT_TRUE(domain.LoadLanguage("de_DE", mo));
    // The global domain affects every later lookup, so it is reset to nullptr at the end for the
    // other tests.
    TranslationDomain::SetGlobal(&domain);
    EXPECT_EQ(DescribeCatalogueDownloadFailure(458, http::kDetailCannotConnect), "Keine Verbindung.");
    EXPECT_EQ(DescribeCatalogueDownloadFailure(503, http::kDetailNone),
              "Der Server meldet einen Fehler: HTTP 503.");
    EXPECT_EQ(DescribeCatalogueDownloadFailure(469, http::kDetailIncomplete), "Die Verbindung brach ab.");
    // The error code word and the support sentence are translated separately and assembled around
    // the number.
    EXPECT_EQ(DescribeCatalogueDownloadFailure(511, http::kDetailOtherFailure),
              "(Fehlercode [6-511]). Bitte wenden Sie sich an den Support.");
    TranslationDomain::SetGlobal(nullptr);
}

TEST(StatusCodesTest, ProgressEventCopiesEveryField)
{
    // A null text leaves the text empty, and the two fields not given to the constructor start at
    // zero; 7 and 9 land in first and third.
    ProgressEvent event(kProgressDownload, nullptr, 7, 9);
    EXPECT_TRUE(event.text.IsEmpty());
    EXPECT_EQ(event.second, 0u);
    EXPECT_EQ(event.fourth, 0u);
    event.second = 3;
    event.fourth = 4;
    event.text = "maps/de.map";
    // Fields set after construction must survive the copy too.
    const ProgressEvent copy(event);
    EXPECT_EQ(copy.kind, kProgressDownload);
    EXPECT_EQ(copy.first, 7u);
    EXPECT_EQ(copy.second, 3u);
    EXPECT_EQ(copy.third, 9u);
    EXPECT_EQ(copy.fourth, 4u);
    EXPECT_STREQ(copy.text.c_str(), "maps/de.map");
}

} // namespace
} // namespace updaterlib
