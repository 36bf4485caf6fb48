/*
 * Defines the request-factory interface's defaulted virtual destructor out of line.
 */
#include "libs/common/network/http/HttpFactory.h"

namespace common::network::http
{

HttpFactory::~HttpFactory() = default;

} // namespace common::network::http
