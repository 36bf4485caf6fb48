/*
 * A slider whose value is minimum + currentStep * step, with currentStep between 0 and m_steps
 * (set through SetMaximum). It is shown by a thumb child found by type. Update places the thumb at
 * its step's share of the track, which is the slider's length minus the thumb's. A press steps
 * toward the click point, and a drag then moves the thumb by pixel deltas and snaps to the nearest
 * step. Every step change publishes the value as the widget text through _Publish.
 */
#include "libs/gui/widget/Slider.h"

#include "libs/gui/widget/ActrlSez.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace gui::widget
{

Slider::Slider() = default;

Slider::~Slider() = default;

void Slider::InitFlags()
{
    m_flags |= 0x4C3;
}

std::int32_t Slider::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Slider)) + OwnedDataSize();
}

bool Slider::CopyStateFrom(WidgetBase& other)
{
    m_vertical = other.m_vertical;
    m_mask |= prop::kVertical;
    SetOptionFlag(other.GetOptionFlag());
    return true;
}

void Slider::ApplyProperties(std::uint32_t newId, WidgetBase& source)
{
    // After the base properties, a slider source also passes on its step and minimum, and each
    // setter republishes if that value changes.
    WidgetBase::ApplyProperties(newId, source);
    if (auto* slider = dynamic_cast<Slider*>(&source))
    {
        SetStep(slider->m_step);
        SetMinimum(slider->m_minimum);
    }
}

// The second argument is ignored.
void Slider::SetClassField(ClassField field, std::uint32_t a, std::uint32_t)
{
    if (field == ClassField::SliderOptions)
        SetStep(static_cast<std::int32_t>(a));
    else if (field == ClassField::SliderBase)
        SetMinimum(static_cast<std::int32_t>(a));
}

WidgetBase* Slider::Thumb() const
{
    // The first child of the handle type; without one, most methods below do nothing.
    for (WidgetBase* child : AllChildren())
        if (child->m_type == kTypeSliderHandle)
            return child;
    return nullptr;
}

std::int32_t Slider::GetValue()
{
    // A bound value is returned as stored. Otherwise, for example, minimum 10, step 5 and step
    // index 3 give 25.
    if (m_binding & bind::kValue)
        return m_value;
    // The last steps of a wide range can lie beyond 32 bits: the value stops at the end of the range
    // rather than wrapping to the other sign.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(m_currentStep) * m_step + m_minimum, INT32_MIN, INT32_MAX));
}

void Slider::_Publish()
{
    SetTextUtf8(std::to_string(GetValue()).c_str());
}

void Slider::SetPosition(std::int32_t value)
{
    // A negative step count or a non-positive step leaves the position and text unchanged.
    if (m_steps < 0 || m_step <= 0)
        return;
    if (m_steps == 0 || value < m_minimum)
    {
        m_currentStep = 0;
    }
    else
    {
        // Rounds to the nearest step, with an exact half going down. Example: minimum 0 and step
        // 10 give step 2 for 25 and step 3 for 26. Values past the top stop at m_steps.
        const std::int64_t above = std::int64_t(value) - m_minimum;
        const std::int64_t q = above / m_step;
        if (q >= m_steps)
            m_currentStep = m_steps;
        else
            m_currentStep = static_cast<std::int32_t>(q + (above % m_step > m_step / 2 ? 1 : 0));
    }
    _Publish();
}

void Slider::SetValue(std::int32_t value, bool bound)
{
    // Set values are ignored while the thumb is dragged.
    if (_Dragging())
        return;
    if (bound)
    {
        m_value = value;
        m_binding |= bind::kValue;
        m_mask |= prop::kValue;
        return;
    }
    SetPosition(value);
    m_mask |= prop::kValue;
    // The text ends as the value given, replacing the snapped value that SetPosition published.
    SetTextUtf8(std::to_string(value).c_str());
}

void Slider::SetText(const char* text, std::size_t length, bool bound)
{
    if (!bound)
    {
        std::int32_t number = 0;
        const char* begin = text != nullptr ? text : "";
        // Parses a leading decimal integer. Text that does not start with one leaves 0, and
        // leading spaces or '+' count as not a number.
        std::from_chars(begin, begin + (text != nullptr ? length : 0), number);
        m_value = number;
        SetPosition(number);
    }
    WidgetBase::SetText(text, length, bound);
}

void Slider::SetMaximum(std::int32_t maximum)
{
    // The step count cannot go negative. Lowering it pulls the current step down and republishes.
    if (maximum >= 0 && maximum != m_steps)
    {
        if (m_currentStep > maximum)
        {
            m_currentStep = maximum;
            _Publish();
        }
        m_steps = maximum;
    }
    m_mask |= prop::kColor;
}

void Slider::SetStep(std::int32_t step)
{
    // Steps of zero or less are ignored.
    if (step > 0 && step != m_step)
    {
        m_step = step;
        _Publish();
    }
    m_mask |= prop::kOption;
}

void Slider::SetMinimum(std::int32_t minimum)
{
    if (minimum != m_minimum)
    {
        m_minimum = minimum;
        _Publish();
    }
    m_mask |= prop::kColor2;
}

void Slider::SetOptionFlag(bool on)
{
    m_sliderFlags = on ? (m_sliderFlags | kDirection) : (m_sliderFlags & ~kDirection);
    m_mask |= prop::kColor3;
}

bool Slider::GetOptionFlag()
{
    return (m_sliderFlags & kDirection) != 0;
}

// --- geometry along the axis ---

std::int32_t Slider::_Length(const WidgetBase& widget) const
{
    // The extent along the slider's axis.
    return m_vertical ? widget.m_size.height : widget.m_size.width;
}

std::int32_t Slider::_Coordinate(const WidgetBase& thumb) const
{
    return placement::Offset(m_vertical ? thumb.m_yWord : thumb.m_xWord);
}

void Slider::_SetCoordinate(WidgetBase& thumb, std::int32_t position)
{
    (m_vertical ? thumb.m_yWord : thumb.m_xWord) = placement::WithOffset(0, position);
    thumb.m_mask |= prop::kPlacement;
    thumb.MarkRedraw();
    MarkRedraw();
}

std::int32_t Slider::_Track(const WidgetBase& thumb) const
{
    // Example: a slider of 200 with a thumb of 20 gives a track of 180.
    return _Length(*this) - _Length(thumb);
}

std::int32_t Slider::_StepPosition(std::int32_t step, std::int32_t track) const
{
    // Example: step 3 of 10 on a track of 180 sits at 54, and with no steps the thumb is centred
    // at 90.
    return m_steps > 0 ? static_cast<std::int32_t>(std::int64_t(step) * track / m_steps) : track / 2;
}

std::int32_t Slider::_HalfStep(std::int32_t track) const
{
    // Example: a track of 180 with 10 steps gives 9.
    return m_steps > 0 ? static_cast<std::int32_t>(track / (2 * std::int64_t(m_steps))) : 0;
}

void Slider::Update()
{
    WidgetBase* thumb = Thumb();
    // Positioning is skipped during a drag, and when the thumb is no shorter than the slider.
    if (thumb == nullptr || _Dragging() || _Length(*thumb) >= _Length(*this))
        return;
    const std::int32_t position = _StepPosition(m_currentStep, _Track(*thumb));
    if (position != _Coordinate(*thumb))
        _SetCoordinate(*thumb, position);
}

// The grab point is the press position relative to the slider's screen rectangle. Mode 2 means the
// press is at or after the thumb's start, and mode 1 means it is before it. Of the two step calls,
// mode 2 passes only StepForward's mode check and mode 1 only StepBack's. Afterwards the mode and
// grab point are cleared, the thumb is moved to the new step, and dragging starts from the thumb's
// updated coordinate, which OnMouseMove then shifts by deltas.
bool Slider::OnMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenW, std::int32_t screenH)
{
    ActrlSez* registry = ActrlSez::GetActive();
    WidgetBase* thumb = Thumb();
    if (registry == nullptr || thumb == nullptr)
        return false;
    m_thumbPosition = _Coordinate(*thumb);
    std::int32_t left = 0, top = 0, w = 0, h = 0;
    registry->GetScreenRect(*this, left, top, w, h, screenW, screenH);
    m_grabPoint = m_vertical ? y - top : x - left;
    m_dragMode = m_grabPoint >= m_thumbPosition ? 2 : 1;
    StepForward();
    StepBack();
    m_sliderFlags &= ~kDragging;
    m_dragMode = 0;
    m_grabPoint = -1;
    Update();
    m_sliderFlags |= kDragging;
    m_thumbPosition = _Coordinate(*thumb);
    thumb->m_flags |= 0x400;
    return true;
}

void Slider::StepForward()
{
    WidgetBase* thumb = Thumb();
    if (thumb == nullptr || _Dragging() || m_dragMode == 1 || m_currentStep >= m_steps)
        return;
    const std::int32_t track = _Track(*thumb);
    const std::int32_t halfStep = _HalfStep(track);
    const std::int32_t halfThumb = _Length(*thumb) / 2;
    // In mode 2 a press no further than half a step past the thumb's centre changes nothing.
    if (m_dragMode == 2 && m_thumbPosition + halfStep + halfThumb > m_grabPoint)
        return;
    // Advances while the grab point lies beyond the step's centre plus half a step. Example: track
    // 180, 10 steps and thumb 20, with a press at 70, stop at step 3, whose centre is 64.
    while (m_grabPoint > _StepPosition(m_currentStep, track) + halfStep + halfThumb &&
           m_currentStep < m_steps)
        ++m_currentStep;
    _Publish();
}

void Slider::StepBack()
{
    WidgetBase* thumb = Thumb();
    if (thumb == nullptr || _Dragging() || m_dragMode == 2 || m_currentStep == 0)
        return;
    const std::int32_t track = _Track(*thumb);
    const std::int32_t halfStep = _HalfStep(track);
    const std::int32_t halfThumb = _Length(*thumb) / 2;
    // In mode 1 a press at or past half a step before the thumb's centre changes nothing.
    if (m_dragMode == 1 && m_thumbPosition + halfThumb - halfStep < m_grabPoint)
        return;
    // Moves back while the step's centre, less half a step, is still at or past the grab point.
    while (_StepPosition(m_currentStep, track) + halfThumb - halfStep >= m_grabPoint && m_currentStep > 0)
        --m_currentStep;
    _Publish();
}

bool Slider::OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY)
{
    WidgetBase* thumb = Thumb();
    if (thumb == nullptr)
        return false;
    const std::int32_t track = _Track(*thumb);
    if (track <= 0)
        return false;
    // The unclamped position accumulates, so dragging past an end must come back the same distance
    // before the thumb moves again.
    m_thumbPosition += m_vertical ? y - previousY : x - previousX;
    const std::int32_t position = std::clamp(m_thumbPosition, 0, track);
    if (position != _Coordinate(*thumb))
        _SetCoordinate(*thumb, position);
    if (m_steps <= 0)
        return false;
    const std::int64_t scaled = std::int64_t(position) * m_steps;
    // Snaps to the nearest step, with an exact half going down. Example: position 100, 10 steps
    // and track 180 give 1000 / 180 = 5, remainder 100 > 90, so step 6.
    const auto step = static_cast<std::int32_t>(scaled / track + (scaled % track > track / 2 ? 1 : 0));
    // Returns true only when the step has changed.
    if (step == m_currentStep)
        return false;
    m_currentStep = step;
    _Publish();
    return true;
}

bool Slider::OnMouseUp(std::int32_t, std::int32_t)
{
    if (Thumb() == nullptr)
        return false;
    // Ends the drag so that Update and SetValue act again.
    m_sliderFlags &= ~kDragging;
    m_dragMode = 0;
    m_grabPoint = -1;
    return true;
}

} // namespace gui::widget
