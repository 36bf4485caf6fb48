#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// A data-only widget: seven style values and a style option, read as loaded by whoever looks the
// style up.
class Style : public WidgetBase
{
public:
    ~Style() override;
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    std::uint32_t m_valueA = 0;
    std::uint32_t m_valueB = 0;
    std::uint32_t m_valueC = 0;
    std::uint8_t m_option = 0;
    std::uint32_t m_valueD = 0;
    std::uint32_t m_valueE = 0;
    std::uint32_t m_valueF = 0;
    std::uint32_t m_valueG = 0;
};

} // namespace gui::widget
