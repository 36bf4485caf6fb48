#pragma once

#include <cstdint>

namespace updaterlib
{

// Which packages the table models list: what can still be installed, or what is prepared or installed
// and so can be removed. Any other value gives a model without rows.
constexpr int32_t kModelViewInstall = 0;
constexpr int32_t kModelViewUninstall = 1;

} // namespace updaterlib
