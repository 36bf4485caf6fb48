/*
 * Holds the shared vocabulary of the widget code: a 16-bit size with packing helpers, the numeric
 * type codes of widget records with predicates that group list box and slider types, and several
 * independent flag words. These are behaviour bits, property mask bits, extended mask bits and
 * 16-bit binding bits, whose first two values are reused as dialog flags. Background states index
 * per-state arrays such as the widget's backgrounds, and the trigger codes select when actions
 * run.
 */
#pragma once

#include <cstdint>

namespace gui::widget
{

// A width and height of the GUI. Operations that hand sizes around pack them into one 32-bit word,
// the width in the low half.
struct Size
{
    std::int16_t width = 0;
    std::int16_t height = 0;

    // The defaulted comparison compares width, then height, memberwise.
    bool operator==(const Size&) const = default;
};

// Each half goes through uint16 first, so a negative width does not sign-extend into the height
// half: {-1, 2} packs to 0x0002FFFF.
constexpr std::uint32_t PackSize(Size size)
{
    return std::uint32_t(std::uint16_t(size.width)) | (std::uint32_t(std::uint16_t(size.height)) << 16);
}

constexpr Size UnpackSize(std::uint32_t packed)
{
    // Each half is read back as signed, so 0x0002FFFF gives {-1, 2}. Packing and unpacking
    // round-trip for every Size.
    return {static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>(packed >> 16)};
}

// Sizes are 16-bit: wider intermediate results wrap as they are stored.
constexpr std::int16_t ToS16(std::int32_t value)
{
    // Keeps the low 16 bits and reads them as signed: 40000 becomes 40000 - 65536 = -25536, and
    // 70000 becomes 4464.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// Type codes of the widget records.
enum TypeCode : std::int32_t
{
    // These are the codes stored in widget records, so each enumerator's number is fixed. Codes
    // not listed here (7, 8, 12, 20, 21, 25, 27, 28) have no name.
    kTypeCommand = 1,
    kTypeMacro = 2,
    kTypeSettingValue = 3,
    kTypeTextBox = 4,
    kTypeSet = 5,
    kTypeSound = 6,
    kTypePicture = 9,
    kTypePointer10 = 10,
    kTypeDialog = 11,
    kTypePlain13 = 13,
    kTypeEditBox = 14,
    kTypeStyle = 15,
    kTypeFont = 16,
    kTypeSlider = 17,
    kTypeSliderHandle = 18,
    kTypeListBox = 19,
    kTypeProgress = 22,
    kTypeMacro23 = 23,
    kTypeSelector = 24,
    kTypeMapScale = 26,
    kTypeVerticalBox = 29,
    kTypeHorizontalBox = 30,
    kTypeBitmapBackground = 31,
    kTypeSolidBackground = 32,
    kTypeGradientBackground = 33,
    kTypeTableLayout = 34,
    kTypeHue = 35,
    kTypeSaturation = 36,
    kTypeBrightness = 37,
    kTypeTrafficBar = 38,
    kTypeTableLayoutDynamic = 39,
    kTypeListBoxMultiSize = 40,
};

// Takes a raw int32 rather than TypeCode, so a value read from a record can be tested without a
// cast.
constexpr bool IsListBoxType(std::int32_t type)
{
    return type == kTypeListBox || type == kTypeListBoxMultiSize;
}

constexpr bool IsSliderType(std::int32_t type)
{
    // The hue, saturation and brightness types count as sliders along with the plain slider.
    return type == kTypeSlider || type == kTypeHue || type == kTypeSaturation || type == kTypeBrightness;
}

// Behaviour flags: what a widget does at run time.
namespace behaviour
{
// Single bits that combine in one word; 0x40, 0x80 and 0x200 to 0x800 have no name here.
constexpr std::uint32_t kVisible = 0x1;
constexpr std::uint32_t kHasChildren = 0x2;
constexpr std::uint32_t kCommand = 0x4;
constexpr std::uint32_t kNeedsRedraw = 0x8;
constexpr std::uint32_t kPressed = 0x10;
constexpr std::uint32_t kMarkedForRemoval = 0x20;
constexpr std::uint32_t kDialog = 0x100;
constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kDisabled = 0x2000;
constexpr std::uint32_t kSelectedRow = 0x4000;
} // namespace behaviour

// Property mask bits: which properties a record carries or a setter has set.
namespace prop
{
// The property bits use all 32 bits of the mask, the top one included, so the mask must stay
// unsigned 32-bit.
constexpr std::uint32_t kId = 0x1;
constexpr std::uint32_t kType = 0x2;
constexpr std::uint32_t kActions = 0x4;
constexpr std::uint32_t kChildren = 0x8;
constexpr std::uint32_t kLinkId = 0x10;
constexpr std::uint32_t kText = 0x20;
constexpr std::uint32_t kSoundName = 0x40;
constexpr std::uint32_t kBitmapName = 0x80;
constexpr std::uint32_t kBitmapName1 = 0x100;
constexpr std::uint32_t kBitmapNameDisabled = 0x200;
constexpr std::uint32_t kOption = 0x400;
constexpr std::uint32_t kColor = 0x800;
constexpr std::uint32_t kColor2 = 0x1000;
constexpr std::uint32_t kPlacement = 0x2000;
constexpr std::uint32_t kSize = 0x4000;
constexpr std::uint32_t kNeighbour1 = 0x8000;
constexpr std::uint32_t kNeighbour2 = 0x10000;
constexpr std::uint32_t kClassValue = 0x20000;
constexpr std::uint32_t kValue = 0x40000;
constexpr std::uint32_t kBackgroundColor = 0x80000;
constexpr std::uint32_t kBackgroundColor2 = 0x100000;
constexpr std::uint32_t kVertical = 0x200000;
constexpr std::uint32_t kBorderWidth = 0x400000;
constexpr std::uint32_t kColor3 = 0x800000;
constexpr std::uint32_t kKind13 = 0x1000000;
constexpr std::uint32_t kBackgroundColor1State1 = 0x2000000;
constexpr std::uint32_t kBackgroundColor1Disabled = 0x4000000;
constexpr std::uint32_t kBackgroundColor2State1 = 0x8000000;
constexpr std::uint32_t kBackgroundColor2Disabled = 0x10000000;
constexpr std::uint32_t kEnabled = 0x20000000;
// LoadResources honours m_ownContainerTag only while this bit is set.
constexpr std::uint32_t kContainerTag = 0x40000000;
constexpr std::uint32_t kExtended = 0x80000000;
} // namespace prop

// Extended mask bits.
namespace ext
{
// A separate word from the property mask: the same bit value means different things in the two.
constexpr std::uint32_t kMargins = 0x1;
constexpr std::uint32_t kType10Value = 0x2;
constexpr std::uint32_t kStyleNormal = 0x4;
constexpr std::uint32_t kStyleState1 = 0x8;
constexpr std::uint32_t kStyleDisabled = 0x10;
constexpr std::uint32_t kContainerCentre = 0x20;
constexpr std::uint32_t kTableSize = 0x40;
constexpr std::uint32_t kSizeFromContent = 0x80;
constexpr std::uint32_t kFixedSize = 0x100;
constexpr std::uint32_t kLimitByContent = 0x200;
constexpr std::uint32_t kAttach = 0x400;
constexpr std::uint32_t kGenerateCells = 0x800;
constexpr std::uint32_t kFixedMargins = 0x1000;
constexpr std::uint32_t kTwoDimensional = 0x2000;
constexpr std::uint32_t kClassPair1 = 0x4000;
constexpr std::uint32_t kClassPair2 = 0x8000;
constexpr std::uint32_t kBorderSides = 0x10000;
constexpr std::uint32_t kStyleOption = 0x20000;
constexpr std::uint32_t kColourStyle2 = 0x40000;
constexpr std::uint32_t kCellSpacing = 0x80000;
constexpr std::uint32_t kAlignXKey = 0x100000;
constexpr std::uint32_t kAlignYKey = 0x200000;
constexpr std::uint32_t kCutAtCommas = 0x400000;
constexpr std::uint32_t kFontList1 = 0x800000;
constexpr std::uint32_t kFontList2 = 0x1000000;
constexpr std::uint32_t kColourStyle1 = 0x2000000;
constexpr std::uint32_t kWidthPercent = 0x4000000;
constexpr std::uint32_t kHeightPercent = 0x8000000;
} // namespace ext

// Binding flags: which fields of a list row come from data; for dialogs, the dialog flags.
namespace bind
{
// A 16-bit word. LoadResources skips loading a bitmap or sound whose name flag is set here.
constexpr std::uint16_t kText = 0x1;
constexpr std::uint16_t kBitmapName = 0x2;
constexpr std::uint16_t kBitmapName1 = 0x4;
constexpr std::uint16_t kSoundName = 0x8;
constexpr std::uint16_t kNeighbour1 = 0x10;
constexpr std::uint16_t kNeighbour2 = 0x20;
constexpr std::uint16_t kValue = 0x40;
constexpr std::uint16_t kActions = 0x80;
constexpr std::uint16_t kBitmapNameDisabled = 0x100;
constexpr std::uint16_t kEnabled = 0x200;
constexpr std::uint16_t kStyleNormal = 0x400;
constexpr std::uint16_t kStyleState1 = 0x800;
constexpr std::uint16_t kStyleDisabled = 0x1000;
constexpr std::uint16_t kAlignX = 0x2000;
constexpr std::uint16_t kAlignY = 0x4000;

// The dialog flags reuse the values of kText and kBitmapName in the same word.
constexpr std::uint16_t kDialogOverlay = 0x1;
constexpr std::uint16_t kDialogNoBackdrop = 0x2;
} // namespace bind

// The three backgrounds of a widget.
enum BackgroundState : int
{
    // The values 0 to 2 serve as array indices; loops over the other states run from kState1 to
    // kStateDisabled.
    kStateNormal = 0,
    kState1 = 1,
    kStateDisabled = 2,
};

// Action triggers.
enum Trigger : std::uint32_t
{
    // Values 5 to 9 have no name here.
    kTriggerFrame = 0,
    kTriggerMouseDown = 1,
    kTriggerMouseUp = 2,
    kTriggerDialogInit = 3,
    kTriggerDialogDeinit = 4,
    kTriggerDialogLaidOut = 10,
};

} // namespace gui::widget
