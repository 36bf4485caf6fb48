/*
 * Loads a memory-mapped message catalogue for one language and answers translations from it under
 * one lock. LoadLanguage maps and validates a file with _Check before it takes the lock, then
 * swaps the file in. _Lookup binary-searches the source table and returns views into the mapping;
 * Lookup and Translate copy those views into strings before they unlock. ReleaseLanguages forgets
 * languages by file name and closes the catalogue when it belongs to the current language. A
 * process-wide pointer serves TranslateGlobal; SetGlobal sets it, and the destructor of the domain
 * it names clears it.
 */
#include "libs/common/translation/TranslationDomain.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/Path.h"
#include "libs/platform/Ascii.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/util/LittleEndian.h"

#include <cstring>

namespace
{

constexpr std::uint32_t kMagic = 0x950412deu;
constexpr std::uint64_t kHeaderSize = 20; // magic, revision, count and the two table offsets
constexpr std::uint64_t kEntrySize = 8;   // length, offset

using common::string::ToLowerAscii;
using common::string::ToUpperAscii;
using common::util::LoadLe32;

} // namespace

std::atomic<TranslationDomain*> TranslationDomain::s_global{nullptr};

TranslationDomain::TranslationDomain() = default;

TranslationDomain::~TranslationDomain()
{
    // Cleared only when it still names this domain, so destroying some other domain leaves the
    // installed one in place.
    if (s_global.load() == this)
    {
        s_global.store(nullptr);
    }
}

bool TranslationDomain::LoadLanguage(common::string::BasicStringRef code, common::string::BasicStringRef path)
{
    const std::string language = NormaliseLanguage(code.view());
    if (language.empty())
    {
        LOG_ERROR(common::debug::channels::FilemappedMemory, "No language code for catalogue \"%s\"") % path.view();
        return false;
    }
    // Mapping and checking run without the lock, so lookups continue meanwhile. A refused file is
    // dropped with its unique_ptr, and the current catalogue stays.
    auto file = std::make_unique<common::file::MemoryMappedFile>();
    if (!file->Open(path))
    {
        LOG_ERROR(common::debug::channels::FilemappedMemory, "Cannot map catalogue \"%s\"") % path.view();
        return false;
    }
    Catalogue catalogue;
    std::string reason;
    if (!_Check(file->GetView(), file->GetMappedSize(), catalogue, reason))
    {
        LOG_ERROR(common::debug::channels::FilemappedMemory, "Catalogue \"%s\" refused: %s") % path.view() % reason;
        return false;
    }
    // The checked catalogue points into the mapping that file owns. Moving the unique_ptr does not
    // move that mapping, so the view stays valid once it belongs to m_file.
    common::thread::ScopedLock lock(m_lock);
    _CloseCatalogue();
    m_file = std::move(file);
    m_catalogue = catalogue;
    m_language = language;
    m_languages[language] = path.to_string();
    return true;
}

std::string TranslationDomain::Lookup(const char* key) const
{
    common::thread::ScopedLock lock(m_lock);
    return std::string(_Lookup(key));
}

std::string_view TranslationDomain::_Lookup(const char* key) const
{
    if (m_catalogue.count == 0)
    {
        return key != nullptr ? std::string_view(key) : std::string_view("");
    }
    if (key == nullptr)
    {
        return "";
    }
    if (m_catalogue.data == nullptr)
    {
        return key;
    }
    const std::string_view wanted(key);
    if (wanted.empty())
    {
        return "";
    }
    std::int64_t lo = 0;
    // hi is signed, so mid - 1 at mid 0 gives -1 and ends the loop instead of wrapping. The search
    // relies on the source table being sorted in the order string_view::compare uses; with count 5
    // the first probe is index 2.
    std::int64_t hi = static_cast<std::int64_t>(m_catalogue.count) - 1;
    while (lo <= hi)
    {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const auto index = static_cast<std::uint32_t>(mid);
        std::string_view source = _String(m_catalogue, m_catalogue.sourceTable, index);
        // Compared as a C string: a stored plural form ends its singular at a NUL.
        source = source.substr(0, ::strnlen(source.data(), source.size()));
        const int order = wanted.compare(source);
        if (order > 0)
        {
            lo = mid + 1;
        }
        else if (order < 0)
        {
            hi = mid - 1;
        }
        else
        {
            const std::string_view translation = _String(m_catalogue, m_catalogue.translationTable, index);
            return translation.data() != nullptr ? translation : wanted;
        }
    }
    return wanted;
}

std::string TranslationDomain::Translate(const char* key) const
{
    if (key == nullptr)
    {
        return {};
    }
    common::thread::ScopedLock lock(m_lock);
    if (!m_language.empty())
    {
        const std::string_view result = _Lookup(key);
        // A miss returns wanted, whose data is key itself, so comparing pointers tells a
        // translation apart from the key.
        if (result.data() != key)
        {
            // The text as a C string: a stored plural form ends its singular at a NUL.
            return std::string(result.substr(0, ::strnlen(result.data(), result.size())));
        }
    }
    // An untranslated key with a context gives its message.
    const char* separator = std::strchr(key, '\x04');
    // For an untranslated key made of the context menu, the byte 0x04 and Open, the result is
    // Open.
    return separator != nullptr ? separator + 1 : key;
}

void TranslationDomain::ReleaseLanguages(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        const common::string::BasicStringRef name = common::file::SplitPath(path).name;
        if (name.size() < 2)
        {
            continue;
        }
        const std::string language = NormaliseLanguage(name.view());
        common::thread::ScopedLock lock(m_lock);
        const auto it = m_languages.find(language);
        if (it == m_languages.end())
        {
            continue;
        }
        // Only the current language has a mapping open; releasing any other language only drops
        // its recorded path.
        if (language == m_language)
        {
            m_language.clear();
            _CloseCatalogue();
        }
        m_languages.erase(it);
    }
}

std::string TranslationDomain::GetLanguage() const
{
    common::thread::ScopedLock lock(m_lock);
    return m_language;
}

std::string TranslationDomain::NormaliseLanguage(std::string_view name)
{
    std::string code(name);
    // The test i < 2 keeps a one-character name in range. A name of exactly four characters gets
    // no upper-casing, so EN_u gives en_u.
    for (std::size_t i = 0; i < code.size() && i < 2; ++i)
    {
        code[i] = ToLowerAscii(code[i]);
    }
    if (code.size() > 4)
    {
        code[3] = ToUpperAscii(code[3]);
        code[4] = ToUpperAscii(code[4]);
    }
    return code;
}

TranslationDomain* TranslationDomain::GetGlobal()
{
    return s_global.load();
}

void TranslationDomain::SetGlobal(TranslationDomain* domain)
{
    s_global.store(domain);
}

std::string TranslationDomain::TranslateGlobal(const char* key)
{
    if (const TranslationDomain* domain = s_global.load())
    {
        return domain->Translate(key);
    }
    return key != nullptr ? key : "";
}

bool TranslationDomain::_Check(const std::uint8_t* data, std::uint64_t size, Catalogue& out, std::string& reason)
{
    if (data == nullptr || size < kHeaderSize)
    {
        reason = "shorter than its header";
        return false;
    }
    if (LoadLe32(data) != kMagic)
    {
        reason = "not a little-endian message catalogue";
        return false;
    }
    // The upper 16 bits of this word are the major revision; 0 and 1 pass.
    if ((LoadLe32(data + 4) >> 16) > 1)
    {
        reason = "unknown major revision";
        return false;
    }
    Catalogue catalogue;
    catalogue.data = data;
    catalogue.size = size;
    catalogue.count = LoadLe32(data + 8);
    catalogue.sourceTable = LoadLe32(data + 12);
    catalogue.translationTable = LoadLe32(data + 16);
    // Computed in 64 bits, so 8 times any 32-bit count, plus a 32-bit offset, cannot overflow
    // before the comparison with size.
    const std::uint64_t tableBytes = kEntrySize * catalogue.count;
    if (catalogue.sourceTable + tableBytes > size || catalogue.translationTable + tableBytes > size)
    {
        reason = "a string table lies beyond the end of the file";
        return false;
    }
    // Every string is validated here once, on each load, so _Lookup can trust every entry without
    // checking again.
    for (std::uint32_t i = 0; i < catalogue.count; ++i)
    {
        if (_String(catalogue, catalogue.sourceTable, i).data() == nullptr ||
            _String(catalogue, catalogue.translationTable, i).data() == nullptr)
        {
            reason = "string " + std::to_string(i) + " lies outside the file or lacks its NUL";
            return false;
        }
    }
    out = catalogue;
    return true;
}

std::string_view TranslationDomain::_String(const Catalogue& catalogue, std::uint32_t table, std::uint32_t i)
{
    const std::uint64_t entry = std::uint64_t{table} + kEntrySize * i;
    if (catalogue.data == nullptr || entry + kEntrySize > catalogue.size)
    {
        return {};
    }
    const std::uint64_t length = LoadLe32(catalogue.data + entry);
    const std::uint64_t offset = LoadLe32(catalogue.data + entry + 4);
    // Using >= keeps the terminating NUL inside the file. With size 100, offset 90 and length 9,
    // the NUL must be byte 99; length 10 is refused.
    if (offset + length >= catalogue.size || catalogue.data[offset + length] != 0)
    {
        return {};
    }
    return std::string_view(reinterpret_cast<const char*>(catalogue.data + offset), length);
}

void TranslationDomain::_CloseCatalogue()
{
    // The view is cleared together with the mapping, so no later lookup reads unmapped memory;
    // count 0 makes _Lookup return keys unchanged.
    m_catalogue = Catalogue();
    m_file.reset();
}
