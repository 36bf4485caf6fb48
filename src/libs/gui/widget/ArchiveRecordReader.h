#pragma once

#include "libs/gui/widget/RecordReader.h"

namespace gui
{
class ResourceArchive;
}

namespace gui::widget
{

// Reads the widget record at which a GUI resource archive is positioned.
class ArchiveRecordReader : public RecordReader
{
public:
    explicit ArchiveRecordReader(gui::ResourceArchive& archive) : m_archive(archive) {}

    std::uint8_t ReadU8() override;
    std::uint16_t ReadU16() override;
    std::uint32_t ReadU32() override;
    std::string ReadString() override;
    std::uint64_t Remaining() const override;

private:
    gui::ResourceArchive& m_archive;
};

} // namespace gui::widget
