// Image files into bitmaps: the PNG path and the choice of decoder by the file name's extension.
#include "libs/graphics/ImageLoading.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/Path.h"
#include "libs/common/string/Ascii.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/BmpDecoder.h"
#include "libs/graphics/GifDecoder.h"
#include "libs/graphics/PngDecoder.h"

#include <fstream>
#include <string>

namespace graphics
{

std::vector<std::uint8_t> ReadFileToBuffer(common::string::BasicStringRef fileName)
{
    std::ifstream in(fileName.to_string(), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    const std::streamoff size = end - in.tellg();
    if (size <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return {};
    return bytes;
}

std::unique_ptr<Bitmap> Bitmap::LoadBmpFromPng(common::string::BasicStringRef fileName)
{
    const std::vector<std::uint8_t> file = ReadFileToBuffer(fileName);
    PngDecoder decoder;
    std::unique_ptr<std::uint8_t[]> rgba;
    std::uint64_t size = 0;
    decoder.Decode(file.data(), file.size(), rgba, size);
    auto bitmap = std::make_unique<Bitmap>();
    if (decoder.error == 0 &&
        (!bitmap->Create(decoder.info.width, static_cast<std::int32_t>(decoder.info.height), 1) ||
         !bitmap->CreateAlpha(0)))
        decoder.error = 9902;
    if (decoder.error != 0)
    {
        LOG_ERROR(common::debug::channels::Bitmap, "Png decoder failed, error %u") % decoder.error;
        decoder.Cleanup();
        return nullptr;
    }
    const std::uint64_t n = bitmap->FramePixels();
    const std::uint8_t* p = rgba.get();
    for (std::uint64_t q = 0; q < n; ++q, p += 4)
    {
        bitmap->pixels[q] = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        bitmap->alpha[q] = AlphaFrom8Bit(p[3]);
    }
    decoder.Cleanup();
    return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::LoadBmpFromFile(common::string::BasicStringRef fileName)
{
    if (fileName.empty())
        return nullptr;
    std::string extension = common::file::GetExtension(fileName).to_string();
    for (char& c : extension)
        c = common::string::ToLowerAscii(c);
    if (extension == "png")
        return LoadBmpFromPng(fileName);
    if (extension == "gif")
    {
        GifDecoder decoder;
        return decoder.Load(fileName) ? decoder.TakeBitmap() : nullptr;
    }
    if (extension == "bmp")
    {
        BmpDecoder decoder;
        return decoder.Load(fileName) ? decoder.TakeBitmap() : nullptr;
    }
    return nullptr;
}

} // namespace graphics
