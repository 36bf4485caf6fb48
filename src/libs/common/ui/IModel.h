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

// The GUI's side of a property call: it hands the arguments in and takes the result, each call
// addressed by the handle the GUI passed.
class ICallContext
{
public:
    virtual ~ICallContext() = default;
    virtual std::int32_t GetInt(std::int32_t call, std::uint32_t index) = 0;
    virtual std::string GetString(std::int32_t call, std::uint32_t index) = 0;
    virtual void SetList(std::int32_t call, std::shared_ptr<common::util::StringTable> table) = 0;
    virtual void SetString(std::int32_t call, const char* text, std::size_t length) = 0;
    virtual void SetInt(std::int32_t call, std::int32_t value) = 0;
};

// One named property of a model: the 32-bit hash of its name and the accessor that reads it, or, for
// an action of the model, its argument count, whether it yields a value, and the invoker that moves
// the arguments and the result between the call context and the model.
struct Property
{
    std::uint32_t nameHash;
    std::function<PropertyValue(const IModel&)> get;
    std::uint32_t argumentCount = 0;
    bool hasResult = false;
    std::function<void(IModel&, ICallContext&, std::int32_t)> invoke{};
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
    // Runs the action of that hash with the call's arguments; false when the model has none.
    bool Invoke(std::uint32_t nameHash, ICallContext& context, std::int32_t call);

protected:
    // Tells the listeners of the registry the model is registered in (none: nobody) that the property
    // of that hash has changed.
    void ReportChange(std::uint32_t propertyHash) const;

private:
    friend class ModelListenerRegistry;
    ModelListenerRegistry* m_registry = nullptr;
};

} // namespace common::ui
