#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"

#include "updaterlib/StatusCodes.h"

#include <boost/format.hpp>

namespace PageLogic
{

std::string TargetText(const std::string& prefix, const std::string& name, std::uint64_t freeBytes)
{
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
    const auto need = static_cast<std::uint64_t>(needed);
    return freeBytes >= need && totalBytes >= need;
}

SyncOutcome DecideSyncOutcome(std::int32_t code)
{
    SyncOutcome outcome;
    if (code == updaterlib::kStatusSuccess)
    {
        outcome.synchronised = true;
        outcome.checkOldLayout = true;
    }
    else if (code == updaterlib::kStatusServerMessage)
    {
        outcome.showServerText = true;
    }
    else
    {
        outcome.messageKey = "DLG_TI_SYNCERR";
    }
    return outcome;
}

FlowStep AfterDownloadPage(int result)
{
    switch (result)
    {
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
    return result == 3 ? FlowStep::Success : FlowStep::Failure;
}

} // namespace PageLogic
