/*
 * Tests for loading widget records. Each test builds a record with WidgetRecordWriter or by hand,
 * has WidgetBase::Create make the widget for a type, and reads the record through a
 * BufferRecordReader. It then checks the fields and the bytes left over. The fixture makes a fresh
 * ActrlSez registry active for each test and turns off the static alternate-values switch
 * afterwards, so no test leaks state into the next. Cases cover which groups a type reads, which
 * class a value ends in, copies made with ApplyProperties, truncated strings, header-only loads,
 * and counts or tables that do not fit their record.
 */
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/EditBox.h"
#include "libs/gui/widget/Font.h"
#include "libs/gui/widget/GradientBackground.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/RecordReader.h"
#include "libs/gui/widget/Set.h"
#include "libs/gui/widget/Style.h"
#include "libs/gui/widget/TextBox.h"
#include "support/LogCapture.h"
#include "tools/map_writer/WidgetRecordWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using gui::widget::BufferRecordReader;
using gui::widget::WidgetBase;
using W = tools::map_writer::WidgetRecordWriter;

// Views the string's bytes as unsigned bytes without copying, so the string must outlive any
// reader built on the span.
std::span<const std::uint8_t> Span(const std::string& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Loads the bytes into a widget of the type's class; `left` receives the bytes not consumed.
std::unique_ptr<WidgetBase> Loaded(std::int32_t type, const std::string& bytes, bool base = true,
                                   std::uint64_t* left = nullptr)
{
    // Create picks the class from the type; tests that later dynamic_cast the result to a
    // reference get std::bad_cast if the class is not the one they expect.
    auto widget = WidgetBase::Create(type);
    BufferRecordReader reader(Span(bytes));
    // `base` chooses a full load or an overlay load; the first test shows what an overlay leaves
    // alone.
    widget->Load(reader, base);
    // Remaining counts the bytes the load did not consume, so zero means the record was read
    // exactly.
    if (left != nullptr)
        *left = reader.Remaining();
    return widget;
}

class WidgetRecordTest : public testing::Test
{
protected:
    // Each test gets its own registry as the active one, and the registry lives exactly as long as
    // the fixture.
    void SetUp() override { ActrlSez::SetActive(&m_registry); }
    void TearDown() override
    {
        // Alternate values is a static switch; resetting it here keeps a test that turns it on
        // from changing how later tests read pairs.
        WidgetBase::SetAlternateValues(false);
        ActrlSez::SetActive(nullptr);
    }

    ActrlSez m_registry{nullptr};
};

TEST_F(WidgetRecordTest, BaseLoadAppliesIdentityOverlayDoesNot)
{
    // The same record is loaded twice: once as a base load into a type-4 widget, and once as an
    // overlay into a widget whose id and type were set beforehand.
    const std::string bytes = W().Id(0x1234).Type(4).Text("hello").Binding(0x40).Bytes();
    auto widget = Loaded(4, bytes);
    EXPECT_EQ(widget->m_id, 0x1234u);
    EXPECT_EQ(widget->m_type, 4);
    EXPECT_STREQ(widget->GetText(), "hello");

    auto overlay = WidgetBase::Create(9);
    overlay->SetType(9);
    overlay->m_id = 7;
    BufferRecordReader reader(Span(bytes));
    // With base false the record's id and type are read past but not applied, while text and
    // binding still are, and the whole record is consumed.
    overlay->Load(reader, false);
    EXPECT_EQ(overlay->m_id, 7u);
    EXPECT_EQ(overlay->m_type, 9);
    EXPECT_EQ(overlay->m_mask, 0x23u);
    EXPECT_EQ(overlay->m_binding, 0x40);
    EXPECT_STREQ(overlay->GetText(), "hello");
    EXPECT_EQ(reader.Remaining(), 0u);
}

// Groups that depend on the type read different lengths; each record must be consumed exactly.
TEST_F(WidgetRecordTest, TypeConditionsDecideWhatIsRead)
{
    struct Case
    {
        const char* name;
        std::int32_t type;
        std::string bytes;
    };
    // Each case pairs a type with a record holding one group whose length depends on that type: a
    // word, a pair, a flag, or an empty payload when the type skips that group. Any misjudged
    // length leaves bytes over.
    const std::vector<Case> cases = {
        {"slider maximum is one word", 17, W().Type(17).Maximum(40).Bytes()},
        {"text box colour is a pair", 4, W().Type(4).Colour(0xFF112233).Bytes()},
        {"centre flag only for containers", 4, W().Type(4).Ext(0x20, "").Bytes()},
        {"centre flag of a box", 29, W().Type(29).Ext(0x20, W::Bool(true)).Bytes()},
        {"table size", 34, W().Type(34).Ext(0x40, W::U32(2) + W::U32(3)).Bytes()},
        {"gradient end colour is a pair", 33, W().Type(33).Field(0x200000, W::Pair(1, 2)).Bytes()},
        {"vertical flag is one word", 4, W().Type(4).Vertical(true).Bytes()},
        {"kind of type 13", 13, W().Type(13).Field(0x1000000, W::U32(5)).Bytes()},
        {"no kind for others", 9, W().Type(9).Field(0x1000000, "").Bytes()},
        {"font names", 16, W().Type(16).Ext(0x800000, W::U32(2) + W::Str("a") + W::Str("bc")).Bytes()},
        {"font names only for fonts", 4, W().Type(4).Ext(0x800000, "").Bytes()},
        {"class pairs for any type", 9,
         W().Type(9).Ext(0x4000, W::Pair(1, 2)).Ext(0x8000, W::Pair(3, 4)).Bytes()},
        {"set section", 5, W().Type(5).Trailer(W::U32(0x5) + W::Str("first") + W::U32(7)).Bytes()},
    };
    for (const Case& c : cases)
    {
        // Starting from a nonzero value shows that a passing check comes from Loaded writing the
        // remainder.
        std::uint64_t left = 99;
        Loaded(c.type, c.bytes, true, &left);
        EXPECT_EQ(left, 0u) << c.name;
    }
}

// Records spelled out byte by byte: mask 0x802 (type, then colour or maximum) and mask 0x3.
TEST_F(WidgetRecordTest, HandAssembledRecords)
{
    // The explicit length is required because the literals hold zero bytes, which would otherwise
    // end the string early; 4+2+1+4 gives 11 here, and one more word gives 15 for the text box.
    const std::string slider("\x02\x08\x00\x00"
                             "\x00\x00"
                             "\x11"
                             "\x28\x00\x00\x00",
                             11);
    const std::string text("\x02\x08\x00\x00"
                           "\x00\x00"
                           "\x04"
                           "\x01\x00\x00\x00"
                           "\x02\x00\x00\x00",
                           15);
    std::uint64_t left = 1;
    Loaded(17, slider, true, &left);
    EXPECT_EQ(left, 0u);
    auto box = Loaded(4, text, true, &left);
    EXPECT_EQ(left, 0u);
    // The text box reads its colour as a pair and keeps the first word by default, so the pair 1,
    // 2 yields 1.
    EXPECT_EQ(box->GetColor(), 1u);

    const std::string idAndType("\x03\x00\x00\x00"
                                "\x00\x00"
                                "\x78\x56\x34\x12"
                                "\x09",
                                11);
    auto picture = Loaded(9, idAndType);
    // The id bytes 78 56 34 12 give 0x12345678, so words in the record are read low byte first.
    EXPECT_EQ(picture->m_id, 0x12345678u);
    EXPECT_EQ(picture->m_type, 9);
    EXPECT_EQ(picture->m_mask, 0x3u);
}

TEST_F(WidgetRecordTest, FieldsLandInTheirClasses)
{
    auto slider = Loaded(17, W().Type(17).Maximum(40).Bytes());
    // The slider's maximum takes the place a colour takes for the text box, yet the slider's
    // colour stays 0.
    EXPECT_EQ(slider->GetColor(), 0u);

    auto dialog = Loaded(11, W().Type(11).Neighbour1(0x77).Field(0x400000, W::U32(0x12302)).Bytes());
    // For a dialog the first neighbour value goes into m_dialogLink, and m_neighbour1 is left 0.
    EXPECT_EQ(dialog->m_neighbour1, 0u);
    EXPECT_EQ(dialog->m_dialogLink, 0x77u);
    // Only the low 16 bits of the kind word are kept: 0x12302 is stored as 0x2302.
    EXPECT_EQ(dialog->m_kind, 0x2302);
    EXPECT_TRUE(dialog->IsDialog());

    auto gradient = Loaded(33, W().Type(33)
                                   .Field(0x200000, W::Pair(0xFF0000FF, 0))
                                   .Ext(0x2000, W::Bool(true))
                                   .Ext(0x4000, W::Pair(1, 0))
                                   .Ext(0x8000, W::Pair(10, 90))
                                   .Bytes());
    auto& g = dynamic_cast<gui::widget::GradientBackground&>(*gradient);
    EXPECT_EQ(g.m_colour3, 0xFF0000FFu);
    // The end colour is also kept as the initial colour, so both fields read 0xFF0000FF.
    EXPECT_EQ(g.m_initialColour3, 0xFF0000FFu);
    EXPECT_EQ(g.m_twoDimensional, 1);
    EXPECT_EQ(g.m_directionX, 1);
    EXPECT_EQ(g.m_startPercent, 10);
    EXPECT_EQ(g.m_endPercent, 90);

    auto list = Loaded(19, W().Type(19).Neighbour2(0xABC).Children({1, 2}).Bytes());
    auto& l = dynamic_cast<gui::widget::ListBox&>(*list);
    // In a list box the second neighbour becomes the row template, and a children list marks the
    // rows as children.
    EXPECT_EQ(l.m_rowTemplate, 0xABCu);
    EXPECT_EQ(l.m_neighbour2, 0u);
    EXPECT_EQ(l.m_rowsAreChildren, 1);

    auto font = Loaded(16, W().Type(16).Ext(0x1000000, W::U32(2) + W::Str("Sans") + W::Str("Bold")).Bytes());
    // Flag 0x1000000 fills the second font list, while 0x800000 fills the first, as the
    // bounded-count test shows.
    EXPECT_EQ(dynamic_cast<gui::widget::Font&>(*font).m_fonts2, (std::vector<std::string>{"Sans", "Bold"}));
}

// A copy made for a cloned row keeps every value whose meaning depends on the type, through the setters
// that loading uses: it must behave as the loaded widget does.
TEST_F(WidgetRecordTest, CopiesKeepTheTypeSpecificValues)
{
    struct Case
    {
        const char* name;
        std::int32_t type;
        std::string bytes;
        std::function<std::uint32_t(WidgetBase&)> probe;
        std::uint32_t expected;
    };
    // Edit boxes are checked first; anything else must be a text box, or the reference cast
    // throws.
    const auto multiLine = [](WidgetBase& w) -> std::uint32_t
    {
        if (auto* edit = dynamic_cast<gui::widget::EditBox*>(&w))
            return edit->IsMultiLine();
        return dynamic_cast<gui::widget::TextBox&>(w).IsMultiLine();
    };
    const std::vector<Case> cases = {
        {"multi-line edit box", 14, W().Type(14).Field(0x400000, W::U32(1)).Bytes(), multiLine, 1},
        {"multi-line text box", 4, W().Type(4).Field(0x400000, W::U32(1)).Bytes(), multiLine, 1},
        {"verbatim text box", 4, W().Type(4).Field(0x1000000, W::U32(1)).Bytes(),
         [](WidgetBase& w) -> std::uint32_t
         { return dynamic_cast<gui::widget::TextBox&>(w).m_textFlags & gui::widget::TextBox::kVerbatim; },
         gui::widget::TextBox::kVerbatim},
        {"dialog kind", 11, W().Type(11).Field(0x400000, W::U32(0x2302)).Bytes(),
         [](WidgetBase& w) -> std::uint32_t { return w.m_kind; }, 0x2302},
        {"border width", 9,
         W().Type(9).Field(0x80000, W::Pair(0xFF00FF00, 0xFF00FF00)).Field(0x400000, W::U32(3)).Bytes(),
         [](WidgetBase& w) -> std::uint32_t { return w.GetBackgroundValue(); }, 3},
        {"slider maximum", 17, W().Type(17).Maximum(40).Bytes(),
         [](WidgetBase& w) -> std::uint32_t { return static_cast<std::uint32_t>(w.GetMaximum()); }, 40},
        {"progress option flag", 22, W().Type(22).Field(0x800000, W::U32(1)).Bytes(),
         [](WidgetBase& w) -> std::uint32_t { return w.GetOptionFlag(); }, 1},
    };
    for (const Case& c : cases)
    {
        auto source = Loaded(c.type, c.bytes);
        // ASSERT stops the test when the loaded widget is already wrong, since comparing the copy
        // would then prove nothing.
        ASSERT_EQ(c.probe(*source), c.expected) << c.name << " as loaded";
        auto copy = WidgetBase::Create(c.type);
        // A freshly created widget of the same type takes the source's properties under the new id
        // 0x99.
        copy->ApplyProperties(0x99, *source);
        EXPECT_EQ(copy->m_id, 0x99u) << c.name;
        EXPECT_EQ(c.probe(*copy), c.expected) << c.name;
    }
}

// Values that only larger classes hold are read and dropped by a plain widget.
TEST_F(WidgetRecordTest, ClassValuesOfOtherClassesAreDropped)
{
    // Type 9 reads the pair under 0x4000 but does not keep it; the text after it still loading
    // shows the reader moved past the pair.
    auto plain = Loaded(9, W().Type(9).Ext(0x4000, W::Pair(0x11111111, 0x22222222)).Text("after").Bytes());
    EXPECT_EQ(plain->m_type, 9);
    EXPECT_STREQ(plain->GetText(), "after");
    for (std::int16_t extra : plain->m_classExtra)
        EXPECT_EQ(extra, 0);
}

TEST_F(WidgetRecordTest, LongStringsKeepTheirFirst1022Bytes)
{
    // A 2000-byte text is cut to 1022 bytes, and the value after it still reads 77, so the rest of
    // the long string is skipped rather than left in the stream.
    auto widget = Loaded(4, W().Type(4).Text(std::string(2000, 'x')).Value(77).Bytes());
    EXPECT_EQ(std::string(widget->GetText()), std::string(1022, 'x'));
    EXPECT_EQ(widget->GetValue(), 77);
}

TEST_F(WidgetRecordTest, HeaderReadsOnlyIdTypeSoundAndValue)
{
    const std::string bytes = W().Id(0x99).Type(6).Sound("beep.wav").Bytes();
    auto widget = WidgetBase::Create(6);
    BufferRecordReader reader(Span(bytes));
    // LoadHeader reads only the header fields, so a record holding just id, type and sound leaves
    // nothing behind.
    widget->LoadHeader(reader);
    EXPECT_EQ(widget->m_id, 0x99u);
    EXPECT_EQ(widget->m_type, 6);
    EXPECT_STREQ(widget->GetSoundName(), "beep.wav");
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST_F(WidgetRecordTest, AlternateValuesPickTheSecondOfEveryPair)
{
    const std::string bytes = W().Type(4).Field(0x800, W::Pair(1, 2)).Bytes();
    EXPECT_EQ(Loaded(4, bytes)->GetColor(), 1u);
    WidgetBase::SetAlternateValues(true);
    // With the switch on, the same pair 1, 2 gives the second word, 2.
    EXPECT_EQ(Loaded(4, bytes)->GetColor(), 2u);
}

TEST_F(WidgetRecordTest, StyleValuesFollowTheirRules)
{
    auto style = Loaded(15, W().Type(15)
                                .Neighbour1(5)
                                .Value(0)
                                .Field(0x20000, W::U32(0xFFFFFFFF))
                                .Ext(0x20000, W::Bool(true))
                                .Bytes());
    auto& s = dynamic_cast<gui::widget::Style&>(*style);
    // For a style, neighbour 5 ends in m_valueA and m_neighbour1 is cleared; m_valueB and m_valueC
    // stay 0 despite the all-ones word, the flag sets m_option to 1, and mask bits 0x60000 are
    // clear after loading.
    EXPECT_EQ(s.m_valueA, 5u);
    EXPECT_EQ(s.m_valueB, 0u);
    EXPECT_EQ(s.m_valueC, 0u);
    EXPECT_EQ(s.m_option, 1);
    EXPECT_EQ(s.m_mask & 0x60000u, 0u);
    EXPECT_EQ(s.m_neighbour1, 0u);
}

TEST_F(WidgetRecordTest, SetSectionAndDefaults)
{
    auto plain = Loaded(5, W().Type(5).Bytes());
    auto& defaults = dynamic_cast<gui::widget::Set&>(*plain);
    // Without a trailer a set keeps the defaults 50, 2 and 0 and an empty set mask.
    EXPECT_EQ(defaults.m_firstNumber, 50);
    EXPECT_EQ(defaults.m_secondNumber, 2);
    EXPECT_EQ(defaults.m_thirdNumber, 0);
    EXPECT_EQ(defaults.m_setMask, 0u);

    auto set = Loaded(5, W().Type(5)
                             .Field(0x200000, W::Pair(3, 4))
                             .Trailer(W::U32(0x13) + W::Str("one") + W::Str("two") + W::U32(8))
                             .Bytes());
    auto& s = dynamic_cast<gui::widget::Set&>(*set);
    // The pair 3, 4 gives orientation 3. The trailer mask 0x13 is stored as given, and its fields
    // fill both names and the third number, while the first number keeps its default of 50.
    EXPECT_EQ(s.GetOrientationValue(), 3);
    EXPECT_EQ(s.m_firstName, "one");
    EXPECT_EQ(s.m_secondName, "two");
    EXPECT_EQ(s.m_firstNumber, 50);
    EXPECT_EQ(s.m_thirdNumber, 8);
    EXPECT_EQ(s.m_setMask, 0x13u);
}

// Stored action tables are checked: a table that does not fit its words, claims more words than the
// record holds, or has offsets out of order is refused as a whole; the rest of the record still loads.
TEST_F(WidgetRecordTest, HostileActionTablesAreRefused)
{
    // The capture collects log lines on the Dialogs channel; the test expects one line for each
    // refused table.
    auto* log = new test_support::LogCapture("Dialogs", 1);
    struct Case
    {
        const char* name;
        std::string table;
    };
    const std::vector<Case> cases = {
        {"two actions in five words", W::U32(2) + W::U32(5) + std::string(20, '\1')},
        {"offsets going back", W::U32(2) + W::U32(8) + W::U32(1) + W::U32(2) + W::U32(0) + W::U32(0) +
                                   W::U32(2) + W::U32(1) + W::U32(9) + W::U32(9)},
        {"offset past the arguments", W::U32(1) + W::U32(4) + W::U32(1) + W::U32(0) + W::U32(2) + W::U32(9)},
        {"four billion words", W::U32(1) + W::U32(0xFFFFFFFF) + W::U32(1) + W::U32(0) + W::U32(0)},
    };
    for (const Case& c : cases)
    {
        // Flag 0x4 carries the action table, and the cases differ only in the table bytes.
        auto widget = Loaded(4, W().Type(4).Field(0x4, c.table).Bytes());
        EXPECT_EQ(widget->GetActionCount(), 0u) << c.name;
        EXPECT_TRUE(widget->GetActionWords().empty()) << c.name;
    }
    EXPECT_EQ(log->Take().size(), cases.size());
    delete log;

    // A valid table of two actions, the first with two arguments and the second with none, loads
    // in full, and the text after it is still read.
    auto good = Loaded(4, W().Type(4).Actions({{0x10, 1, {0x20, 0x30}}, {0x40, 2, {}}}).Text("t").Bytes());
    ASSERT_EQ(good->GetActionCount(), 2u);
    EXPECT_EQ(good->GetActionArguments(0).size(), 2u);
    EXPECT_TRUE(good->GetActionArguments(1).empty());
    EXPECT_STREQ(good->GetText(), "t");
}

TEST_F(WidgetRecordTest, CountsLargerThanTheRecordAreBounded)
{
    auto* log = new test_support::LogCapture("Dialogs", 1);
    // The child count claims 0x40000000 entries but only one word follows, so the list holds just
    // that one child.
    auto children = Loaded(8, W().Type(8).Field(0x8, W::U32(0x40000000) + W::U32(5)).Bytes());
    EXPECT_EQ(children->GetChildren().size(), 1u);
    // A font count near four billion with one string after it ends with two names in the first
    // list; each bounded count logs one line.
    auto fonts = Loaded(16, W().Type(16).Ext(0x800000, W::U32(0xFFFFFF00) + W::Str("x")).Bytes());
    EXPECT_EQ(dynamic_cast<gui::widget::Font&>(*fonts).m_fonts1.size(), 2u);
    EXPECT_EQ(log->Take().size(), 2u);
    delete log;
}

} // namespace
