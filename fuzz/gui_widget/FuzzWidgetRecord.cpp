// Reads arbitrary bytes as a widget record, as a base load, an overlay and a head-only load, into the
// widget class of the first byte, inside an active control registry; then copies the widget, lays it
// out and measures its memory. Nothing may read outside the record or allocate without bound.
#include "libs/gui/registry/ActrlSez.h"
#include "libs/gui/widget/RecordReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int32_t type = data[0];
    const bool alternate = (data[1] & 1) != 0;
    const std::span<const std::uint8_t> record(data + 2, size - 2);

    ActrlSez registry(nullptr);
    ActrlSez::SetActive(&registry);
    gui::widget::WidgetBase::SetAlternateValues(alternate);
    {
        AcsBlok* block = registry.CreateBlok(type);
        gui::widget::WidgetBase& widget = *block->widget;
        gui::widget::BufferRecordReader base(record);
        widget.Load(base, true);
        gui::widget::BufferRecordReader overlay(record);
        widget.Load(overlay, false);
        for (std::uint32_t i = 0; i < widget.GetActionCount(); ++i)
            (void)widget.GetActionArguments(i);

        AcsBlok* copy = registry.CreateBlok(widget.m_type);
        copy->widget->ApplyProperties(copy->widget->m_id, widget);
        gui::widget::LayoutTopLevel(data[1] >> 1 & 1, 320, widget, 240);
        graphics::ClipRect dirty;
        registry.GetDirtyRect(dirty, 320, 240);

        auto head = gui::widget::WidgetBase::Create(type);
        gui::widget::BufferRecordReader header(record);
        head->LoadHeader(header);
        if (widget.GetMemorySize() <= 0 || head->GetMemorySize() <= 0)
            std::abort();
    }
    gui::widget::WidgetBase::SetAlternateValues(false);
    ActrlSez::SetActive(nullptr);
    return 0;
}
