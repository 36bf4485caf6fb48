#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace common::ui
{

class IModel;

// Told when a property of a model it listens to has changed.
class IModelListener
{
public:
    virtual ~IModelListener() = default;
    virtual void OnModelChanged(const IModel& model, std::uint32_t propertyHash) = 0;
};

// The listeners attached to each model, keyed by the model's address. Models forget the registry
// when they die and the registry forgets its models when it dies. Belongs to the GUI thread.
class ModelListenerRegistry
{
public:
    ModelListenerRegistry() = default;
    ModelListenerRegistry(const ModelListenerRegistry&) = delete;
    ModelListenerRegistry& operator=(const ModelListenerRegistry&) = delete;
    ~ModelListenerRegistry();

    // Attaches the listener to the model. A model belongs to at most one registry: returns false,
    // changing nothing, when it is registered elsewhere.
    bool Register(IModel& model, IModelListener& listener);
    // Detaches one registration; returns how many were removed (0 or 1).
    std::size_t Unregister(const IModel& model, const IModelListener& listener);
    // Removes every listener of the model and makes the model forget the registry.
    void UnregisterAll(IModel& model);

    std::vector<IModelListener*> GetListeners(const IModel& model) const;
    void NotifyChanged(const IModel& model, std::uint32_t propertyHash) const;

private:
    std::unordered_multimap<const IModel*, IModelListener*> m_listeners;
};

} // namespace common::ui
