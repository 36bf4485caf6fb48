// Decodes arbitrary bytes as a GIF file and draws every frame it composed.
#include "libs/graphics/GifDecoder.h"

#include "../support/FuzzDrawBitmap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    graphics::GifDecoder decoder;
    if (!decoder.LoadFromMemory(data, size))
        return 0;
    const std::unique_ptr<graphics::Bitmap> bitmap = decoder.TakeBitmap();
    if (!bitmap || bitmap->frameCount == 0 || bitmap->delays == nullptr)
        std::abort();
    tv::fuzz::DrawBitmap(*bitmap);
    return 0;
}
