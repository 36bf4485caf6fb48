/*
 * Declares a widget that only stores values, with getters returning the fields as stored and
 * setters that also mark m_mask. The mask bits below select which optional fields LoadClassSection
 * reads, and m_setMask remembers which ones any load supplied.
 */
#pragma once

#include "libs/gui/widget/WidgetBase.h"

#include <string>

namespace gui::widget
{

// A data-only widget of a skin set: colours of its own (it makes no background widget), an
// orientation value, two names and three numbers from its own record section.
class Set : public WidgetBase
{
public:
    // Bits of the section's leading mask, tested when a section is loaded and in this order.
    static constexpr std::uint32_t kFirstName = 0x1;
    static constexpr std::uint32_t kSecondName = 0x2;
    static constexpr std::uint32_t kFirstNumber = 0x4;
    static constexpr std::uint32_t kSecondNumber = 0x8;
    static constexpr std::uint32_t kThirdNumber = 0x10;

    ~Set() override;
    std::int32_t GetMemorySize() override;
    void SetBackgroundColor(std::uint32_t colour) override;
    void SetBackgroundColor2(std::uint32_t colour) override;
    std::uint32_t GetBackgroundColor() override { return m_backgroundColour1; }
    std::uint32_t GetBackgroundColor2() override { return m_backgroundColour2; }
    // The background value is kept and reported as the border width.
    std::uint16_t GetBackgroundValue() override { return m_borderWidth; }
    void SetBackgroundValue(std::uint16_t width) override;
    void SetColor2(std::uint32_t colour) override;
    // Colours 2 and 3 are kept as the pressed-state and disabled colours.
    std::uint32_t GetColor2() override { return m_colourState1; }
    void SetColor3(std::uint32_t colour) override;
    std::uint32_t GetColor3() override { return m_colourDisabled; }
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;
    void LoadClassSection(RecordReader& reader) override;

    // Returns the value set through the orientation class field.
    virtual std::int32_t GetOrientationValue() { return m_orientation; }

    std::uint32_t m_backgroundColour1 = 0;
    std::int32_t m_orientation = 0;
    std::uint32_t m_backgroundColour2 = 0;
    std::uint16_t m_borderWidth = 0;
    std::uint32_t m_colourState1 = 0;
    std::uint32_t m_colourDisabled = 0;
    std::string m_firstName;
    std::string m_secondName;
    // Defaults stay in place when a section leaves their bits clear.
    std::int32_t m_firstNumber = 50;
    std::int32_t m_secondNumber = 2;
    std::int32_t m_thirdNumber = 0;
    // Union of the masks of all sections loaded so far.
    std::uint32_t m_setMask = 0;
};

} // namespace gui::widget
