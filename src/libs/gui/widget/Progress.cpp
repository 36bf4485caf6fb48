#include "libs/gui/widget/Progress.h"

namespace gui::widget
{

Progress::~Progress() = default;

void Progress::InitFlags()
{
    m_flags |= behaviour::kVisible;
}

std::int32_t Progress::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Progress)) + OwnedDataSize();
}

} // namespace gui::widget
