#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PageLogic
{

// The install page's target line: "<prefix> <name> (<n> MB)" with two decimals, or the GB form once the
// free space is above 1024 MB.
std::string TargetText(const std::string& prefix, const std::string& name, std::uint64_t freeBytes);

// True when the target has room for `needed` bytes: both its free and its total bytes reach them. A
// need of 0 or less (a removal) always fits.
bool HasRoom(std::int64_t needed, std::uint64_t freeBytes, std::uint64_t totalBytes);

// What the install page does when a synchronisation has ended with a status code.
struct SyncOutcome
{
    bool synchronised = false;
    // The text key of the message line, one per kind of failure; empty: no text of the wizard's own.
    std::string messageKey;
    // Append the report's own text (the server's message, or what went wrong with the download).
    bool showReportText = false;
    // Look for an installation of the old layout on the target and remove it.
    bool checkOldLayout = false;
    // The key's text names the work folder by its path (the file placeholder).
    bool namesWorkFolder = false;
};

SyncOutcome DecideSyncOutcome(std::int32_t code);

// The message line of an outcome: the key's translation and the report's text, joined by a blank;
// empty when the line is to be hidden.
std::string SyncMessage(const SyncOutcome& outcome, const std::string& translatedKey,
                        const std::string& reportText);

// The lines that follow the failure dialog's text, each "<label> <value>" (the package the service
// names, the file that failed in it, the reason); a line without a value is left out.
std::string FailureDetail(const std::vector<std::pair<std::string, std::string>>& lines);

// A failure's reason as the service reported it: its message and its status code, "download failed (6)";
// the code alone when the message is empty.
std::string FailureReason(const std::string& message, std::int32_t code);

// Placeholders of texts: the path of a file, a reason, a number of seconds.
inline constexpr const char* kFilePlaceholder = "$F";
inline constexpr const char* kReasonPlaceholder = "$R";
inline constexpr const char* kSecondsPlaceholder = "$T";

// The text with the first occurrence of each placeholder replaced by its value, in one pass from the
// start: a value put in is never searched for placeholders.
std::string FillPlaceholders(const std::string& text,
                             const std::vector<std::pair<std::string, std::string>>& values);

// The text with its first file placeholder replaced by the path; a text without one (a locale file that
// lacks it) gets the path after a blank, so that the user learns it all the same.
std::string WithFilePath(const std::string& text, const std::string& path);

// The steps of one installation or removal after its pages have ended.
enum class FlowStep
{
    Progress, // run the install progress page
    Success,  // copy the database back, then show the success dialog
    Failure,  // copy the database back (after a process run), then show the failure dialog
    Stopped,  // the user stopped the work: copy the database back, then say what changed before
    Nothing   // the page ended some other way: back to the install page
};

// After the download page: 3 goes on to the progress page, 2 to the failure dialog.
FlowStep AfterDownloadPage(int result);
// After the progress page: 3 success, anything else failure (the process ran, so its outcome is shown).
FlowStep AfterProgressPage(int result);

} // namespace PageLogic
