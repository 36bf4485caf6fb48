#include "libs/gui/widget/TrafficBar.h"

namespace gui::widget
{

TrafficBar::~TrafficBar() = default;

void TrafficBar::InitFlags()
{
    m_flags |= 0x41;
}

std::int32_t TrafficBar::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(TrafficBar)) + OwnedDataSize();
}

} // namespace gui::widget
