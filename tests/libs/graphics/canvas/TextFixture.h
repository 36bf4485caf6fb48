#pragma once

#include "SurfaceFixture.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextObjects.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace graphics::test
{

constexpr uint16_t kPaper = 0x2104;
constexpr uint32_t kStyle = 1;

// A canvas on a top-down surface with one text style: white text, blue outline, red highlight.
class TextFixture : public ::testing::Test
{
protected:
    explicit TextFixture(int32_t width = 160, int32_t height = 48)
        : fonts({tv::test::kDejaVuSans, tv::test::kLohitDevanagari}), surface(width, height, kPaper, 0),
          canvas(fonts.Library(), fonts.Stroker())
    {
        canvas.AttachSurface(&surface.record);
        style.fontSet = &fonts.Set();
        style.pixelSize = 20;
        style.text.textColour = 0xFFFFFF;
        style.text.outlineColour = 0x0000FF;
        style.text.highlightColour = 0xFF0000;
        style.selectionColour = 0x00FF00;
        canvas.SetStyle(kStyle, style);
    }

    void Restyle() { canvas.SetStyle(kStyle, style); }

    // The text object shows the characters in place: they must outlive it.
    template <typename Text> Text Make(std::u16string_view value, uint8_t alignment = 0x11)
    {
        Text text;
        text.text = value.data();
        text.length = static_cast<int32_t>(value.size());
        text.style = kStyle;
        text.alignment = alignment;
        return text;
    }

    // The box {left, top, right, bottom} of the pixels in the colour (any colour but the paper when 0).
    ClipRect InkBox(uint16_t colour = 0) const
    {
        ClipRect box{canvas.width, canvas.height, -1, -1};
        for (int32_t y = 0; y < canvas.height; ++y)
        {
            for (int32_t x = 0; x < canvas.width; ++x)
            {
                const uint16_t p = canvas.pixels[canvas.IndexOf(x, y)];
                if (colour ? p == colour : p != kPaper)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
            }
        }
        return box;
    }

    void ClearSurface() { std::fill(canvas.pixels, canvas.pixels + canvas.width * canvas.height, kPaper); }

    tv::test::TestFonts fonts;
    GuardedSurface surface;
    Canvas canvas;
    CanvasStyle style;
};

} // namespace graphics::test
