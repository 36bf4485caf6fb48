// Decodes arbitrary bytes as PNG, once with every check and once ignoring CRCs and Adler-32 so that
// mutated files reach the image data, once more without colour conversion and keeping unknown chunks;
// then loads the file as the image loader does and draws the bitmap.
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/PngDecoder.h"

#include "../support/FuzzDrawBitmap.h"
#include "../support/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile file("fuzz_png");
    for (int pass = 0; pass < 3; ++pass)
    {
        graphics::PngDecoder decoder;
        decoder.settings.ignoreCrc = pass != 0;
        decoder.settings.ignoreAdler32 = pass != 0;
        decoder.settings.convertColours = pass != 2;
        decoder.settings.keepUnknownChunks = pass == 2;
        std::unique_ptr<std::uint8_t[]> out;
        std::uint64_t outSize = 0;
        const unsigned error = decoder.Decode(data, size, out, outSize);
        const std::uint64_t pixels = std::uint64_t(decoder.info.width) * decoder.info.height;
        if ((error == 0) != (out != nullptr) ||
            (error == 0 && pass != 2 && outSize != pixels * 4))
            std::abort();
        std::uint64_t kept = 0;
        for (const auto& chunks : decoder.info.unknownChunks)
            kept += chunks.size();
        if (kept > size)
            std::abort();
        decoder.Cleanup();
    }
    const std::unique_ptr<graphics::Bitmap> bitmap = graphics::Bitmap::LoadBmpFromPng(file.Hold(data, size));
    if (bitmap)
    {
        if (!bitmap->alpha || bitmap->frameCount != 1)
            std::abort();
        tv::fuzz::DrawBitmap(*bitmap);
    }
    return 0;
}
