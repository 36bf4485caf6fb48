#include "libs/gui/widget/ListBoxMultiSize.h"

namespace gui::widget
{

ListBoxMultiSize::ListBoxMultiSize()
{
    m_rows.max_load_factor(1.0f);
}

ListBoxMultiSize::~ListBoxMultiSize() = default;

void ListBoxMultiSize::ClearRowTable()
{
    m_rows.clear();
}

} // namespace gui::widget
