#pragma once

#include <cstdint>

namespace graphics
{

// Blends colour c into pixel p with alpha a of 0 (keep p) to 16 (take c). Each RGB565 field is mixed
// on its own and shifted down by 4: red and green round the sum of the two products, blue rounds each
// product. Alpha 0 gives p and 16 gives c exactly. Every intermediate fits in 16 bits, so the blend
// needs no branch and loops over it vectorise with 16-bit lanes.
constexpr uint16_t BlendRgb565(int a, uint16_t c, uint16_t p)
{
    const auto ua = static_cast<uint16_t>(a < 0 ? 0 : (a > 16 ? 16 : a));
    const auto na = static_cast<uint16_t>(16 - ua);
    const auto red = static_cast<uint16_t>(((p >> 11) * na + (c >> 11) * ua) >> 4);
    const auto green = static_cast<uint16_t>((((p >> 5) & 0x3F) * na + ((c >> 5) & 0x3F) * ua) >> 4);
    const auto blue = static_cast<uint16_t>((((p & 0x1F) * na) >> 4) + (((c & 0x1F) * ua) >> 4));
    return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// A coverage byte of the rasteriser (0..255) as one of the 17 alpha levels.
constexpr uint8_t CoverageLevel(int coverage)
{
    return static_cast<uint8_t>((coverage * 17) >> 8);
}

// Writes colour at coverage level a (1..16) into a pixel of a surface. Without an alpha plane the
// colour is blended. With one, a pixel that already has alpha is blended and keeps the larger alpha;
// a pixel without alpha takes the colour as it is, with alpha a.
inline void PlotLevel(uint16_t& pixel, uint8_t* alpha, uint16_t colour, uint8_t a)
{
    if (alpha == nullptr)
    {
        pixel = BlendRgb565(a, colour, pixel);
    }
    else if (*alpha != 0)
    {
        pixel = BlendRgb565(a, colour, pixel);
        *alpha = *alpha > a ? *alpha : a;
    }
    else
    {
        pixel = colour;
        *alpha = a;
    }
}

} // namespace graphics
