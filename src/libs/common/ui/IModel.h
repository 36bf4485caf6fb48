#pragma once

#include "libs/common/ui/StringTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace common::ui
{

class IModel;
class ModelListenerRegistry;

// What a property accessor hands out: nothing, a number, a text or a table of texts.
using PropertyValue =
    std::variant<std::monostate, std::int64_t, std::string, std::unique_ptr<common::util::StringTable>>;

// One named property of a model: the 32-bit hash of its name and the accessor that reads it.
struct Property
{
    std::uint32_t nameHash;
    std::function<PropertyValue(const IModel&)> get;
};

// The properties of one model class, built by that class on first use.
class PropertyTable
{
public:
    explicit PropertyTable(std::vector<Property> properties);

    // The property with that name hash, or null.
    const Property* Find(std::uint32_t nameHash) const;
    const std::vector<Property>& GetAll() const { return m_properties; }

private:
    std::vector<Property> m_properties;
};

// Something the GUI reads by property name hash. A model registered in a listener registry leaves it
// on destruction.
class IModel
{
public:
    IModel() = default;
    IModel(const IModel&) = delete;
    IModel& operator=(const IModel&) = delete;
    virtual ~IModel();

    virtual const PropertyTable& GetProperties() const = 0;

    // Reads one property; monostate when the model has no property of that hash.
    PropertyValue GetProperty(std::uint32_t nameHash) const;

private:
    friend class ModelListenerRegistry;
    ModelListenerRegistry* m_registry = nullptr;
};

} // namespace common::ui
