/*
 * Out-of-line default constructor and destructor of the recursive-mutex lock.
 */
#include "libs/common/thread/CriticalSection.h"

namespace common::thread
{

CriticalSection::CriticalSection() = default;

CriticalSection::~CriticalSection() = default;

} // namespace common::thread
