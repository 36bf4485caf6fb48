// Reads arbitrary bytes as an ".api" image from memory and from a stream; both readers must agree,
// an image they read is drawn as the widgets draw it, and it must survive being written and read again.
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include "../support/FuzzDrawBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

bool SamePlanes(const graphics::Bitmap& a, const graphics::Bitmap& b)
{
    const std::uint64_t total = a.FramePixels() * a.frameCount;
    if (a.width != b.width || a.height != b.height || a.frameCount != b.frameCount ||
        std::memcmp(a.pixels.get(), b.pixels.get(), total * 2) != 0)
        return false;
    for (std::uint64_t q = 0; q < total; ++q)
        if ((a.alpha ? a.alpha[q] : 16) != (b.alpha ? b.alpha[q] : 16))
            return false;
    return std::memcmp(a.delays.get(), b.delays.get(), 4 * std::uint64_t(a.frameCount)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    graphics::Bitmap fromMemory;
    const bool memoryOk = fromMemory.LoadFromMemory(data, size);
    common::file::legacy::Astream stream;
    stream.Write(data, size);
    graphics::Bitmap fromStream;
    if (fromStream.Load(stream) != memoryOk)
        std::abort();
    if (!memoryOk)
        return 0;
    if (!SamePlanes(fromMemory, fromStream))
        std::abort();
    if (fromMemory.FramePixels() * fromMemory.frameCount <= 65536)
    {
        common::file::legacy::Astream out;
        if (!graphics::Bitmap::Save(out, fromMemory))
            std::abort();
        graphics::Bitmap again;
        if (!again.Load(out) || !SamePlanes(again, fromStream))
            std::abort();
    }
    tv::fuzz::DrawBitmap(fromStream);
    return 0;
}
