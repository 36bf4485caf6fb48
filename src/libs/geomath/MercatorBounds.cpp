#include "libs/geomath/MercatorBounds.h"

#include "libs/geomath/Mercator.h"

namespace velmarlib::geomath
{

// The table behind MercatorFromLatitude is constant data, initialised before any dynamic initialiser
// runs, so these may be computed at start-up from any translation unit's point of view.
const int32_t g_mercatorSouthBound = MercatorFromLatitude(0);
const int32_t g_mercatorNorthBound = MercatorFromLatitude(2 * kMercatorEquator);

} // namespace velmarlib::geomath
