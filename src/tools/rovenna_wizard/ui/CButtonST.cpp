/*
 * Implements the self-drawn button. The constructor binds the mouse, key, focus and colour events,
 * and the handlers keep the hover, pressed and checked flags. Each state change ends in Refresh,
 * so _OnPaint redraws from those flags alone. A paint runs background, border, icon, bitmap and
 * caption in that order, and each image step narrows the caption rectangle the next step sees. A
 * click, from the mouse or from Space or Enter, goes through _OnClicked, which does its mode's
 * action and then sends a button command.
 */
#include "tools/rovenna_wizard/ui/CButtonST.h"

#include "libs/ui/Shell.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>
#include <wx/tooltip.h>

namespace
{

wxColour SystemColour(wxSystemColour index)
{
    return wxSystemSettings::GetColour(index);
}

// A raised (highlight top-left, shadow bottom-right) or sunken 3D frame one pixel wide.
void Draw3dRect(wxDC& dc, const wxRect& rect, const wxColour& topLeft, const wxColour& bottomRight)
{
    // wxRect's right and bottom are inclusive, so the frame sits on the outermost pixels of the
    // rectangle.
    const int l = rect.GetLeft();
    const int t = rect.GetTop();
    const int r = rect.GetRight();
    const int b = rect.GetBottom();
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(l, b, l, t);
    dc.DrawLine(l, t, r, t);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(r, t, r, b);
    // The line runs to l - 1 because wxDC leaves out a line's end point, and the bottom-left
    // corner pixel must still be drawn.
    dc.DrawLine(r, b, l - 1, b);
}

// Breaks the text into lines no wider than `width`, at blanks where it can.
wxArrayString WrapWords(wxDC& dc, const wxString& text, int width)
{
    wxArrayString lines;
    for (const wxString& paragraph : wxSplit(text, '\n', '\0'))
    {
        wxString line;
        for (const wxString& word : wxSplit(paragraph, ' ', '\0'))
        {
            const wxString candidate = line.empty() ? word : line + " " + word;
            // A word wider than the width is never split: on an empty line it is taken whole and
            // overflows on a line of its own.
            if (!line.empty() && dc.GetTextExtent(candidate).x > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
            {
                line = candidate;
            }
        }
        // The last line of each paragraph is always kept, so each newline forces a break.
        lines.push_back(line);
    }
    return lines;
}

} // namespace

CButtonST::CButtonST(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long buttonType)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS)
{
    SetLabel(caption);
    // _OnPaint covers every pixel itself, which wxAutoBufferedPaintDC expects, so no separate
    // erase happens before a paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The type decides the mode once: check boxes and their relatives toggle, a default push button
    // marks itself as default and is a push button from then on.
    m_checkBoxMode = (buttonType & kCheckBox) != 0;
    // kAutoCheckBox (3) also carries the kDefPushButton bit (1), so the check-box test has to come
    // first or an auto check box would be marked default.
    m_default = !m_checkBoxMode && (buttonType & kDefPushButton) != 0;
    SetDefaultColours(false);

    Bind(wxEVT_PAINT, &CButtonST::_OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CButtonST::_OnEnter, this);
    // Motion reuses the enter handler, so hover can still begin once the button is released or the
    // application becomes active while the pointer is already inside.
    Bind(wxEVT_MOTION, &CButtonST::_OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CButtonST::_OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CButtonST::_OnLeftDown, this);
    // A double click acts as a second press, so it gives two clicks.
    Bind(wxEVT_LEFT_DCLICK, &CButtonST::_OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CButtonST::_OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CButtonST::_OnKey, this);
    // Losing the capture clears the press. A later left-up then finds nothing pressed and gives no
    // click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&)
         {
             m_pressed = false;
             Refresh();
         });
    Bind(wxEVT_SET_FOCUS,
         [this](wxFocusEvent& event)
         {
             Refresh();
             event.Skip();
         });
    Bind(wxEVT_KILL_FOCUS,
         [this](wxFocusEvent& event)
         {
             _EndHover();
             Refresh();
             event.Skip();
         });
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             // This also replaces any colours set with SetColour by the new system ones.
             SetDefaultColours(true);
             event.Skip();
         });
}

CButtonST::~CButtonST()
{
    // A window should not be destroyed while it still holds the mouse capture.
    if (HasCapture())
    {
        ReleaseMouse();
    }
}

void CButtonST::SetFlat(bool flat)
{
    m_flat = flat;
    if (!flat)
    {
        // _EndHover only clears hover in flat mode, so leaving flat mode must clear it here or it
        // would stay set.
        m_mouseOver = false;
    }
    Refresh();
}

void CButtonST::SetDrawTransparent(bool transparent, bool repaint)
{
    m_transparent = transparent;
    if (repaint)
    {
        Refresh();
    }
}

void CButtonST::SetColour(ColourIndex index, const wxColour& colour, bool repaint)
{
    m_colours[index] = colour;
    if (repaint)
    {
        Refresh();
    }
}

void CButtonST::SetDefaultColours(bool repaint)
{
    // Steps i = 0, 2, 4 fill the background and text pairs for In, Out and Focus, following the
    // ColourIndex order.
    for (int i = 0; i < 6; i += 2)
    {
        m_colours[i] = SystemColour(wxSYS_COLOUR_BTNFACE);
        m_colours[i + 1] = SystemColour(wxSYS_COLOUR_BTNTEXT);
    }
    if (repaint)
    {
        Refresh();
    }
}

void CButtonST::SetIcon(const wxBitmap& in, const wxBitmap& out)
{
    m_icons = Images{in, out};
    Refresh();
}

void CButtonST::SetBitmaps(const wxBitmap& in, const wxBitmap& out)
{
    m_bitmaps = Images{in, out};
    Refresh();
}

void CButtonST::SetTooltipText(const wxString& text)
{
    // The toolkit wraps long tips itself.
    SetToolTip(text);
}

void CButtonST::SetBtnCursor(const wxCursor& cursor)
{
    SetCursor(cursor);
}

void CButtonST::SetURL(const std::string& link)
{
    // The link keeps at most 259 characters, as its buffer did.
    m_link = link.substr(0, 259);
}

void CButtonST::SetSound(const std::string& path, bool onHover)
{
    (onHover ? m_hoverSound : m_clickSound) = path;
}

void CButtonST::SetMenu(std::unique_ptr<wxMenu> menu, wxWindow* owner)
{
    m_menu = std::move(menu);
    m_menuOwner = owner;
}

void CButtonST::SetCheck(int state)
{
    if (!m_checkBoxMode)
    {
        return;
    }
    m_checked = state == 1 || state == 2;
    Refresh();
}

bool CButtonST::IsPressedLook() const
{
    // The button looks pressed while the mouse holds it, while it is checked in check-box mode, or
    // while its menu is open.
    return m_pressed || (m_checkBoxMode && m_checked) || (m_menu && m_menuOpen);
}

bool CButtonST::Enable(bool enable)
{
    if (!enable && HasFocus())
    {
        // The focus moves on to the next control instead of staying on a disabled one.
        Navigate();
    }
    if (!enable)
    {
        // Ending hover stops a disabled flat button from staying lit while the pointer rests on
        // it.
        _EndHover();
    }
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

wxSize CButtonST::DoGetBestSize() const
{
    const wxSize text = GetTextExtent(GetLabel());
    // Images are not counted. A 60x15 label gives a best size of 76x25.
    return wxSize(text.x + 16, text.y + 10);
}

void CButtonST::_OnEnter(wxMouseEvent& event)
{
    // Skipping first lets other handlers see the event whatever the early returns below decide.
    event.Skip();
    if (!m_flat || !IsEnabled())
    {
        return;
    }
    // A press that began elsewhere and was dragged in does not light the button, but a button
    // already lit stays lit.
    if (event.LeftIsDown() && !m_mouseOver)
    {
        return;
    }
    if (!m_trackWhileInactive && !wxTheApp->IsActive())
    {
        return;
    }
    // The hover sound plays once per entry, because later motion events find m_mouseOver already
    // set.
    if (!m_mouseOver)
    {
        m_mouseOver = true;
        Refresh();
        if (!m_hoverSound.empty())
        {
            platform::ui::PlaySoundFile(m_hoverSound);
        }
    }
}

void CButtonST::_OnLeave(wxMouseEvent& event)
{
    event.Skip();
    _EndHover();
}

void CButtonST::_EndHover()
{
    if (m_flat && m_mouseOver)
    {
        m_mouseOver = false;
        Refresh();
    }
}

void CButtonST::_OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
    {
        return;
    }
    m_pressed = true;
    // Capturing makes the left-up arrive here even when the mouse is released outside. The capture
    // check keeps the second press of a double click from capturing again.
    if (IsShownOnScreen() && !HasCapture())
    {
        CaptureMouse();
    }
    Refresh();
    event.Skip(false);
}

void CButtonST::_OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
    {
        ReleaseMouse();
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    Refresh();
    // Releasing outside the client area cancels the click. So does a press cleared by a lost
    // capture.
    if (wasPressed && GetClientRect().Contains(event.GetPosition()))
    {
        _OnClicked();
    }
}

void CButtonST::_OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Clicks fire on key down, so holding the key gives repeated clicks through auto-repeat.
    if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
    {
        _OnClicked();
        return;
    }
    event.Skip();
}

void CButtonST::_OnClicked()
{
    SetFocus();
    if (!m_clickSound.empty())
    {
        platform::ui::PlaySoundFile(m_clickSound);
    }
    // Only one action runs, in this order of precedence: check-box toggle, then menu, then link.
    if (m_checkBoxMode)
    {
        m_checked = !m_checked;
        Refresh();
    }
    else if (m_menu)
    {
        // Setting m_menuOpen makes IsPressedLook true, so the button looks pressed while the popup
        // is shown.
        m_menuOpen = true;
        Refresh();
        if (m_menuCallback)
        {
            m_menuCallback(*m_menu);
        }
        const wxRect rect = GetClientRect();
        // GetBottom is inclusive, so +1 opens the menu just below the button. A result of 0 posts
        // nothing.
        const int command =
            platform::ui::RunPopupMenu(this, *m_menu, wxPoint(rect.GetLeft(), rect.GetBottom() + 1));
        m_menuOpen = false;
        Refresh();
        if (command != 0 && m_menuOwner != nullptr)
        {
            wxCommandEvent chosen(wxEVT_MENU, command);
            chosen.SetEventObject(this);
            // The command is queued rather than handled at once, so it reaches the owner after
            // this click has finished.
            wxPostEvent(m_menuOwner, chosen);
        }
    }
    else if (!m_link.empty())
    {
        platform::ui::OpenLink(m_link);
    }
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    // The check state is read after the toggle above, so it is the new state. Outside check-box
    // mode it is always 0, since m_checked never changes there.
    click.SetInt(m_checked ? 1 : 0);
    // The button command is sent after the menu or link as well, and it goes up to the parent like
    // any command event.
    ProcessWindowEvent(click);
}

void CButtonST::_OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const bool pressed = IsPressedLook();
    const bool disabled = !IsEnabled();
    // A transparent background mode keeps the text from filling a box behind itself.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(GetFont());
    wxRect item = GetClientRect();
    if (m_transparent)
    {
        // What lies behind the button is its parent's background.
        dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(item);
    }
    else
    {
        // PaintBackground may shrink item by one pixel for the black default frame, so the border,
        // images and focus rectangle all sit inside that frame.
        PaintBackground(dc, item);
    }
    PaintBorder(dc, item);
    // The caption starts as the whole item, and each image painted below takes its share from it.
    wxRect caption = item;
    const wxString text = GetLabel();
    if (m_icons.in.IsOk())
    {
        PaintIcon(dc, !text.empty(), item, caption, pressed, disabled);
    }
    if (m_bitmaps.in.IsOk())
    {
        PaintBitmap(dc, !text.empty(), item, caption, pressed, disabled);
    }
    if (!text.empty())
    {
        PaintCaption(dc, text, item, caption, pressed, disabled);
    }
    if ((!m_flat || m_flatFocus) && HasFocus())
    {
        wxRendererNative::Get().DrawFocusRect(this, dc, item.Deflate(3));
    }
}

void CButtonST::PaintBackground(wxDC& dc, wxRect& rect)
{
    if (!m_flat && (HasFocus() || m_default || m_drawAsDefault))
    {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        rect.Deflate(1);
    }
    // A checked check box also counts as pressed here, so it uses the In colours.
    const ButtonColourState state = ChooseButtonColours(m_mouseOver, IsPressedLook(), HasFocus());
    const wxColour& fill = m_colours[state == kColoursIn      ? kColourBkIn
                                     : state == kColoursFocus ? kColourBkFocus
                                                              : kColourBkOut];
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(rect);
}

void CButtonST::PaintBorder(wxDC& dc, const wxRect& rect)
{
    if (IsPressedLook())
    {
        // A pressed non-flat button gets a single shadow outline. A flat one gets a sunken frame
        // only when borders are enabled.
        if (!m_flat)
        {
            dc.SetPen(wxPen(SystemColour(wxSYS_COLOUR_BTNSHADOW)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rect);
        }
        else if (m_drawBorder)
        {
            Draw3dRect(dc, rect, SystemColour(wxSYS_COLOUR_BTNSHADOW),
                       SystemColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        }
        return;
    }
    if (!m_flat)
    {
        // Two nested raised frames form the usual push-button edge.
        Draw3dRect(dc, rect, SystemColour(wxSYS_COLOUR_BTNHIGHLIGHT), SystemColour(wxSYS_COLOUR_3DDKSHADOW));
        Draw3dRect(dc, wxRect(rect).Deflate(1), SystemColour(wxSYS_COLOUR_3DLIGHT),
                   SystemColour(wxSYS_COLOUR_BTNSHADOW));
    }
    else if ((m_mouseOver && m_drawBorder) || m_drawAsDefault)
    {
        Draw3dRect(dc, rect, SystemColour(wxSYS_COLOUR_BTNHIGHLIGHT), SystemColour(wxSYS_COLOUR_BTNSHADOW));
    }
}

const wxBitmap& CButtonST::_ChooseImage(const Images& images, bool pressed) const
{
    return UsesOutImage(pressed, m_checkBoxMode, m_mouseOver, images.out.IsOk()) ? images.out : images.in;
}

ImagePlacement CButtonST::_Place(const wxBitmap& image, bool hasCaption, const wxRect& item,
                                 const wxRect& caption, bool pressed) const
{
    // This turns the inclusive wxRect into the exclusive ButtonRect: left 0 and GetRight 39 give
    // right 40.
    const ButtonRect itemRect{item.GetLeft(), item.GetTop(), item.GetRight() + 1, item.GetBottom() + 1};
    ImagePlacement placement =
        PlaceButtonImage(m_align, hasCaption, itemRect, image.GetWidth(), image.GetHeight(), m_marginX,
                         m_marginY, pressed && !m_checkBoxMode, m_offsetX, m_offsetY);
    // The caption keeps what earlier images took from it.
    placement.caption.left = std::max(placement.caption.left, caption.GetLeft());
    placement.caption.top = std::max(placement.caption.top, caption.GetTop());
    // Only left, top and right are combined. The bottom always equals the item's, since no
    // alignment changes it.
    placement.caption.right = std::min(placement.caption.right, caption.GetRight() + 1);
    return placement;
}

void CButtonST::PaintIcon(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption, bool pressed,
                          bool disabled)
{
    const wxBitmap& image = _ChooseImage(m_icons, pressed);
    const ImagePlacement placement = _Place(image, hasCaption, item, caption, pressed);
    // Subtracting 1 turns the exclusive edges back into wxRect's inclusive corners.
    caption = wxRect(wxPoint(placement.caption.left, placement.caption.top),
                     wxPoint(placement.caption.right - 1, placement.caption.bottom - 1));
    dc.DrawBitmap(disabled ? image.ConvertToDisabled() : image, placement.x, placement.y, true);
}

void CButtonST::PaintBitmap(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption, bool pressed,
                            bool disabled)
{
    const wxBitmap& image = _ChooseImage(m_bitmaps, pressed);
    const ImagePlacement placement = _Place(image, hasCaption, item, caption, pressed);
    caption = wxRect(wxPoint(placement.caption.left, placement.caption.top),
                     wxPoint(placement.caption.right - 1, placement.caption.bottom - 1));
    // Icons are always greyed when disabled, but bitmaps only when m_greyedBitmaps is set.
    dc.DrawBitmap(disabled && m_greyedBitmaps ? image.ConvertToDisabled() : image, placement.x, placement.y,
                  true);
}

void CButtonST::PaintCaption(wxDC& dc, const wxString& text, const wxRect&, const wxRect& caption,
                             bool pressed, bool disabled)
{
    wxRect area = caption;
    if (pressed && !m_checkBoxMode)
    {
        area.Offset(m_offsetX, m_offsetY);
    }
    const wxArrayString lines = WrapWords(dc, text, area.GetWidth());
    const int lineHeight = dc.GetCharHeight();
    // Vertical centring: an area 40 high holding 2 lines of 15 starts at top + (40 - 30) / 2 = top
    // + 5. With too many lines the text starts above the area.
    const int top = area.GetTop() + (area.GetHeight() - lineHeight * static_cast<int>(lines.size())) / 2;
    auto drawLines = [&](int dx, int dy)
    {
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const int width = dc.GetTextExtent(lines[i]).x;
            dc.DrawText(lines[i], area.GetLeft() + (area.GetWidth() - width) / 2 + dx,
                        top + static_cast<int>(i) * lineHeight + dy);
        }
    };
    if (disabled)
    {
        dc.SetTextForeground(SystemColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        drawLines(1, 1);
        dc.SetTextForeground(SystemColour(wxSYS_COLOUR_BTNSHADOW));
        drawLines(0, 0);
        return;
    }
    const ButtonColourState state = ChooseButtonColours(m_mouseOver, pressed, HasFocus());
    dc.SetTextForeground(m_colours[state == kColoursIn      ? kColourFgIn
                                   : state == kColoursFocus ? kColourFgFocus
                                                            : kColourFgOut]);
    drawLines(0, 0);
}
