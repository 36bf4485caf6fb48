#pragma once

#include <cstdint>

namespace graphics
{

// Blends colour c into pixel p with alpha a of 0 (keep p) to 16 (take c). Each RGB565 field is mixed
// on its own; both products are shifted by 4 before the sum, so the weights need no division.
constexpr uint16_t BlendRgb565(int a, uint16_t c, uint16_t p)
{
    if (a <= 0)
        return p;
    if (a >= 16)
        return c;
    const auto mix = [a, c, p](uint32_t mask)
    {
        return ((((p & mask) * static_cast<uint32_t>(16 - a)) >> 4) +
                (((c & mask) * static_cast<uint32_t>(a)) >> 4)) &
               mask;
    };
    return static_cast<uint16_t>(mix(0xF800) | mix(0x07E0) | mix(0x001F));
}

// A 24-bit 0xRRGGBB colour as RGB565, by truncation.
constexpr uint16_t Rgb888ToRgb565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// A coverage byte of the rasteriser (0..255) as one of the 17 alpha levels.
constexpr uint8_t CoverageLevel(int coverage)
{
    return static_cast<uint8_t>((coverage * 17) >> 8);
}

} // namespace graphics
