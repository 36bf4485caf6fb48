#pragma once

#include <wx/textctrl.h>

#include <string>

class CSuperGridCtrl;

// The in-place editor of one grid cell: a borderless-looking text field over the cell that takes the
// focus and grows with its text up to the grid's width. Enter or the loss of the focus ends the edit
// with the text, Escape without; either way the grid hears of it once and the editor goes away.
class CListEditCtrl : public wxTextCtrl
{
public:
    // style: wxTE_LEFT, wxTE_RIGHT or wxTE_CENTRE as the column aligns.
    CListEditCtrl(CSuperGridCtrl* grid, int id, int row, int column, const std::string& text,
                  const wxRect& rect, long style);

    int GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    // Ends the edit (once): with the text, or without it when cancelled; the window goes afterwards.
    void Finish(bool cancelled);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnTextChanged(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    CSuperGridCtrl* m_grid;
    int m_row;
    int m_column;
    bool m_finished = false;
};
