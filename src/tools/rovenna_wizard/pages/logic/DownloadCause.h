#pragma once

#include <cstdint>
#include <string>

namespace PageLogic
{

// Why a package file could not be downloaded, in the words the user reads: the text key of the cause
// from the failure's error record (category and code) and the transport's detail code (HttpStatus.h),
// or null when the record tells no more than that the download failed. A file the server does not
// have, the server's error, no connection, a transfer that stalled or broke off, too many redirects,
// and a download whose bytes did not match their checksum.
const char* DownloadCauseKey(std::int32_t category, std::int32_t code, std::int32_t detail);

// The cause with the server's HTTP status after it when the server answered: "<cause> (HTTP 503)".
std::string DownloadCause(const std::string& translatedCause, std::int32_t category, std::int32_t code,
                          std::int32_t detail);

} // namespace PageLogic
