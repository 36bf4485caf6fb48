/*
 * Defines the host's destructor and its default job pool, which is the application-wide
 * ThreadManager singleton unless a host overrides GetThreadManager.
 */
#include "updaterlib/PackageTransactionHost.h"

#include "libs/common/thread/ThreadManager.h"

namespace updaterlib
{

PackageTransactionHost::~PackageTransactionHost() = default;

common::thread::ThreadManager* PackageTransactionHost::GetThreadManager()
{
    return common::thread::ThreadManager::GetInstance();
}

} // namespace updaterlib
