/*
 * Creates a widget object from a numeric type code. Each code that has a case gets its own widget
 * class, and any other code gets a plain WidgetBase, returned as a WidgetBase owned by a
 * unique_ptr.
 */
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/BoxLayout.h"
#include "libs/gui/widget/ColorPicker.h"
#include "libs/gui/widget/EditBox.h"
#include "libs/gui/widget/Font.h"
#include "libs/gui/widget/GradientBackground.h"
#include "libs/gui/widget/ListBoxMultiSize.h"
#include "libs/gui/widget/MapScale.h"
#include "libs/gui/widget/Progress.h"
#include "libs/gui/widget/Set.h"
#include "libs/gui/widget/Style.h"
#include "libs/gui/widget/TableLayout.h"
#include "libs/gui/widget/TextBox.h"
#include "libs/gui/widget/TrafficBar.h"

#include <new>

namespace gui::widget
{

namespace
{
// Uses nothrow new, so a failed allocation yields an empty pointer rather than an exception, and
// callers of Create must check for it.
template <class T> std::unique_ptr<WidgetBase> Make()
{
    return std::unique_ptr<WidgetBase>(new (std::nothrow) T());
}
} // namespace

std::unique_ptr<WidgetBase> WidgetBase::Create(std::int32_t type)
{
    switch (type)
    {
    case kTypeTextBox:
        return Make<TextBox>();
    case kTypeSet:
        return Make<Set>();
    case kTypeEditBox:
        return Make<EditBox>();
    case kTypeStyle:
        return Make<Style>();
    case kTypeFont:
        return Make<Font>();
    case kTypeSlider:
        return Make<Slider>();
    case kTypeListBox:
        return Make<ListBox>();
    case kTypeProgress:
        return Make<Progress>();
    case kTypeMapScale:
        return Make<MapScale>();
    case kTypeVerticalBox:
        return Make<VerticalBox>();
    case kTypeHorizontalBox:
        return Make<HorizontalBox>();
    case kTypeBitmapBackground:
        return Make<BitmapBackground>();
    case kTypeSolidBackground:
        return Make<SolidBackground>();
    case kTypeGradientBackground:
        return Make<GradientBackground>();
    case kTypeTableLayout:
        return Make<TableLayout>();
    case kTypeHue:
        return Make<Hue>();
    case kTypeSaturation:
        return Make<Saturation>();
    case kTypeBrightness:
        return Make<Brightness>();
    case kTypeTrafficBar:
        return Make<TrafficBar>();
    case kTypeTableLayoutDynamic:
        return Make<TableLayoutDynamic>();
    case kTypeListBoxMultiSize:
        return Make<ListBoxMultiSize>();
    // Unknown codes fall back to the base class, and so do codes without a case here, such as
    // kTypeDialog and kTypePicture.
    default:
        return Make<WidgetBase>();
    }
}

} // namespace gui::widget
