// Decodes arbitrary bytes as PNG, once with every check and once ignoring CRCs and Adler-32 so that
// mutated files reach the image data.
#include "libs/graphics/PngDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (bool lenient : {false, true})
    {
        graphics::PngDecoder decoder;
        decoder.settings.ignoreCrc = lenient;
        decoder.settings.ignoreAdler32 = lenient;
        std::unique_ptr<std::uint8_t[]> out;
        std::uint64_t outSize = 0;
        const unsigned error = decoder.Decode(data, size, out, outSize);
        if ((error == 0) != (out != nullptr) ||
            (error == 0 && outSize != std::uint64_t(decoder.info.width) * decoder.info.height * 4))
            std::abort();
        decoder.Cleanup();
    }
    return 0;
}
