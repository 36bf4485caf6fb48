// Reads arbitrary bytes as a widget record, as a base load, an overlay and a head-only load, into the
// widget class of the first byte, inside an active control registry; then copies the widget, lays it
// out and measures its memory. Then the record goes into a GUI resource archive as the one child of an
// 800 x 480 screen, which the engine opens, lays out, draws and presses as its host would. Nothing may
// read outside the record, allocate without bound or fail to draw.
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/RecordReader.h"
#include "tools/map_writer/ResourceArchiveWriter.h"
#include "tools/map_writer/WidgetRecordWriter.h"

#include "../support/FuzzScreen.h"
#include "../support/FuzzTempFile.h"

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
    ActrlSez::SetActive(nullptr);

    // The record as a control of a screen, loaded by the registry from an archive.
    static tv::fuzz::FuzzScreen* screen = new tv::fuzz::FuzzScreen;
    static tv::fuzz::FuzzTempFile file("fuzz_widget_record");
    constexpr std::uint32_t kScreen = 0x5C4EE7, kControl = 0xC0A7E0;
    tools::map_writer::ResourceArchiveWriter writer;
    using W = tools::map_writer::WidgetRecordWriter;
    writer.AddRecord(kScreen, -1, -1,
                     W().Id(kScreen).Type(8).Size(screen->kWidth, screen->kHeight).Children({kControl}).Bytes());
    writer.AddRecord(kControl, -1, -1, std::string(record.begin(), record.end()));
    gui::ResourceArchive archive;
    if (writer.Write(file.Path(), common::file::VelFile::kTagI) && archive.OpenArchive(file.Path(), true))
        screen->Run(archive, kScreen, static_cast<std::uint32_t>(type) * 0x9E3779B1u);
    gui::widget::WidgetBase::SetAlternateValues(false);
    return 0;
}
