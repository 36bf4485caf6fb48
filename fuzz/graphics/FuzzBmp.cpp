// Reads arbitrary bytes with both BMP readers and draws what they read.
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include "../support/FuzzDrawBitmap.h"

#include <cstdint>
#include <cstdlib>

// Copies the bytes into a stream for the stream reader, which aborts the run if it returns an
// alpha plane; the memory reader then reuses the same bitmap and aborts unless it holds exactly
// one frame.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    common::file::legacy::Astream stream;
    stream.Write(data, size);
    graphics::Bitmap bitmap;
    if (graphics::Bitmap::LoadBmp(bitmap, stream))
    {
        if (bitmap.alpha)
            std::abort();
        tv::fuzz::DrawBitmap(bitmap);
    }
    if (graphics::Bitmap::LoadBmpFromMemory(bitmap, data, size))
    {
        if (bitmap.frameCount != 1)
            std::abort();
        tv::fuzz::DrawBitmap(bitmap);
    }
    return 0;
}
