/*
 * Out-of-line destructor of the route event; it frees any route not taken.
 */
#include "velmarlib/journey/RouteEvent.h"

namespace velmarlib::journey
{

RouteEvent::~RouteEvent() = default;

} // namespace velmarlib::journey
