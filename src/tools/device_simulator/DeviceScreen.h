#pragma once

#include "tools/device_simulator/DeviceConfig.h"

#include <string>

namespace tools::device_simulator
{

// What the programs run on the simulated device show on its screen, kept for tests and the demo: one
// line per event, appended to the file named by TARVESSA_DEVICE_SCREEN (standard error without it).
//   "message\t<caption>\t<text>"  a message box
//   "start\t<device path>"         a program started
// Tabs and line breaks inside the texts become blanks. False when the line could not be written.
bool ShowMessageBox(const DeviceConfig& config, const std::string& caption, const std::string& text);
bool ShowProgramStart(const DeviceConfig& config, const std::string& devicePath);

} // namespace tools::device_simulator
