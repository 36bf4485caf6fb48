#pragma once

#include <span>

// The device agent program carried by the wizard, embedded at build time.
std::span<const unsigned char> AgentProgramBytes();
