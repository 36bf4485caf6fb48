#pragma once

#include "velmarlib/geomath/GeoPoint.h"

#include <cstdint>
#include <memory>
#include <string>

class MarkBase;

namespace velmarlib::favorites
{

// The map that shows the favourites, as the navigation application links it to the model: it takes the
// marks it shows, knows the current position and the mark selected on it.
class FavoritesMapLink
{
public:
    virtual ~FavoritesMapLink() = default;
    // Offers a mark to the map; true when the map keeps it.
    virtual bool OfferMark(const std::shared_ptr<MarkBase>& mark) = 0;
    // The current position; latitude bits 0 when there is none.
    virtual velmarlib::geomath::GeoPoint GetCurrentPosition() = 0;
    // The mark selected on the map, or null.
    virtual std::shared_ptr<MarkBase> GetSelectedMark() = 0;
};

// The navigation target as the favourites hand it over and read it back: a place with a name and, for
// a favourite, its uid and the ten texts of its record (name, category path, category name, empty,
// phone, empty, e-mail, web, comments, address).
struct NavigationTarget
{
    std::uint32_t uid = 0;
    velmarlib::geomath::GeoPoint position;
    std::string name;
    std::string texts[10];
};

// Holds the navigation target of the navigation application.
class NavigationTargetHolder
{
public:
    virtual ~NavigationTargetHolder() = default;
    // False when there is no target. A holder resolves the target's coordinates before handing it out.
    virtual bool GetTarget(NavigationTarget& target) = 0;
    virtual void SetTarget(const NavigationTarget& target) = 0;
};

} // namespace velmarlib::favorites
