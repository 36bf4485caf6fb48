#pragma once

#include <set>
#include <string>
#include <string_view>

namespace common::debug
{

// A channel list: names separated by ';' or ','. "ALL" (or "all") selects every channel, "ALLBUT"
// every channel except the names given with it. Names are case-sensitive. An empty name ends the list.
class ChannelFilter
{
public:
    explicit ChannelFilter(std::string_view text);

    bool Selects(std::string_view channelName) const;

private:
    std::set<std::string, std::less<>> names_;
    bool invert_ = false;
};

} // namespace common::debug
