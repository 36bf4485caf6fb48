#pragma once

#include <cstdint>
#include <memory>

namespace common::network::http
{

class HttpRequest;

// Supplied by a transport: makes requests of the transport's own class.
class HttpFactory
{
public:
    virtual ~HttpFactory();

    // A new request with the given id, owned by the caller.
    virtual std::unique_ptr<HttpRequest> CreateRequest(int64_t id) = 0;
};

} // namespace common::network::http
