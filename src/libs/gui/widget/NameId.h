#pragma once

#include <cstdint>
#include <string_view>

namespace gui::widget
{

// The id of a name: the zlib CRC-32 (initial value 0) of its bytes. Controls, styles, data columns and
// the names in action texts are all keyed this way.
std::uint32_t NameId(std::string_view name);

} // namespace gui::widget
