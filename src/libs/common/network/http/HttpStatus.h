#pragma once

#include <cstdint>

namespace common::network::http
{

// Statuses that are not HTTP response codes. A transfer that failed in the transport reports
// kStatusTransportFailed plus the transport's own error code; kStatusTransportFailed alone means
// that no transfer took place.
constexpr int32_t kStatusCancelled = 450;
constexpr int32_t kStatusTransportFailed = 451;

// Detail codes of a request's end (HttpEvent::GetDetailCode): why a transfer failed in the transport,
// in terms that do not depend on the transport; kDetailNone when the status is the server's answer (or
// one of the two above). The status alone cannot tell: a transport's code added to
// kStatusTransportFailed may look like a server's response code (451 + 52 is 503).
constexpr int32_t kDetailNone = 0;
// The transfer failed in the transport for a reason not named below (the status holds its code).
constexpr int32_t kDetailOtherFailure = 1;
// The body broke off before its end: the connection was cut or reset during the transfer.
constexpr int32_t kDetailIncomplete = 2;
// No connection to the server came about: unknown host, refused, unreachable or timed out.
constexpr int32_t kDetailCannotConnect = 3;
// The server sent nothing for longer than the transport waits.
constexpr int32_t kDetailStalled = 4;
// The server sent the request on through more redirects than the transport follows.
constexpr int32_t kDetailTooManyRedirects = 5;

} // namespace common::network::http
