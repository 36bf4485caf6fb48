#pragma once

#include "libs/graphics/text/FontFace.h"
#include "libs/graphics/text/LEFontInstance.h"

#include <cstddef>
#include <vector>

namespace graphics
{

// The faces a text is drawn with, and the font the layout engine shapes with. The text code reads
// and writes the fields directly: glyph lookup, rendering, metrics and shaping always use
// currentFace, which the layout moves while it falls back from face group to face group.
//
// Whoever builds a font set owns its faces and keeps them alive as long as the set; every group
// holds at least one face, and face ids are unique within the set.
class FontSet : public le::LEFontInstance
{
public:
    // A face group's first entry is the group's face; further entries are the set's own.
    using FaceGroup = std::vector<FontFace*>;
    using GroupList = std::vector<FaceGroup>;

    // Positions in fallbackGroups (fallbackCursor, reverseCursor) and lastResortGroups.
    size_t fallbackCursor = 0;
    size_t reverseCursor = 0;
    size_t lastResortCursor = 0;
    // Every face of the set, each group sized by SetPixelSize and found by id when drawing.
    GroupList faceGroups;
    // The order in which the layout tries groups for a run, and the groups it tries last.
    GroupList fallbackGroups;
    GroupList lastResortGroups;
    // The entry after the current group's first one; null when the group has a single face.
    FontFace* nextFace = nullptr;
    FontFace* currentFace = nullptr;

    // Sets the pixel size on the first face of every face group; sizes of 210 and above are ignored.
    void SetPixelSize(int size);
    // Makes the group's first face current.
    void MakeCurrent(const FaceGroup& group);

    FT_Face getFreeTypeFace() const override;
    le::LEGlyphID mapCharToGlyph(le::LEUnicode32 ch) const override;
    void getGlyphAdvance(le::LEGlyphID glyph, le::LEPoint& advance) const override;
};

// The largest pixel size a face is set to, plus one.
constexpr int kPixelSizeLimit = 210;

} // namespace graphics
