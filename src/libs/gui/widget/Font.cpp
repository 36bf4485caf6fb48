/*
 * Adds a font name to the first list for list 0, else the second, and flags that list in the
 * extended mask.
 */
#include "libs/gui/widget/Font.h"

namespace gui::widget
{

Font::~Font() = default;

void Font::AddFontName(int list, const std::string& name)
{
    (list == 0 ? m_fonts1 : m_fonts2).push_back(name);
    m_mask |= prop::kExtended;
    m_extMask |= list == 0 ? ext::kFontList1 : ext::kFontList2;
}

} // namespace gui::widget
