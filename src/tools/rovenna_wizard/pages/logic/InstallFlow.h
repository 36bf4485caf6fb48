#pragma once

#include <cstdint>
#include <string>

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
    // Show the server's own text in the message line (code 23).
    bool showServerText = false;
    // The text key for the message line; empty: hide it (or show the server's text).
    std::string messageKey;
    // Look for an installation of the old layout on the target and remove it.
    bool checkOldLayout = false;
};

SyncOutcome DecideSyncOutcome(std::int32_t code);

// The steps of one installation or removal after its pages have ended.
enum class FlowStep
{
    Progress, // run the install progress page
    Success,  // copy the database back, then show the success dialog
    Failure,  // copy the database back (after a process run), then show the failure dialog
    Nothing   // the page ended some other way: back to the install page
};

// After the download page: 3 goes on to the progress page, 2 to the failure dialog.
FlowStep AfterDownloadPage(int result);
// After the progress page: 3 success, anything else failure (the process ran, so its outcome is shown).
FlowStep AfterProgressPage(int result);

} // namespace PageLogic
