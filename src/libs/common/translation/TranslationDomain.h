#pragma once

#include "libs/common/file/MemoryMappedFile.h"
#include "libs/common/string/BasicStringRef.h"
#include "libs/common/thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Translates message keys through a message catalogue in the MO format (little-endian), mapped into
// memory, for the language currently chosen. A key with a context is stored as the context, the byte
// 0x04 and the message; an untranslated key comes back without its context.
//
// Lookups and releases take the domain's lock, so a release never unmaps a catalogue under a running
// lookup. A translation is copied out of the mapping before the lock is released: a release or reload
// on another thread can never take the text away from a caller still reading it.
class TranslationDomain
{
public:
    TranslationDomain();
    ~TranslationDomain();

    TranslationDomain(const TranslationDomain&) = delete;
    TranslationDomain& operator=(const TranslationDomain&) = delete;

    // Maps the catalogue at path, checks it whole (header, both tables, every string inside the file
    // and NUL-terminated) and makes it the current language under the normalised code (xx_YY). A
    // catalogue that fails a check is refused with a logged error and changes nothing.
    bool LoadLanguage(common::string::BasicStringRef code, common::string::BasicStringRef path);

    // The translation of key, or the key itself (after its context, when it has one); "" for null.
    std::string Translate(const char* key) const;

    // The catalogue lookup: the translated text, or the key itself when the catalogue does not hold it
    // (or there is none); "" for a null or empty key.
    std::string Lookup(const char* key) const;

    // Closes and forgets the catalogues of the language packages at these paths (each file's name,
    // normalised, is a language code). Languages not loaded are ignored.
    void ReleaseLanguages(const std::vector<std::string>& paths);

    std::string GetLanguage() const;

    // The language code form of a file name: first two characters lower case, and when longer than
    // four characters, its fourth and fifth upper case ("EN_us" gives "en_US").
    static std::string NormaliseLanguage(std::string_view name);

    // The process-wide domain: null until a loader installs one.
    static TranslationDomain* GetGlobal();
    static void SetGlobal(TranslationDomain* domain);

    // Translate through the global domain; without one, the key unchanged (its context too), or "".
    static std::string TranslateGlobal(const char* key);

private:
    struct Catalogue
    {
        const std::uint8_t* data = nullptr;
        std::uint64_t size = 0;
        std::uint32_t count = 0;
        std::uint32_t sourceTable = 0;
        std::uint32_t translationTable = 0;
    };

    static bool _Check(const std::uint8_t* data, std::uint64_t size, Catalogue& out, std::string& reason);
    static std::string_view _String(const Catalogue& catalogue, std::uint32_t table, std::uint32_t i);
    // The lookup as a view into the mapping (or into key); valid only while the lock is held.
    std::string_view _Lookup(const char* key) const;
    void _CloseCatalogue();

    mutable common::thread::CriticalSection m_lock;
    std::string m_language;
    std::unique_ptr<common::file::MemoryMappedFile> m_file; // the current language's catalogue
    Catalogue m_catalogue;
    std::map<std::string, std::string> m_languages; // code -> catalogue path

    static std::atomic<TranslationDomain*> s_global;
};
