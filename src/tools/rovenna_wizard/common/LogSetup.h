#pragma once

#include <array>
#include <string>
#include <vector>

namespace common::debug
{
class LogSink;
}
namespace common::file
{
class Ini;
}
namespace common::setting
{
class ISetting;
}

// Which log sinks the wizard creates and which channels reach them, from the section "LOG" of its
// settings. Runs once on the UI thread before the first log line of the wizard.

// One sink to create: its name ("Debugger", "StdErr", "File" or "Ring"), its text (the colours of
// "StdErr", the full file path of "File" and "Ring"), the ring layout of "Ring", and the channel
// filter of each level 1 (Error) to 4 (Debug), empty where nothing is attached.
struct LogSinkPlan
{
    std::string name;
    std::string text;
    std::string ringSpec;
    std::array<std::string, 4> filters;
};

namespace InstCommon
{
// Writes the defaults of the section "LOG" into a new settings file.
void SetDefaultLogSettings(common::file::Ini& ini);
} // namespace InstCommon

// True for "Debugger"; for another sink, when one of its level keys holds a non-empty value.
bool IsSinkConfigured(const char* sinkName, common::setting::ISetting& settings);

// The channel filters of the sink's four levels.
std::array<std::string, 4> ReadSinkFilters(const char* sinkName, common::setting::ISetting& settings);

// Attaches the sink at each of the four levels with the filters of the settings.
void AttachSinkFilters(const char* sinkName, common::setting::ISetting& settings, common::debug::LogSink* sink);

// The sinks the settings ask for, in the order Debugger, StdErr, File, Ring. File names are relative
// to the settings' user-data folder unless absolute; they default to the executable's name with
// ".log" and ".err"; an empty file name leaves its sink out.
std::vector<LogSinkPlan> PlanLogSinks(common::setting::ISetting& settings, const std::string& executableName);

// Creates the planned sinks (they belong to the sink registry from then on) and attaches them.
void SetupLogging(common::setting::ISetting& settings);
