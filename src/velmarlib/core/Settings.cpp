/*
 * Serves settings from one INI file, chosen when the object is built. GetValue and SetValue each
 * take the lock and call _LoadOnce, so the file is read (or created from the defaults) only at the
 * first access from any thread. Later reads and changes work on the in-memory Ini.
 */
#include "velmarlib/core/Settings.h"

#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/thread/ScopedLock.h"

namespace velmarlib::core
{

namespace
{

// The settings file: the executable's name with ".ini" in the folder, unless only the product's
// file is there.
std::string ChooseFile(const std::string& folder)
{
    const std::string productFile = common::file::MakePath({folder, "Tarvessa", "ini"});
    std::string name;
    if (!common::file::GetExecutableName(name) || name.empty())
    {
        return productFile;
    }
    const std::string ownFile = common::file::MakePath({folder, name, "ini"});
    if (!common::file::Exists(ownFile) && common::file::Exists(productFile))
    {
        return productFile;
    }
    return ownFile;
}

} // namespace

Settings::Settings(common::string::BasicStringRef basePath, common::string::BasicStringRef downloadBasePath,
                   common::string::BasicStringRef userDataPath, common::string::BasicStringRef configPath,
                   DefaultsCallback defaults)
    : m_defaults(std::move(defaults)), m_basePath(basePath.to_string()),
      m_downloadBasePath(downloadBasePath.to_string()), m_userDataPath(userDataPath.to_string()),
      m_configPath(configPath.to_string())
{
    m_filePath = ChooseFile(m_configPath);
}

Settings::~Settings() = default;

std::string Settings::GetMandatoryPath() const
{
    // An empty extension gives the path of "mandatory" under the base path.
    return common::file::MakePath({m_basePath, "mandatory", {}});
}

common::setting::SettingValue<std::string> Settings::GetValue(common::string::BasicStringRef section,
                                                              common::string::BasicStringRef key,
                                                              common::string::BasicStringRef defaultValue)
{
    common::thread::ScopedLock lock(m_lock);
    _LoadOnce();
    const common::file::Ini::Lookup found = m_ini.Get(section, key);
    if (!found.found)
    {
        // The false flag tells the caller it got the given default, not a stored value.
        return {defaultValue.to_string(), false};
    }
    return {std::string(found.value, found.length), true};
}

bool Settings::SetValue(common::string::BasicStringRef section, common::string::BasicStringRef key,
                        common::string::BasicStringRef value)
{
    common::thread::ScopedLock lock(m_lock);
    _LoadOnce();
    // The change stays in memory, since nothing here saves the file, and the result is true
    // whatever the key.
    m_ini.Set(section, key, value);
    return true;
}

void Settings::_LoadOnce()
{
    if (m_loaded)
    {
        return;
    }
    // The name is set first so that Save below writes the defaults to the chosen file.
    m_ini.SetFileName(m_filePath);
    if (!common::file::Exists(m_filePath))
    {
        if (m_defaults)
        {
            m_defaults(m_ini);
        }
        else
        {
            m_ini.FillDefaults();
        }
        // When the file cannot be written, the defaults still serve from memory.
        m_ini.Save();
    }
    // The file is read back even right after the defaults were written. When it cannot be opened,
    // the values already in memory stay in use.
    if (!m_filePath.empty())
    {
        common::file::File& file = m_ini.GetFile();
        if (file.privOpen(common::file::File::kModeRead))
        {
            m_ini.Load();
        }
        file.Close();
    }
    // This is set after a failed read as well, so a missing or unreadable file is not tried again.
    m_loaded = true;
}

} // namespace velmarlib::core
