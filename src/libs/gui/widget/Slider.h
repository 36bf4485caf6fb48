#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// Chooses one of equally spaced steps by moving its thumb (its first child of type 18) along the
// track; publishes its value as its text.
class Slider : public WidgetBase
{
public:
    static constexpr std::uint32_t kDirection = 0x2;
    static constexpr std::uint32_t kDragging = 0x4;

    Slider();
    ~Slider() override;
    void InitFlags() override;
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    std::uint32_t m_sliderFlags = 0;
    WidgetBase* m_thumb = nullptr;
    std::int32_t m_thumbPosition = 0;
    std::int32_t m_minimum = 0;
    std::int32_t m_step = 1;
    std::int32_t m_steps = 99;
    std::int32_t m_currentStep = 0;
    std::int32_t m_grabPoint = -1;
    std::int32_t m_dragMode = 0;
};

} // namespace gui::widget
