#pragma once

#include <cstdint>

namespace updaterlib
{

// Error categories of a task's error record.
constexpr int32_t kTaskErrorCancelled = 0;
constexpr int32_t kTaskErrorDownload = 1;
constexpr int32_t kTaskErrorDownloadOther = 2;
constexpr int32_t kTaskErrorCheck = 3;
constexpr int32_t kTaskErrorIo = 4;
constexpr int32_t kTaskErrorDatabase = 5;
constexpr int32_t kTaskErrorOther = 6;

// Codes that go with the categories above.
constexpr int32_t kTaskCodeCheckFailed = 1027; // category 3: MD5 job not started or wrong digest
constexpr int32_t kTaskCodeCancelled = 1028;   // category 0
constexpr int32_t kTaskCodeInstallNotStarted = 1029;
constexpr int32_t kTaskCodeUninstallNotStarted = 1030;
constexpr int32_t kTaskCodeWorkFolderFull = 1031; // category 4: the work folder has no room left
// Category 6: a file of the package would take the place of a file that another package owns.
constexpr int32_t kTaskCodeFileOwned = 1032;
// Category 6: the target's package database was changed by another program since this one read or
// wrote it; it was not written over, and the process changed nothing on the target.
constexpr int32_t kTaskCodeTargetDatabaseChanged = 1033;
// Category 4: files of the package went from the target while it was installed (its folder was
// deleted, say); the package is forgotten.
constexpr int32_t kTaskCodeFilesGone = 1034;

// The outcome of one task step: all zero on success; an error has the flag set, a category and a
// code whose meaning depends on the category. A plain value.
struct TaskError
{
    int32_t category = 0;
    int32_t error = 0;
    int32_t code = 0;
    int32_t reserved = 0;
    int32_t unused = 0;

    static TaskError Success() { return {}; }
    static TaskError Make(int32_t category, int32_t code) { return {category, 1, code, 0, 0}; }
    static TaskError Cancelled() { return Make(kTaskErrorCancelled, kTaskCodeCancelled); }

    bool IsError() const { return error != 0; }

    bool operator==(const TaskError&) const = default;
};

} // namespace updaterlib
