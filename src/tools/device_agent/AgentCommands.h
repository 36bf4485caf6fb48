#pragma once

#include "tools/device_simulator/DeviceConfig.h"

#include <string>
#include <vector>

namespace tools::device_agent
{

// Splits a command line into words: blanks separate, double quotes group a word that holds blanks
// (the quotes themselves are dropped).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Runs one command over the device and returns the reply text (UTF-8): "[<header>]\n<body>".
// "GetMountPoints" answers with one record per storage, "\"<path>\":<free>/<total>;", the root
// first and then each card whose folder exists; a failure answers "[error occured]" and an unknown
// command "[not implemented]", each with the command's name as the body.
std::string RunCommand(const tools::device_simulator::DeviceConfig& config,
                       const std::vector<std::string>& words);

} // namespace tools::device_agent
