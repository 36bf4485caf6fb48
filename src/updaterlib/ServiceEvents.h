#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/string/Utf8String.h"
#include "updaterlib/TaskError.h"

#include <cstdint>
#include <string>

namespace updaterlib
{

// Kinds of ProgressEvent.
constexpr int32_t kProgressSynchronization = 0;
constexpr int32_t kProgressInstall = 1;
constexpr int32_t kProgressRemove = 2;
constexpr int32_t kProgressDownload = 3;
constexpr int32_t kProgressCheck = 4;
constexpr int32_t kProgressPrepareReceived = 5;
constexpr int32_t kProgressCancelRequested = 6;
// A file's download failed and is tried again after a pause: the text names the file (its path below
// the install folder), first is the pause in milliseconds, second the failure's error category, third
// its code (for a failed download the HTTP status or the transport's status) and fourth the transport's
// detail code (HttpStatus.h). No progress: the numbers count no bytes.
constexpr int32_t kProgressRetryPending = 7;

// Progress reported by the update service. The meaning of the four numbers depends on the kind:
// first of third overall, second of fourth for the current package (download and check), and a text
// that names the step or the file.
class ProgressEvent : public common::eventloop::Event
{
public:
    // A null text counts as empty; the second and fourth numbers start at 0.
    ProgressEvent(int32_t kind, const char* text, uint64_t first, uint64_t third);
    // Duplicates every field; the copy has no target signal yet.
    ProgressEvent(const ProgressEvent& other);
    ~ProgressEvent() override;

    int32_t kind;
    uint64_t first;
    uint64_t second = 0;
    uint64_t third;
    uint64_t fourth = 0;
    common::string::Utf8String text;
};

// The update service moved from one state to another.
class StateChangedEvent : public common::eventloop::Event
{
public:
    StateChangedEvent(int32_t newState, int32_t oldState) : newState(newState), oldState(oldState) {}
    ~StateChangedEvent() override;

    int32_t newState;
    int32_t oldState;
};

// The file whose failure ended a prepare or process task: its path below the install folder, its
// error record and, for a failed download, the transport's detail code (HttpStatus.h). Empty when no
// file failed.
struct FailedFile
{
    std::string path;
    TaskError error;
    int32_t detail = 0;
};

// Kinds of TaskDoneEvent.
constexpr int32_t kTaskDoneSynchronization = 1;
constexpr int32_t kTaskDonePrepare = 2;
constexpr int32_t kTaskDoneProcess = 3;
constexpr int32_t kTaskDoneOldFolderCheck = 5;

// A task of the update service ended with a status code (StatusCodes.h) and an optional text. A
// prepare or process task that failed on one package names it, and the file that failed.
class TaskDoneEvent : public common::eventloop::Event
{
public:
    TaskDoneEvent(int32_t kind, int32_t code, std::string text = {}, std::string package = {},
                  FailedFile failedFile = {})
        : kind(kind), code(code), text(std::move(text)), package(std::move(package)),
          failedFile(std::move(failedFile))
    {
    }
    ~TaskDoneEvent() override;

    int32_t kind;
    int32_t code;
    std::string text;
    std::string package;
    FailedFile failedFile;
};

} // namespace updaterlib
