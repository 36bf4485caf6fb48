/*
 * Renders the grid's nine 16-pixel images off-screen and adds them to an image list in the fixed
 * order the grid's image indices rely on. Each picture is drawn on a white 24-bit canvas and
 * turned into an image with an alpha channel. Pure white pixels then become fully transparent
 * unless the caller keeps them. The check boxes and radio buttons come from the platform renderer
 * for the given window; the device and application pictograms are built from plain shapes.
 */
#include "tools/rovenna_wizard/grid/GridImages.h"

#include "libs/common/debug/Log.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/window.h>

#include <functional>

namespace
{

// Both the canvas edge and the image list's image size, so every bitmap matches what Add expects.
constexpr int kSize = 16;

// Draws one image on white and turns the white that is left into transparency, as a mask colour would.
// A greyed image is drawn pale and without colour, whatever the theme makes of a disabled control.
wxBitmap DrawImage(const std::function<void(wxDC&)>& draw, bool keepWhite, bool greyed = false)
{
    wxBitmap canvas(kSize, kSize, 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        draw(dc);
    }
    wxImage image = canvas.ConvertToImage();
    image.InitAlpha();
    // Only the check boxes pass keepWhite, so their white inside stays opaque; every other image
    // loses all pure white, inside the shape as well as around it.
    if (!keepWhite)
    {
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                if (image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255)
                    image.SetAlpha(x, y, 0);
            }
        }
    }
    // Only the disabled check boxes arrive here with greyed set; brightness 255 gives the pale,
    // colourless look.
    return wxBitmap(greyed ? image.ConvertToDisabled(255) : image);
}

void DrawDevice(wxDC& dc, const wxColour& body, const wxColour& screen)
{
    // The outline is the body colour at lightness 70, a darker shade, and the screen sits 2 pixels
    // inside the body on each side.
    dc.SetPen(wxPen(body.ChangeLightness(70)));
    dc.SetBrush(wxBrush(body));
    dc.DrawRoundedRectangle(1, 3, 14, 11, 2);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(screen));
    dc.DrawRectangle(3, 5, 10, 7);
}

void DrawApplication(wxDC& dc)
{
    // A road sign: a blue disc with a white arrow pointing ahead.
    dc.SetPen(wxPen(wxColour(20, 60, 140)));
    dc.SetBrush(wxBrush(wxColour(40, 100, 200)));
    dc.DrawEllipse(0, 0, kSize, kSize);
    dc.SetPen(*wxTRANSPARENT_PEN);
    // Off-white 250 rather than 255, so the arrow survives the white-to-transparent pass in
    // DrawImage.
    dc.SetBrush(wxBrush(wxColour(250, 250, 250)));
    const wxPoint arrow[] = {{8, 2}, {13, 8}, {10, 8}, {10, 13}, {6, 13}, {6, 8}, {3, 8}};
    dc.DrawPolygon(7, arrow);
}

} // namespace

std::unique_ptr<wxImageList> CreateGridImages(wxWindow* window)
{
    // No mask: each bitmap carries its own alpha channel.
    auto images = std::make_unique<wxImageList>(kSize, kSize, false);
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxRect box(1, 1, kSize - 2, kSize - 2);
    const auto check = [&](int flags)
    {
        return DrawImage([&](wxDC& dc) { renderer.DrawCheckBox(window, dc, box, flags); }, true,
                         (flags & wxCONTROL_DISABLED) != 0);
    };
    const auto radio = [&](int flags)
    { return DrawImage([&](wxDC& dc) { renderer.DrawRadioBitmap(window, dc, box, flags); }, false); };

    const wxBitmap strip[] = {
        check(wxCONTROL_DISABLED),
        check(0),
        check(wxCONTROL_CHECKED | wxCONTROL_DISABLED),
        check(wxCONTROL_CHECKED),
        radio(0),
        radio(wxCONTROL_CHECKED),
        DrawImage([](wxDC& dc) { DrawDevice(dc, wxColour(60, 60, 60), wxColour(110, 150, 110)); }, false),
        DrawImage([](wxDC& dc) { DrawDevice(dc, wxColour(170, 170, 170), wxColour(200, 230, 200)); }, false),
        DrawImage(DrawApplication, false),
    };
    for (const wxBitmap& bitmap : strip)
    {
        // One bad bitmap or a failed Add drops the whole list, so the caller gets either all nine
        // images or null.
        if (!bitmap.IsOk() || images->Add(bitmap) < 0)
        {
            LOG_ERROR(common::debug::channels::Dialogs, "Cannot build the image strip of the grid.");
            return nullptr;
        }
    }
    return images;
}
