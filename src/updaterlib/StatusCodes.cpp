#include "updaterlib/StatusCodes.h"

#include "libs/common/translation/TranslationDomain.h"

namespace updaterlib
{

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
        return error.code == kTaskCodeWorkFolderFull ? kStatusNoSpace : kStatusIoFailed;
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
        return "internal error";
    case kStatusDownloadFailed:
        return "download failed";
    case kStatusBusy:
        return "something went wrong and we don't know what";
    case kStatusIntegrityCheckFailed:
        return "file integrity check failed";
    case kStatusIoFailed:
        return "I/O";
    case kStatusNoSpace:
        return "not enough free space";
    case kStatusCancelled:
        return "cancelled";
    case kStatusOldFolderNotRemoved:
        return "unknown";
    default:
        return "";
    }
}

std::string PrepareMessageText(int32_t code)
{
    // Without an installed translation catalogue the key itself comes back.
    return TranslationDomain::TranslateGlobal(PrepareMessageKey(code));
}

} // namespace updaterlib
