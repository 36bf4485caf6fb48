#pragma once

#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"

#include <wx/font.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <memory>
#include <string>

class CListEditCtrl;
class wxImageList;

// A tree shown as report rows under a column header: each row one shown node of the model, with
// indentation, tree lines, an expand box, a check, an icon and further columns of text, painted by the
// control itself. Mouse and keys go to the model (TreeGridModel), which owns the tree and the hooks;
// the control paints, scrolls, runs in-place editors and drags. UI thread only.
class CSuperGridCtrl : public wxWindow, private TreeGridObserver
{
public:
    using CTreeItem = ::CTreeItem;

    static constexpr int kEditLabelId = 4659;
    static constexpr int kEditCellId = 4660;

    // model: the tree with its hooks; a plain TreeGridModel when null.
    explicit CSuperGridCtrl(std::unique_ptr<TreeGridModel> model = nullptr);
    ~CSuperGridCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    TreeGridModel& GetModel() { return *m_model; }
    const TreeGridModel& GetModel() const { return *m_model; }

    // The small images drawn before the texts and as checks; their size sets the indentation step.
    void SetImageList(std::unique_ptr<wxImageList> images);
    wxImageList* GetImageList() const { return m_images.get(); }
    void SetGridLines(bool on);

    // The tree operations of the model, with the window kept up to date.
    CTreeItem* InsertRootItem(std::unique_ptr<CItemInfo> info)
    {
        return m_model->InsertRootItem(std::move(info));
    }
    CTreeItem* InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show)
    {
        return m_model->InsertItem(parent, std::move(info), show);
    }
    int Expand(CTreeItem* item, int row) { return m_model->Expand(item, row); }
    void Collapse(CTreeItem* item) { m_model->Collapse(item); }
    void ExpandAll(CTreeItem* item, int32_t& lastRow) { m_model->ExpandAll(item, lastRow); }
    void DeleteItem(int row, CTreeItem* item) { m_model->DeleteItem(row, item); }
    void DeleteAll() { m_model->DeleteAll(); }
    int RowOf(const CTreeItem* item) const { return m_model->RowOf(item); }
    int InsertColumn(int index, const std::string& title, TreeGridModel::Align align, int width);

    // The row at a point of the window (header excluded), or -1.
    int RowAt(const wxPoint& point) const;
    // The window rectangle of a cell (column 0: its label area).
    wxRect GetCellRect(int row, int column) const;
    int GetTopRow() const { return m_topRow; }
    void EnsureVisible(int row);
    int GetHeaderHeight() const { return m_headerHeight; }
    // Starts an in-place edit of a cell; the editor reports back through the model's EndEdit.
    void EditCell(int row, int column);
    CListEditCtrl* GetEditor() const { return m_editor; }
    // While a drag runs: the image shown at the pointer and where its top left corner lies; null and
    // (0, 0) otherwise.
    const wxImageList* GetDragImage() const { return m_dragImage.get(); }
    wxPoint GetDragImagePosition() const { return m_dragImage ? m_dragPoint : wxPoint(); }

    // The fill of the selected label and of the cell cursor.
    virtual wxColour SelectionColor() const;

    // Paints the window's client area (header, rows, a running drag's image) onto a DC of its size.
    void Paint(wxDC& dc);

protected:
    // Draws a row; first the row takes its list image from the model's ListImageOf.
    virtual void DrawItem(wxDC& dc, int row, const wxRect& rowRect);
    // The image shown at the pointer while the row is dragged: one image of column 0's width and the
    // row's height with the row's list image and its text, white showing what lies below.
    virtual std::unique_ptr<wxImageList> MakeDragImage(int row);

private:
    friend class CListEditCtrl;

    void OnGridChanged() override;
    void EnsureRowVisible(int32_t row) override;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnDragTimer(wxTimerEvent& event);

    void _DrawHeader(wxDC& dc);
    void _DrawTreeLines(wxDC& dc, const CTreeItem& item, const wxRect& rowRect);
    void _DrawExpandBox(wxDC& dc, int row, const CTreeItem& item);
    void _UpdateScrollbars();
    void _ScrollTo(int topRow, int xOffset);
    int _PageRows() const;
    // Window point -> model content coordinates.
    wxPoint _ToContent(const wxPoint& point) const;
    void _EndDrag(bool drop);
    void _OnEditorGone(CListEditCtrl* editor);

    std::unique_ptr<TreeGridModel> m_model;
    std::unique_ptr<wxImageList> m_images;
    CListEditCtrl* m_editor = nullptr; // a child window; it destroys itself
    wxFont m_font;
    int m_headerHeight = 0;
    int m_topRow = 0;
    int m_xOffset = 0;
    bool m_gridLines = false;
    wxPoint m_pressPoint;
    int m_pressRow = -1;
    wxTimer m_dragTimer;
    std::unique_ptr<wxImageList> m_dragImage;
    wxPoint m_dragPoint;
};
