#pragma once

#include "libs/common/eventloop/Event.h"

#include <cstdint>

namespace common::network::http
{

// Progress of a request: the number of bytes in its output stream (those present before a resumed
// transfer included) and the expected size, -1 when unknown.
class HttpProgressEvent : public common::eventloop::Event
{
public:
    HttpProgressEvent(int64_t requestId, int64_t bytes, int64_t total)
        : m_requestId(requestId), m_bytes(bytes), m_total(total)
    {
    }
    ~HttpProgressEvent() override;

    int64_t GetRequestId() const { return m_requestId; }
    int64_t GetBytes() const { return m_bytes; }
    int64_t GetTotal() const { return m_total; }

private:
    int64_t m_requestId;
    int64_t m_bytes;
    int64_t m_total;
};

} // namespace common::network::http
