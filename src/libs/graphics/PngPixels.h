#pragma once

#include "libs/graphics/PngDecoder.h"
#include "libs/graphics/ZlibInflate.h"

#include <cstdint>

// The scanline stage of the PNG decoder: undoing the filters, the Adam7 passes and the conversion of
// every colour type and bit depth into 8-bit RGBA.
namespace graphics::png
{

// Bits per pixel of the colour type and depth; 0 for a pair the format does not allow.
std::uint32_t BitsPerPixel(std::uint8_t colorType, std::uint8_t bitDepth);

// Bytes of the filtered scanlines of an image: per pass (one, or seven when interlaced) its rows with a
// filter byte each.
std::uint64_t FilteredSize(const PngInfo& info);

// Reads the filtered scanlines row by row from the reader and turns them into width x height RGBA
// pixels. Returns 0, the reader's error, 36 (a filter type above 4), or 46 or 47 (a palette index
// beyond the palette).
unsigned ScanlinesToRgba(const PngInfo& info, ZlibReader& scanlines, std::uint8_t* rgba);

// Bytes of the image in its own colour type and depth: height rows of whole bytes.
std::uint64_t RawSize(const PngInfo& info);

// Like ScanlinesToRgba, but the unfiltered (and de-interlaced) pixels keep the file's colour type and
// depth: RawSize(info) bytes. Returns 0, the reader's error or 36.
unsigned ScanlinesToRaw(const PngInfo& info, ZlibReader& scanlines, std::uint8_t* out);

} // namespace graphics::png
