#pragma once

#include "libs/common/file/File.h"
#include "libs/graphics/Bitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace graphics
{

// Reads a GIF file (87a or 89a, both read alike) and composes its images into one animated bitmap of
// the logical screen's size: a frame per image up to and including the first one that stays for good
// (delay 0), delays in ms, and an alpha plane only when some graphic control declares a transparent
// colour. The result stays in the decoder until the caller takes it. Bad image data leaves
// kErrorBadImageData as the file's last error; a file that cannot be opened leaves its own error.
class GifDecoder : public common::file::File
{
public:
    GifDecoder();
    ~GifDecoder();

    // Reads the whole file and composes it; the file is closed afterwards.
    bool Load(common::string::BasicStringRef fileName);

    // The same from the size bytes of a GIF file in memory.
    bool LoadFromMemory(const std::uint8_t* data, std::uint64_t size);

    Bitmap* GetBitmap() const { return m_result.get(); }
    std::unique_ptr<Bitmap> TakeBitmap() { return std::move(m_result); }

private:
    enum Disposal : std::uint8_t
    {
        kLeave = 0,
        kRestoreBackground = 1,
        kRestorePrevious = 2,
    };

    struct GraphicControl
    {
        std::uint32_t delay = 0;
        bool transparent = false;
        std::uint8_t transparentIndex = 0;
        std::uint8_t disposal = kLeave;
    };

    struct ImageRecord
    {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::unique_ptr<Bitmap> image;
        std::uint32_t delay = 0;
        std::uint8_t disposal = kLeave;
    };

    class Cursor;

    void Reset();
    bool ReadBlocks(Cursor& in);
    bool ReadExtension(Cursor& in, GraphicControl& pending, bool& hasPending);
    bool ReadImage(Cursor& in, const GraphicControl& control);
    bool DecodeLzw(std::uint32_t minCodeSize, std::uint64_t expected);
    bool GrowIndexes(std::uint64_t needed, std::uint64_t written, std::uint64_t expected);
    bool FillImage(Bitmap& image, bool interlaced, const std::array<std::uint16_t, 256>& table,
                   std::uint32_t tableSize, const GraphicControl& control) const;
    bool Compose();

    // The rows and columns of an image that lie on the screen, from its top left corner.
    struct ScreenPart
    {
        std::uint32_t rows = 0;
        std::uint32_t columns = 0;
    };
    ScreenPart OnScreen(const ImageRecord& record) const;
    // Draws the image's pixels that are not transparent onto screen-sized planes (alpha may be null).
    void Draw(const ImageRecord& record, std::uint16_t* pixels, std::uint8_t* alpha) const;
    // Clears the image's rectangle on screen-sized planes to transparent black.
    void Clear(const ImageRecord& record, std::uint16_t* pixels, std::uint8_t* alpha) const;

    // LZW state: the image's data sub-blocks joined, and the colour indexes they decode to. The index
    // buffer grows as the data yields indexes, never ahead of them: an image's stated size alone
    // allocates nothing.
    std::vector<std::uint8_t> m_data;
    std::unique_ptr<std::uint8_t[]> m_indexes;
    std::uint64_t m_indexCapacity = 0;

    std::array<std::uint16_t, 256> m_globalTable{};
    std::uint32_t m_globalCount = 0;
    std::uint8_t m_backgroundIndex = 0;
    std::array<std::uint16_t, 256> m_localTable{};
    std::uint32_t m_localCount = 0;
    bool m_transparencySeen = false;
    std::uint32_t m_screenWidth = 0;
    std::uint32_t m_screenHeight = 0;
    std::uint64_t m_recordPixels = 0;
    std::vector<ImageRecord> m_images;
    std::unique_ptr<Bitmap> m_result;
};

} // namespace graphics
