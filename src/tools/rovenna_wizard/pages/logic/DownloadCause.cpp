/*
 * Maps an updater task's error record to the text key of a download failure cause. DownloadCause
 * then adds the HTTP status to the translated cause when the server itself answered.
 */
#include "tools/rovenna_wizard/pages/logic/DownloadCause.h"

#include "libs/common/network/http/HttpStatus.h"
#include "updaterlib/TaskError.h"

namespace PageLogic
{

namespace
{

namespace http = common::network::http;

// The status is the server's own answer: no transport failure, and not one of the transport's statuses.
bool IsServerAnswer(std::int32_t code, std::int32_t detail)
{
    // A status below 100, or one of the transport's own codes, means no HTTP answer arrived.
    return detail == http::kDetailNone && code >= 100 && code != http::kStatusCancelled &&
           code != http::kStatusTransportFailed;
}

} // namespace

const char* DownloadCauseKey(std::int32_t category, std::int32_t code, std::int32_t detail)
{
    // The failed check is the only cause taken from outside the download category.
    if (category == updaterlib::kTaskErrorCheck && code == updaterlib::kTaskCodeCheckFailed)
        return "DLG_IFAIL_CODE_CHECK";
    if (category != updaterlib::kTaskErrorDownload)
        return nullptr;
    // A transport detail wins over the code, so a stall is reported as a stall whatever code came
    // with it.
    switch (detail)
    {
    case http::kDetailCannotConnect:
        return "DLG_IFAIL_DL_NOCONNECT";
    case http::kDetailStalled:
        return "DLG_IFAIL_DL_STALLED";
    case http::kDetailIncomplete:
        return "DLG_IFAIL_DL_CUT";
    case http::kDetailTooManyRedirects:
        return "DLG_IFAIL_DL_REDIRECTS";
    default:
        break;
    }
    if (!IsServerAnswer(code, detail))
        return nullptr;
    // 404 and 410 both mean the server does not have the file; any other answer, 503 for example,
    // is the server's error.
    return code == 404 || code == 410 ? "DLG_IFAIL_DL_NOTFOUND" : "DLG_IFAIL_DL_SERVER";
}

std::string DownloadCause(const std::string& translatedCause, std::int32_t category, std::int32_t code,
                          std::int32_t detail)
{
    if (category == updaterlib::kTaskErrorDownload && IsServerAnswer(code, detail))
        return translatedCause + " (HTTP " + std::to_string(code) + ")";
    return translatedCause;
}

} // namespace PageLogic
