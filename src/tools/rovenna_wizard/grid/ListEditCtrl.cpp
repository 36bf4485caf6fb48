/*
 * Runs one cell edit from start to end. The constructor places the field over the cell, binds key,
 * text and focus events and takes the focus. Every way out leads to Finish, which reports once to
 * the grid and the model and destroys the window later.
 */
#include "tools/rovenna_wizard/grid/ListEditCtrl.h"

#include "tools/rovenna_wizard/grid/SuperGridCtrl.h"

#include <algorithm>

CListEditCtrl::CListEditCtrl(CSuperGridCtrl* grid, int id, int row, int column, const std::string& text,
                             const wxRect& rect, long style)
    : wxTextCtrl(grid, id, wxString::FromUTF8(text), rect.GetPosition(), rect.GetSize(),
                 style | wxTE_PROCESS_ENTER | wxBORDER_SIMPLE),
      m_grid(grid), m_row(row), m_column(column)
{
    SetFont(grid->GetFont());
    Bind(wxEVT_KEY_DOWN, &CListEditCtrl::OnKeyDown, this);
    Bind(wxEVT_TEXT, &CListEditCtrl::OnTextChanged, this);
    Bind(wxEVT_KILL_FOCUS, &CListEditCtrl::OnKillFocus, this);
    SetFocus();
    SetInsertionPoint(0);
    ShowPosition(0);
}

void CListEditCtrl::Finish(bool cancelled)
{
    // Escape and Enter call Finish, then move the focus to the grid; that raises a kill-focus
    // event that calls Finish again, and this flag makes the second call do nothing.
    if (m_finished)
        return;
    m_finished = true;
    const std::string text = GetValue().utf8_string();
    m_grid->_OnEditorGone(this);
    m_grid->GetModel().EndEdit(m_row, m_column, cancelled ? nullptr : &text);
    Hide();
    // Not inside our own event handler: the window goes once the current event is done.
    CallAfter([this] { Destroy(); });
}

void CListEditCtrl::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_ESCAPE:
        Finish(true);
        m_grid->SetFocus();
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        Finish(false);
        m_grid->SetFocus();
        return;
    default:
        event.Skip();
    }
}

void CListEditCtrl::OnTextChanged(wxCommandEvent& event)
{
    event.Skip();
    // Grows only: the wanted width is the text plus 5, capped at the grid's right edge, but never
    // below the present width. At x 100 in a 400-wide grid, a 350-pixel text gives a 300-pixel
    // editor.
    const int wanted = m_grid->GetTextExtent(GetValue()).GetWidth() + 5;
    const int limit = m_grid->GetClientSize().GetWidth() - GetPosition().x;
    if (wanted > GetSize().GetWidth())
        SetSize(std::min(wanted, std::max(limit, GetSize().GetWidth())), GetSize().GetHeight());
}

void CListEditCtrl::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    Finish(false);
}
