/*
 * Maps the wizard's language names to catalogue codes and loads the matching .mo file from the
 * locales folder into one process-wide translation domain. Each LibraryTexts installs that domain
 * as the global one for its lifetime. Switching language always releases the previous catalogue
 * first.
 */
#include "tools/rovenna_wizard/common/LibraryTexts.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/translation/TranslationDomain.h"

#include <string_view>

namespace
{

struct CatalogueRow
{
    std::string_view languageName;
    const char* code;
};

// The names are the locale manager's language names.
constexpr CatalogueRow kCatalogues[] = {
    {"czech", "cs_CZ"},     {"german", "de_DE"},  {"spanish", "es_ES"}, {"french", "fr_FR"},
    {"hungarian", "hu_HU"}, {"italian", "it_IT"}, {"dutch", "nl_NL"},   {"polish", "pl_PL"},
    {"russian", "ru_RU"},   {"slovak", "sk_SK"},  {"turkish", "tr_TR"}, {"portugese", "pt_PT"},
};

// Made once and never deleted (see the class).
TranslationDomain& ProcessDomain()
{
    // A function-local static pointer: the domain is created on first use, and no destructor runs
    // for it at exit.
    static TranslationDomain* const domain = new TranslationDomain();
    return *domain;
}

} // namespace

LibraryTexts::LibraryTexts(std::string folder) : m_folder(std::move(folder)), m_domain(ProcessDomain())
{
    TranslationDomain::SetGlobal(&m_domain);
}

LibraryTexts::~LibraryTexts()
{
    _ReleaseCatalogue();
    TranslationDomain::SetGlobal(nullptr);
}

void LibraryTexts::_ReleaseCatalogue()
{
    // Only the catalogue this object loaded is released; an empty path means none is loaded.
    if (!m_cataloguePath.empty())
    {
        m_domain.ReleaseLanguages({m_cataloguePath});
        m_cataloguePath.clear();
    }
}

std::string LibraryTexts::CatalogueCode(const std::string& languageName)
{
    for (const CatalogueRow& row : kCatalogues)
    {
        if (row.languageName == languageName)
        {
            return row.code;
        }
    }
    return {};
}

bool LibraryTexts::SetLanguage(const std::string& languageName)
{
    // Released before the lookup, so English or an unknown name ends with no catalogue rather than
    // keeping the old one.
    _ReleaseCatalogue();
    const std::string code = CatalogueCode(languageName);
    if (code.empty())
    {
        return false;
    }
    // For "german" and the folder "loc" this is "loc/de_DE.mo".
    const std::string path = m_folder + "/" + code + ".mo";
    if (!common::file::Exists(path) || !m_domain.LoadLanguage(code, path))
    {
        LOG_WARNING(common::debug::channels::VelWizard,
                    "No catalogue '%s': the update service's texts stay English") %
            path;
        return false;
    }
    m_cataloguePath = path;
    return true;
}
