#include "velmarlib/favorites/Favorites.h"

#include <atomic>

namespace velmarlib::favorites
{
namespace
{

std::atomic<Favorites*> g_instance{nullptr};

} // namespace

Favorites::Favorites()
{
    g_instance.store(this, std::memory_order_release);
}

Favorites::~Favorites()
{
    Favorites* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Favorites* Favorites::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

} // namespace velmarlib::favorites
