#pragma once

#include "libs/geomath/GeoPoint.h"
#include "velmarlib/position/Location.h"

#include <cstdint>
#include <memory>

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

// Holds the navigation target of the navigation application.
class NavigationTargetHolder
{
public:
    virtual ~NavigationTargetHolder() = default;
    // A copy of the target; false when there is none.
    virtual bool GetTarget(velmarlib::position::Location& target) = 0;
    virtual void SetTarget(const velmarlib::position::Location& target) = 0;
};

} // namespace velmarlib::favorites
