#pragma once

#include "tools/rovenna_wizard/ui/ButtonStLayout.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/menu.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

class wxDC;

// The wizard's self-drawn push button: background, border, images and caption of its own, a flat look
// that lights up under the pointer (with a hover sound), a tooltip, a check-box mode, and on a click
// a sound, a popup menu or a link. The parent receives every click as a button command with the
// button's id. The owner sets the properties right after creating it; the button reads them when it
// paints and when it handles input. UI thread only.
class CButtonST : public wxControl
{
public:
    // The button types it takes at creation, with their customary values.
    static constexpr long kPushButton = 0x0;
    static constexpr long kDefPushButton = 0x1;
    static constexpr long kCheckBox = 0x2;
    static constexpr long kAutoCheckBox = 0x3;

    enum ColourIndex
    {
        kColourBkIn = 0,
        kColourFgIn,
        kColourBkOut,
        kColourFgOut,
        kColourBkFocus,
        kColourFgFocus
    };

    CButtonST(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
              const wxSize& size, long buttonType = kPushButton);
    ~CButtonST() override;

    void SetFlat(bool flat);
    bool IsFlat() const { return m_flat; }
    void SetAlign(int alignment)
    {
        m_align = alignment;
        Refresh();
    }
    void SetDrawBorder(bool draw)
    {
        m_drawBorder = draw;
        Refresh();
    }
    void SetFlatFocus(bool flatFocus)
    {
        m_flatFocus = flatFocus;
        Refresh();
    }
    void SetDrawTransparent(bool transparent, bool repaint = true);
    void SetDrawAsDefault(bool asDefault)
    {
        m_drawAsDefault = asDefault;
        Refresh();
    }
    void SetDefault(bool isDefault)
    {
        m_default = isDefault;
        Refresh();
    }
    void SetTrackWhileInactive(bool track) { m_trackWhileInactive = track; }
    void SetDisabledBitmapGreyed(bool greyed) { m_greyedBitmaps = greyed; }
    void SetImageMargins(int x, int y)
    {
        m_marginX = x;
        m_marginY = y;
    }
    void SetPressedOffset(int x, int y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }

    void SetColour(ColourIndex index, const wxColour& colour, bool repaint = true);
    wxColour GetColour(ColourIndex index) const { return m_colours[index]; }
    // All six colours back to the system's button face and text.
    void SetDefaultColours(bool repaint = true);

    // "Out" is shown when the button is neither hovered nor pressed; an invalid "out" keeps "in".
    void SetIcon(const wxBitmap& in, const wxBitmap& out = wxBitmap());
    void SetBitmaps(const wxBitmap& in, const wxBitmap& out = wxBitmap());

    void SetTooltipText(const wxString& text);
    void SetBtnCursor(const wxCursor& cursor);
    void SetURL(const std::string& link);
    void SetSound(const std::string& path, bool onHover);
    // A menu popped up on a click; its chosen command goes to `owner` as a menu command.
    void SetMenu(std::unique_ptr<wxMenu> menu, wxWindow* owner);
    // Called with the menu right before it pops up.
    void SetMenuCallback(std::function<void(wxMenu&)> callback) { m_menuCallback = std::move(callback); }

    bool IsCheckBoxMode() const { return m_checkBoxMode; }
    // In check-box mode: 1 (checked) and 2 (indeterminate) turn the check on, anything else off.
    void SetCheck(int state);
    int GetCheck() const { return m_checked ? 1 : 0; }
    bool IsMouseOver() const { return m_mouseOver; }
    bool IsPressedLook() const;

    bool AcceptsFocus() const override { return true; }
    bool Enable(bool enable = true) override;

protected:
    virtual void PaintBackground(wxDC& dc, wxRect& rect);
    virtual void PaintBorder(wxDC& dc, const wxRect& rect);
    virtual void PaintIcon(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption, bool pressed,
                           bool disabled);
    virtual void PaintBitmap(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption, bool pressed,
                             bool disabled);
    virtual void PaintCaption(wxDC& dc, const wxString& text, const wxRect& item, const wxRect& caption,
                              bool pressed, bool disabled);

    wxSize DoGetBestSize() const override;

private:
    struct Images
    {
        wxBitmap in;
        wxBitmap out;
    };

    void _OnPaint(wxPaintEvent& event);
    void _OnEnter(wxMouseEvent& event);
    void _OnLeave(wxMouseEvent& event);
    void _OnLeftDown(wxMouseEvent& event);
    void _OnLeftUp(wxMouseEvent& event);
    void _OnKey(wxKeyEvent& event);
    void _EndHover();
    void _OnClicked();
    const wxBitmap& _ChooseImage(const Images& images, bool pressed) const;
    ImagePlacement _Place(const wxBitmap& image, bool hasCaption, const wxRect& item, const wxRect& caption,
                          bool pressed) const;

    bool m_greyedBitmaps = true;
    int m_marginX = 3;
    int m_marginY = 3;
    int m_offsetX = 1;
    int m_offsetY = 1;
    bool m_flat = true;
    bool m_mouseOver = false;
    bool m_transparent = false;
    bool m_pressed = false;
    bool m_default = false;
    bool m_checkBoxMode = false;
    int m_align = kImageLeft;
    bool m_drawBorder = true;
    bool m_flatFocus = false;
    std::array<wxColour, 6> m_colours;
    std::unique_ptr<wxMenu> m_menu;
    wxWindow* m_menuOwner = nullptr;
    bool m_menuOpen = false;
    bool m_drawAsDefault = false;
    bool m_trackWhileInactive = true;
    bool m_checked = false;
    std::string m_link;
    Images m_icons;
    Images m_bitmaps;
    std::function<void(wxMenu&)> m_menuCallback;
    std::string m_hoverSound;
    std::string m_clickSound;
};
