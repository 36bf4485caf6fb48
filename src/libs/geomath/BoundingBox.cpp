/*
 * Maintains and tests boxes in fixed-point units, comparing latitudes with flag bits masked off
 * and letting longitudes reach one full turn past the antimeridian. Extend is the single growth
 * step, and ExtendByParts feeds it the corners of each part header, walking the bytes with
 * GeometryBuffer::NextPart.
 */
#include "libs/geomath/BoundingBox.h"

#include "libs/common/util/LittleEndian.h"
#include "libs/geomath/GeometryBuffer.h"

namespace velmarlib::geomath
{

using common::util::LoadLe32;
using common::util::StoreLe32;

bool BoundingBox::Extend(GeoPoint p)
{
    const int32_t py = p.Latitude();
    // An empty box has no corners to compare with, so the first point becomes both corners.
    if (IsEmpty())
    {
        minX = maxX = p.x;
        minY = maxY = py;
        return true;
    }
    bool changed = false;
    if (p.x < minX)
    {
        minX = p.x;
        changed = true;
    }
    if (py < minY)
    {
        minY = py;
        changed = true;
    }
    if (p.x > maxX)
    {
        maxX = p.x;
        changed = true;
    }
    if (py > maxY)
    {
        maxY = py;
        changed = true;
    }
    return changed;
}

bool BoundingBox::ExtendByParts(const uint8_t* bytes)
{
    if (bytes == nullptr)
        return false;
    bool changed = false;
    // The part at offset 0 is always read; NextPart advances only while the current header is not
    // the last.
    for (uint32_t offset = 0;;)
    {
        const uint8_t* part = bytes + offset;
        const GeoPoint minCorner{static_cast<int32_t>(LoadLe32(part + 8)), LoadLe32(part + 12)};
        const GeoPoint maxCorner{static_cast<int32_t>(LoadLe32(part + 16)), LoadLe32(part + 20)};
        changed |= Extend(maxCorner);
        changed |= Extend(minCorner);
        if (!GeometryBuffer::NextPart(bytes, offset))
            break;
    }
    return changed;
}

bool BoundingBox::Contains(GeoPoint p) const
{
    const int64_t px = p.x;
    // 64 bits keep px + kFullTurn from overflowing. For a box from 40000000 to 41000000, p.x =
    // 200000 gives 40700000 <= 41000000, so the point is inside.
    const bool longitudeInside = (minX <= px && px <= maxX) || px + kFullTurn <= maxX;
    const int32_t py = p.Latitude();
    return longitudeInside && minY <= py && py <= maxY;
}

bool Intersects(const BoundingBox& a, const BoundingBox& b)
{
    const bool longitudeOverlap =
        (a.minX < b.maxX && a.maxX > b.minX) || static_cast<int64_t>(a.minX) + kFullTurn < b.maxX;
    const int32_t aMinY = a.minY & static_cast<int32_t>(kLatitudeMask);
    const int32_t aMaxY = a.maxY & static_cast<int32_t>(kLatitudeMask);
    const int32_t bMinY = b.minY & static_cast<int32_t>(kLatitudeMask);
    const int32_t bMaxY = b.maxY & static_cast<int32_t>(kLatitudeMask);
    return longitudeOverlap && aMinY < bMaxY && aMaxY > bMinY;
}

} // namespace velmarlib::geomath
