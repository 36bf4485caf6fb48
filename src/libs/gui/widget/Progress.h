#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// Shows its value between 0 and a maximum as a filled part and an unfilled part of its rectangle, in
// the two colours of its present solid background.
class Progress : public WidgetBase
{
public:
    static constexpr std::uint8_t kFarEnd = 0x2;

    ~Progress() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    std::int32_t GetMemorySize() override;
    void SetValue(std::int32_t value, bool bound) override;
    void SetOptionFlag(bool on) override;
    bool GetOptionFlag() override { return (m_progressFlags & kFarEnd) != 0; }
    void SetMaximum(std::int32_t maximum) override;
    std::int32_t GetMaximum() override { return m_maximum; }
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;

    std::uint8_t m_progressFlags = 0;
    std::int32_t m_maximum = 99;
};

} // namespace gui::widget
