/*
 * Out-of-line default virtual destructor of the job interface.
 */
#include "libs/common/thread/IJob.h"

namespace common::thread
{

IJob::~IJob() = default;

} // namespace common::thread
