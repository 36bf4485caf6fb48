#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A colour as red | green << 8 | blue << 16; kNoColour (all bits set) means "none".
using GridColour = uint32_t;
constexpr GridColour kNoColour = 0xFFFFFFFFu;
constexpr GridColour GridRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<GridColour>(red) | static_cast<GridColour>(green) << 8 |
           static_cast<GridColour>(blue) << 16;
}

// The content of one node of the tree grid: the text of column 0, the texts of the further columns,
// the check and its style, the icon and colours, and two values free for the grid's owner. A plain
// value: copies are deep.
class CItemInfo
{
public:
    enum CONTROLTYPE
    {
        edit = 0,
        combobox = 1, // the cell shows a drop-down button while its row is selected
    };

    // Which images show the check.
    static constexpr int32_t kCheckNormal = 1;
    static constexpr int32_t kCheckLocked = 2;
    static constexpr int32_t kCheckRadio = 3;

    void SetItemText(const std::string& text) { m_text = text; }
    const std::string& GetItemText() const { return m_text; }

    // Sub-items are the columns 1, 2, ...: index = column - 1. Setting one beyond the end grows the
    // array with empty texts; reading one beyond the end gives an empty text.
    void AddSubItemText(const std::string& text) { m_subItems.push_back(text); }
    void SetSubItemText(int32_t index, const std::string& text);
    const std::string& GetSubItem(int32_t index) const;
    int32_t GetItemCount() const { return static_cast<int32_t>(m_subItems.size()); }

    void SetCheck(int32_t state) { m_check = state; }
    int32_t GetCheck() const { return m_check; }
    void SetCheckShown(bool shown) { m_checkShown = shown; }
    bool IsCheckShown() const { return m_checkShown; }
    void SetCheckStyle(int32_t style) { m_checkStyle = style; }
    int32_t GetCheckStyle() const { return m_checkStyle; }
    bool IsCheckLocked() const { return m_checkStyle == kCheckLocked; }
    // The index of the check's image in the grid's image strip.
    int32_t GetCheckImage() const;

    void SetImage(int32_t image) { m_image = image; }
    int32_t GetImage() const { return m_image; }
    void SetRowColour(GridColour colour) { m_rowColour = colour; }
    GridColour GetRowColour() const { return m_rowColour; }

    // Keyed by sub-item index (column - 1).
    void SetControlType(int32_t index, CONTROLTYPE type) { m_controlTypes[index] = type; }
    bool GetControlType(int32_t index, CONTROLTYPE& type) const;
    void SetCellColour(int32_t index, GridColour colour) { m_cellColours[index] = colour; }
    GridColour GetCellColour(int32_t index) const;
    void SetListData(int32_t index, std::vector<std::string> list) { m_listData[index] = std::move(list); }
    const std::vector<std::string>* GetListData(int32_t index) const;

    void SetUserValue(int32_t value) { m_userValue = value; }
    int32_t GetUserValue() const { return m_userValue; }
    void SetUserFlag(bool flag) { m_userFlag = flag; }
    bool GetUserFlag() const { return m_userFlag; }
    void SetReserved(int32_t value) { m_reserved = value; }
    int32_t GetReserved() const { return m_reserved; }

private:
    int32_t m_reserved = 0;
    std::map<int32_t, CONTROLTYPE> m_controlTypes;
    std::map<int32_t, GridColour> m_cellColours;
    std::map<int32_t, std::vector<std::string>> m_listData;
    std::string m_text;
    std::vector<std::string> m_subItems;
    int32_t m_check = 0;
    int32_t m_image = -1;
    GridColour m_rowColour = kNoColour;
    bool m_checkShown = true;
    int32_t m_checkStyle = kCheckNormal;
    int32_t m_userValue = 0;
    bool m_userFlag = false;
};
