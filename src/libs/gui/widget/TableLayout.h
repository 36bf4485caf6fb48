#pragma once

#include "libs/gui/widget/Container.h"

namespace gui::widget
{

// Places its children in a grid of rows and columns, row by row (column by column with the vertical
// flag), and can fill the empty cells with generated placeholder cells.
class TableLayout : public Container
{
public:
    // The style of generated cells and the control whose bitmap name their images show.
    static constexpr std::uint32_t kCellStyleId = 0x87D9FBC0;
    static constexpr std::uint32_t kCellImageId = 0x264F94A8;
    static constexpr int kMaxGeneratedCells = 4096;
    static constexpr std::uint32_t kMaxCount = 0x7FFF;

    ~TableLayout() override;
    bool CopyStateFrom(WidgetBase& other) override;
    void ApplyProperties(std::uint32_t newId, WidgetBase& source) override;
    std::int32_t GetMemorySize() override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    void AddChildSize(Size& content, Size child) override;
    void FitChildren(Size& share) override;
    void GetRemainder(Size& remainder) override;
    void GetChildSize(Size& out, WidgetBase& child, Size share) override;
    void AdvancePosition(std::int16_t& x, std::int16_t& y, Size outer) override;
    void GetStartOffset(std::int16_t& x, std::int16_t& y) override;
    void TakeRemainderPixel(Size& remainder, Size& step) override;
    void GenerateCells(std::int16_t x, std::int16_t y, WidgetBase* templ, float sx, float sy) override;
    void ResetMeasure() override;

    std::int32_t m_rows = 0;
    std::int32_t m_columns = 0;
    std::int32_t m_rowCounter = 0;
    std::int32_t m_columnCounter = 0;
    std::uint32_t m_spacing = 0;
    std::uint8_t m_placementFinished = 0;
    std::uint8_t m_generateCells = 0;

private:
    // The space left for the cells along each axis (the cell size, or with remainder set what the
    // division leaves over).
    Size _Share(bool remainder) const;
    // The part of the primary axis left for the cells of one line.
    std::int32_t _LineSpace(bool columns) const;
    WidgetBase* _MakeCell(WidgetBase& templ);
};

// A table whose second dimension follows the number of visible children; its cells are separated by
// their right and bottom borders.
class TableLayoutDynamic : public TableLayout
{
public:
    ~TableLayoutDynamic() override;
    void ResetMeasure() override;
    void PrepareChild(WidgetBase& child) override;
};

} // namespace gui::widget
