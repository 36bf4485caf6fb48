/*
 * Pure helpers of the install page: its target line and space check, the message line after a
 * synchronisation, the failure dialog's texts with their placeholders, and the next step after the
 * download and progress pages. DecideSyncOutcome chooses a key and flags, and SyncMessage uses
 * those flags to join the key's translation with the report's text.
 */
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"

#include "updaterlib/StatusCodes.h"

#include <boost/format.hpp>

namespace PageLogic
{

std::string TargetText(const std::string& prefix, const std::string& name, std::uint64_t freeBytes)
{
    // Binary units: 3221225472 free bytes are 3072 MB, which is above 1024, so the line ends in
    // "(3.00 GB)". Exactly 1024 MB stays "(1024.00 MB)".
    const double megabytes = static_cast<double>(static_cast<std::int64_t>(freeBytes)) / 1024.0 / 1024.0;
    if (megabytes > 1024.0)
    {
        return (boost::format("%s %s (%.2f GB)") % prefix % name % (megabytes / 1024.0)).str();
    }
    return (boost::format("%s %s (%.2f MB)") % prefix % name % megabytes).str();
}

bool HasRoom(std::int64_t needed, std::uint64_t freeBytes, std::uint64_t totalBytes)
{
    if (needed <= 0)
    {
        return true;
    }
    // Both limits must hold: a target with enough free bytes but a smaller total is refused.
    const auto need = static_cast<std::uint64_t>(needed);
    return freeBytes >= need && totalBytes >= need;
}

SyncOutcome DecideSyncOutcome(std::int32_t code)
{
    SyncOutcome outcome;
    switch (code)
    {
    // Only success marks the catalogue as synchronised and asks for the old-layout check.
    case updaterlib::kStatusSuccess:
        outcome.synchronised = true;
        outcome.checkOldLayout = true;
        break;
    case updaterlib::kStatusServerMessage:
        outcome.showReportText = true;
        break;
    case updaterlib::kStatusDownloadFailed:
        // The report says how: the HTTP status, or no connection at all.
        outcome.messageKey = "DLG_TI_SYNCERR_DOWNLOAD";
        outcome.showReportText = true;
        break;
    case updaterlib::kStatusCatalogueParseFailed:
        outcome.messageKey = "DLG_TI_SYNCERR_PARSE";
        break;
    case updaterlib::kStatusDatabaseFailed:
        outcome.messageKey = "DLG_TI_SYNCERR_DATABASE";
        break;
    case updaterlib::kStatusNoSpace:
        // The catalogue or the database that takes it did not fit into the work folder.
        outcome.messageKey = "DLG_TI_SYNCERR_WORKFULL";
        outcome.namesWorkFolder = true;
        break;
    // Every failure to set up the download request shares one message.
    case updaterlib::kStatusNoDownloadManager:
    case updaterlib::kStatusCataloguePathNoParent:
    case updaterlib::kStatusCatalogueFolderNotCreated:
    case updaterlib::kStatusCatalogueNotDeleted:
    case updaterlib::kStatusRequestNotQueued:
        outcome.messageKey = "DLG_TI_SYNCERR_REQUEST";
        break;
    // Any other status code gets the general message.
    default:
        outcome.messageKey = "DLG_TI_SYNCERR";
        break;
    }
    return outcome;
}

std::string SyncMessage(const SyncOutcome& outcome, const std::string& translatedKey,
                        const std::string& reportText)
{
    // An outcome without a key shows none of the translation, even when one is passed in.
    std::string message = outcome.messageKey.empty() ? std::string() : translatedKey;
    if (outcome.showReportText && !reportText.empty())
    {
        // For a server message the key is empty, so the line is the report's text alone. For a
        // failed download it is the key's text, a blank, then the report.
        message += message.empty() ? reportText : " " + reportText;
    }
    return message;
}

std::string FailureDetail(const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::string detail;
    for (const auto& [label, value] : lines)
    {
        if (!value.empty())
        {
            // Lines are joined by newlines, with no leading newline when earlier values were
            // empty: {("Package:", ""), ("File:", "a.cab")} gives "File: a.cab".
            detail += (detail.empty() ? "" : "\n") + label + " " + value;
        }
    }
    return detail;
}

std::string FailureReason(const std::string& message, std::int32_t code)
{
    // An empty message gives the code alone: ("", 6) gives "(6)".
    const std::string number = "(" + std::to_string(code) + ")";
    return message.empty() ? number : message + " " + number;
}

std::string FillPlaceholders(const std::string& text,
                             const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string result;
    // Each placeholder is replaced at most once; its later occurrences stay as they are.
    std::vector<bool> used(values.size(), false);
    std::size_t at = 0;
    while (at < text.size())
    {
        bool replaced = false;
        // At each position the placeholders are tried in the order given. The scan moves on
        // through the text, not the result, so "$F $R $F" with {$F: "x$R"} and {$R: "y"} gives
        // "x$R y $F".
        for (std::size_t i = 0; i < values.size() && !replaced; ++i)
        {
            const std::string& placeholder = values[i].first;
            if (!used[i] && !placeholder.empty() && text.compare(at, placeholder.size(), placeholder) == 0)
            {
                result += values[i].second;
                at += placeholder.size();
                used[i] = true;
                replaced = true;
            }
        }
        if (!replaced)
        {
            result += text[at++];
        }
    }
    return result;
}

std::string WithFilePath(const std::string& text, const std::string& path)
{
    // A text without the placeholder gets the path after a blank; an empty text becomes the path
    // alone.
    if (text.find(kFilePlaceholder) == std::string::npos)
    {
        return text.empty() ? path : text + " " + path;
    }
    return FillPlaceholders(text, {{kFilePlaceholder, path}});
}

FlowStep AfterDownloadPage(int result)
{
    switch (result)
    {
    // Only results 3 and 2 lead on; any other result goes back to the install page.
    case 3:
        return FlowStep::Progress;
    case 2:
        return FlowStep::Failure;
    default:
        return FlowStep::Nothing;
    }
}

FlowStep AfterProgressPage(int result)
{
    // Any result but 3 counts as a failure.
    return result == 3 ? FlowStep::Success : FlowStep::Failure;
}

} // namespace PageLogic
