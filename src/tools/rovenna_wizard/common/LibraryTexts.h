#pragma once

#include <boost/noncopyable.hpp>

#include <string>

class TranslationDomain;

// The libraries' texts in the wizard's language (the update service's messages): the message catalogue
// "<code>.mo" of the language (code such as "de_DE") in the locales folder, served by the process's
// translation domain while this object lives. English needs no catalogue: the libraries' own texts are
// English.
//
// SetLanguage runs on the UI thread; the domain swaps its catalogue under its own lock, so threads that
// translate meanwhile read one language or the other. The domain itself is never deleted: a thread that
// outlives its stop (it is abandoned, not killed) may still translate, and then reads the keys.
class LibraryTexts : private boost::noncopyable
{
public:
    explicit LibraryTexts(std::string folder);
    ~LibraryTexts();

    // Serves the catalogue of the language (by its name, as the locale manager gives it); false when the
    // language has none, and the libraries' texts are then their own.
    bool SetLanguage(const std::string& languageName);

    // The catalogue code of a language name, "de_DE" for "german"; empty for English and unknown names.
    static std::string CatalogueCode(const std::string& languageName);

private:
    void _ReleaseCatalogue();

    const std::string m_folder;
    TranslationDomain& m_domain; // the process's one
    std::string m_cataloguePath; // the catalogue in use, empty for none
};
