#include "tools/rovenna_wizard/ui/CSubFormCollection.h"

#include "libs/common/debug/Log.h"
#include "libs/ui/Dialog.h"

#include <wx/window.h>

CSubFormCollection::~CSubFormCollection()
{
    for (platform::ui::Dialog* page : m_pages)
    {
        page->DestroyWindow();
    }
}

bool CSubFormCollection::Add(platform::ui::Dialog* page, wxWindow* parent)
{
    if (page == nullptr)
    {
        return false;
    }
    if (!page->Create(parent))
    {
        LOG_ERROR(common::debug::channels::Dialogs, "Page %d cannot be made") % page->GetTemplateId();
        return false;
    }
    m_pages.push_back(page);
    wxWindow* window = page->GetWindow();
    const wxRect screenRect = window->GetScreenRect();
    const wxPoint offset = PlacementOffset(m_frame, screenRect, m_centred);
    // The offset is taken from the page's screen position; the page sits at its template position in
    // the parent, so adding the offset there moves it onto the frame.
    const wxPoint inParent = window->GetPosition() + offset;
    window->SetSize(inParent.x, inParent.y, screenRect.width, screenRect.height);
    return true;
}

bool CSubFormCollection::SetCurrentPage(int index)
{
    if (index < -1 || index >= GetPageCount())
    {
        return false;
    }
    m_currentPage = index;
    return true;
}

platform::ui::Dialog* CSubFormCollection::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

wxPoint CSubFormCollection::PlacementOffset(const wxRect& frame, const wxRect& pageScreenRect, bool centred)
{
    int x = frame.GetLeft() - pageScreenRect.GetLeft();
    int y = frame.GetTop() - pageScreenRect.GetTop();
    if (centred)
    {
        // Integer division truncates towards zero, also for a page larger than the frame.
        x += (frame.GetWidth() - pageScreenRect.GetWidth()) / 2;
        y += (frame.GetHeight() - pageScreenRect.GetHeight()) / 2;
    }
    return wxPoint(x, y);
}
