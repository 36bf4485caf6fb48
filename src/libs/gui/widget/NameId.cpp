/*
 * Computes the id with a single zlib crc32 call over the view's bytes, passing their count as
 * uInt.
 */
#include "libs/gui/widget/NameId.h"

#include <zlib.h>

namespace gui::widget
{

std::uint32_t NameId(std::string_view name)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
}

} // namespace gui::widget
