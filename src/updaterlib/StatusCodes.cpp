#include "updaterlib/StatusCodes.h"

#include "libs/platform/WindowsError.h"
#include "updaterlib/MessageTexts.h"

namespace updaterlib
{

bool IsDiskFullCode(int32_t code)
{
    return code == static_cast<int32_t>(platform::ERROR_DISK_FULL) ||
           code == static_cast<int32_t>(platform::ERROR_HANDLE_DISK_FULL);
}

int32_t StatusCodeFromTaskError(const TaskError& error)
{
    if (!error.IsError())
        return kStatusSuccess;
    switch (error.category)
    {
    case kTaskErrorCancelled:
        return kStatusCancelled;
    case kTaskErrorDownload:
    case kTaskErrorDownloadOther:
        return kStatusDownloadFailed;
    case kTaskErrorCheck:
        return kStatusIntegrityCheckFailed;
    case kTaskErrorIo:
        // A full work folder, and a target that ran full during the copy, are short of space: the
        // cause is known, and it is not a broken medium.
        return error.code == kTaskCodeWorkFolderFull || IsDiskFullCode(error.code) ? kStatusNoSpace
                                                                                   : kStatusIoFailed;
    case kTaskErrorDatabase:
        return kStatusDatabaseFailed;
    default:
        return kStatusBusy;
    }
}

const char* PrepareMessageKey(int32_t code)
{
    switch (code)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
        return texts::kInternalError;
    case kStatusDownloadFailed:
        return texts::kDownloadFailed;
    case kStatusBusy:
        return texts::kUnknownFailure;
    case kStatusIntegrityCheckFailed:
        return texts::kIntegrityCheckFailed;
    case kStatusIoFailed:
        return texts::kIoFailed;
    case kStatusNoSpace:
        return texts::kNoSpace;
    case kStatusCancelled:
        return texts::kCancelled;
    case kStatusOldFolderNotRemoved:
        return texts::kUnknown;
    default:
        return "";
    }
}

std::string PrepareMessageText(int32_t code)
{
    // Without an installed translation catalogue the key itself comes back.
    return TranslateText(PrepareMessageKey(code));
}

} // namespace updaterlib
