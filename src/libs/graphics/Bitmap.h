#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstdint>
#include <memory>

namespace common::file::legacy
{
class Astream;
}

namespace graphics
{

struct ApiCoder;

// Limits every reader applies before it allocates planes, so that a small hostile file cannot ask for
// gigabytes: one frame holds at most 2^24 pixels (4096 x 4096, or 16384 x 1024), all frames of a
// bitmap together at most 2^26 pixels.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t(1) << 24;
inline constexpr std::uint64_t kMaxTotalPixels = std::uint64_t(1) << 26;

// The last error that the image decoders reading a file leave for bad image data.
inline constexpr std::uint32_t kErrorBadImageData = 42;

// Alpha values run from 0 (transparent) to kAlphaOpaque; 8-bit alpha a becomes (a * 17) >> 8.
inline constexpr std::uint8_t kAlphaOpaque = 16;

// The system's one image type: frames of RGB565 pixels of equal size, each with a delay, an optional
// alpha plane of 17 levels laid out like the pixels, and the bookkeeping of the shared bitmap cache.
// A plain record: callers read and write the fields directly, and every pixel operation works on the
// current frame unless it says otherwise. It never draws itself. One thread uses a bitmap at a time.
//
// Invariant: currentPixels = pixels + currentFrame * width * height, and currentAlpha likewise (null
// without an alpha plane, when every pixel is opaque).
class Bitmap
{
public:
    // The bytes GetMemorySize counts for the record itself.
    static constexpr std::uint64_t kRecordSize = 88;

    Bitmap();
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Always drops the coding buffers (colour table, coder, marks). Unless keepImage is set, also
    // drops pixels, alpha and delays and zeroes the sizes, frames, animation state and cache fields.
    void Free(bool keepImage);

    // Gives an empty bitmap frameCount zeroed frames of width x height pixels and zeroed delays, no
    // alpha plane, frame 0 current, animation and cache fields zero. False (the bitmap left empty)
    // for a negative height, sizes beyond kMaxFramePixels / kMaxTotalPixels, or no memory.
    bool Create(std::uint32_t width, std::int32_t height, std::uint32_t frameCount);

    // Create for a reader that writes every pixel of every frame before the bitmap is used: the pixels
    // are left as allocated (not zeroed, so no page is touched twice); the delays are zeroed.
    bool CreateUnfilled(std::uint32_t width, std::int32_t height, std::uint32_t frameCount);

    // Gives the bitmap an alpha plane for all frames, every value `value`, replacing any it had.
    // False (no alpha plane) when there is no memory.
    bool CreateAlpha(std::uint8_t value);

    // CreateAlpha for a reader that writes every alpha value of every frame: the values are left as
    // allocated.
    bool CreateAlphaUnfilled();

    // Drops the alpha plane: every pixel is opaque again.
    void DeleteAlpha();

    // Zeroes the pixels and alpha values of all frames and all delays.
    void Clear();

    // Makes the frame current; an index out of range, or the current one, changes nothing.
    void SetFrame(std::uint32_t frame);

    // True when there is an alpha plane, a non-empty frame and a value below opaque in frame 0 (later
    // frames are not looked at).
    bool HasTransparency() const;

    // Advances the animation to the time now (ms, wrapping); returns whether the current frame
    // changed and keeps that in `changed`. The first call starts at frame 0 and returns true; a frame
    // with delay 0 stops the animation on it.
    bool Animate(std::uint32_t now);

    // Recolours the current frame: channels at full intensity take the first colour's (0xAARRGGBB),
    // channels at zero the second colour's (0x00RRGGBB). With the first colour's alpha below 255,
    // bright pixels are faded out as well; a bitmap without an alpha plane is given one (opaque) first.
    void Colorize(std::uint32_t color1, std::uint32_t color2);

    // Drops the coding buffers and returns the bytes held: the record, the pixel and alpha planes and
    // the delays.
    std::uint64_t GetMemorySize();

    // Pixels in one frame.
    std::uint64_t FramePixels() const
    {
        return std::uint64_t(width) * std::uint64_t(height > 0 ? height : 0);
    }

    // ".api" format. Save writes the bitmap (every frame, its alpha plane when some value in it is
    // below opaque, the delays) and selects frame 0; false, with nothing written, without pixels or
    // delays, with more than 255 frames, sides above 65535 or more than 65535 distinct colours.
    static bool Save(common::file::legacy::Astream& out, Bitmap& bitmap);
    // Reads one image from the stream's head. False on a short header or a wrong magic (the bitmap is
    // then empty or untouched), a bad code, or short data.
    bool Load(common::file::legacy::Astream& in);
    // Reads one image from the size bytes at data, never past them.
    bool LoadFromMemory(const std::uint8_t* data, std::uint64_t size);

    // BMP. LoadBmp reads the common variants from a stream (1, 2, 4, 8, 16, 24 or 32 bits per pixel,
    // uncompressed or with bit-field compression, bottom-up or top-down). LoadBmpFromMemory reads only
    // the plain form: a 54-byte header, 24 or 32 bits per pixel, no colour table.
    static bool LoadBmp(Bitmap& bitmap, common::file::legacy::Astream& in);
    static bool LoadBmpFromMemory(Bitmap& bitmap, const std::uint8_t* data, std::uint64_t size);

    // A PNG file as a one-frame bitmap with an alpha plane; none (and a logged error) when it cannot
    // be read or decoded.
    static std::unique_ptr<Bitmap> LoadBmpFromPng(common::string::BasicStringRef fileName);

    // An image file by its extension ("png", "gif" or "bmp", any case); none for other extensions or
    // when the decoder fails.
    static std::unique_ptr<Bitmap> LoadBmpFromFile(common::string::BasicStringRef fileName);

    std::uint32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<std::uint16_t[]> colorTable; // the distinct values of the plane being coded
    std::unique_ptr<std::uint16_t[]> pixels;     // RGB565, frame after frame, rows top to bottom
    std::unique_ptr<std::uint8_t[]> alpha;       // 0..16 per pixel, laid out like pixels; may be null
    std::uint32_t colorCount = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t currentFrame = 0;
    std::unique_ptr<std::uint32_t[]> delays; // ms per frame, 0 = the frame stays for good
    std::unique_ptr<ApiCoder> coder;
    std::unique_ptr<std::uint8_t[]> coderMarks;
    std::uint16_t* currentPixels = nullptr;
    std::uint8_t* currentAlpha = nullptr;
    std::uint32_t animClock = 0; // ms of the last animation step; 0 = not started
    std::uint32_t remainingDelay = 0;
    std::uint32_t nameKey = 0;      // CRC-32 of the name the bitmap was loaded under
    std::uint32_t containerTag = 0; // tag of the resource container it came from
    std::int32_t useCount = 0;      // references handed out by the bitmap cache
    bool changed = false;           // the last animation step changed the frame
    std::uint32_t tintColor = 0;    // first recolour colour applied when cached, 0 = none
    std::uint32_t tintColor2 = 0;

private:
    bool Allocate(std::uint32_t width, std::int32_t height, std::uint32_t frameCount, bool zeroed);
    void PointAtFrame();
};

// Frees the bitmap's planes and deletes it; null is ignored.
void DeleteBitmap(Bitmap* bitmap);

// RGB565 of a colour 0x??RRGGBB by truncation; the top byte is ignored.
constexpr std::uint16_t Rgb888ToRgb565(std::uint32_t color)
{
    return static_cast<std::uint16_t>(((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) |
                                      ((color >> 3) & 0x001F));
}

// The bitmap's alpha level of an 8-bit alpha value.
constexpr std::uint8_t AlphaFrom8Bit(std::uint32_t a)
{
    return static_cast<std::uint8_t>((a * 17) >> 8);
}

} // namespace graphics
