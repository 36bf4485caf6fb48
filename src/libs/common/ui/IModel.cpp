/*
 * Gives models property access through the PropertyTable each model supplies. GetProperty and
 * Invoke look up a name hash with a linear Find and call the matching getter or invoker. Change
 * reports and unregistering go through the model's registry, when it has one.
 */
#include "libs/common/ui/IModel.h"

#include "libs/common/ui/ModelListenerRegistry.h"

namespace common::ui
{

PropertyTable::PropertyTable(std::vector<Property> properties) : m_properties(std::move(properties)) {}

const Property* PropertyTable::Find(std::uint32_t nameHash) const
{
    // The first property with a matching hash wins; a later duplicate in the table is never
    // reached.
    for (const Property& property : m_properties)
    {
        if (property.nameHash == nameHash)
        {
            return &property;
        }
    }
    return nullptr;
}

IModel::~IModel()
{
    if (m_registry != nullptr)
    {
        m_registry->UnregisterAll(*this);
    }
}

PropertyValue IModel::GetProperty(std::uint32_t nameHash) const
{
    const Property* property = GetProperties().Find(nameHash);
    if (property == nullptr || !property->get)
    {
        return {};
    }
    return property->get(*this);
}

void IModel::ReportChange(std::uint32_t propertyHash) const
{
    if (m_registry != nullptr)
    {
        m_registry->NotifyChanged(*this, propertyHash);
    }
}

bool IModel::Invoke(std::uint32_t nameHash, ICallContext& context, std::int32_t call)
{
    const Property* property = GetProperties().Find(nameHash);
    if (property == nullptr || !property->invoke)
    {
        return false;
    }
    property->invoke(*this, context, call);
    return true;
}

} // namespace common::ui
