#pragma once

#include "libs/gui/widget/DataRecord.h"
#include "libs/gui/widget/WidgetBase.h"

#include <memory>

namespace gui::widget
{

// A list of items drawn by row widgets, scrolled with the pointer with gliding, easing back at the
// ends and snapping to rows. The items are the list's own children, the records of its item table or
// the rows of a bound string table; the latter two are bound onto a small ring of copies of the row
// template, a few more than fit the view.
class ListBox : public WidgetBase
{
public:
    static constexpr std::uint32_t kScrollPressed = 0x1;
    static constexpr std::uint32_t kRowsBuilt = 0x2;
    static constexpr std::uint32_t kKinetic = 0x4;

    ListBox();
    ~ListBox() override;
    void InitFlags() override;
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    // Drops the row widgets (deleting the generated ones) and/or the bound data.
    void Reset(bool dropRows, bool dropData);
    virtual void ClearRowTable();

    std::int32_t ItemCount() const;
    DataSet& Items() { return *m_items; }
    void BindTable(std::shared_ptr<common::util::StringTable> table) { m_table = std::move(table); }

    std::uint32_t m_scrollFlags = kKinetic;
    std::int32_t m_offset = 0;
    std::int32_t m_contentLength = 0;
    std::int32_t m_velocity = 0;
    WidgetBase* m_scrollBar = nullptr;
    std::int32_t m_firstBound = -1;
    std::int32_t m_lastBound = -1;
    std::unique_ptr<DataSet> m_items;
    std::uint32_t m_rowTemplate = 0;
    std::int32_t m_rowLength = 0;
    std::int32_t m_lastPageLength = 0;
    std::int32_t m_visibleLength = 0;
    std::int32_t m_pageLength = 0;
    std::int32_t m_minOffset = 0;
    std::uint32_t m_timeStamp = 0;
    std::uint8_t m_useItemTable = 1;
    std::uint8_t m_rowsAreChildren = 0;
    std::int32_t m_placedChildren = 0;
    std::int32_t m_selectedRow = -1;
    std::uint32_t m_selectedId = 0;
    std::int32_t m_fitLengthLimit = -1;
    std::shared_ptr<common::util::StringTable> m_table;
    // The two value pairs a list record may carry (extended bits 0x4000 and 0x8000), kept as loaded.
    std::uint32_t m_classPairs[4] = {};
};

} // namespace gui::widget
