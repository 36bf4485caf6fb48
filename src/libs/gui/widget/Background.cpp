/*
 * Gives the background base its defaults: it is visible, its footprint is only its own object
 * size, it draws nothing, and its colour hooks do nothing and report zero as the initial colours.
 */
#include "libs/gui/widget/Background.h"

namespace gui::widget
{

void Background::InitFlags()
{
    m_flags |= behaviour::kVisible;
}

Background::~Background() = default;

std::int32_t Background::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Background));
}

void Background::Draw(graphics::Canvas&, const graphics::ClipRect&, const graphics::ClipRect*) {}

void Background::RestoreColor() {}

std::uint32_t Background::GetInitialColor()
{
    return 0;
}

void Background::RestoreColor2() {}

std::uint32_t Background::GetInitialColor2()
{
    return 0;
}

} // namespace gui::widget
