#pragma once

#include "libs/common/file/VelFile.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "libs/gui/widget/NameId.h"
#include "support/TempFolder.h"
#include "tools/map_writer/ResourceArchiveWriter.h"
#include "tools/map_writer/WidgetRecordWriter.h"
#include "libs/gui/graphic/BitmapCache.h"

#include <memory>
#include <string>

namespace tv::test
{

// A GUI resource archive written by our writer, opened and installed in a resource set under one
// container tag, with a bitmap cache and an active control registry (kind tag = that container) while
// it lives.
class GuiArchive
{
public:
    using Record = tools::map_writer::WidgetRecordWriter;

    explicit GuiArchive(std::uint32_t tag = ActrlSez::kDefaultKindTag) : m_tag(tag) {}
    ~GuiArchive()
    {
        registry.reset();
        ActrlSez::SetActive(nullptr);
        BitmapCache::SetInstance(nullptr);
        gui::ResourceSet::SetInstance(nullptr);
    }
    GuiArchive(const GuiArchive&) = delete;
    GuiArchive& operator=(const GuiArchive&) = delete;

    // The control's records: its id (the CRC-32 of the name) goes into the record too.
    std::uint32_t Add(const std::string& name, Record record, std::int32_t set = -1,
                      std::int32_t variant = -1)
    {
        const std::uint32_t id = gui::widget::NameId(name);
        writer.AddRecord(static_cast<std::int32_t>(id), set, variant, record.Id(id).Bytes());
        return id;
    }

    // Writes and opens the archive and installs everything; false when the archive cannot be made.
    bool Open(bool mapped = true, common::setting::ISetting* settings = nullptr)
    {
        const std::string path = folder.File("gui.vel");
        if (!writer.Write(path, common::file::VelFile::kTagI) || !archive.OpenArchive(path, mapped))
            return false;
        set.SetContainer(m_tag, &archive, false);
        gui::ResourceSet::SetInstance(&set);
        BitmapCache::SetInstance(&cache);
        registry = std::make_unique<ActrlSez>(settings);
        registry->m_kindTag = m_tag;
        ActrlSez::SetActive(registry.get());
        return true;
    }

    tools::map_writer::ResourceArchiveWriter writer;
    TempFolder folder;
    gui::ResourceArchive archive;
    gui::ResourceSet set;
    BitmapCache cache;
    std::unique_ptr<ActrlSez> registry;

private:
    std::uint32_t m_tag;
};

} // namespace tv::test
