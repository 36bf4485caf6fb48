#pragma once

#include <cstdint>

namespace common::network::http
{

// Statuses that are not HTTP response codes. A transfer that failed in the transport reports
// kStatusTransportFailed plus the transport's own error code; kStatusTransportFailed alone means
// that no transfer took place.
constexpr int32_t kStatusCancelled = 450;
constexpr int32_t kStatusTransportFailed = 451;

} // namespace common::network::http
