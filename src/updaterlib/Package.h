#pragma once

#include "updaterlib/PackageFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace updaterlib
{

// Package type codes (7 is not used).
constexpr int32_t kPackageTypeUnknown = 0;
constexpr int32_t kPackageTypeApplication = 1;
constexpr int32_t kPackageTypeSkin = 2;
constexpr int32_t kPackageTypeMap = 3;
constexpr int32_t kPackageTypeVoice = 4;
constexpr int32_t kPackageTypeFont = 5;
constexpr int32_t kPackageTypeAppData = 6;
constexpr int32_t kPackageTypeTranslation = 8;

// One package of the catalogue or of the package database, with its files and the names of the
// groups that hold it. A plain value: copies are independent. Text is UTF-8 as read.
struct Package
{
    Package() = default;
    Package(std::string name_, std::string version_, int32_t type_, bool mandatory_)
        : name(std::move(name_)), version(std::move(version_)), type(type_), mandatory(mandatory_)
    {
    }

    std::string name;
    std::string version;     // compared only for equality
    std::string translation; // display name
    std::string baseUrl;     // not stored in the database
    int32_t type = kPackageTypeUnknown;
    int32_t status = 0;
    int32_t operation = 0;
    bool recommended = false;
    bool mandatory = false;
    bool outdated = false;
    std::vector<PackageFile> files;
    std::vector<std::string> groups;
    uint64_t size = 0; // bytes, as the catalogue gives it
    std::string brand; // not stored in the database
    std::string description;
    int16_t skinWidth = -1;
    int16_t skinHeight = -1;
    int16_t skinDensity = -1;
    std::string voiceSpeaker;
    std::string voiceLanguage;
    std::string countryCode;
    int32_t mapFormat = 0;
    int32_t mapProvider = 0; // map-data supplier index
    int32_t mapRelease = 0;
    int32_t id = -1; // row id in the package database; -1 while there is none

    const char* GetName() const { return name.c_str(); }
    void SetTranslation(const std::string& text) { translation = text; }
    void SetDescription(const std::string& text) { description = text; }
    void SetCountryCode(const std::string& text) { countryCode = text; }
    std::string GetVoiceSpeaker() const { return voiceSpeaker; }
    std::string GetVoiceLang() const { return voiceLanguage; }
    std::string GetCountryCode() const { return countryCode; }
};

} // namespace updaterlib
