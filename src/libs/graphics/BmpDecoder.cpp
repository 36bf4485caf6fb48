/*
 * Opens the decoder's file and reads it whole into a fresh bitmap through Bitmap::LoadBmp, closing
 * the file on every path. A stream that cannot be read leaves the stream's error as the last
 * error; bad image data leaves kErrorBadImageData.
 */
#include "libs/graphics/BmpDecoder.h"

#include "libs/common/file/Astream.h"

namespace graphics
{

bool BmpDecoder::Load(common::string::BasicStringRef fileName)
{
    Close();
    m_bitmap.reset();
    if (!fileName.empty())
        SetPath(fileName);
    if (!privOpen(kModeRead))
        return false;
    m_bitmap = std::make_unique<Bitmap>();
    common::file::legacy::Astream stream;
    if (!stream.ReadFromFile(this, 0))
    {
        SetLastError(static_cast<std::uint32_t>(stream.m_error));
        Close();
        return false;
    }
    const bool ok = Bitmap::LoadBmp(*m_bitmap, stream);
    if (!ok)
        SetLastError(kErrorBadImageData);
    Close();
    return ok;
}

} // namespace graphics
