#pragma once

#include "libs/common/file/File.h"
#include "libs/graphics/Bitmap.h"

#include <memory>

namespace graphics
{

// A BMP file read into a bitmap that the decoder holds until the caller takes it. File errors stay
// in the file's last error; bad image data leaves kErrorBadImageData there.
class BmpDecoder : public common::file::File
{
public:
    BmpDecoder() = default;

    // Reads the file (an empty name keeps the path already set). The file is closed afterwards.
    bool Load(common::string::BasicStringRef fileName);

    Bitmap* GetBitmap() const { return m_bitmap.get(); }
    std::unique_ptr<Bitmap> TakeBitmap() { return std::move(m_bitmap); }

private:
    std::unique_ptr<Bitmap> m_bitmap;
};

} // namespace graphics
