/*
 * Turns the "LOG" section of the settings into a list of sink plans, then into live sinks.
 * PlanLogSinks decides which sinks exist and reads each one's per-level channel filters from keys
 * named "<sink>.<level>". SetupLogging creates one sink object per plan entry and attaches it at
 * levels 1 to 4 with those filters. SetDefaultLogSettings writes the same keys that the readers
 * look up, so a fresh settings file and the planner agree on names.
 */
#include "tools/rovenna_wizard/common/LogSetup.h"

#include "libs/common/debug/DebugSink.h"
#include "libs/common/debug/FileSink.h"
#include "libs/common/debug/LogSink.h"
#include "libs/common/debug/RingSink.h"
#include "libs/common/debug/StdErrSink.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Ini.h"
#include "libs/common/file/Path.h"
#include "libs/common/setting/ISetting.h"

namespace
{

constexpr const char* kSection = "LOG";
// Index 0 to 3 becomes level 1 (Error) to 4 (Debug) when attaching. The order must match the
// filters array of LogSinkPlan.
constexpr const char* kLevelNames[] = {"Error", "Warning", "Info", "Debug"};

// Reads the key from the section "LOG", passing fallback to GetValue as the default.
std::string Read(common::setting::ISetting& settings, const std::string& key, const char* fallback)
{
    return settings.GetValue(kSection, key, fallback).value;
}

// The name is joined onto the settings' user-data folder through MakePath.
std::string FullPath(common::setting::ISetting& settings, const std::string& name)
{
    common::file::PathParts parts;
    parts.directory = settings.GetUserDataPath();
    parts.name = common::string::BasicStringRef(name);
    return common::file::MakePath(parts);
}

} // namespace

void InstCommon::SetDefaultLogSettings(common::file::Ini& ini)
{
    // Debugger gets the filter "ALL" at Error and Warning and "VelWizard" at Debug. File gets
    // "ALL" at Error and Warning only. An empty value attaches nothing at that level.
    static const std::pair<const char*, const char*> defaults[] = {
        {"Debugger.Error", "ALL"}, {"Debugger.Warning", "ALL"}, {"Debugger.Info", ""}, {"Debugger.Debug", "VelWizard"},
        {"File.Error", "ALL"},     {"File.Warning", "ALL"},     {"File.Info", ""},     {"File.Debug", ""},
    };
    ini.Add(kSection);
    for (const auto& [key, value] : defaults)
    {
        ini.Add(kSection, key, value, "");
    }
}

bool IsSinkConfigured(const char* sinkName, common::setting::ISetting& settings)
{
    // Debugger is planned unconditionally, so its keys are not consulted here.
    if (std::string(sinkName) == "Debugger")
    {
        return true;
    }
    // For example, StdErr with only "StdErr.Debug" set to "VelWizard" counts as configured, while
    // all four empty leave it out.
    for (const std::string& filter : ReadSinkFilters(sinkName, settings))
    {
        if (!filter.empty())
        {
            return true;
        }
    }
    return false;
}

std::array<std::string, 4> ReadSinkFilters(const char* sinkName, common::setting::ISetting& settings)
{
    std::array<std::string, 4> filters;
    for (size_t level = 0; level < filters.size(); ++level)
    {
        // For sinkName "File", level 2 reads the key "File.Info", defaulting to empty.
        filters[level] = Read(settings, std::string(sinkName) + "." + kLevelNames[level], "");
    }
    return filters;
}

void AttachSinkFilters(const char* sinkName, common::setting::ISetting& settings, common::debug::LogSink* sink)
{
    const std::array<std::string, 4> filters = ReadSinkFilters(sinkName, settings);
    for (size_t level = 0; level < filters.size(); ++level)
    {
        // level + 1 maps the array index to the logging level, 1 (Error) to 4 (Debug).
        common::debug::AttachSink(sink, filters[level].c_str(), static_cast<int>(level + 1));
    }
}

std::vector<LogSinkPlan> PlanLogSinks(common::setting::ISetting& settings, const std::string& executableName)
{
    std::vector<LogSinkPlan> plan;
    // The Debugger sink is always first, with the text "VelWizard" and no ring layout.
    plan.push_back({"Debugger", "VelWizard", "", ReadSinkFilters("Debugger", settings)});
    if (IsSinkConfigured("StdErr", settings))
    {
        // The text of StdErr is its colour string, "RYwc" when the key is absent.
        plan.push_back({"StdErr", Read(settings, "StdErr.Colors", "RYwc"), "", ReadSinkFilters("StdErr", settings)});
    }
    if (IsSinkConfigured("File", settings))
    {
        // The default name is executableName followed by ".log". A key explicitly set to empty
        // drops the sink even though its levels are configured.
        const std::string name = Read(settings, "File.Path", (executableName + ".log").c_str());
        if (!name.empty())
        {
            plan.push_back({"File", FullPath(settings, name), "", ReadSinkFilters("File", settings)});
        }
    }
    if (IsSinkConfigured("Ring", settings))
    {
        const std::string name = Read(settings, "Ring.Path", (executableName + ".err").c_str());
        if (!name.empty())
        {
            // Ring takes its file from "Ring.Path" (default executableName plus ".err") and its
            // layout string from "Ring.Spec".
            plan.push_back({"Ring", FullPath(settings, name), Read(settings, "Ring.Spec", "Dialogs=8,Input=16,64"),
                            ReadSinkFilters("Ring", settings)});
        }
    }
    return plan;
}

void SetupLogging(common::setting::ISetting& settings)
{
    std::string executableName;
    // The executable name only feeds the default file names of File and Ring.
    common::file::GetExecutableName(executableName);
    for (const LogSinkPlan& sink : PlanLogSinks(settings, executableName))
    {
        common::debug::LogSink* created = nullptr;
        // Dispatch on the plan's name. PlanLogSinks emits only the four names, so anything past
        // "File" is the Ring entry.
        if (sink.name == "Debugger")
        {
            created = new common::debug::DebugSink(sink.text.c_str());
        }
        else if (sink.name == "StdErr")
        {
            created = new common::debug::StdErrSink(sink.text.c_str());
        }
        else if (sink.name == "File")
        {
            created = new common::debug::FileSink(sink.text.c_str());
        }
        else
        {
            // RingSink is the only sink that receives the ring layout.
            created = new common::debug::RingSink(sink.text.c_str(), sink.ringSpec.c_str());
        }
        for (size_t level = 0; level < sink.filters.size(); ++level)
        {
            // Sinks made with new are not deleted in this function; attaching passes them on.
            common::debug::AttachSink(created, sink.filters[level].c_str(), static_cast<int>(level + 1));
        }
    }
}
