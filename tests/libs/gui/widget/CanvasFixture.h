#pragma once

#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/SurfaceFixture.h"
#include "libs/gui/widget/CurrentCanvas.h"
#include "libs/gui/widget/WidgetBase.h"
#include "support/PictureFile.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

namespace gui::widget::test
{

constexpr std::uint16_t kPaper = 0x1234;
// The canvas style of the texts: DejaVu Sans at 16 pixels, white, with a green selection.
constexpr std::uint32_t kTextStyle = 7;

// A canvas over a guarded surface of the given size, current for the text widgets, with one text style.
class CanvasFixture
{
public:
    CanvasFixture(std::int32_t width, std::int32_t height)
        : canvas(fonts.Library(), fonts.Stroker()), surface(width, height, kPaper), m_width(width)
    {
        canvas.AttachSurface(&surface.record);
        graphics::CanvasStyle style;
        style.fontSet = &fonts.Set();
        style.pixelSize = 16;
        style.text.textColour = 0xFFFFFF;
        style.text.highlightColour = 0xFF0000;
        style.selectionColour = 0x00FF00;
        canvas.SetStyle(kTextStyle, style);
        SetCurrentCanvas(&canvas);
    }
    ~CanvasFixture()
    {
        SetCurrentCanvas(nullptr);
        EXPECT_TRUE(surface.GuardsIntact());
    }

    void Draw(WidgetBase& widget, const graphics::ClipRect& rect)
    {
        widget.Draw(canvas, rect, &rect);
        picture = graphics::test::DrawnPicture(canvas);
    }
    std::uint16_t At(int x, int y) const { return picture.pixels[static_cast<std::size_t>(y) * m_width + x]; }
    void Clear() { std::fill(canvas.pixels, canvas.pixels + canvas.width * canvas.height, kPaper); }
    // Whether anything but the paper was drawn in the rectangle.
    bool Inked(const graphics::ClipRect& box) const
    {
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (At(x, y) != kPaper)
                    return true;
        return false;
    }

    tv::test::TestFonts fonts{{tv::test::kDejaVuSans}};
    graphics::Canvas canvas;
    graphics::test::GuardedSurface surface;
    tv::test::Picture picture;

private:
    std::int32_t m_width;
};

} // namespace gui::widget::test
