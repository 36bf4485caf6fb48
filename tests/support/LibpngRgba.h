#pragma once

// libpng's decode of a PNG in memory to 8-bit RGBA, the reference that the graphics tests and the
// image benchmark hold our decoder against: palettes and small greys expanded, colour keys made
// alpha, 16-bit samples cut to their high byte. Link PNG::PNG.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_support
{

namespace libpng_detail
{
struct MemoryInput
{
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

inline void ReadFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (n > input->bytes->size() - input->position)
        png_error(png, "read past the end");
    std::memcpy(out, input->bytes->data() + input->position, n);
    input->position += n;
}

// libpng's message of the error that stops it is kept; its warnings are dropped.
inline void KeepError(png_structp png, png_const_charp message)
{
    if (auto* kept = static_cast<std::string*>(png_get_error_ptr(png)))
        *kept = message;
    png_longjmp(png, 1);
}

inline void DropWarning(png_structp, png_const_charp) {}
} // namespace libpng_detail

// False when libpng refuses the file, with its message in error when given. rgba receives width x
// height pixels (not zeroed first, like our decoder's buffer). Only plain locals live across setjmp.
inline bool LibpngRgba(const std::vector<std::uint8_t>& file, std::uint32_t& width, std::uint32_t& height,
                       std::unique_ptr<std::uint8_t[]>& rgba, std::string* error = nullptr)
{
    libpng_detail::MemoryInput input{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, libpng_detail::KeepError,
                                             libpng_detail::DropWarning);
    png_infop info = png_create_info_struct(png);
    // Set after setjmp and read after a longjmp: volatile, or the error path may see them still null.
    png_bytep volatile pixels = nullptr;
    png_bytepp volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] pixels;
        delete[] rows;
        return false;
    }
    png_set_read_fn(png, &input, libpng_detail::ReadFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    pixels = new png_byte[std::size_t(width) * height * 4];
    rows = new png_bytep[height];
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = pixels + std::size_t(y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] rows;
    rgba.reset(pixels);
    return true;
}

} // namespace test_support
