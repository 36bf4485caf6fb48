// Opens arbitrary bytes as a GUI resource archive, mapped and streamed, and reads every entry its index
// names the way the widget loader and the bitmap cache do: records field by field, bitmaps and sounds
// by name. The readers must stay within each entry. Then the first record's control is opened as an
// 800 x 480 screen, laid out, drawn and pressed through the engine, as its host would.
#include "libs/graphics/Bitmap.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "libs/system/Asound.h"

#include "../support/FuzzScreen.h"
#include "../support/FuzzTempFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void ReadRecord(gui::ResourceArchive& archive)
{
    const std::uint64_t size = archive.Remaining();
    archive.PeekWidgetType();
    if (archive.Remaining() != size)
        std::abort();
    for (int step = 0; archive.Remaining() > 0 && step < 4096; ++step)
    {
        const std::uint64_t before = archive.Remaining();
        switch (step % 4)
        {
        case 0:
            archive.ReadU32();
            break;
        case 1:
            archive.ReadU16();
            break;
        case 2:
            if (archive.ReadString().size() > gui::ResourceArchive::kKeptStringBytes)
                std::abort();
            break;
        default:
            archive.ReadU8();
        }
        if (archive.Remaining() > before)
            std::abort();
    }
    if (archive.ReadU8() != 0 && archive.Remaining() == 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_resource_archive");
    static tv::fuzz::FuzzScreen* screen = new tv::fuzz::FuzzScreen;
    const std::string& path = input.Hold(data, size);
    std::uint32_t screenId = 0;
    for (bool mapped : {true, false})
    {
        gui::ResourceArchive archive;
        if (!archive.OpenArchive(path, mapped))
            return 0;
        const unsigned count = std::min(archive.GetLoadedCount(), 64u);
        for (unsigned i = 0; i < count; ++i)
        {
            common::file::BlokInfo info;
            if (!archive.GetBlok(i, &info))
                continue;
            if ((info.kind & 0xFF00) == 0x300)
            {
                if (screenId == 0)
                    screenId = info.values[1];
                if (archive.SeekEntry(static_cast<std::int32_t>(info.values[1]),
                                      static_cast<std::int32_t>(info.values[2]),
                                      static_cast<std::int32_t>(info.values[3])))
                    ReadRecord(archive);
            }
            else if ((info.kind & 0xFF00) == 0x100)
            {
                graphics::Bitmap bitmap;
                archive.LoadBitmap(bitmap, info.name);
                Asound sound;
                archive.LoadSound(sound, info.name);
            }
        }
    }
    gui::ResourceArchive archive;
    if (screenId != 0 && archive.OpenArchive(path, true))
        screen->Run(archive, screenId, static_cast<std::uint32_t>(size) * 0x9E3779B1u);
    return 0;
}
