#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// Chooses one of equally spaced steps by moving its thumb (its first child of type 18) along the
// track; publishes its value (step x step size + minimum) as its text in decimal. The axis is y with
// the vertical flag, x otherwise.
class Slider : public WidgetBase
{
public:
    static constexpr std::uint32_t kDirection = 0x2;
    static constexpr std::uint32_t kDragging = 0x4;

    Slider();
    ~Slider() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    void ApplyProperties(std::uint32_t newId, WidgetBase& source) override;
    std::int32_t GetMemorySize() override;
    bool OnMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenW, std::int32_t screenH) override;
    bool OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY) override;
    bool OnMouseUp(std::int32_t x, std::int32_t y) override;
    void SetText(const char* text, std::size_t length, bool bound) override;
    void SetValue(std::int32_t value, bool bound) override;
    std::int32_t GetValue() override;
    void SetOptionFlag(bool on) override;
    bool GetOptionFlag() override;
    void SetMaximum(std::int32_t maximum) override;
    std::int32_t GetMaximum() override { return m_steps; }
    void Update() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    virtual void SetPosition(std::int32_t value);
    virtual void StepForward();
    virtual void StepBack();

    void SetStep(std::int32_t step);
    void SetMinimum(std::int32_t minimum);
    // The thumb: the first child of type 18 in the active registry.
    WidgetBase* Thumb() const;

    std::uint32_t m_sliderFlags = 0;
    std::int32_t m_thumbPosition = 0;
    std::int32_t m_minimum = 0;
    std::int32_t m_step = 1;
    std::int32_t m_steps = 99;
    std::int32_t m_currentStep = 0;
    std::int32_t m_grabPoint = -1;
    std::int32_t m_dragMode = 0;

protected:
    void _Publish();
    std::int32_t _Length(const WidgetBase& widget) const;
    std::int32_t _Coordinate(const WidgetBase& thumb) const;
    void _SetCoordinate(WidgetBase& thumb, std::int32_t position);
    std::int32_t _Track(const WidgetBase& thumb) const;
    std::int32_t _StepPosition(std::int32_t step, std::int32_t track) const;
    std::int32_t _HalfStep(std::int32_t track) const;
    bool _Dragging() const { return (m_sliderFlags & kDragging) != 0; }
};

} // namespace gui::widget
