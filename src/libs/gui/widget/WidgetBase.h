#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/graphics/canvas/ClipRect.h"
#include "libs/gui/widget/WidgetTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Asound;
class ActrlSez;

namespace common::util
{
class StringTable;
}

namespace graphics
{
class Bitmap;
class Canvas;
} // namespace graphics

namespace gui::widget
{

class DataRecord;
class RecordReader;

// Fields that only some widget classes hold. The record reader and the cloning hand them to the widget
// by name; a class keeps those it has and ignores the rest, so a record can never write a member that
// the object lacks.
enum class ClassField
{
    SliderOptions,   // slider option byte
    SliderBase,      // slider base value
    RowTemplate,     // list row template id
    RowsAreChildren, // a list whose rows are its record's children
    StyleA,          // style values a..g and the style option
    StyleB,
    StyleC,
    StyleD,
    StyleE,
    StyleF,
    StyleG,
    StyleOption,
    ContainerCentre, // centre the remainder
    TableSize,       // rows, columns
    GenerateCells,
    CellSpacing,
    GradientColour3, // end colour, first value kept as its initial colour
    TwoDimensional,
    ClassPair1, // the two 32-bit values of extended bit 0x4000
    ClassPair2, // and of 0x8000
    TextMultiLine,
    TextVerbatim,
    TextCutAtCommas,
    EditMultiLine,
    SetOrientation,
};

// The two value pairs of extended record bits 0x4000 and 0x8000 that list, text and edit boxes carry:
// stored and copied only.
struct ClassPairs
{
    std::uint32_t values[4] = {};
    // Keeps the pair of a ClassPair field; false for any other field.
    bool Take(ClassField field, std::uint32_t a, std::uint32_t b);
};

// The base of every GUI control: the properties a widget record sets, the behaviour flags, placement
// and size, three backgrounds (normal, pressed, disabled), the action table, the child list and two
// neighbour links. Widgets refer to each other by 32-bit id only; every lookup goes through the
// active control registry. The virtual operations stand in their slot order. Lives on the GUI thread.
class WidgetBase
{
public:
    WidgetBase();
    WidgetBase(const WidgetBase&) = delete;
    WidgetBase& operator=(const WidgetBase&) = delete;

    // The widget of a type code (a plain WidgetBase for codes without a class of their own).
    static std::unique_ptr<WidgetBase> Create(std::int32_t type);

    // --- virtual operations, slot order ---
    virtual void InitFlags();
    virtual bool CopyStateFrom(WidgetBase& other);
    virtual ~WidgetBase();
    virtual void ComputePlacement(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h,
                                  std::int32_t parentX, std::int32_t parentY, std::int32_t parentW,
                                  std::int32_t parentH);
    virtual void ApplyProperties(std::uint32_t newId, WidgetBase& source);
    virtual std::int32_t GetMemorySize();
    virtual bool OnMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenW, std::int32_t screenH);
    virtual bool OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY);
    virtual bool OnMouseUp(std::int32_t x, std::int32_t y);
    virtual std::int32_t GetTextW(std::u16string& out);
    virtual void GetScrollOffset(std::int32_t& dx, std::int32_t& dy);
    virtual void Invalidate();
    virtual void Measure(Size& out, float sx, float sy);
    virtual void Arrange();
    virtual void MoveChildren(float sx, float sy);
    virtual void SetSize(Size size, bool force);
    virtual void GetContentSize(Size& out);
    virtual std::int32_t GetItemCount();
    virtual void SetBitmap(graphics::Bitmap* bitmap);
    virtual const char* GetBitmapName();
    virtual void SetBitmapName(const char* name, bool bound);
    virtual graphics::Bitmap* GetBitmap();
    virtual common::string::Utf8String* GetBitmapNameRecord();
    virtual void SetBackgroundColor(std::uint32_t colour);
    virtual void SetBackgroundColor2(std::uint32_t colour);
    virtual std::uint32_t GetBackgroundColor();
    virtual std::uint32_t GetBackgroundColor2();
    virtual std::uint16_t GetBackgroundValue();
    virtual void SetBackgroundValue(std::uint16_t width);
    virtual void SetText(const char* text, std::size_t length, bool bound);
    virtual const char* GetText();
    virtual bool HasText();
    virtual common::string::Utf8String* GetTextRecord();
    virtual common::string::Utf8String* EnsureTextRecord(bool create);
    virtual void SetValue(std::int32_t value, bool bound);
    virtual std::int32_t GetValue();
    virtual void SetOptionFlags(std::uint8_t flags);
    virtual void SetColor(std::uint32_t colour);
    virtual std::uint32_t GetColor();
    virtual void SetColor2(std::uint32_t colour);
    virtual std::uint32_t GetColor2();
    virtual void SetColor3(std::uint32_t colour);
    virtual std::uint32_t GetColor3();
    virtual void SetOptionFlag(bool on);
    virtual bool GetOptionFlag();
    virtual void SetMaximum(std::int32_t maximum);
    virtual std::int32_t GetMaximum();
    virtual void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                      const graphics::ClipRect* clip);
    virtual void Update();
    virtual bool LimitHeight(std::int32_t amount);

    // Fields of the larger classes (see ClassField); the base holds none of them.
    virtual void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b);
    virtual void AddFontName(int list, const std::string& name);
    // Data a class reads after the extended groups of its record (the Set's own section).
    virtual void LoadClassSection(RecordReader& reader);
    // Builds what a text box shows from its text; nothing for other classes.
    virtual void RebuildText();

    // --- members' defaults and clean-up ---
    void Init();
    // Frees actions, children, texts, sound, owned backgrounds and style names and takes the counted
    // size off the active registry's memory total.
    void Clear();
    // Brings the active registry's memory total up to the widget's present size.
    void UpdateMemory();

    void SetType(std::int32_t type);

    // --- records ---
    // Reads a whole record; the base load also applies id, type and link id. Always true.
    bool Load(RecordReader& reader, bool base);
    // Reads mask, binding flags, id, type, link id, sound name and value only.
    bool LoadHeader(RecordReader& reader);
    // Clears the widget and loads its generic record and, when present, its set record from the
    // container of the tag in the resource set.
    bool LoadFromContainer(std::uint32_t tag, std::int32_t ident, std::int32_t set);
    // Loads the background bitmaps and the sound from the container of the tag (or the widget's own).
    bool LoadResources(std::uint32_t tag);
    bool NeedsResources();

    // --- actions ---
    // Appends an action whose argument words are 0 until the caller fills them.
    void AddAction(std::uint32_t target, std::uint32_t trigger, std::uint32_t argumentCount);
    std::uint32_t GetActionCount() const { return m_actionCount; }
    std::uint32_t GetActionTarget(std::uint32_t i) const;
    std::uint32_t GetActionTrigger(std::uint32_t i) const;
    std::span<const std::uint32_t> GetActionArguments(std::uint32_t i) const;
    std::span<const std::uint32_t> GetActionWords() const { return m_actionWords; }
    std::span<std::uint32_t> MutableActionArguments(std::uint32_t i);
    void ClearActions();
    // Appends the actions of an action text ("[TRIGGER]target;argument;...").
    void AddActionsFromText(std::string_view text);
    // Rebuilds the action table from a template and data (a record, or a string-table row).
    void ParseActions(WidgetBase& templ, const DataRecord* record);
    void ParseActionsFromRow(WidgetBase& templ, std::size_t row, const common::util::StringTable& table);
    // Replaces the copy's bound sound and bitmap names (the template's binding bits) with the values
    // that the template's names key in a data record, or in a string-table row (where an empty cell is
    // absent); an absent value empties the name. True when any value was found.
    static bool BindFields(WidgetBase& copy, WidgetBase& templ, const DataRecord* record);
    static bool BindRowFields(WidgetBase& copy, WidgetBase& templ, std::int32_t row,
                              const common::util::StringTable* table);
    // True when the stored table has word count >= 3 x actions and non-decreasing offsets inside the
    // argument words.
    static bool IsWellFormed(std::uint32_t actionCount, std::span<const std::uint32_t> words);

    // --- children ---
    void AddChild(std::uint32_t id);
    std::int32_t IndexOfChild(std::uint32_t id) const;
    void RemoveChild(std::uint32_t id);
    void ClearChildren();
    std::uint32_t GetChild(std::int32_t index, bool all) const;
    void SelectChild(std::int32_t index);
    void ResetWindow();
    std::span<const std::uint32_t> GetChildren() const { return m_children; }
    std::span<std::uint32_t> MutableChildren() { return m_children; }
    // The ids of the children in the visible window, in window order.
    std::vector<std::uint32_t> VisibleChildIds() const;
    // The widgets of the children in the visible window (or all), found in the active registry.
    std::vector<WidgetBase*> VisibleChildren() const;
    std::vector<WidgetBase*> AllChildren() const;
    // Visible (flag 0x1) and not marked for removal.
    bool IsShown() const;
    // The first and second neighbour that the active registry holds.
    std::vector<WidgetBase*> NeighbourWidgets() const;
    // What the layout passes visit: the children (when the widget has them; the visible window when
    // shownOnly) and both neighbours; with shownOnly only those that are shown.
    std::vector<WidgetBase*> LayoutParts(bool shownOnly) const;

    // --- backgrounds ---
    WidgetBase* GetBackground(int state) const { return m_background[state]; }
    bool IsBackgroundShared(int state) const { return m_backgroundShared[state]; }
    // Makes sure the background of the state has the type (31 bitmap, 32 solid); returns it.
    WidgetBase* EnsureBackground(int state, std::int32_t type);
    // Shares another widget's background (owned by someone else).
    void ShareBackground(int state, WidgetBase* background);
    void SetBitmapForState(int state, graphics::Bitmap* bitmap);
    void SetBitmapNameForState(int state, const char* name, bool bound);
    const char* GetBitmapNameForState(int state);
    graphics::Bitmap* GetBitmapOfState(int state) const;
    void SetBackgroundColorForState(int state, std::uint32_t colour);
    void SetBackgroundColor2ForState(int state, std::uint32_t colour);
    std::uint32_t GetBackgroundColorForState();
    std::uint32_t GetBackgroundColor2ForState();
    // The background of the present state (disabled, pressed, normal), or null.
    WidgetBase* PresentBackground() const;
    bool HasBitmapBackground() const;
    bool IsBitmapBackground(int state) const;

    void SetStyleId(std::uint32_t id, int state);
    void SetStyleName(int state, const std::string& name);
    void ApplyStyleBackground(int state);
    bool IsStyleBound(int state) const;
    static std::uint32_t StyleColour(std::uint32_t styleId);

    // --- other setters ---
    void SetSecondNeighbour(std::uint32_t id, bool bound);
    void SetSoundName(const char* name, bool bound);
    void SetEnabled(std::int32_t value, bool bound);
    void SetTextUtf8(const char* text);
    const char* GetSoundName() const;
    Asound* GetSound() const { return m_sound.get(); }
    void SetSound(std::unique_ptr<Asound> sound);

    // --- searches ---
    WidgetBase* FindColourStyled();
    WidgetBase* FindListBox();
    WidgetBase* FindDialogAncestor();

    // --- layout helpers ---
    // The widget's rectangle placed in the parent's rectangle (ComputePlacement).
    graphics::ClipRect PlacementIn(const graphics::ClipRect& parent);
    // The widget's size plus its scaled margins (width + left + right, height + top + bottom).
    void GetPaddedSize(Size& out) const { out = _AddMargins(m_size); }
    Size _AddMargins(Size size) const;
    // The scaled size of the design size (Measure's rule).
    Size ScaledInitialSize() const;
    void ScaleMargins();
    // Places the widget in its parent from its initial placement words: scaled, attached, and moved
    // inwards by its own margins.
    void PlaceByMargins(float sx, float sy);
    bool IsSizedFromContentOnly() const { return m_sizeFromContent && !m_limitByContent; }

    void MarkRedraw() { m_flags |= behaviour::kNeedsRedraw; }
    bool IsDialog() const { return (m_flags & behaviour::kDialog) != 0; }
    bool IsDisabled() const { return (m_flags & behaviour::kDisabled) != 0; }

    // Pairs of a record (colours and the like) give their second value while this switch is set.
    static void SetAlternateValues(bool on);
    static bool AlternateValues();

    // --- members (the registry, the engine and the layout passes work on them directly) ---
    std::uint32_t m_mask = 0;
    std::uint32_t m_extMask = 0;
    std::uint16_t m_binding = 0;
    std::uint32_t m_id = 0;
    std::int32_t m_type = 0;
    std::uint32_t m_linkId = 0;
    std::uint32_t m_xWord = 0;
    std::uint32_t m_yWord = 0;
    std::uint32_t m_neighbour1 = 0;
    std::uint32_t m_dialogLink = 0;
    std::uint32_t m_neighbour2 = 0;
    std::uint32_t m_classValue = 0;
    std::int32_t m_value = 0;
    std::uint8_t m_optionByte = 0;
    std::uint8_t m_type10Byte = 0;
    bool m_limitByContent = false;
    bool m_sizeFromContent = false;
    bool m_fixedSize = false;
    bool m_fixedMargins = false;
    bool m_fixedPosition = false;
    bool m_vertical = false;
    std::uint32_t m_initialXWord = 0;
    std::uint32_t m_initialYWord = 0;
    bool m_layoutPending = false;
    bool m_widthPercent = false;
    bool m_heightPercent = false;
    std::uint16_t m_kind = 0xFFFF;
    std::int32_t m_enabled = 1;
    Size m_size;
    Size m_measured;
    Size m_content;
    Size m_initial;
    bool m_attachLeft = false;
    bool m_attachRight = false;
    bool m_attachTop = false;
    bool m_attachBottom = false;
    // Margins: left, right, top, bottom.
    std::int16_t m_designMargin[4] = {};
    std::int16_t m_margin[4] = {};
    std::int16_t m_classExtra[4] = {};
    bool m_borderLeft = true;
    bool m_borderRight = true;
    bool m_borderTop = true;
    bool m_borderBottom = true;
    std::uint32_t m_styleId[3] = {};
    std::uint32_t m_ownContainerTag = 0;
    std::uint32_t m_colour = 0;
    std::uint32_t m_colourStyle2 = 0;
    std::uint32_t m_colourStyle1 = 0;
    std::int32_t m_savedListPosition = 0;
    std::int32_t m_countedSize = 0;
    std::uint32_t m_flags = 0;
    std::uint32_t m_parentId = 0;
    std::int32_t m_windowFirst = -1;
    std::int32_t m_windowCount = -1;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    std::uint32_t m_alignXKey = 0;
    std::uint32_t m_alignYKey = 0;
    // A text box copy that holds data text (set by row binding).
    bool m_dataText = false;

    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;
    static constexpr int kTop = 2;
    static constexpr int kBottom = 3;

protected:
    // What WidgetBase owns besides the object: texts, sound, owned backgrounds.
    std::int32_t OwnedDataSize();
    // Reads a record's pair (two u32) and picks the value in use.
    static std::uint32_t ReadPair(RecordReader& reader);

private:
    static bool _BindNameFields(WidgetBase& copy, WidgetBase& templ,
                                const std::function<std::optional<std::string_view>(std::uint32_t)>& find);
    // The value that property bit 0x400000 carries for this widget's type: a dialog's kind, a text or
    // edit box's multi-line flag, any other widget's border width. Loading and copying both use them.
    void _SetTypeValue(std::uint32_t value);
    std::uint32_t _GetTypeValue();
    void _LoadGroups(RecordReader& reader, bool base);
    void _LoadExtended(RecordReader& reader, std::int32_t type);
    void _LoadActions(RecordReader& reader);
    void _LoadChildren(RecordReader& reader);
    void _ReplaceBackground(int state, WidgetBase* background, bool shared);
    void _DeleteOwnedBackgrounds();
    void _AppendParsedActions(const WidgetBase& templ,
                              const std::function<std::string_view(std::uint32_t)>& lookup);

    std::uint32_t m_actionCount = 0;
    std::vector<std::uint32_t> m_actionWords;
    std::vector<std::uint32_t> m_children;
    std::unique_ptr<common::string::Utf8String> m_text;
    std::unique_ptr<common::string::Utf8String> m_soundName;
    std::unique_ptr<common::string::Utf8String> m_styleName[3];
    std::unique_ptr<Asound> m_sound;
    WidgetBase* m_background[3] = {};
    bool m_backgroundShared[3] = {true, true, true};
};

// The scale factors of a screen size against the active registry's design size.
void ScaleFactors(std::int32_t width, std::int32_t height, float& sx, float& sy);
// A length made 3/2 as long when the active registry's size mode is 1.
std::int16_t ScaleLength(std::int16_t length);
// Lays a top-level widget out to a screen size: mode 0 sizes it, mode 1 only arranges it.
void LayoutTopLevel(int mode, std::int32_t width, WidgetBase& widget, std::int32_t height);

// Placement words: bit 31 centre, bit 30 far edge, bit 29 percent, bits 0-28 a signed offset.
namespace placement
{
constexpr std::uint32_t kCentre = 0x80000000;
constexpr std::uint32_t kFarEdge = 0x40000000;
constexpr std::uint32_t kPercent = 0x20000000;
constexpr std::uint32_t kFlags = 0xE0000000;
constexpr std::uint32_t kOffsetMask = 0x1FFFFFFF;

constexpr std::int32_t Offset(std::uint32_t word)
{
    return static_cast<std::int32_t>(word << 3) >> 3;
}

constexpr std::uint32_t WithOffset(std::uint32_t word, std::int32_t offset)
{
    return (word & kFlags) | (static_cast<std::uint32_t>(offset) & kOffsetMask);
}
} // namespace placement

} // namespace gui::widget
