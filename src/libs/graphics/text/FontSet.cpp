/*
 * Applies pixel sizes to a font set's faces and answers the layout engine's font queries.
 * SetPixelSize reaches only the first face of each face group. Glyph mapping, advances and the
 * FreeType face always come from currentFace, which MakeCurrent sets from a group.
 */
#include "libs/graphics/text/FontSet.h"

namespace graphics
{

namespace
{

// Sizes at or above the limit leave the face untouched. An unchanged size is skipped unless
// sizeRequested is set. Otherwise the fields are cleared first, so a zero size, a missing face or
// a failed FreeType call leaves pixelSize and lineHeight at 0.
void SetFacePixelSize(FontFace& face, int size)
{
    if (size >= kPixelSizeLimit)
        return;
    if (face.sizeRequested == 0 && face.pixelSize == size)
        return;
    face.lineHeight = 0;
    face.pixelSize = 0;
    face.sizeRequested = 0;
    if (size <= 0 || face.face == nullptr)
        return;
    const auto pixels = static_cast<FT_UInt>(size);
    if (FT_Set_Pixel_Sizes(face.face, pixels, pixels) != 0)
        return;
    face.pixelSize = size;
    const FT_Face ft = face.face;
    if (ft->units_per_EM != 0)
        face.lineHeight = static_cast<int32_t>(static_cast<int64_t>(size) * (ft->bbox.yMax - ft->bbox.yMin) /
                                               ft->units_per_EM);
}

} // namespace

void FontSet::SetPixelSize(int size)
{
    for (const FaceGroup& group : faceGroups)
    {
        if (!group.empty() && group.front() != nullptr)
            SetFacePixelSize(*group.front(), size);
    }
}

void FontSet::MakeCurrent(const FaceGroup& group)
{
    currentFace = group.empty() ? nullptr : group.front();
    nextFace = group.size() > 1 ? group[1] : nullptr;
}

FT_Face FontSet::getFreeTypeFace() const
{
    return currentFace ? currentFace->face : nullptr;
}

le::LEGlyphID FontSet::mapCharToGlyph(le::LEUnicode32 ch) const
{
    const FT_Face face = getFreeTypeFace();
    // Glyph 0 is returned when there is no face or no charmap to look the character up in.
    if (face == nullptr || face->charmap == nullptr)
        return 0;
    return FT_Get_Char_Index(face, ch);
}

void FontSet::getGlyphAdvance(le::LEGlyphID glyph, le::LEPoint& advance) const
{
    advance = {};
    const FT_Face face = getFreeTypeFace();
    if (face == nullptr || FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP) != 0)
        return;
    // FreeType advances are 26.6 fixed point, so dividing by 64 gives pixels. A face with no
    // current glyph, or a glyph that fails to load, leaves the advance at zero.
    advance.fX = static_cast<float>(face->glyph->advance.x) / 64.0f;
    advance.fY = static_cast<float>(face->glyph->advance.y) / 64.0f;
}

} // namespace graphics
