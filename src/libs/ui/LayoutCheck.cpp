/*
 * Inspects a window's shown, non-top-level direct children and saves snapshots of windows.
 * FindLayoutProblems checks each child's rectangle against the client area, against the size
 * NeededSize estimates from its text, and against every later child, adding one message per fault.
 * Describe names a control by class, id and label. SaveWindowPng lets pending events run, then
 * copies the client area into a bitmap and writes it as PNG.
 */
#include "libs/ui/LayoutCheck.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace platform::ui
{

namespace
{

// Room that the toolkit's own frame needs around a text: buttons, the mark of a radio or check box,
// the arrow of a list.
constexpr int kButtonPadding = 12;
constexpr int kMarkWidth = 24;
constexpr int kListArrow = 32;

std::string Describe(wxWindow* control)
{
    std::string text = wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " " +
                       std::to_string(control->GetId());
    const wxString label = control->GetLabel();
    if (!label.empty())
    {
        text += " '" + label.utf8_string() + "'";
    }
    return text;
}

// The size the control's content needs, or 0 x 0 when it has no text to fit.
wxSize NeededSize(wxWindow* control)
{
    // Static text is measured through a client DC set to its font, so line breaks count: the
    // widest line gives the width and the lines together give the height.
    if (auto* label = dynamic_cast<wxStaticText*>(control))
    {
        const wxString text = label->GetLabel();
        if (text.empty())
        {
            return wxSize();
        }
        wxClientDC dc(control);
        dc.SetFont(control->GetFont());
        return dc.GetMultiLineTextExtent(text);
    }
    if (dynamic_cast<wxButton*>(control) != nullptr)
    {
        const wxSize text = control->GetTextExtent(control->GetLabel());
        // A button whose label measures 60 x 15 needs 72 x 15; only the width gets the frame
        // padding.
        return wxSize(text.x + kButtonPadding, text.y);
    }
    if (dynamic_cast<wxRadioButton*>(control) != nullptr || dynamic_cast<wxCheckBox*>(control) != nullptr)
    {
        const wxString label = control->GetLabel();
        if (label.empty())
        {
            // The mark alone, with the toolkit's spacing around it.
            return wxSize(kMarkWidth + 4, 0);
        }
        const wxSize text = control->GetTextExtent(label);
        return wxSize(text.x + kMarkWidth, text.y);
    }
    if (auto* list = dynamic_cast<wxChoice*>(control))
    {
        // The widest item plus the arrow sets the width and the tallest item the height; an empty
        // list needs 0 x 0 and never counts as clipped.
        wxSize widest;
        for (unsigned i = 0; i < list->GetCount(); ++i)
        {
            const wxSize text = control->GetTextExtent(list->GetString(i));
            widest.x = std::max(widest.x, text.x + kListArrow);
            widest.y = std::max(widest.y, text.y);
        }
        return widest;
    }
    return wxSize();
}

} // namespace

std::vector<std::string> FindLayoutProblems(wxWindow* window)
{
    std::vector<std::string> problems;
    if (window == nullptr)
    {
        return {"no window"};
    }
    // Child rectangles are relative to the parent's client area, so the client rectangle starts at
    // 0, 0 to match them.
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* child : window->GetChildren())
    {
        // Top-level children such as owned dialogs are separate windows, so their position says
        // nothing about this layout.
        if (child->IsShown() && !child->IsTopLevel())
        {
            shown.push_back(child);
        }
    }
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const wxRect rect = shown[i]->GetRect();
        if (!client.Contains(rect))
        {
            problems.push_back(Describe(shown[i]) + " reaches out of the window");
        }
        const wxSize needed = NeededSize(shown[i]);
        if (needed.x > rect.width || needed.y > rect.height)
        {
            problems.push_back(Describe(shown[i]) + " is clipped: needs " + std::to_string(needed.x) + "x" +
                               std::to_string(needed.y) + ", has " + std::to_string(rect.width) + "x" +
                               std::to_string(rect.height));
        }
        // Each pair is tested once, from the earlier child, so one overlap gives one line, not
        // two.
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            if (rect.Intersects(shown[j]->GetRect()))
            {
                problems.push_back(Describe(shown[i]) + " overlaps " + Describe(shown[j]));
            }
        }
    }
    return problems;
}

bool SaveWindowPng(wxWindow* window, const std::string& path)
{
    if (window == nullptr || !window->IsShown())
    {
        return false;
    }
    // A window shown just now is mapped and painted by the next rounds of events.
    window->Refresh();
    // Several rounds give events queued by one round a chance to run in the next; without an
    // application object nothing is yielded and the capture goes ahead as is.
    for (int round = 0; round < 3 && wxTheApp != nullptr; ++round)
    {
        wxTheApp->Yield(true);
        window->Update();
    }
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
    {
        return false;
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
    {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner scope closes both device contexts before saving, so the bitmap is no longer
        // selected into the memory context when it is written.
        wxClientDC source(window);
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    return bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

} // namespace platform::ui
