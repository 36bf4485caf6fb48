#pragma once

#include <cstdint>
#include <memory>
#include <set>

namespace common::ui
{

// An item that a map model can show (a favourite, a category).
class IMapItem
{
public:
    virtual ~IMapItem() = default;
};

// The map display's side of a map model: told when one of the model's items changed.
class IMapModelListener
{
public:
    virtual ~IMapModelListener() = default;
    virtual void OnItemChanged(std::shared_ptr<IMapItem> item) = 0;
};

// The map object that shows a model's items; only the map display knows it.
class IMapView;

// A model whose items can be shown on a map. Belongs to the thread of its owner.
class IMapModel
{
public:
    IMapModel() = default;
    IMapModel(const IMapModel&) = delete;
    IMapModel& operator=(const IMapModel&) = delete;
    virtual ~IMapModel() = default;

    // Adds the listener; returns false when it is there already.
    bool AddListener(IMapModelListener& listener);
    // Erases the listener; returns the number erased (0 or 1).
    virtual std::size_t RemoveListener(IMapModelListener& listener);

    // The model's reaction to an item chosen on the map; the base does nothing and returns false.
    virtual bool ActivateItem(std::shared_ptr<IMapItem> item);
    // The model's reaction to an item removed on the map; the base does nothing and returns false.
    virtual bool RemoveItem(std::shared_ptr<IMapItem> item);
    // A command of the map display for the model; the base handles none.
    virtual bool HandleCommand(std::uint32_t command);

    // Tells every listener, in address order, that the item changed.
    void NotifyListeners(const std::shared_ptr<IMapItem>& item) const;

protected:
    IMapView* m_map = nullptr;

private:
    std::set<IMapModelListener*> m_listeners;
};

} // namespace common::ui
