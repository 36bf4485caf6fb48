#pragma once

#include "libs/common/eventloop/Event.h"

#include <cstdint>

namespace common::network::http
{

// The end of a request: the HTTP response code, kStatusCancelled, or kStatusTransportFailed (plus
// the transport's error code when a transfer failed).
class HttpEvent : public common::eventloop::Event
{
public:
    HttpEvent(int64_t requestId, int32_t status, int32_t detailCode)
        : m_requestId(requestId), m_status(status), m_detailCode(detailCode)
    {
    }
    ~HttpEvent() override;

    int64_t GetRequestId() const { return m_requestId; }
    int32_t GetStatus() const { return m_status; }
    // Why a failed transfer failed, when the transport can tell (kDetail... in HttpStatus.h); else 0.
    int32_t GetDetailCode() const { return m_detailCode; }

private:
    int64_t m_requestId;
    int32_t m_status;
    int32_t m_detailCode;
};

} // namespace common::network::http
