/*
 * Tests that IModel properties are read through a table keyed by name hash, and that
 * ModelListenerRegistry survives a model or a registry dying first. It also tests the IMapModel
 * base class, which keeps a list of listeners and passes changed items to them.
 */
#include "libs/common/ui/IMapModel.h"
#include "libs/common/ui/IModel.h"
#include "libs/common/ui/ModelListenerRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace common::ui;

class NumberModel : public IModel
{
public:
    const PropertyTable& GetProperties() const override
    {
        // The static table is built once and shared by every NumberModel; its getter casts the
        // model back and reads value at the moment of each call.
        static const PropertyTable table({{0x1234u, [](const IModel& m) -> PropertyValue {
                                               return std::int64_t{static_cast<const NumberModel&>(m).value};
                                           }}});
        return table;
    }
    int value = 42;
};

class CountingListener : public IModelListener
{
public:
    void OnModelChanged(const IModel&, std::uint32_t hash) override { hashes.push_back(hash); }
    std::vector<std::uint32_t> hashes;
};

TEST(ModelTest, PropertiesAreReadByNameHash)
{
    NumberModel model;
    EXPECT_EQ(std::get<std::int64_t>(model.GetProperty(0x1234u)), 42);
    // An unknown hash gives an empty monostate value.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.GetProperty(0x9999u)));
}

TEST(ModelTest, DyingModelLeavesItsRegistry)
{
    ModelListenerRegistry registry;
    CountingListener listener;
    NumberModel kept;
    {
        NumberModel model;
        EXPECT_TRUE(registry.Register(model, listener));
        EXPECT_TRUE(registry.Register(kept, listener));
        // The hash given to NotifyChanged reaches the listener unchanged.
        registry.NotifyChanged(model, 7);
        EXPECT_EQ(listener.hashes, std::vector<std::uint32_t>{7});
    }
    // Destroying the inner model leaves the other model's registration in place.
    EXPECT_EQ(registry.GetListeners(kept).size(), 1u);
    // Unregister returns how many registrations it removed, so a second call gives 0.
    EXPECT_EQ(registry.Unregister(kept, listener), 1u);
    EXPECT_EQ(registry.Unregister(kept, listener), 0u);
}

TEST(ModelTest, ModelOutlivingItsRegistryTouchesNothing)
{
    CountingListener listener;
    NumberModel model;
    {
        ModelListenerRegistry registry;
        registry.Register(model, listener);
        ModelListenerRegistry other;
        // A model already registered with one registry is refused by another.
        EXPECT_FALSE(other.Register(model, listener));
    }
    // The model's destructor runs after the registry is gone: ASan would catch a stale registry.
}

class Display : public IMapModelListener
{
public:
    void OnItemChanged(std::shared_ptr<IMapItem> item) override { items.push_back(item); }
    std::vector<std::shared_ptr<IMapItem>> items;
};

TEST(MapModelTest, ListenersAreToldOfChangedItems)
{
    IMapModel model;
    Display a;
    Display b;
    Display never;
    EXPECT_TRUE(model.AddListener(a));
    // Adding the same listener twice is refused.
    EXPECT_FALSE(model.AddListener(a));
    model.AddListener(b);
    EXPECT_EQ(model.RemoveListener(never), 0u);
    EXPECT_EQ(model.RemoveListener(b), 1u);

    auto item = std::make_shared<IMapItem>();
    // Only a hears of the item, because b was removed before the call.
    model.NotifyListeners(item);
    ASSERT_EQ(a.items.size(), 1u);
    EXPECT_EQ(a.items[0], item);
    EXPECT_TRUE(b.items.empty());

    // The base model acts on nothing and keeps no reference to the item.
    EXPECT_FALSE(model.ActivateItem(item));
    EXPECT_FALSE(model.RemoveItem(item));
    EXPECT_FALSE(model.HandleCommand(1));
    a.items.clear();
    // A count of 1 shows that neither the model nor the notification kept a copy of the shared
    // pointer.
    EXPECT_EQ(item.use_count(), 1);
}

} // namespace
