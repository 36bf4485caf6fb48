#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tv::test
{

// An RGB565 picture, rows top to bottom.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;

    bool operator==(const Picture&) const = default;
};

// Writes the picture as an 8-bit RGB PNG file (each field widened losslessly), creating its folder.
void WritePicture(const std::string& path, const Picture& picture);
// Reads an RGB PNG file written by WritePicture; false when it cannot.
bool ReadPicture(const std::string& path, Picture& picture);

// Compares a drawn picture with the reference tests/data/<name>.png and saves it for review under the
// build folder (test-pictures/<name>.png). With TV_UPDATE_PICTURES set in the environment the reference
// is rewritten instead: references change only on purpose.
::testing::AssertionResult MatchesReferencePicture(const std::string& name, const Picture& picture);

} // namespace tv::test
