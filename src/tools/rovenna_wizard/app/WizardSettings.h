#pragma once

namespace common::setting
{
class ISetting;
}
namespace common::string
{
class Utf8String;
}

namespace InstCommon
{

// The process-wide settings: one settings file in the work directory (all four base folders are the
// work directory), created with the default "LOG" section when it does not exist yet. Built on the
// first call, which must come from the UI thread before other threads start; lives until process exit.
common::setting::ISetting& GetSettings();

} // namespace InstCommon

// The wizard's own product version; true when it is known (it always is: it is built in).
bool GetProductVersion(common::string::Utf8String& version);
