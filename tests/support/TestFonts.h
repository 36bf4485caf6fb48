#pragma once

#include "libs/graphics/text/FontSet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <memory>
#include <string>
#include <vector>

namespace tv::test
{

// Fonts from Debian packages (scripts/install-deps installs them).
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Devanagari, which the DejaVu faces lack; it has Latin letters too.
inline const std::string kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// A font set as a drawing target brings it: the FreeType library, a stroker and the faces, which
// the text code only uses. Each file is one face group with id 1, 2, ... in the order given, and
// the layout falls back through them in that order. Throws when a font cannot be loaded.
class TestFonts
{
public:
    explicit TestFonts(const std::vector<std::string>& files,
                       const std::vector<std::string>& lastResort = {});
    ~TestFonts();
    TestFonts(const TestFonts&) = delete;
    TestFonts& operator=(const TestFonts&) = delete;

    graphics::FontSet& Set() { return m_set; }
    FT_Library Library() const { return m_library; }
    FT_Stroker Stroker() const { return m_stroker; }
    // The face of the i-th file (the last-resort files follow the others).
    graphics::FontFace& Face(size_t i) { return *m_faces.at(i); }

private:
    graphics::FontFace* Open(const std::string& file);
    void Release();

    FT_Library m_library = nullptr;
    FT_Stroker m_stroker = nullptr;
    std::vector<std::unique_ptr<graphics::FontFace>> m_faces;
    graphics::FontSet m_set;
};

} // namespace tv::test
