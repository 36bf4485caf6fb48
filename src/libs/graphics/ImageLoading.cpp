// Image files into bitmaps: the PNG path and the choice of decoder by the file name's extension.
#include "libs/graphics/ImageLoading.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/Path.h"
#include "libs/platform/Ascii.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/BmpDecoder.h"
#include "libs/graphics/GifDecoder.h"
#include "libs/graphics/PngDecoder.h"
#include "libs/platform/ScopedFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace graphics
{

namespace
{

// Why the open file (or the file that could not be opened) cannot be an image: empty when it is a
// regular file no larger than kMaxImageFileSize, whose size is then given.
std::string ImageFileProblem(const platform::ScopedFd& file, std::uint64_t& size)
{
    // A failed open (a negative descriptor) and a failed fstat both report strerror(errno).
    struct stat status = {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0)
        return std::strerror(errno);
    // Directories, pipes and devices are refused here, so st_size below is a real byte count.
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    // size is written only once the file is known to be regular; on earlier problems the caller's
    // value is left as it was.
    size = static_cast<std::uint64_t>(status.st_size);
    // For example, a 300 MiB file is more than 2^28 bytes (256 MiB) and is named with its byte
    // count; a file of exactly 2^28 bytes passes.
    if (size > kMaxImageFileSize)
        return "larger than any image (" + std::to_string(size) + " bytes)";
    // An empty string means no problem.
    return {};
}

bool CheckImageFile(common::string::BasicStringRef fileName, const platform::ScopedFd& file, std::uint64_t& size)
{
    const std::string problem = ImageFileProblem(file, size);
    // The reason is logged together with the file name, so callers only need to return.
    if (problem.empty())
        return true;
    LOG_ERROR(common::debug::channels::Bitmap, "Cannot read the image file %s: %s") % fileName.to_string() %
        problem;
    return false;
}

} // namespace

std::vector<std::uint8_t> ReadFileToBuffer(common::string::BasicStringRef fileName)
{
    const platform::ScopedFd file(::open(fileName.to_string().c_str(), O_RDONLY | O_CLOEXEC));
    // A missing file is the callers' to report (the PNG path logs its error 48).
    if (file.Get() < 0 && errno == ENOENT)
        return {};
    std::uint64_t size = 0;
    // An empty regular file also yields an empty buffer, without a log entry.
    if (!CheckImageFile(fileName, file, size) || size == 0)
        return {};
    // size is at most 2^28 here, which bounds this allocation.
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t done = 0;
    while (done < size)
    {
        // read may return fewer bytes than asked, so the loop resumes at done.
        const ssize_t got = ::read(file.Get(), bytes.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 before size bytes means the file shrank after fstat.
        if (got <= 0)
        {
            LOG_ERROR(common::debug::channels::Bitmap, "Cannot read the image file %s: %s") %
                fileName.to_string() % (got < 0 ? std::strerror(errno) : "it became shorter");
            return {};
        }
        done += static_cast<std::uint64_t>(got);
    }
    return bytes;
}

std::unique_ptr<Bitmap> Bitmap::LoadBmpFromPng(common::string::BasicStringRef fileName)
{
    // For a missing file the buffer is empty, and Decode reports error 48, which is logged below.
    const std::vector<std::uint8_t> file = ReadFileToBuffer(fileName);
    PngDecoder decoder;
    std::unique_ptr<std::uint8_t[]> rgba;
    std::uint64_t size = 0;
    decoder.Decode(file.data(), file.size(), rgba, size);
    auto bitmap = std::make_unique<Bitmap>();
    // A bitmap that cannot be created or given an alpha plane is folded into error 9902, so it is
    // logged like any decoder error.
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
        // RGBA is packed to 5-6-5 by dropping low bits. For example, (255, 128, 64) becomes 0xF800
        // | 0x400 | 0x8 = 0xFC08.
        bitmap->pixels[q] = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        bitmap->alpha[q] = AlphaFrom8Bit(p[3]);
    }
    decoder.Cleanup();
    return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::LoadBmpFromFile(common::string::BasicStringRef fileName)
{
    // An empty name gives nullptr without a log entry.
    if (fileName.empty())
        return nullptr;
    std::string extension = common::file::GetExtension(fileName).to_string();
    // The extension is lowercased, so "PNG" and "Png" both take the PNG path.
    for (char& c : extension)
        c = common::string::ToLowerAscii(c);
    if (extension == "png")
        return LoadBmpFromPng(fileName);
    // Any other extension gives nullptr without a log entry.
    if (extension != "gif" && extension != "bmp")
        return nullptr;
    // The PNG path reads the file whole and checks it there; these decoders open it themselves.
    std::uint64_t size = 0;
    // The temporary descriptor is used only for the check; the decoders open the file again by
    // name, and size is not used here.
    if (!CheckImageFile(fileName, platform::ScopedFd(::open(fileName.to_string().c_str(), O_RDONLY | O_CLOEXEC)), size))
        return nullptr;
    if (extension == "gif")
    {
        GifDecoder decoder;
        return decoder.Load(fileName) ? decoder.TakeBitmap() : nullptr;
    }
    BmpDecoder decoder;
    return decoder.Load(fileName) ? decoder.TakeBitmap() : nullptr;
}

} // namespace graphics
