#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// Shows a value between 0 and a maximum as a filled and an unfilled part of its rectangle.
class Progress : public WidgetBase
{
public:
    static constexpr std::uint8_t kFarEnd = 0x2;

    ~Progress() override;
    void InitFlags() override;
    std::int32_t GetMemorySize() override;

    std::uint8_t m_progressFlags = 0;
    std::int32_t m_maximum = 99;
};

} // namespace gui::widget
