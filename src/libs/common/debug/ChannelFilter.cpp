/*
 * Parses the list once into a set of names and an invert flag; Selects then answers each channel
 * by set membership, flipped when the flag is set.
 */
#include "libs/common/debug/ChannelFilter.h"

#include "libs/platform/Ascii.h"

namespace common::debug
{

ChannelFilter::ChannelFilter(std::string_view text)
{
    while (!text.empty())
    {
        const auto separator = text.find_first_of(";,");
        const std::string_view name = common::string::TrimBlanks(text.substr(0, separator));
        // An empty piece stops parsing, so "A;;B" keeps only A.
        if (name.empty())
        {
            break;
        }
        names_.emplace(name);
        if (separator == std::string_view::npos)
        {
            break;
        }
        text.remove_prefix(separator + 1);
    }

    if (names_.count("ALL") != 0 || names_.count("all") != 0)
    {
        names_.clear();
        invert_ = true;
    }
    // With "ALLBUT;Net" the set keeps Net and inverts, so every channel but Net is selected.
    if (names_.erase("ALLBUT") != 0)
    {
        invert_ = true;
    }
}

bool ChannelFilter::Selects(std::string_view channelName) const
{
    return (names_.find(channelName) != names_.end()) != invert_;
}

} // namespace common::debug
