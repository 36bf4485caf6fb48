#pragma once

#include "libs/gui/widget/WidgetBase.h"

#include <string>
#include <vector>

namespace gui::widget
{

// A data-only widget with two lists of font names.
class Font : public WidgetBase
{
public:
    ~Font() override;
    void AddFontName(int list, const std::string& name) override;

    std::vector<std::string> m_fonts1;
    std::vector<std::string> m_fonts2;
};

} // namespace gui::widget
