/*
 * Translates the library's texts and words the failure of a catalogue download, choosing the cause
 * from the request's status and the transport's detail code.
 */
#include "updaterlib/MessageTexts.h"

#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/translation/TranslationDomain.h"
#include "updaterlib/StatusCodes.h"

namespace updaterlib
{

std::string TranslateText(const char* text)
{
    return TranslationDomain::TranslateGlobal(text);
}

std::string DescribeCatalogueDownloadFailure(int32_t status, int32_t detail)
{
    namespace http = common::network::http;
    // A status of zero or below counts as no connection, whatever the detail says.
    if (status <= 0 || detail == http::kDetailCannotConnect)
        return TranslateText(texts::kNoConnection);
    switch (detail)
    {
    case http::kDetailStalled:
        return TranslateText(texts::kTransferStalled);
    case http::kDetailIncomplete:
        return TranslateText(texts::kTransferCut);
    case http::kDetailTooManyRedirects:
        return TranslateText(texts::kTooManyRedirects);
    default:
        break;
    }
    // Without a detail the status is the server's own answer, unless it is one of the transport's.
    const bool serverAnswer = detail == http::kDetailNone && status != http::kStatusCancelled &&
                              status != http::kStatusTransportFailed;
    if (serverAnswer)
        return TranslateText(texts::kServerError) + " HTTP " + std::to_string(status) + ".";
    // Everything else, such as a cancelled or transport-failed status or an unlisted detail, shows
    // the library's download-failed code and the status joined by a dash.
    return "(" + TranslateText(texts::kErrorCode) + " [" + std::to_string(kStatusDownloadFailed) + "-" +
           std::to_string(status) + "]). " + TranslateText(texts::kContactSupport);
}

} // namespace updaterlib
