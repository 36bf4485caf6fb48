#pragma once

#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace platform::ui
{

// What a control of a dialog template is.
enum class ControlKind
{
    Text,          // a static text
    Bitmap,        // a static picture showing an embedded bitmap resource
    Line,          // an etched horizontal separator
    Button,        // a push button
    DefaultButton, // the dialog's default push button
    Radio,         // a radio button; kGroup starts a new group
    CheckBox,      // a two-state check box
    DropList,      // a drop-down list without an edit field; kSorted keeps its items sorted
    Progress,      // a progress bar, range 0..100
    Custom         // a control made by its factory
};

// Style bits of a control.
enum ControlStyle : unsigned
{
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kSorted = 1u << 2,
    kGroup = 1u << 3,
    kCentre = 1u << 4,  // centred text
    kWrap = 1u << 5,    // a text that wraps at the control's width
    kBold = 1u << 6,    // a text in the bold variant of the dialog font
    kEllipsis = 1u << 7 // a one-line text shortened in its middle ("...") where it would not fit
};

// Makes the window of a ControlKind::Custom control at the given pixel place and size.
using ControlFactory =
    std::function<wxWindow*(wxWindow* parent, int id, int x, int y, int width, int height)>;

// One control: its kind, id (-1 for controls nobody looks up), place and size in dialog units, the
// text it starts with, its style bits and, for a bitmap, the embedded resource's name.
struct ControlSpec
{
    ControlSpec() = default;
    ControlSpec(ControlKind kind_, int id_, int x_, int y_, int cx_, int cy_, std::string text_ = {},
                unsigned style_ = 0, std::string resource_ = {}, ControlFactory factory_ = {})
        : kind(kind_), id(id_), x(x_), y(y_), cx(cx_), cy(cy_), text(std::move(text_)), style(style_),
          resource(std::move(resource_)), factory(std::move(factory_))
    {
    }

    ControlKind kind = ControlKind::Text;
    int id = -1;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string text;
    unsigned style = 0;
    std::string resource;
    ControlFactory factory;
};

// A dialog's layout: its size in dialog units and its controls in tab order. A child template makes
// a page that lives inside another window; a captionless one a window without a title bar.
struct DialogTemplate
{
    int id = 0;
    int cx = 0;
    int cy = 0;
    bool child = false;
    bool caption = true;
    std::vector<ControlSpec> controls;
};

} // namespace platform::ui
