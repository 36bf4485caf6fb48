// Feeds arbitrary lists of kept-aside old versions, as read from a target, through the parser: what
// comes back stays inside the install folder and reads back the same once written again.
#include "tools/rovenna_wizard/tasks/SetAsideJournal.h"
#include "updaterlib/CataloguePath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<SetAsideJournal::Entry> entries = SetAsideJournal::Parse(text);
    for (const SetAsideJournal::Entry& entry : entries)
    {
        for (const SetAsideJournal::File& file : entry.files)
        {
            if (!updaterlib::IsSafeFilePlace(file.folder, file.path))
            {
                __builtin_trap();
            }
        }
    }
    if (SetAsideJournal::Parse(SetAsideJournal::Write(entries)) != entries)
    {
        __builtin_trap();
    }
    return 0;
}
