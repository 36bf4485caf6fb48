/*
 * Gives the process-wide settings object, built on first use over the work directory with the
 * default log settings, and copies the built-in product version into a UTF-8 string.
 */
#include "tools/rovenna_wizard/app/WizardSettings.h"

#include "libs/common/string/Utf8String.h"
#include "libs/platform/ProductInfo.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/common/LogSetup.h"
#include "velmarlib/core/Settings.h"

namespace InstCommon
{

common::setting::ISetting& GetSettings()
{
    static velmarlib::core::Settings settings(GetWorkDir(), GetWorkDir(), GetWorkDir(), GetWorkDir(),
                                              &SetDefaultLogSettings);
    return settings;
}

} // namespace InstCommon

bool GetProductVersion(common::string::Utf8String& version)
{
    const char* text = platform::GetProductVersion();
    // A null or empty version text counts as unknown, and the output string is left untouched.
    if (text == nullptr || *text == '\0')
    {
        return false;
    }
    version = common::string::Utf8String(text);
    return true;
}
