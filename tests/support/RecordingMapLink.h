#pragma once

#include "velmarlib/favorites/MapLink.h"

#include <memory>
#include <vector>

namespace tv::test
{

// The navigation application's map as the favourites see it: a set current position and selected
// mark; keeps every mark offered and takes them unless told not to.
class RecordingMapLink : public velmarlib::favorites::FavoritesMapLink
{
public:
    bool OfferMark(const std::shared_ptr<MarkBase>& mark) override
    {
        offered.push_back(mark);
        return takes;
    }
    velmarlib::geomath::GeoPoint GetCurrentPosition() override { return position; }
    std::shared_ptr<MarkBase> GetSelectedMark() override { return selected; }

    bool takes = true;
    velmarlib::geomath::GeoPoint position;
    std::shared_ptr<MarkBase> selected;
    std::vector<std::shared_ptr<MarkBase>> offered;
};

// The navigation application's target as the favourites hand it over: the last target set, if any.
class RecordingTargetHolder : public velmarlib::favorites::NavigationTargetHolder
{
public:
    bool GetTarget(velmarlib::position::Location& out) override
    {
        out = target;
        return has;
    }
    void SetTarget(const velmarlib::position::Location& value) override
    {
        target = value;
        has = true;
    }
    bool has = false;
    velmarlib::position::Location target;
};

} // namespace tv::test
