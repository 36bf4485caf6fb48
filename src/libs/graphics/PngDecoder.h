#pragma once

#include "libs/graphics/ZlibInflate.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace graphics
{

struct PngText
{
    std::string keyword;
    std::string text;
};

struct PngInternationalText
{
    std::string keyword;
    std::string language;
    std::string translatedKeyword;
    std::string text;
};

// What a PNG file says about its image.
struct PngInfo
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t compressionMethod = 0;
    std::uint8_t filterMethod = 0;
    std::uint8_t interlaceMethod = 0;
    std::uint8_t colorType = 0;
    std::uint8_t bitDepth = 0;
    std::array<std::uint8_t, 4 * 256> palette{}; // RGBA; alpha 255 until tRNS sets it
    std::uint32_t paletteSize = 0;
    bool keyDefined = false; // a colour key of a greyscale (red holds the grey) or RGB image
    std::uint16_t keyRed = 0;
    std::uint16_t keyGreen = 0;
    std::uint16_t keyBlue = 0;
    bool backgroundDefined = false;
    std::uint16_t backgroundRed = 0;
    std::uint16_t backgroundGreen = 0;
    std::uint16_t backgroundBlue = 0;
    std::vector<PngText> texts;
    std::vector<PngInternationalText> internationalTexts;
    bool timeDefined = false;
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool physDefined = false;
    std::uint32_t physX = 0;
    std::uint32_t physY = 0;
    std::uint8_t physUnit = 0;
    // Ancillary chunks the decoder does not know, kept whole (length, type, data and CRC as in the file)
    // when the settings ask for it: [0] before PLTE, [1] between PLTE and IDAT, [2] after IDAT.
    std::array<std::vector<std::uint8_t>, 3> unknownChunks;
};

// Decodes PNG files (every standard colour type and bit depth, interlaced or not) into 8-bit RGBA.
// Error numbers (0 = success, 1 = not decoded yet):
//   27 shorter than 29 bytes; 28 no PNG signature; 29 first chunk not a 13-byte IHDR; 30 a chunk's
//   length, type and CRC run past the input (also: no IEND); 31 unknown colour type; 32 compression,
//   33 filter, 34 interlace method not supported; 35 chunk data past the input; 36 filter type above 4;
//   37 bit depth not allowed for the colour type; 38 more than 256 palette entries; 39-42 tRNS not
//   fitting the palette, the grey key, the RGB key, or the colour type; 43-45 bKGD of the wrong size;
//   46 and 47 a palette index beyond the palette (8-bit and smaller indexes); 48 empty input; 57 a
//   chunk CRC; 63 a chunk length of 2^31 or more; 69 an unknown critical chunk; 72 a text
//   compression method other than 0; 73 tIME, 74 pHYs of the wrong size; 75 a text chunk whose
//   keyword or lengths do not add up; 76 iTXt of 4 bytes or fewer; 92 a width or height of 0, or an
//   image of more than kMaxFramePixels pixels; 93 a compressed text of more than 1 MiB; the zlib
//   and deflate errors of ZlibInflate.h (10-26, 49-58, 64, 91, 9900; 9901 no memory for the pixels).
class PngDecoder
{
public:
    struct Settings
    {
        bool ignoreAdler32 = false;
        bool ignoreCrc = false;
        // Off: the pixels are handed back in the file's own colour type and bit depth instead of RGBA
        // (rows top to bottom, each starting on a whole byte, samples as packed in the file).
        bool convertColours = true;
        bool readTextChunks = true;
        bool keepUnknownChunks = false;
    };

    PngDecoder() { Init(); }

    // Back to the defaults: settings, empty information, error 1.
    void Init();

    // Decodes the size bytes at in. On success (0) out holds width x height RGBA pixels, 4 bytes each,
    // rows top to bottom (or the file's own pixels, without colour conversion), and outSize their byte
    // count; on failure out is empty.
    unsigned Decode(const std::uint8_t* in, std::uint64_t size, std::unique_ptr<std::uint8_t[]>& out,
                    std::uint64_t& outSize);

    // Frees the texts and the image information.
    void Cleanup();

    Settings settings;
    std::uint8_t outColorType = 6; // RGBA
    std::uint8_t outBitDepth = 8;
    PngInfo info;
    unsigned error = 1;

private:
    unsigned DecodeChunks(const std::uint8_t* in, std::uint64_t size, std::vector<ZlibReader::Piece>& idat);
    unsigned ReadChunk(const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length,
                       std::vector<ZlibReader::Piece>& idat, bool& unknown);
    void KeepUnknownChunk(const std::uint8_t* chunk, std::uint32_t length, bool afterPalette, bool afterData);
    unsigned ReadText(const std::uint8_t* data, std::uint32_t length);
    unsigned ReadCompressedText(const std::uint8_t* data, std::uint32_t length);
    unsigned ReadInternationalText(const std::uint8_t* data, std::uint32_t length);
};

} // namespace graphics
