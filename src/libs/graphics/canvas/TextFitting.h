#pragma once

#include <cstdint>
#include <string>

namespace graphics
{

class FontSet;

// Fits a one-line text to a width with the font set's current face: cut with three dots when it is
// well over the width, then squeezed (or, with stretch, widened) by changing the face's horizontal
// scale in a binary search over its 26.6 size. Changes the string and the face's scale and marks the
// face sizeRequested, so that the next SetPixelSize restores it. False when the text cannot be cut
// (fewer than 4 characters fit) or squeezed (the size would fall to 210/64 pixels or below).
bool FitTextToWidth(FontSet& fontSet, std::u16string& text, int32_t width, bool stretch, bool search);

// Cuts the text with three dots when it is 1.25 times the width or wider, and squeezes it when the cut
// text is still too wide. `elided` tells whether it had to cut; `measured` is the width of the
// characters that fit.
bool ElideText(FontSet& fontSet, std::u16string& text, int32_t width, int32_t& measured, bool& elided);

} // namespace graphics
