// Sliding a dialog in over the screen (or the screen back in over a closed dialog).

#include "libs/gui/engine/Engine.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/platform/Tick.h"

#include <algorithm>
#include <cstring>

namespace gui::engine
{

namespace
{
// The back buffer showing `moved` columns (directions 0, 1) or rows (2, 3) of the new image and the
// rest of the old one pushed aside.
void Compose(std::uint16_t* out, const std::vector<std::uint16_t>& previous,
             const std::vector<std::uint16_t>& next, std::int32_t width, std::int32_t height, int direction,
             std::int32_t moved)
{
    const auto row = [width](const std::vector<std::uint16_t>& image, std::int32_t y)
    { return image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); };
    const auto copy = [](std::uint16_t* to, const std::uint16_t* from, std::int32_t count)
    {
        if (count > 0)
            std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
    };
    for (std::int32_t y = 0; y < height; ++y)
    {
        std::uint16_t* target = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        switch (direction)
        {
        case 0:
            copy(target, row(next, y) + (width - moved), moved);
            copy(target + moved, row(previous, y), width - moved);
            break;
        case 1:
            copy(target, row(previous, y) + moved, width - moved);
            copy(target + (width - moved), row(next, y), moved);
            break;
        case 2:
            copy(target, y < height - moved ? row(previous, y + moved) : row(next, y - (height - moved)),
                 width);
            break;
        default:
            copy(target, y < moved ? row(next, height - moved + y) : row(previous, y - moved), width);
            break;
        }
    }
}
} // namespace

bool Engine::SlideDialog(AcsBlok* block, int direction, std::uint32_t parentId)
{
    BackBuffer* buffer = m_display.backBuffer;
    if (m_transitionTime < 1 || direction < 0 || direction > 3 || (block == nullptr && parentId == 0) ||
        buffer == nullptr || m_screen == nullptr)
        return false;
    m_transitionRunning = true;
    const std::vector<std::uint16_t> previous(buffer->Pixels(), buffer->Pixels() + buffer->PixelCount());
    if (block != nullptr)
    {
        m_screen->Open(block->widget->m_id, parentId);
        _RunDialogActions(block);
    }
    else
    {
        m_screen->CloseTop();
        m_screen->Open(parentId, 0);
        if (AcsBlok* tail = m_screen->GetTopBlock() != nullptr ? m_screen->GetTail() : nullptr)
            if (auto* list = dynamic_cast<gui::widget::ListBox*>(tail->widget->FindListBox()))
                list->SetScrollOffset(tail->widget->m_savedListPosition);
    }
    if (m_screen->GetTopBlock() != nullptr)
        m_screen->Invalidate(*m_screen->GetTail()->widget);
    Redraw(false);
    const std::vector<std::uint16_t> next(buffer->Pixels(), buffer->Pixels() + buffer->PixelCount());

    const std::int32_t width = buffer->Width();
    const std::int32_t height = buffer->Height();
    const std::int32_t size = direction < 2 ? width : height;
    // The moved amount follows the time since the first step, so that steps shorter than the time of
    // one pixel still add up. A clock that stands still must not hold the window for ever: after this
    // many steps the slide ends with the new image.
    std::int32_t moved = 0;
    std::uint32_t startTick = 0;
    const std::int64_t maxSteps = std::int64_t(m_transitionTime) + size + 100;
    for (std::int64_t step = 0; moved < size && step < maxSteps; ++step)
    {
        Compose(buffer->Pixels(), previous, next, width, height, direction, moved);
        m_display.Present();
        const std::uint32_t now = platform::GetTickCount();
        if (step == 0)
            startTick = now;
        const std::int32_t elapsed = std::max(platform::TickDiff(now, startTick), 0);
        const std::int64_t reached = std::int64_t(size) * elapsed / m_transitionTime;
        if (reached <= moved)
            platform::SleepMs(1);
        moved =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(reached, moved), size));
    }
    std::copy(next.begin(), next.end(), buffer->Pixels());
    m_display.Present();
    m_transitionRunning = false;
    return true;
}

} // namespace gui::engine
