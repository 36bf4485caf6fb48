#pragma once

#include "updaterlib/TaskError.h"

#include <cstdint>
#include <string>

namespace updaterlib
{

// Status codes that end an update service task (the code of a TaskDoneEvent).
constexpr int32_t kStatusSuccess = 0;
constexpr int32_t kStatusNoDownloadManager = 1;
constexpr int32_t kStatusCataloguePathNoParent = 2;
constexpr int32_t kStatusCatalogueFolderNotCreated = 3;
constexpr int32_t kStatusCatalogueNotDeleted = 4;
constexpr int32_t kStatusRequestNotQueued = 5;
constexpr int32_t kStatusDownloadFailed = 6;
constexpr int32_t kStatusCatalogueParseFailed = 7;
constexpr int32_t kStatusDatabaseFailed = 8;
constexpr int32_t kStatusProcessLoadFailed = 9;
constexpr int32_t kStatusBusy = 17;
constexpr int32_t kStatusIntegrityCheckFailed = 19;
constexpr int32_t kStatusIoFailed = 20;
constexpr int32_t kStatusNoSpace = 21;
constexpr int32_t kStatusCancelled = 22;
constexpr int32_t kStatusServerMessage = 23;
constexpr int32_t kStatusOldFolderNotRemoved = 24;

// Whether an input or output error code (a Windows error) says that the medium is full.
bool IsDiskFullCode(int32_t code);

// The status code of a task that ended with the error: 0 for a success record, else by category
// (0 cancelled 22, 1 and 2 download 6, 3 check 19, 4 I/O 20, 5 database 8, any other 17); a full
// work folder (category 4, kTaskCodeWorkFolderFull) or a full target (category 4 with a disk-full
// code) is not enough free space, 21.
int32_t StatusCodeFromTaskError(const TaskError& error);

// The untranslated message of a failed preparation with the code; empty for codes without one.
const char* PrepareMessageKey(int32_t code);

// The message of a failed preparation as the user reads it: the key translated when a translation
// catalogue is installed, else the key itself.
std::string PrepareMessageText(int32_t code);

} // namespace updaterlib
