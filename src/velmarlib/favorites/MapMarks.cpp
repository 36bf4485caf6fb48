/*
 * Implements the map marks: the base mark's label, a mark drawn as a cached bitmap around a hot
 * spot, and the mark of a favourite point. SetAlignment puts the hot spot in the bitmap, and _Rect
 * derives the bitmap's rectangle from position and hot spot for bounds, hit tests and visibility.
 * A favourite mark holds its category only weakly and rereads its point on every GetUid and
 * GetText, so a destroyed category gives -1 or null. The detail dialog and the missing-point
 * message run GUI control blocks through _RunControl.
 */
#include "velmarlib/favorites/MapMarks.h"

#include "libs/common/translation/TranslationDomain.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/engine/Engine.h"
#include "libs/gui/widget/ActrlSez.h"
#include "velmarlib/favorites/FavCat.h"
#include "libs/data/elements/ARelement.h"
#include "libs/gui/graphic/BitmapCache.h"

#include <cstring>

MarkBase::MarkBase(std::uint8_t kind) : m_kind(kind) {}

MarkBase::~MarkBase() = default;

// The nickname flag wins. Otherwise the label is the country code of the map holding the mark's
// element, its three low bytes as characters, lowest first, stored in m_label with a closing zero.
// No element, no map or a zero code gives an empty string, and a zero byte inside the code ends
// the label early.
std::string MarkBase::GetLabel()
{
    if (m_flags & kNicknameLabel)
        return "nickname";
    const ARelement* element = GetElement();
    const MapArchive* map = element != nullptr ? data::map::GetMap(element->mapNumber) : nullptr;
    const std::uint32_t code = map != nullptr ? map->GetCountryCode() : 0;
    if (code == 0)
        return {};
    for (int i = 0; i < 3; ++i)
        m_label[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    m_label[3] = '\0';
    return m_label;
}

// Codes 0 to 8 pick a 3 by 3 grid, column code % 3 and row code / 3, each at 1, half the size, or
// size minus 1. On a 32 by 20 bitmap, code 4 puts the hot spot at 16, 10 and code 8 at 31, 19.
// Without a bitmap the hot spot stays at 0, 0.
void BitmapMark::SetAlignment(int code)
{
    m_hotX = m_hotY = 0;
    if (m_bitmap == nullptr)
        return;
    const auto w = static_cast<std::int32_t>(m_bitmap->width);
    const std::int32_t h = m_bitmap->height;
    const int column = code % 3;
    const int row = code / 3;
    m_hotX = static_cast<std::int16_t>(column == 0 ? 1 : column == 1 ? w >> 1 : w - 1);
    m_hotY = static_cast<std::int16_t>(row == 0 ? 1 : row == 1 ? h >> 1 : h - 1);
}

// A mark at 100, 50 with hot spot 16, 10 and a 32 by 20 bitmap gives {84, 40, 116, 60}. Without a
// bitmap the rectangle is empty, at the position shifted by the hot spot.
graphics::ClipRect BitmapMark::_Rect() const
{
    const std::int32_t x0 = m_x - m_hotX;
    const std::int32_t y0 = m_y - m_hotY;
    const std::int32_t w = m_bitmap != nullptr ? static_cast<std::int32_t>(m_bitmap->width) : 0;
    const std::int32_t h = m_bitmap != nullptr ? m_bitmap->height : 0;
    return {x0, y0, x0 + w, y0 + h};
}

void BitmapMark::GetBounds(graphics::ClipRect& out)
{
    out = _Rect();
}

bool BitmapMark::HitTest(std::int32_t x, std::int32_t y)
{
    return _Rect().Contains(x, y);
}

// Visible only when the mark's position lies in inner and its whole rectangle lies within outer.
bool BitmapMark::IsVisibleIn(const graphics::ClipRect& outer, const graphics::ClipRect& inner)
{
    const graphics::ClipRect r = _Rect();
    return inner.Contains(m_x, m_y) && outer.left <= r.left && outer.top <= r.top && r.right <= outer.right &&
           r.bottom <= outer.bottom;
}

// Draws at the x and y passed in, not at m_x and m_y; the int and the alpha arguments are not
// used.
void BitmapMark::Draw(graphics::Canvas& canvas, int, std::int32_t x, std::int32_t y, std::uint8_t)
{
    // The canvas draws through the bitmap's own alpha plane.
    canvas.DrawBitmap(x, y, m_bitmap, nullptr);
}

// Setting the held bitmap again returns early, so it is not released to the cache while still
// held. Null only releases the old bitmap. With no cache instance the old one is just dropped.
void BitmapMark::SetBitmap(graphics::Bitmap* bitmap)
{
    if (bitmap == m_bitmap)
        return;
    if (m_bitmap != nullptr)
        if (BitmapCache* cache = BitmapCache::GetInstance())
            cache->Release(m_bitmap);
    m_bitmap = bitmap;
}

namespace velmarlib::favorites
{

// The weak reference leaves the category's lifetime to its owners. The default flags are replaced
// with kFlags.
FavMark::FavMark(FavCat* category, std::int32_t pointId)
    : BitmapMark(kKind), m_category(category != nullptr ? category->GetWeak() : std::weak_ptr<FavCat>()),
      m_pointId(pointId)
{
    m_flags = kFlags;
}

// Returns the held bitmap to the cache.
FavMark::~FavMark()
{
    SetBitmap(nullptr);
}

// Copies the point into m_point afresh on each call; false when the category is gone or GetPoint
// gives false.
bool FavMark::_ReadPoint()
{
    FavCat* category = GetCategory();
    return category != nullptr && category->GetPoint(m_point, m_pointId);
}

// The low 24 bits of the point id, with the category index in the top 8 bits: point 0x000123 of
// category 2 gives 0x02000123. Higher id bits are dropped, and -1 means the point cannot be read.
std::int32_t FavMark::GetUid()
{
    if (!_ReadPoint())
        return -1;
    std::uint32_t uid = static_cast<std::uint32_t>(m_point.id) & 0xFFFFFF;
    if (m_point.category != nullptr)
        uid |= static_cast<std::uint32_t>(m_point.category->GetIndex()) << 24;
    return static_cast<std::int32_t>(uid);
}

// The returned pointer is into m_text and holds until the next call or the mark's destruction.
// Without a readable point, the missing-point control runs when an engine is given, and null is
// returned.
const char* FavMark::GetText(gui::engine::Engine* engine)
{
    if (_ReadPoint())
    {
        m_text = TranslationDomain::TranslateGlobal(m_point.name.c_str());
        return m_text.c_str();
    }
    if (engine != nullptr)
        _RunControl(engine, kMissingPointControl);
    return nullptr;
}

void FavMark::ShowDetails(gui::engine::Engine* engine)
{
    if (GetCategory() != nullptr && engine != nullptr)
        _RunControl(engine, kDetailControl);
}

// Looks the control block up in the engine's screen registry. If it is not there, it and its
// action targets are loaded from the registry's container. Its widget's actions then run in an
// action layer of their own, popped afterwards. A missing registry, container or block ends the
// call with nothing run.
void FavMark::_RunControl(gui::engine::Engine* engine, std::uint32_t control)
{
    ActrlSez* registry = engine->GetScreenRegistry();
    if (registry == nullptr)
        return;
    AcsBlok* block = registry->Find(control);
    if (block == nullptr)
    {
        gui::ResourceArchive* container = registry->GetContainer();
        if (container == nullptr)
            return;
        block = registry->LoadBlok(container, control, 0, false, false);
        if (block == nullptr)
            return;
        registry->LoadActionTargets(container, block, 0);
    }
    engine->PushActionLayer();
    engine->ExecuteActions(true, block->widget.get(), true, true, false);
    engine->PopActionLayer();
}

} // namespace velmarlib::favorites
