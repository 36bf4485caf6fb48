#pragma once

#include <vector>

#include <wx/gdicmn.h>

class wxWindow;
namespace platform::ui
{
class Dialog;
}

// Holds the child pages of a dialog and places each, when it is added, over a frame rectangle: at
// the frame's top-left corner or centred in it. It does not own the page objects but destroys their
// windows when it goes. Showing and hiding the pages is the owner's work; the host only records which
// page is current. UI thread only.
class CSubFormCollection
{
public:
    CSubFormCollection() = default;
    virtual ~CSubFormCollection();
    CSubFormCollection(const CSubFormCollection&) = delete;
    CSubFormCollection& operator=(const CSubFormCollection&) = delete;

    // Appends the page, makes its window (a child of `parent`, from the page's own child template) and
    // places it; false when no page is given or its window cannot be made (then nothing is added).
    bool Add(platform::ui::Dialog* page, wxWindow* parent);

    // The frame, in screen coordinates.
    void SetFrame(const wxRect& frame) { m_frame = frame; }
    const wxRect& GetFrame() const { return m_frame; }
    void SetCentred(bool centred) { m_centred = centred; }
    bool IsCentred() const { return m_centred; }

    // The current page's index, -1 for none; only an index below the page count is taken.
    bool SetCurrentPage(int index);
    int GetCurrentPage() const { return m_currentPage; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    platform::ui::Dialog* GetPage(int index) const;

    // The offset of a page window at `pageScreenRect` that puts it on the frame: its corner on the
    // frame's corner, or centred (a page larger than the frame gets a negative offset).
    static wxPoint PlacementOffset(const wxRect& frame, const wxRect& pageScreenRect, bool centred);

private:
    std::vector<platform::ui::Dialog*> m_pages;
    int m_currentPage = -1;
    wxRect m_frame{0, 0, 0, 0};
    bool m_centred = false;
};
