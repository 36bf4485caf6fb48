// Reads arbitrary bytes with both BMP readers.
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    common::file::legacy::Astream stream;
    stream.Write(data, size);
    graphics::Bitmap bitmap;
    if (graphics::Bitmap::LoadBmp(bitmap, stream) && bitmap.alpha)
        std::abort();
    if (graphics::Bitmap::LoadBmpFromMemory(bitmap, data, size) && bitmap.frameCount != 1)
        std::abort();
    return 0;
}
