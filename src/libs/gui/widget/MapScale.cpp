#include "libs/gui/widget/MapScale.h"

namespace gui::widget
{

MapScale::~MapScale() = default;

void MapScale::InitFlags()
{
    m_flags |= behaviour::kVisible;
}

} // namespace gui::widget
