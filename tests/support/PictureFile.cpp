/*
 * Saves and loads RGB565 pictures as 8-bit RGB PNG files through libpng, and checks a drawn
 * picture against a reference PNG in the test data folder. WritePicture widens each 5- or 6-bit
 * channel by repeating its high bits. ReadPicture keeps only the high bits, so a picture that is
 * written and read back comes out unchanged. MatchesReferencePicture always saves the drawn
 * picture under the build folder. It then either rewrites the reference or requires an exact match
 * of size and every pixel.
 */
#include "PictureFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tv::test
{

namespace
{

struct FileCloser
{
    // Lets FilePtr close the file on every return path, including the thrown errors.
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

} // namespace

void WritePicture(const std::string& path, const Picture& picture)
{
    // Creates the parent folders, so the first run into a fresh build folder can write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handling jumps back here. The structs are freed before throwing, and
    // FilePtr then closes the file.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    for (int32_t y = 0; y < picture.height; ++y)
    {
        for (int32_t x = 0; x < picture.width; ++x)
        {
            // Pixels are stored row by row with width entries per row, so pixels must hold at
            // least width times height values.
            const uint16_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
            // Repeating the top bits maps 0 to 0 and 31 to 255. For example, r = 16 becomes 128 |
            // 4 = 132.
            row[3 * x] = static_cast<png_byte>((r << 3) | (r >> 2));
            row[3 * x + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
            row[3 * x + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

bool ReadPicture(const std::string& path, Picture& picture)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Accepts only the form that WritePicture produces; files with a palette, grey, alpha or
    // 16-bit samples are refused.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    picture.width = static_cast<int32_t>(png_get_image_width(png, info));
    picture.height = static_cast<int32_t>(png_get_image_height(png, info));
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    for (int32_t y = 0; y < picture.height; ++y)
    {
        png_read_row(png, row.data(), nullptr);
        for (int32_t x = 0; x < picture.width; ++x)
        {
            // Drops the low bits, the inverse of the widening in WritePicture: 132 >> 3 gives 16
            // again.
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = static_cast<uint16_t>(
                ((row[3 * x] >> 3) << 11) | ((row[3 * x + 1] >> 2) << 5) | (row[3 * x + 2] >> 3));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

::testing::AssertionResult MatchesReferencePicture(const std::string& name, const Picture& picture)
{
    // Saved on every call, even when the picture matches, so it can be inspected after a failure.
    WritePicture(std::string(TV_BINARY_DIR) + "/test-pictures/" + name + ".png", picture);
    const std::string reference = std::string(TV_TEST_DATA_DIR) + "/" + name + ".png";
    // Any value of the variable, even an empty one, selects the rewrite; no comparison is made
    // then.
    if (std::getenv("TV_UPDATE_PICTURES") != nullptr)
    {
        WritePicture(reference, picture);
        return ::testing::AssertionSuccess() << "rewrote " << reference;
    }
    Picture expected;
    if (!ReadPicture(reference, expected))
        return ::testing::AssertionFailure()
               << "no reference picture " << reference << " (TV_UPDATE_PICTURES=1 writes it)";
    if (expected.width != picture.width || expected.height != picture.height)
        return ::testing::AssertionFailure() << "reference is " << expected.width << "x" << expected.height
                                             << ", drawn " << picture.width << "x" << picture.height;
    size_t differing = 0;
    // Counts every differing pixel instead of stopping at the first. The size check above makes
    // the two arrays the same length.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        differing += picture.pixels[i] != expected.pixels[i];
    if (differing != 0)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << reference;
    return ::testing::AssertionSuccess();
}

} // namespace tv::test
