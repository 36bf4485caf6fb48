#pragma once

#include <span>

// The launcher of Rarad devices carried by the wizard, embedded at build time.
std::span<const unsigned char> LauncherProgramBytes();
