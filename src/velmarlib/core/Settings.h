#pragma once

#include "libs/common/file/Ini.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/thread/CriticalSection.h"

#include <functional>
#include <string>

namespace velmarlib::core
{

// The system's settings over one INI file in the configuration folder: the file named after the
// running executable, or, when only that one exists, the product's "Tarvessa.ini". The file is read
// on first use; when it does not exist yet, the defaults callback fills it and it is written. Values
// set at run time stay in memory. Safe to use from any thread: every read and change holds the lock
// and values are handed out as copies.
class Settings : public common::setting::ISetting
{
public:
    // Fills a new settings file.
    using DefaultsCallback = std::function<void(common::file::Ini&)>;

    Settings(common::string::BasicStringRef basePath, common::string::BasicStringRef downloadBasePath,
             common::string::BasicStringRef userDataPath, common::string::BasicStringRef configPath,
             DefaultsCallback defaults = {});
    ~Settings() override;

    common::string::BasicStringRef GetBasePath() const override { return m_basePath; }
    common::string::BasicStringRef GetDownloadBasePath() const override { return m_downloadBasePath; }
    common::string::BasicStringRef GetUserDataPath() const override { return m_userDataPath; }
    common::string::BasicStringRef GetConfigPath() const override { return m_configPath; }
    std::string GetMandatoryPath() const override;

    common::setting::SettingValue<std::string> GetValue(common::string::BasicStringRef section,
                                                        common::string::BasicStringRef key,
                                                        common::string::BasicStringRef defaultValue) override;
    bool SetValue(common::string::BasicStringRef section, common::string::BasicStringRef key,
                  common::string::BasicStringRef value) override;

    // The settings file chosen at construction.
    const std::string& GetFilePath() const { return m_filePath; }

private:
    // Reads the file once (creating it from the defaults when missing); the caller holds the lock.
    void _LoadOnce();

    std::string m_filePath;
    DefaultsCallback m_defaults;
    std::string m_basePath;
    std::string m_downloadBasePath;
    std::string m_userDataPath;
    std::string m_configPath;
    common::thread::CriticalSection m_lock;
    common::file::Ini m_ini;
    bool m_loaded = false;
};

} // namespace velmarlib::core
