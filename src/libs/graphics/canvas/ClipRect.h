#pragma once

#include <algorithm>
#include <cstdint>

namespace graphics
{

// A rectangle of target pixels {left, top, right, bottom}; right and bottom are exclusive.
struct ClipRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const ClipRect&) const = default;
};

inline ClipRect Intersect(const ClipRect& a, const ClipRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace graphics
