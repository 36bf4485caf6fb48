#pragma once

#include <cstdint>

namespace graphics
{

// The line table of a text broken into lines: one record per line, and the segments of all lines
// one after another (a line's segments follow those of the line before).
struct LineRecord
{
    uint8_t segmentCount = 0;
    // The line's width in pixels.
    int32_t lineWidth = 0;
};

struct LineSegment
{
    // The segment's first character and the character after it.
    int16_t start = 0;
    int16_t end = 0;
};

// Characters dropped at a line break (between the end of one line and the start of the next),
// attached to the line before the break.
struct LineInfo
{
    int32_t firstChar = 0;
    int32_t lastChar = 0;
    int32_t y = 0;

    bool operator==(const LineInfo&) const = default;
};

} // namespace graphics
