#pragma once

#include "libs/gui/widget/ListBox.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

namespace gui::widget
{

// A list whose rows may have different lengths: every item is bound and measured once into a row
// table of lengths and content positions, and the list scrolls pixel by pixel over them, the last row
// ending at the end of the view.
class ListBoxMultiSize : public ListBox
{
public:
    struct RowRecord
    {
        std::int32_t item = 0;
        std::int16_t width = 0;
        std::int16_t height = 0;
        std::int32_t offset = 0;
    };
    struct ByItem
    {
    };
    using RowTable = boost::multi_index_container<
        RowRecord, boost::multi_index::indexed_by<
                       boost::multi_index::hashed_unique<
                           boost::multi_index::tag<ByItem>,
                           boost::multi_index::member<RowRecord, std::int32_t, &RowRecord::item>>,
                       boost::multi_index::sequenced<>>>;

    ListBoxMultiSize();
    ~ListBoxMultiSize() override;

    WidgetBase* GetRowWidget(AcsBlok* row, std::int32_t item) override;
    void SetContentLength(std::int32_t total, std::int32_t page) override;
    std::int32_t GetContentLength() override;
    void ClearRowTable() override;
    bool SnapsToRows() override;
    void GetRowSize(Size& out, std::uint32_t templateId) override;
    std::int32_t GetVisibleLength() override;
    void SetChildrenSize(Size size) override;
    void GetAxisSize(Size& size, bool both) override;
    void PageForward() override;
    void PageBack() override;
    std::int32_t GetCurrentPage() override;
    std::int32_t GetPageCount() override;
    bool UpdateVisibleRows() override;
    void ScrollToEnd() override;

    const RowTable& Rows() const { return m_rows; }

private:
    using Sequence = RowTable::nth_index<1>::type;

    void _BuildRowTable();
    Sequence::const_iterator _Find(std::int32_t item) const;

    RowTable m_rows;
};

} // namespace gui::widget
