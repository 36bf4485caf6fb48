// The decoders allocate no more than the data they have read can fill: a small file whose header asks
// for a large image is refused before its planes are allocated. The allocation meter records the
// largest single request made during a decode.
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/PngDecoder.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/AllocationMeter.h"

#include <gtest/gtest.h>

#include <functional>

namespace graphics
{
namespace
{

using namespace graphics::test;

// The largest single allocation that decode makes, and whether it succeeded.
std::size_t LargestAllocation(const std::function<bool()>& decode, bool& ok)
{
    const tv::test::AllocationMeter meter;
    ok = decode();
    return meter.Largest();
}

constexpr std::size_t kSmall = 1 << 20;

TEST(DecoderMemory, HeadersAskingForMoreThanTheDataHoldsAllocateNothingLarge)
{
    // ".api": 767 x 254 pixels in 251 frames, and nothing after the header but 17 bytes.
    Bytes api;
    PutLe(api, 0x00495041, 4);
    PutLe(api, 767, 2);
    PutLe(api, 254, 2);
    api.push_back(251);
    api.push_back(0);
    PutLe(api, 1, 2);
    api.resize(29, 0);
    // BMP: 32 bits per pixel, 2^24 pixels wide and no rows.
    Bytes bmp = {'B', 'M'};
    PutLe(bmp, 54, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    for (std::uint32_t v : {40u, 1u << 24, 0u})
        PutLe(bmp, v, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 32, 2);
    bmp.resize(54, 0);
    // PNG: 4096 x 4096 RGBA with 20 bytes of image data.
    const Bytes png = PngSignature() + Ihdr(4096, 4096, 8, 6) + PngChunk("IDAT", Zlib(Bytes(4097, 0))) +
                      PngChunk("IEND", {});

    struct Case
    {
        const char* name;
        std::function<bool()> decode;
    };
    const Case cases[] = {
        {"api from memory", [&] { return Bitmap().LoadFromMemory(api.data(), api.size()); }},
        {"api from a stream",
         [&]
         {
             common::file::legacy::Astream stream;
             stream.Write(api.data(), api.size());
             return Bitmap().Load(stream);
         }},
        {"bmp from a stream",
         [&]
         {
             common::file::legacy::Astream stream;
             stream.Write(bmp.data(), bmp.size());
             Bitmap bitmap;
             return Bitmap::LoadBmp(bitmap, stream) && bitmap.width == (1u << 24) && bitmap.height == 0;
         }},
        {"png",
         [&]
         {
             PngDecoder decoder;
             std::unique_ptr<std::uint8_t[]> out;
             std::uint64_t size = 0;
             return decoder.Decode(png.data(), png.size(), out, size) == 0;
         }},
    };
    for (const Case& c : cases)
    {
        bool ok = true;
        EXPECT_LT(LargestAllocation(c.decode, ok), kSmall) << c.name;
        EXPECT_EQ(ok, std::string(c.name) == "bmp from a stream") << c.name;
    }
}

TEST(DecoderMemory, AnImageTheDataHoldsIsStillRead)
{
    // As many frames, with the data to fill them, are still read whole.
    Bitmap source;
    ASSERT_TRUE(source.Create(16, 16, 251));
    common::file::legacy::Astream written;
    ASSERT_TRUE(Bitmap::Save(written, source));
    Bytes file(written.m_byteCount);
    std::uint64_t n = file.size();
    ASSERT_TRUE(written.Read(file.data(), n));
    Bitmap loaded;
    bool ok = false;
    EXPECT_GE(LargestAllocation([&] { return loaded.LoadFromMemory(file.data(), file.size()); }, ok),
              std::size_t(2) * 16 * 16 * 251);
    EXPECT_TRUE(ok);
    EXPECT_EQ(loaded.frameCount, 251u);
}

} // namespace
} // namespace graphics
