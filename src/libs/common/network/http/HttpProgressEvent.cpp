/*
 * Defines the request-progress event's defaulted destructor out of line.
 */
#include "libs/common/network/http/HttpProgressEvent.h"

namespace common::network::http
{

HttpProgressEvent::~HttpProgressEvent() = default;

} // namespace common::network::http
