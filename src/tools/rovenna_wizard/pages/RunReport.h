#pragma once

#include "updaterlib/Package.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace updaterlib
{
class PackageDatabase;
}

// What the result dialogs of one installation or removal say after their first line, in the user's
// language: the package that failed by the name the list shows and the reason of the failure, or,
// after the user stopped the work, what it changed before the stop. Needs no window; the texts come
// from the locale files.
namespace RunReport
{

// One package the user chose, with its operation (2 remove, 4 install) and its record as the package
// database holds it now.
struct ChosenPackage
{
    std::int32_t operation = 0;
    updaterlib::Package record;
};

// The records of the chosen (package id, operation) pairs, in their order, read under the database's
// lock; pairs left alone (operation 1) and pairs whose package the database does not hold are left out.
std::vector<ChosenPackage> LoadChosen(updaterlib::PackageDatabase& database,
                                      const std::vector<std::pair<std::int32_t, std::int32_t>>& chosen);

// The name the package list shows: the translated name, else the package's own.
std::string DisplayName(const updaterlib::Package& package);

// The text key of the reason of a failed task by its status code; null for a code without one.
const char* ReasonKey(std::int32_t code);

// "Package: <name the list shows>", "File: <the file that failed>" and "Reason: <reason>": for a file
// that could not be downloaded the cause in words; else "<reason> (<code>)", where the reason is `cause`
// when one is given, else the wizard's text for the code, else the service's text. `package` is the
// internal name the service reports; lines without a value are left out.
std::string FailureDetail(const std::vector<ChosenPackage>& chosen, const std::string& package,
                          std::int32_t code, const std::string& serviceText,
                          const updaterlib::FailedFile& file = {}, const std::string& cause = {});

// Why a file could not be downloaded, in the user's language, from its error record and the
// transport's detail code: "<cause>", or "<cause> (HTTP <status>)" when the server answered; empty
// when the record tells no more than that the download failed.
std::string DownloadCause(std::int32_t category, std::int32_t code, std::int32_t detail);

// The cause of a failure in the user's words where the error says more than its status code: a target
// that ran full, a work folder (named by `workFolder`) short of space, a device that went away, a file
// that belongs to another package, a package database on the target that another program changed;
// empty otherwise.
std::string FailureCause(const updaterlib::UpdaterService::Failure& failure, const std::string& workFolder);

// After a stop: the chosen packages that were installed and those that were removed before it, or
// that nothing was changed; then ReturnLines.
std::string StopDetail(const std::vector<ChosenPackage>& chosen,
                       const updaterlib::UpdaterService::Failure& failure);
// What went back at the end of a run that did not succeed: the packages taken back again so that an
// earlier version could come back whole, and those whose earlier version is put back when the target
// is next connected; empty when none.
std::string ReturnLines(const updaterlib::UpdaterService::Failure& failure);
// After a failure: the same lines with the failure's labels; empty when nothing was changed.
std::string FailureChanges(const std::vector<ChosenPackage>& chosen);

} // namespace RunReport
