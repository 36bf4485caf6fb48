#pragma once

#include "support/TempFolder.h"

namespace reliability
{

using TempFolder = tv::test::TempFolder;

} // namespace reliability
