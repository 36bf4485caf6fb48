#pragma once

#include "libs/gui/widget/ListBox.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

namespace gui::widget
{

// A list whose rows may have different lengths: every item is bound and measured once into a row
// table of lengths and content positions, and the list scrolls pixel by pixel over them.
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
    void ClearRowTable() override;

    RowTable m_rows;
};

} // namespace gui::widget
