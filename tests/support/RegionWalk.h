#pragma once

#include "libs/geomath/BoundingBox.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/data/elements/TileWalk.h"

#include <functional>

namespace test_support
{

// Walks a map's tile tree breadth-first into the nodes whose boxes meet the region and calls `found`
// for every element there whose bounds meet it, with the reader standing on that element.
inline void WalkRegion(MapArchive* map, const velmarlib::geomath::BoundingBox& region, ElementReader& reader,
                       const std::function<void(ElementReader&)>& found)
{
    TileWalk walk(map);
    bool more = velmarlib::geomath::Intersects(walk.Current().box, region);
    while (more)
    {
        for (const TileNode* child = walk.ChildrenBegin(); child != walk.ChildrenEnd(); ++child)
        {
            if ((child->hasElements || child->hasChildren) &&
                velmarlib::geomath::Intersects(child->box, region))
                walk.Queue().push_back(*child);
        }
        for (reader._SetPosition(walk.Current()); reader.HasElement(); reader.Advance())
        {
            if (velmarlib::geomath::Intersects(reader.GetElementData().bounds, region))
                found(reader);
        }
        more = walk.Next();
    }
}

} // namespace test_support
