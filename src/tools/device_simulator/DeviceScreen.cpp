/*
 * Writes one tab-separated line per screen event, either appended to the configured screen file or
 * to standard error when none is set. Texts are flattened to a single line first, so each event
 * stays one line.
 */
#include "tools/device_simulator/DeviceScreen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tools::device_simulator
{
namespace
{

// Turns each tab and line break into a blank, so a caption cannot add fields or lines to the
// record.
std::string OneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// One write of the whole line, so that lines of programs running at the same time never mix.
bool Append(const DeviceConfig& config, const std::string& line)
{
    const std::string bytes = line + "\n";
    if (config.screen.empty())
    {
        return std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size();
    }
    // The file is opened and closed for each line. O_APPEND makes every write land at the current
    // end, even when several processes share the file.
    const int fd = ::open(config.screen.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

} // namespace

bool ShowMessageBox(const DeviceConfig& config, const std::string& caption, const std::string& text)
{
    return Append(config, "message\t" + OneLine(caption) + "\t" + OneLine(text));
}

bool ShowProgramStart(const DeviceConfig& config, const std::string& devicePath)
{
    return Append(config, "start\t" + OneLine(devicePath));
}

} // namespace tools::device_simulator
