// Feeds arbitrary journals, as read from a target, through the parser: what comes back stays inside
// the install folder, has well-formed tokens and reads back the same once written again.
#include "tools/rovenna_wizard/tasks/TargetJournal.h"
#include "updaterlib/CataloguePath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto runs = TargetJournal::Parse(text);
    if (!runs)
    {
        return 0;
    }
    for (const TargetJournal::Run& run : *runs)
    {
        if (!run.token.empty() && !TargetJournal::IsToken(run.token))
        {
            __builtin_trap();
        }
        for (const auto* packages : {&run.installs, &run.replaced})
        {
            for (const TargetJournal::Package& package : *packages)
            {
                for (const TargetJournal::Place& place : package.places)
                {
                    if (!updaterlib::IsSafeFilePlace(place.folder, place.path))
                    {
                        __builtin_trap();
                    }
                }
            }
        }
    }
    // A journal of an earlier wizard is written again in the current form; either reads back the same.
    if (TargetJournal::Parse(TargetJournal::Write(*runs)) != runs)
    {
        __builtin_trap();
    }
    return 0;
}
