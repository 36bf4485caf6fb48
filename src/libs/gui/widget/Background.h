#pragma once

#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

// The base of the three background classes: a widget that draws the face of another widget.
class Background : public WidgetBase
{
public:
    void InitFlags() override;
    ~Background() override;
    std::int32_t GetMemorySize() override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;

    virtual void RestoreColor();
    virtual std::uint32_t GetInitialColor();
    virtual void RestoreColor2();
    virtual std::uint32_t GetInitialColor2();

    // When set, the owner's footprint leaves this background out.
    std::uint8_t m_notCounted = 0;
};

} // namespace gui::widget
