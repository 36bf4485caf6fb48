/*
 * Defines the end-of-request event's defaulted destructor out of line.
 */
#include "libs/common/network/http/HttpEvent.h"

namespace common::network::http
{

HttpEvent::~HttpEvent() = default;

} // namespace common::network::http
