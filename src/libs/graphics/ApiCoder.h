#pragma once

#include <cstdint>

// The region coder of the ".api" format, shared by its writer and its readers.
//
// Each frame of a plane is a bit stream (most significant bit first) of codes. A code is a palette
// index and a shape; the shape starts at the first pixel not yet painted and paints that index's value
// over its cells. A cell (i, j) of a shape starting at pixel p is pixel p + i * width + j: shapes are
// not clipped at the right edge, so they continue on the following rows.
namespace graphics
{

inline constexpr std::uint32_t kApiMagic = 0x00495041; // "API\0"
inline constexpr std::uint32_t kApiHeaderSize = 12;
inline constexpr std::uint32_t kApiMaxSide = 65535;
inline constexpr std::uint32_t kApiMaxFrames = 255;
inline constexpr std::uint32_t kApiMaxColors = 65535;
inline constexpr std::uint32_t kApiMaxAlphaColors = 255;

enum class ApiShapeKind : std::uint8_t
{
    Run,         // a cells in a row
    VerticalRun, // a cells in a column
    Square,      // side a
    Triangle,    // side a: row i holds a - i cells from column 0
    Pattern3,    // 3 x 3: (0, 0) and the 8 further cells whose bits are set in a (most significant first)
    Pattern4,    // 4 x 4: (0, 0) and the cells whose bits are set in a, row by row
    Rectangle,   // a columns by b rows
};

struct ApiShape
{
    ApiShapeKind kind = ApiShapeKind::Run;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// The coder's state while Bitmap::Save codes one plane.
struct ApiCoder
{
    std::uint64_t framePixels = 0;
    std::uint32_t indexBits = 1;
    bool alphaPlane = false;
};

// Index width of a table with count entries: 1 for 0 or 1 entries, else the significant bits of count - 1.
inline std::uint32_t ApiIndexBits(std::uint32_t count)
{
    std::uint32_t bits = 1;
    while (count > 1 && (std::uint32_t(1) << bits) < count)
        ++bits;
    return bits;
}

// Calls cell(q) for every cell of the shape starting at pixel p; stops and returns false as soon as
// cell returns false.
template <class CellFn>
bool ForEachApiCell(const ApiShape& shape, std::uint64_t p, std::uint32_t width, CellFn&& cell)
{
    const std::uint64_t w = width;
    switch (shape.kind)
    {
    case ApiShapeKind::Run:
        for (std::uint64_t j = 0; j < shape.a; ++j)
            if (!cell(p + j))
                return false;
        return true;
    case ApiShapeKind::VerticalRun:
        for (std::uint64_t i = 0; i < shape.a; ++i)
            if (!cell(p + i * w))
                return false;
        return true;
    case ApiShapeKind::Square:
    case ApiShapeKind::Rectangle:
    {
        const std::uint64_t columns = shape.a;
        const std::uint64_t rows = shape.kind == ApiShapeKind::Square ? shape.a : shape.b;
        for (std::uint64_t i = 0; i < rows; ++i)
            for (std::uint64_t j = 0; j < columns; ++j)
                if (!cell(p + i * w + j))
                    return false;
        return true;
    }
    case ApiShapeKind::Triangle:
        for (std::uint64_t i = 0; i < shape.a; ++i)
            for (std::uint64_t j = 0; j < shape.a - i; ++j)
                if (!cell(p + i * w + j))
                    return false;
        return true;
    case ApiShapeKind::Pattern3:
        if (!cell(p))
            return false;
        for (std::uint32_t k = 1; k < 9; ++k)
            if ((shape.a >> (8 - k)) & 1)
                if (!cell(p + (k / 3) * w + k % 3))
                    return false;
        return true;
    case ApiShapeKind::Pattern4:
        for (std::uint32_t k = 0; k < 16; ++k)
            if (k == 0 || ((shape.a >> (15 - k)) & 1))
                if (!cell(p + (k / 4) * w + k % 4))
                    return false;
        return true;
    }
    return false;
}

} // namespace graphics
