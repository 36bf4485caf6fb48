/*
 * Tests that Bitmap::LoadBmpFromFile picks PNG, GIF or BMP decoding from the last extension of the
 * file name, in any letter case, and refuses every other name. Files are written to a temporary
 * folder, and each case gives the first pixel it expects, or 0 when no bitmap may come back. The
 * second test checks that directories, oversized files and missing files are refused, each with a
 * log line that names the file and the reason. ReadFileToBuffer is checked alongside: it returns a
 * file's bytes, or an empty buffer when the file cannot be read.
 */
#include "libs/graphics/ImageLoading.h"
#include "libs/graphics/Bitmap.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace graphics
{
namespace
{

using namespace graphics::test;

TEST(ImageLoading, ChoosesTheDecoderByExtension)
{
    tv::test::TempFolder folder;
    // One RGBA pixel after filter byte 0: opaque (255, 0, 0), which as RGB565 is 0xF800, the value
    // the PNG cases expect.
    const Bytes png = Png(1, 1, 8, 6, {0, 255, 0, 0, 255});
    const Bytes gif = Gif(1, 1, {GifImage{0, 0, 1, 1, {1}}});
    // A BMP file built by hand: a file size of 58 (54 header bytes plus one 4-byte row), reserved
    // 0, and pixel data at offset 54.
    Bytes bmp = {'B', 'M'};
    PutLe(bmp, 58, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    // Info header size 40, width 1 and height 1, then 1 plane and 24 bits per pixel; resize
    // zero-fills the remaining header fields up to byte 54.
    for (std::uint32_t v : {40u, 1u, 1u})
        PutLe(bmp, v, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    bmp.resize(54, 0);
    // The pixel is stored blue, green, red, so 0, 0, 255 is red (0xF800), followed by one padding
    // byte that rounds the row up to 4 bytes.
    bmp.insert(bmp.end(), {0, 0, 255, 0});

    struct Case
    {
        const char* name;
        const Bytes* content;
        std::uint16_t pixel; // 0: no bitmap
    };
    // Only an exact png, gif or bmp after the last dot loads; "j.bmp" holds PNG bytes and fails
    // because the BMP decoder reads them.
    const Case cases[] = {
        {"a.png", &png, 0xF800}, {"b.PNG", &png, 0xF800}, {"c.Png", &png, 0xF800},
        {"d.pn", &png, 0},       {"e.pngx", &png, 0},     {"f.tar.gif", &gif, GifColour(1)},
        {"g.bmp", &bmp, 0xF800}, {"h", &png, 0},          {"i.", &png, 0},
        {"j.bmp", &png, 0},      {"k.api", &png, 0},      {"l.jpg", &png, 0},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Write(c.name, std::string(c.content->begin(), c.content->end()));
        const std::unique_ptr<Bitmap> bitmap = Bitmap::LoadBmpFromFile(path);
        // Stops the test on a mismatch, so no pixel is read from a bitmap that should not exist.
        ASSERT_EQ(bitmap != nullptr, c.pixel != 0) << c.name;
        if (bitmap)
        {
            EXPECT_EQ(bitmap->pixels[0], c.pixel) << c.name;
        }
    }
    EXPECT_FALSE(Bitmap::LoadBmpFromFile(""));
    EXPECT_EQ(ReadFileToBuffer(folder.File("a.png")), png);
    EXPECT_TRUE(ReadFileToBuffer(folder.File("none")).empty());
}

// A directory named like an image, an empty file and a file larger than any image give no bitmap and
// say why, whichever decoder the name picks; nothing is read into memory for them.
TEST(ImageLoading, WhatCannotBeAnImageFileIsRefusedWithItsReason)
{
    tv::test::TempFolder folder;
    // Directories carrying each image extension, so that every decoder path meets something other
    // than a regular file.
    std::filesystem::create_directory(folder.File("folder.png"));
    std::filesystem::create_directory(folder.File("folder.bmp"));
    std::filesystem::create_directory(folder.File("folder.gif"));
    folder.Write("empty.bmp", "");
    {
        // Sparse: the size is there, the blocks are not.
        std::ofstream(folder.File("huge.png"), std::ios::binary);
        // One byte over kMaxImageFileSize, so the size check alone must refuse it.
        std::filesystem::resize_file(folder.File("huge.png"), kMaxImageFileSize + 1);
        std::filesystem::copy_file(folder.File("huge.png"), folder.File("huge.bmp"));
    }
    struct Case
    {
        const char* name;
        const char* reason; // in the log line
    };
    const Case cases[] = {{"folder.png", "not a regular file"},
                          {"folder.bmp", "not a regular file"},
                          {"folder.gif", "not a regular file"},
                          {"huge.png", "larger than any image"},
                          {"huge.bmp", "larger than any image"},
                          {"missing.gif", "No such file"}};
    for (const Case& c : cases)
    {
        // Each case gets a fresh capture and takes its lines before the capture is deleted, so
        // lines[0] belongs to this case.
        auto* capture = new test_support::LogCapture("Bitmap", 4);
        EXPECT_FALSE(Bitmap::LoadBmpFromFile(folder.File(c.name))) << c.name;
        const std::vector<std::string> lines = capture->Take();
        delete capture;
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    }
    // Neither a directory nor an oversized file is read into a buffer.
    EXPECT_TRUE(ReadFileToBuffer(folder.File("folder.png")).empty());
    EXPECT_TRUE(ReadFileToBuffer(folder.File("huge.png")).empty());
    // An empty file is refused as well; its log reason is not checked.
    EXPECT_FALSE(Bitmap::LoadBmpFromFile(folder.File("empty.bmp")));
}

} // namespace
} // namespace graphics
