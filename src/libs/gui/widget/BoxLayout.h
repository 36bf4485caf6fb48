#pragma once

#include "libs/gui/widget/Container.h"

namespace gui::widget
{

// Stacks its children top to bottom; a box too short for its content first asks its children to give
// up height.
class VerticalBox : public Container
{
public:
    ~VerticalBox() override;
    void AddChildSize(Size& content, Size child) override;
    void FitChildren(Size& share) override;
    void GetRemainder(Size& remainder) override;
    void GetChildSize(Size& out, WidgetBase& child, Size share) override;
    void AdvancePosition(std::int16_t& x, std::int16_t& y, Size outer) override;
    void PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y) override;
    void AddPercentSizes(Size& content) override;
};

// Places its children left to right.
class HorizontalBox : public Container
{
public:
    ~HorizontalBox() override;
    void AddChildSize(Size& content, Size child) override;
    void FitChildren(Size& share) override;
    void GetRemainder(Size& remainder) override;
    void GetChildSize(Size& out, WidgetBase& child, Size share) override;
    void AdvancePosition(std::int16_t& x, std::int16_t& y, Size outer) override;
    void PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y) override;
    void AddPercentSizes(Size& content) override;
};

} // namespace gui::widget
