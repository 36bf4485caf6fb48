#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// The base of the layout containers: measures its visible children bottom-up, shares the leftover
// space among the children that stretch, and places the children one after another. The subclasses
// say how sizes add up, how the space is shared and where the next child goes.
class Container : public WidgetBase
{
public:
    void InitFlags() override;
    ~Container() override;
    void ApplyProperties(std::uint32_t newId, WidgetBase& source) override;
    std::int32_t GetMemorySize() override;
    void Measure(Size& out, float sx, float sy) override;
    void Arrange() override;
    void MoveChildren(float sx, float sy) override;
    void GetContentSize(Size& out) override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    virtual void AddChildSize(Size& content, Size child) = 0;
    virtual void FitChildren(Size& share) = 0;
    virtual void GetRemainder(Size& remainder) = 0;
    virtual void GetChildSize(Size& out, WidgetBase& child, Size share) = 0;
    virtual void AdvancePosition(std::int16_t& x, std::int16_t& y, Size outer) = 0;
    virtual void GetStartOffset(std::int16_t& x, std::int16_t& y);
    virtual void TakeRemainderPixel(Size& remainder, Size& step);
    virtual void PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y);
    virtual void GenerateCells(std::int16_t x, std::int16_t y, WidgetBase* templ, float sx, float sy);
    virtual void ResetMeasure();
    virtual void PrepareChild(WidgetBase& child);
    virtual void AddPercentSizes(Size& content);

    // A child shares leftover space when it is sized from content without a content limit (a picture
    // only when its bitmap name comes from data).
    static bool Stretches(const WidgetBase& child);
    // A picture, or a widget with a bitmap background that is not a text box: it keeps its own cross
    // size and is centred across a box.
    static bool IsCrossFixed(const WidgetBase& child);

    std::int32_t m_stretchCount = 0;
    std::int32_t m_startX = 0;
    std::int32_t m_startY = 0;
    std::uint8_t m_centre = 0;

protected:
    // The children that take part in the layout: in the registry, visible and not marked for removal.
    std::vector<WidgetBase*> ShownChildren() const;
    // The measured size by the widget rule (content or scaled design size), without margins.
    Size OwnMeasuredSize() const;
};

} // namespace gui::widget
