/*
 * Turns what the update service reports at the end of a run into the text of the wizard's result
 * dialogs. LoadChosen re-reads the user's chosen packages from the database, so that later texts
 * judge each package by its current status. FailureDetail builds the package, file and reason
 * lines of a failure, taking the reason from DownloadCause, a cause from FailureCause, the
 * ReasonKey text or the service's own text, in that order. StopDetail and FailureChanges list what
 * the run changed from the re-read records, and ReturnLines adds what went back. Every text comes
 * from Tr, and every list is joined by JoinNames, which drops empty parts.
 */
#include "tools/rovenna_wizard/pages/RunReport.h"

#include "libs/common/thread/ScopedLock.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/pages/logic/DownloadCause.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/StatusCodes.h"

#include <unordered_map>

namespace RunReport
{

namespace
{

// The names that are not empty, separated.
std::string JoinNames(const std::vector<std::string>& names, const char* separator)
{
    // Example: {"A", "", "B"} with ", " gives "A, B". An empty list, or one whose names are all
    // empty, gives "". No separator is ever written at the start or the end.
    std::string joined;
    for (const std::string& name : names)
    {
        if (name.empty())
        {
            continue;
        }
        if (!joined.empty())
        {
            joined.append(separator);
        }
        joined.append(name);
    }
    return joined;
}

} // namespace

std::vector<ChosenPackage> LoadChosen(updaterlib::PackageDatabase& database,
                                      const std::vector<std::pair<std::int32_t, std::int32_t>>& chosen)
{
    // The list hands over every package it shows, those left alone (operation 1) too: only the chosen
    // ones are read, and each is found again by its id, so the work follows what was chosen.
    std::vector<std::int32_t> ids;
    for (const auto& [id, operation] : chosen)
    {
        if (operation != updaterlib::kPackageOperationNone)
        {
            ids.push_back(id);
        }
    }
    std::vector<updaterlib::Package> records;
    // With nothing chosen, neither the lock nor the database is touched, and the result is empty.
    if (!ids.empty())
    {
        common::thread::ScopedLock lock(database.GetLock());
        database.GetPackagesByIds(ids, records);
    }
    // The pointers point into `records`, which is not changed after this, so they stay valid while
    // `loaded` is built. For an id read twice, emplace keeps the first record.
    std::unordered_map<std::int32_t, const updaterlib::Package*> byId;
    byId.reserve(records.size());
    for (const updaterlib::Package& record : records)
    {
        byId.emplace(record.id, &record);
    }
    std::vector<ChosenPackage> loaded;
    loaded.reserve(records.size());
    // Walking `chosen` again keeps the user's order, not the database's. Each found record is
    // copied into the result, so it does not depend on `records` after the return.
    for (const auto& [id, operation] : chosen)
    {
        const auto found = byId.find(id);
        if (operation != updaterlib::kPackageOperationNone && found != byId.end())
        {
            loaded.push_back({operation, *found->second});
        }
    }
    return loaded;
}

std::string DisplayName(const updaterlib::Package& package)
{
    // An empty translation falls back to the package's own name.
    return package.translation.empty() ? package.name : package.translation;
}

const char* ReasonKey(std::int32_t code)
{
    // A busy service gets the "unknown" text. The database and process-load failures share one
    // text. A null result makes FailureDetail fall back to the service's text.
    switch (code)
    {
    case updaterlib::kStatusDownloadFailed:
        return "DLG_IFAIL_CODE_DOWNLOAD";
    case updaterlib::kStatusDatabaseFailed:
    case updaterlib::kStatusProcessLoadFailed:
        return "DLG_IFAIL_CODE_DATABASE";
    case updaterlib::kStatusBusy:
        return "DLG_IFAIL_CODE_UNKNOWN";
    case updaterlib::kStatusIntegrityCheckFailed:
        return "DLG_IFAIL_CODE_CHECK";
    case updaterlib::kStatusIoFailed:
        return "DLG_IFAIL_CODE_IO";
    case updaterlib::kStatusNoSpace:
        return "DLG_IFAIL_CODE_NOSPACE";
    case updaterlib::kStatusCancelled:
        return "DLG_IFAIL_CODE_NOTSTARTED";
    default:
        return nullptr;
    }
}

std::string DownloadCause(std::int32_t category, std::int32_t code, std::int32_t detail)
{
    const char* key = PageLogic::DownloadCauseKey(category, code, detail);
    // With no key, the result is empty, which callers read as "no cause to tell".
    return key != nullptr ? PageLogic::DownloadCause(Tr(key), category, code, detail) : std::string();
}

std::string FailureDetail(const std::vector<ChosenPackage>& chosen, const std::string& package,
                          std::int32_t code, const std::string& serviceText,
                          const updaterlib::FailedFile& file, const std::string& cause)
{
    std::string shown = package;
    // The service names the package by its internal name. The first chosen record with that name
    // gives the shown name; with no match, the internal name is shown.
    for (const ChosenPackage& entry : chosen)
    {
        if (entry.record.name == package)
        {
            shown = DisplayName(entry.record);
            break;
        }
    }
    // A file that could not be downloaded says why in words; any other failure by its cause, or else by
    // the text of its code.
    std::string reason = file.error.category == updaterlib::kTaskErrorDownload
                             ? DownloadCause(file.error.category, file.error.code, file.detail)
                             : std::string();
    // The reason is empty here for any failure that is not a download, and for a download whose
    // record tells nothing more.
    if (reason.empty())
    {
        const char* key = ReasonKey(code);
        // Example: no cause and kStatusIoFailed give FailureReason(Tr("DLG_IFAIL_CODE_IO"), code).
        // A code that ReasonKey does not know uses the service's own text.
        reason = PageLogic::FailureReason(!cause.empty()   ? cause
                                          : key != nullptr ? Tr(key)
                                                           : serviceText,
                                          code);
    }
    return PageLogic::FailureDetail({{Tr("DLG_IFAIL_PACKAGE"), shown},
                                     {Tr("DLG_IFAIL_FILE"), file.path},
                                     {Tr("DLG_IFAIL_REASON"), reason}});
}

std::string FailureCause(const updaterlib::UpdaterService::Failure& failure, const std::string& workFolder)
{
    const updaterlib::TaskError& error = failure.error;
    // The checks run in this order. The first one that matches decides the cause, and a full
    // target is tested before the work folder.
    if (error.category == updaterlib::kTaskErrorIo && updaterlib::IsDiskFullCode(error.code))
    {
        return Tr("DLG_IFAIL_CODE_TARGETFULL");
    }
    // Both hold "not enough free space": the user learns which of the two to clear.
    if (error.category == updaterlib::kTaskErrorIo && error.code == updaterlib::kTaskCodeWorkFolderFull)
    {
        return PageLogic::WithFilePath(Tr("DLG_IFAIL_CODE_WORKFULL"), workFolder);
    }
    if (error.category == updaterlib::kTaskErrorIo &&
        error.code == static_cast<std::int32_t>(platform::ERROR_DEVICE_NOT_CONNECTED))
    {
        return Tr("DLG_IFAIL_CODE_DISCONNECTED");
    }
    if (error.category == updaterlib::kTaskErrorIo && error.code == updaterlib::kTaskCodeFilesGone)
    {
        return Tr("DLG_IFAIL_CODE_GONE");
    }
    if (error.category == updaterlib::kTaskErrorOther &&
        error.code == updaterlib::kTaskCodeTargetDatabaseChanged)
    {
        return Tr("DLG_IFAIL_CODE_DBCHANGED");
    }
    if (error.category == updaterlib::kTaskErrorOther && error.code == updaterlib::kTaskCodeFileOwned &&
        !failure.clashFile.empty())
    {
        std::string text = Tr("DLG_IFAIL_CODE_OWNED");
        // Only the first "$F" and the first "$P" are replaced. A marker missing from the text is
        // skipped, and an empty owner removes "$P".
        for (const auto& [marker, value] : {std::pair<std::string, std::string>{"$F", failure.clashFile},
                                            std::pair<std::string, std::string>{"$P", failure.clashOwner}})
        {
            const std::size_t at = text.find(marker);
            if (at != std::string::npos)
            {
                text.replace(at, marker.size(), value);
            }
        }
        return text;
    }
    // An empty result lets FailureDetail take the text of the status code instead.
    return {};
}

namespace
{

// The chosen packages installed and removed by now, under the two labels; empty when none.
std::string ChangeLines(const std::vector<ChosenPackage>& chosen, const char* installedKey,
                        const char* removedKey)
{
    std::vector<std::string> installed;
    std::vector<std::string> removed;
    for (const ChosenPackage& entry : chosen)
    {
        // The change is judged by the re-read status. A package chosen for install that is not
        // installed yet, or one chosen for removal that is still installed, is left out.
        const bool isInstalled = entry.record.status == updaterlib::kPackageStatusInstalled;
        if (entry.operation == updaterlib::kPackageOperationInstall && isInstalled)
        {
            installed.push_back(DisplayName(entry.record));
        }
        else if (entry.operation == updaterlib::kPackageOperationRemove && !isInstalled)
        {
            removed.push_back(DisplayName(entry.record));
        }
    }
    std::vector<std::string> lines;
    if (!installed.empty())
    {
        lines.push_back(Tr(installedKey) + " " + JoinNames(installed, ", "));
    }
    if (!removed.empty())
    {
        lines.push_back(Tr(removedKey) + " " + JoinNames(removed, ", "));
    }
    // When both lists are present, the installed line comes first and the removed line follows,
    // joined by a newline.
    return JoinNames(lines, "\n");
}

} // namespace

std::string StopDetail(const std::vector<ChosenPackage>& chosen,
                       const updaterlib::UpdaterService::Failure& failure)
{
    const std::string changes = ChangeLines(chosen, "DLG_ISTOP_INSTALLED", "DLG_ISTOP_REMOVED");
    const std::string returns = ReturnLines(failure);
    // Example: with no changes and nothing gone back, only the "nothing changed" text is shown,
    // because JoinNames drops the empty second part.
    return JoinNames({changes.empty() ? Tr("DLG_ISTOP_NOTHING") : changes, returns}, "\n");
}

std::string ReturnLines(const updaterlib::UpdaterService::Failure& failure)
{
    std::vector<std::string> lines;
    if (!failure.takenBack.empty())
    {
        lines.push_back(Tr("DLG_IRES_TAKENBACK") + " " + JoinNames(failure.takenBack, ", "));
    }
    if (!failure.putBackLater.empty())
    {
        lines.push_back(Tr("DLG_IRES_PUTBACKLATER") + " " + JoinNames(failure.putBackLater, ", "));
    }
    return JoinNames(lines, "\n");
}

std::string FailureChanges(const std::vector<ChosenPackage>& chosen)
{
    // Unlike StopDetail, this shows no "nothing" line: with no changes, the result is empty.
    return ChangeLines(chosen, "DLG_IFAIL_INSTALLED", "DLG_IFAIL_REMOVED");
}

} // namespace RunReport
