#include "libs/graphics/canvas/TextFitting.h"

#include "libs/graphics/text/FontSet.h"
#include "libs/graphics/text/GlyphRender.h"
#include "libs/graphics/text/TextLayout.h"

#include <algorithm>

namespace graphics
{

namespace
{

// Sizes are 26.6: the search stops at 210 (about 3.3 pixels); FreeType takes nothing above 0xFFFF
// pixels.
constexpr int64_t kSmallestSize = 210;
constexpr int64_t kLargestSize = int64_t{0xFFFF} << 6;

bool LayoutWidth(FontSet& fontSet, const std::u16string& text, int32_t& width)
{
    TextLayout layout(&fontSet, -1);
    if (!layout.Layout(text.data(), static_cast<int32_t>(text.size())))
        return false;
    width = layout.GetWidth();
    return true;
}

// Requests the horizontal size s (26.6) on the face; the vertical size stays the face's pixel size.
bool RequestWidth(FontFace& face, int64_t s)
{
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = s != 0 ? s : int64_t{face.face->size->metrics.x_ppem} * 64;
    request.height = face.pixelSize != 0 ? int64_t{face.pixelSize} * 64 : s;
    request.width = std::max<FT_Long>(request.width, 64);
    request.height = std::max<FT_Long>(request.height, 64);
    request.horiResolution = 72;
    request.vertResolution = 72;
    return FT_Request_Size(face.face, &request) == 0;
}

// Binary search over the face's horizontal size for the widest that fits the width; with stretch it
// first grows by whole steps while the text is narrower than the width.
bool SearchWidth(FontSet& fontSet, const std::u16string& text, int32_t width, bool stretch)
{
    FontFace& face = *fontSet.currentFace;
    int64_t s = int64_t{face.pixelSize} * 64;
    int64_t d = s;
    int32_t previous = -1;
    while (s > kSmallestSize)
    {
        int32_t measured = 0;
        if (!LayoutWidth(fontSet, text, measured))
            return false;
        // A text that does not widen (an empty one) leaves stretching, which would otherwise not end.
        if (stretch && measured < width && measured > previous)
        {
            s += d;
        }
        else if (stretch)
        {
            stretch = false;
        }
        else
        {
            if (d == 0 && measured <= width)
                return true;
            d >>= 1;
            if (measured <= width)
                s += d != 0 ? d : 2;
            else
                s -= d != 0 ? d : 1;
        }
        previous = measured;
        if (s > kLargestSize || !RequestWidth(face, s))
            return false;
    }
    return false;
}

} // namespace

bool FitTextToWidth(FontSet& fontSet, std::u16string& text, int32_t width, bool stretch, bool search)
{
    if (fontSet.currentFace == nullptr || fontSet.currentFace->face == nullptr)
        return false;
    fontSet.currentFace->sizeRequested = 1;
    if (!stretch && !search)
    {
        int32_t measured = 0;
        bool elided = false;
        const bool fitted = ElideText(fontSet, text, width, measured, elided);
        if (elided)
            return fitted;
        if (measured <= width)
            return true;
        return FitTextToWidth(fontSet, text, width, false, true);
    }
    return SearchWidth(fontSet, text, width, stretch);
}

bool ElideText(FontSet& fontSet, std::u16string& text, int32_t width, int32_t& measured, bool& elided)
{
    elided = true;
    measured = 0;
    TextLayout layout(&fontSet, -1);
    if (!layout.Layout(text.data(), static_cast<int32_t>(text.size())))
        return false;
    const int32_t quarter = width >> 2;
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t advance = 0;
    for (; i < length; ++i)
    {
        if (text[i] == u'\u0001')
            continue;
        advance = layout.GetCharAdvance(i);
        if (int64_t{measured} + advance - width >= quarter)
            break;
        measured += advance;
    }
    if (i == length)
    {
        elided = false;
        return true;
    }
    if (i < 4)
        return false;

    // How many dots the room left would hold; a face whose dot has no width always has room for three.
    const int dot = GetDotAdvance(fontSet);
    const int64_t room = int64_t{width} + quarter - measured;
    const int64_t dots = dot > 0 ? room / dot : 3;
    if (dots >= 3)
    {
        if (i + 3 >= length)
            i -= 3;
    }
    else
    {
        i = i + dots < length ? static_cast<int32_t>(i + dots - 3) : static_cast<int32_t>(i + dots - 5);
    }
    i = std::max(i, 0);
    text.resize(static_cast<size_t>(i) + 3);
    text[i] = text[i + 1] = text[i + 2] = u'.';

    int32_t cutWidth = 0;
    if (!LayoutWidth(fontSet, text, cutWidth))
        return false;
    if (cutWidth <= width)
        return true;
    return SearchWidth(fontSet, text, width, false);
}

} // namespace graphics
