#pragma once

#include <cstdint>

namespace graphics
{

// Blends colour c into pixel p with alpha a of 0 (keep p) to 16 (take c). Each RGB565 field is mixed
// on its own, both products shifted by 4 before the sum and the sum masked to the field: red and
// green keep the products' low bits below the field, so they round the sum; blue rounds each product.
// Red and green are computed together with green moved to the upper half-word, where the products
// have room: p x (16 - a) + c x a stays below the next field. Alpha 0 gives p and 16 gives c exactly,
// so the blend needs no branch and loops over it vectorise.
constexpr uint16_t BlendRgb565(int a, uint16_t c, uint16_t p)
{
    const auto ua = static_cast<uint32_t>(a < 0 ? 0 : (a > 16 ? 16 : a));
    const auto spread = [](uint16_t v) { return (v | (uint32_t{v} << 16)) & 0x07E0F800u; };
    const uint32_t redGreen = ((spread(p) * (16 - ua) + spread(c) * ua) >> 4) & 0x07E0F800u;
    const uint32_t blue = (((p & 0x1Fu) * (16 - ua)) >> 4) + (((c & 0x1Fu) * ua) >> 4);
    return static_cast<uint16_t>(redGreen | (redGreen >> 16) | blue);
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
