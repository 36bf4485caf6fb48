/*
 * Loads the wizard's UI texts from the XML locale files of a folder into one table per LCID,
 * chooses the current language, and answers text lookups with fallbacks. The constructor registers
 * the object as the instance, scans the folder and parses each file. SetLanguage copies one table
 * into the current one and passes the language name on to the library texts. Find tries the
 * current table, then English, then every table in LCID order. Each text is stored both as UTF-8
 * and as wide text.
 */
#include "tools/rovenna_wizard/common/LocaleManager.h"

#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/common/LibraryTexts.h"

#include "libs/common/debug/Log.h"
#include "libs/common/string/UnicodeCodec.h"
#include "libs/common/string/Utf8String.h"
#include "libs/platform/FileIo.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/FindFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <memory>

using common::debug::channels::VelWizard;

namespace
{

// The latest constructed manager; only that same object's destructor clears it.
LocaleManager* g_instance = nullptr;

struct LanguageRow
{
    std::int32_t lcid;
    const char* name;
};

// Maps LCIDs to language names, which LibraryTexts in turn maps to catalogue codes. An LCID absent
// here has no name.
constexpr LanguageRow kLanguages[] = {
    {1026, "russian"}, {1029, "czech"}, {1031, "german"},    {1033, "english"}, {1034, "spanish"},
    {1036, "french"},  {1038, "hungarian"}, {1040, "italian"}, {1043, "dutch"}, {1045, "polish"},
    {1049, "russian"}, {1051, "slovak"}, {1055, "turkish"},  {2070, "portugese"},
};

// The LCID of a "languagecode" text: a positive decimal number, blanks around it allowed.
std::int32_t ParseLcid(const char* text)
{
    if (text == nullptr)
    {
        return 0;
    }
    std::string_view digits(text);
    const auto first = digits.find_first_not_of(" \t\r\n");
    const auto last = digits.find_last_not_of(" \t\r\n");
    // Empty or blank-only text gives 0, which callers treat as having no language code.
    if (first == std::string_view::npos)
    {
        return 0;
    }
    digits = digits.substr(first, last - first + 1);
    std::int32_t lcid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), lcid);
    // Trailing characters, overflow, zero or a negative value all give 0: " 1031 " gives 1031,
    // while "1031x" and "-5" give 0.
    return error == std::errc() && end == digits.data() + digits.size() && lcid > 0 ? lcid : 0;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const platform::FileHandle file = platform::CreateFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE)
    {
        return false;
    }
    std::uint64_t size = 0;
    // Files larger than kMaxFileBytes are refused before the buffer is sized, which bounds the
    // allocation.
    bool ok = platform::GetFileSize(file, &size) && size <= LocaleManager::kMaxFileBytes;
    if (ok)
    {
        bytes.resize(size);
        std::uint64_t read = 0;
        // A short read counts as a failure, so a partly read file is never parsed.
        ok = platform::ReadFile(file, bytes.data(), size, &read) && read == size;
    }
    platform::CloseHandle(file);
    return ok;
}

} // namespace

LocaleManager::LocaleManager() : LocaleManager(InstCommon::AddTrailingSlash(InstCommon::GetModuleDir(), false) + "locales")
{
}

LocaleManager::LocaleManager(const std::string& localesFolder)
    : m_libraryTexts(std::make_unique<LibraryTexts>(localesFolder))
{
    g_instance = this;
    // Creates an empty table for LCID 0, so m_all is never empty even when no file loads.
    m_all[0];
    LoadLocales(localesFolder);
}

LocaleManager::~LocaleManager()
{
    if (g_instance == this)
    {
        g_instance = nullptr;
    }
}

LocaleManager* LocaleManager::Instance()
{
    return g_instance;
}

void LocaleManager::LoadLocales(const std::string& folder)
{
    const std::string base = InstCommon::AddTrailingSlash(folder, false);
    platform::FindData data;
    const platform::FindHandle search = platform::FindFirstFile(base + "*.xml", &data);
    if (search == platform::INVALID_FIND_HANDLE)
    {
        LOG_WARNING(VelWizard, "No locale files in '%s'") % folder;
        return;
    }
    do
    {
        // Folders matching *.xml are skipped. A file that cannot be read or parsed is logged, and
        // the scan goes on.
        if ((data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            continue;
        }
        std::string bytes;
        if (!ReadWholeFile(base + data.fileName, bytes))
        {
            LOG_WARNING(VelWizard, "Cannot read the locale file '%s'") % data.fileName;
            continue;
        }
        if (!LoadLocaleFile(bytes))
        {
            LOG_WARNING(VelWizard, "The locale file '%s' adds no texts") % data.fileName;
        }
    } while (platform::FindNextFile(search, &data));
    platform::FindClose(search);
}

bool LocaleManager::LoadLocaleFile(const std::string& text)
{
    // Counting '<' before parsing bounds the size of the element tree the parser builds.
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '<')) > kMaxMarkup)
    {
        LOG_WARNING(VelWizard, "A locale file holds more than %u tags") % kMaxMarkup;
        return false;
    }
    // Bytes that are not UTF-8 are taken as Latin-1.
    const common::string::Utf8String utf8(text.c_str());
    TiXmlDocument document;
    document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
    {
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("velmar");
    const TiXmlElement* code = root != nullptr ? root->FirstChildElement("languagecode") : nullptr;
    // The language code must be a child of the root "velmar" element. A missing root, a missing
    // code or an invalid code rejects the file.
    const std::int32_t lcid = code != nullptr ? ParseLcid(code->GetText()) : 0;
    if (lcid == 0)
    {
        return false;
    }
    const TiXmlElement* translations = root->FirstChildElement("translations");
    if (translations == nullptr)
    {
        return false;
    }
    // Creates the LCID's table even when no string follows. Several files with one LCID merge into
    // it, a later file replacing equal keys.
    Table& table = m_all[lcid];
    bool added = false;
    for (const TiXmlElement* entry = translations->FirstChildElement("string"); entry != nullptr;
         entry = entry->NextSiblingElement("string"))
    {
        const char* content = entry->GetText();
        if (content == nullptr)
        {
            continue;
        }
        const char* key = entry->Attribute("code");
        Text value;
        value.utf8 = ExpandPlaceholders(content);
        value.wide = common::string::Utf8ToWide(common::string::BasicStringRef(value.utf8));
        // A string without a "code" attribute is stored under the empty key, so several such
        // strings overwrite each other.
        table[key != nullptr ? key : ""] = std::move(value);
        added = true;
    }
    return added;
}

std::int32_t LocaleManager::SetLanguage(std::int32_t lcid)
{
    m_current.clear();
    // An unknown LCID falls back to English; the return value tells the caller which language is
    // now in effect.
    std::int32_t chosen = kEnglish;
    const auto found = m_all.find(lcid);
    if (found != m_all.end())
    {
        m_current = found->second;
        const char* name = LanguageName(lcid);
        m_languageName = name != nullptr ? name : "";
        m_languageCode = name != nullptr ? std::to_string(lcid) : std::to_string(kEnglish);
        chosen = lcid;
    }
    else
    {
        // operator[] creates an empty English table when no English file loaded. The current table
        // is then empty, and Find falls back to the other tables.
        m_current = m_all[kEnglish];
        m_languageName = LanguageName(kEnglish);
        m_languageCode = std::to_string(kEnglish);
    }
    // The libraries' texts that the wizard shows follow its own.
    m_libraryTexts->SetLanguage(m_languageName);
    return chosen;
}

const LocaleManager::Text* LocaleManager::Find(const std::string& key) const
{
    if (const auto found = m_current.find(key); found != m_current.end())
    {
        return &found->second;
    }
    if (const auto english = m_all.find(kEnglish); english != m_all.end())
    {
        if (const auto found = english->second.find(key); found != english->second.end())
        {
            return &found->second;
        }
    }
    // As a last resort, any language that has the key is used, lowest LCID first, since the map is
    // ordered.
    for (const auto& [lcid, table] : m_all)
    {
        if (const auto found = table.find(key); found != table.end())
        {
            return &found->second;
        }
    }
    return nullptr;
}

const char16_t* LocaleManager::Translate(const std::string& key) const
{
    const Text* text = Find(key);
    // A missing key gives an empty string, never null. A found pointer stays valid until
    // SetLanguage or a new load replaces the table it points into.
    return text != nullptr ? text->wide.c_str() : u"";
}

const char* LocaleManager::TranslateUtf8(const std::string& key) const
{
    const Text* text = Find(key);
    return text != nullptr ? text->utf8.c_str() : "";
}

common::string::BasicStringRef LocaleManager::GetLanguageCode() const
{
    return common::string::BasicStringRef(m_languageCode);
}

const char* LocaleManager::GetLanguageName() const
{
    return m_languageName.c_str();
}

const char* LocaleManager::LanguageName(std::int32_t lcid)
{
    for (const LanguageRow& row : kLanguages)
    {
        if (row.lcid == lcid)
        {
            return row.name;
        }
    }
    return nullptr;
}

std::string LocaleManager::ExpandPlaceholders(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A '$' at the end has no next character and is copied as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const char* replacement = nullptr;
        if (text[i] == '$')
        {
            switch (next)
            {
            case 'A': replacement = "Corvanta_Tarvessa"; break;
            case 'B': replacement = "Tarvessa"; break;
            case 'D': replacement = "Corvanta Tarvessa"; break;
            case 'W': replacement = "Corvanta Tarvessa Wizard"; break;
            default: break;
            }
        }
        // A known placeholder consumes two characters, so "$Dx" becomes D's fixed text followed by
        // "x". "$$" and "$Z" copy the first '$' and move on by one.
        if (replacement != nullptr)
        {
            out += replacement;
            ++i;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}
