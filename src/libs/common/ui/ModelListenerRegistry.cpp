/*
 * Ties models and listeners together in both directions: the registry keeps a multimap from model
 * address to listener, and each registered model keeps a pointer back to its registry. Register
 * sets that pointer, and UnregisterAll and the registry's destructor clear it. Unregister leaves
 * the pointer set even after a model's last listener goes. NotifyChanged calls the listeners from
 * a copy of the model's list.
 */
#include "libs/common/ui/ModelListenerRegistry.h"

#include "libs/common/ui/IModel.h"

namespace common::ui
{

ModelListenerRegistry::~ModelListenerRegistry()
{
    for (auto& [model, listener] : m_listeners)
    {
        const_cast<IModel*>(model)->m_registry = nullptr;
    }
}

bool ModelListenerRegistry::Register(IModel& model, IModelListener& listener)
{
    // A second Register in this same registry goes through, and registering the same pair twice
    // makes two entries.
    if (model.m_registry != nullptr && model.m_registry != this)
    {
        return false;
    }
    model.m_registry = this;
    m_listeners.emplace(&model, &listener);
    return true;
}

std::size_t ModelListenerRegistry::Unregister(const IModel& model, const IModelListener& listener)
{
    // Only the first matching pair is erased, so a listener registered twice stays once; returning
    // at once means the erased iterator is never stepped.
    auto [first, last] = m_listeners.equal_range(&model);
    for (auto it = first; it != last; ++it)
    {
        if (it->second == &listener)
        {
            m_listeners.erase(it);
            return 1;
        }
    }
    return 0;
}

void ModelListenerRegistry::UnregisterAll(IModel& model)
{
    m_listeners.erase(&model);
    if (model.m_registry == this)
    {
        model.m_registry = nullptr;
    }
}

std::vector<IModelListener*> ModelListenerRegistry::GetListeners(const IModel& model) const
{
    std::vector<IModelListener*> listeners;
    auto [first, last] = m_listeners.equal_range(&model);
    for (auto it = first; it != last; ++it)
    {
        listeners.push_back(it->second);
    }
    return listeners;
}

void ModelListenerRegistry::NotifyChanged(const IModel& model, std::uint32_t propertyHash) const
{
    // A listener may unregister itself while it is told: work on a copy.
    for (IModelListener* listener : GetListeners(model))
    {
        listener->OnModelChanged(model, propertyHash);
    }
}

} // namespace common::ui
