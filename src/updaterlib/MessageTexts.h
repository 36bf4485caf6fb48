#pragma once

#include <cstdint>
#include <string>

namespace updaterlib
{

// The texts that the library hands to its user, in English. Each is also its own key in the message
// catalogue of the process's translation domain, which gives it in the user's language when a
// catalogue is installed.
namespace texts
{

// Steps of a synchronisation (progress events).
inline constexpr const char* kStepPrepare = "preparing for download";
inline constexpr const char* kStepDownload = "downloading available packages info";
inline constexpr const char* kStepParse = "parsing packages info";
inline constexpr const char* kStepMerge = "merging database info";

// Why the catalogue could not be downloaded.
inline constexpr const char* kNoConnection =
    "Connection to the internet is not established. Please check your internet connection.";
inline constexpr const char* kServerError = "The update server answered with an error:";
inline constexpr const char* kTransferStalled =
    "The transfer stopped: the update server sent nothing for too long.";
inline constexpr const char* kTransferCut =
    "The transfer stopped: the connection to the update server broke off.";
inline constexpr const char* kTooManyRedirects = "The update server redirected the request too many times.";
inline constexpr const char* kErrorCode = "Error code";
inline constexpr const char* kContactSupport = "Please contact technical support.";

// Messages of a failed preparation.
inline constexpr const char* kInternalError = "internal error";
inline constexpr const char* kDownloadFailed = "download failed";
inline constexpr const char* kUnknownFailure = "something went wrong and we don't know what";
inline constexpr const char* kIntegrityCheckFailed = "file integrity check failed";
inline constexpr const char* kIoFailed = "I/O";
inline constexpr const char* kNoSpace = "not enough free space";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kUnknown = "unknown";

// Every text above: a message catalogue for the library translates each of them.
inline constexpr const char* kAll[] = {
    kStepPrepare,    kStepDownload,    kStepParse,      kStepMerge,        kNoConnection,
    kServerError,    kTransferStalled, kTransferCut,    kTooManyRedirects, kErrorCode,
    kContactSupport, kInternalError,   kDownloadFailed, kUnknownFailure,   kIntegrityCheckFailed,
    kIoFailed,       kNoSpace,         kCancelled,      kUnknown,
};

} // namespace texts

// The text through the process's translation domain: its translation, or the text itself.
std::string TranslateText(const char* text);

// What the user reads when the catalogue could not be downloaded, from the end of its request: the
// status and the transport's detail code (HttpStatus.h). The cause in words: no connection to the
// server, the server's error with its status, a transfer that stalled or broke off, too many
// redirects; any other failure by its error code.
std::string DescribeCatalogueDownloadFailure(int32_t status, int32_t detail);

} // namespace updaterlib
