#include "libs/common/ui/IMapModel.h"

#include <vector>

namespace common::ui
{

bool IMapModel::AddListener(IMapModelListener& listener)
{
    return m_listeners.insert(&listener).second;
}

std::size_t IMapModel::RemoveListener(IMapModelListener& listener)
{
    return m_listeners.erase(&listener);
}

bool IMapModel::ActivateItem(std::shared_ptr<IMapItem> /*item*/)
{
    return false;
}

bool IMapModel::RemoveItem(std::shared_ptr<IMapItem> /*item*/)
{
    return false;
}

bool IMapModel::HandleCommand(std::uint32_t /*command*/)
{
    return false;
}

void IMapModel::NotifyListeners(const std::shared_ptr<IMapItem>& item) const
{
    // A listener may remove itself while it is told: work on a copy of the set.
    const std::vector<IMapModelListener*> listeners(m_listeners.begin(), m_listeners.end());
    for (IMapModelListener* listener : listeners)
    {
        listener->OnItemChanged(item);
    }
}

} // namespace common::ui
