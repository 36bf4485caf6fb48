/*
 * Maps each header item to the block name it is stored under in the archive container.
 */
#include "libs/data/map/MapFormat.h"

namespace data::map
{

const char* GetMapItemKey(MapItem item)
{
    static const char* const kKeys[kMapItemCount] = {
        "FormatVersion",
        "AddressTreeVersion",
        "AreaCode",
        "Supplier",
        "Bounds",
        "RoadAttributeFlag",
        "RoadIdWidth",
        "ReferenceWidth",
        "HouseReferenceWidth",
        "CategorySetWidth",
        "Name",
        "ClassValue13",
        "ClassValue7",
        "ReferenceCountWidth",
        "ClassLimit1",
        "AddOnMarker",
        "ClassLimit9",
    };
    const int index = static_cast<int>(item);
    // The table follows the enum order; an item outside it, including Count, gets an empty key.
    return index >= 0 && index < kMapItemCount ? kKeys[index] : "";
}

} // namespace data::map
