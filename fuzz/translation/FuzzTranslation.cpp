// Loads arbitrary bytes as a message catalogue and looks up keys, among them the texts the bytes
// themselves hold, then releases the language.
#include "libs/common/translation/TranslationDomain.h"

#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_translation");
    const std::string& path = input.Hold(data, size);

    TranslationDomain domain;
    if (!domain.LoadLanguage("de_DE", path))
        return 0;
    // Every NUL-terminated text of the input is a key, and so are a few fixed ones.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t checksum = 0;
    for (std::size_t start = 0; start < text.size() && start < 4096;)
    {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        const std::string key = text.substr(start, end - start);
        checksum += domain.Translate(key.c_str()).size();
        start = end + 1;
    }
    for (const char* key : {"", "a", "menu\x04Open", "\xff\xff"})
        checksum += domain.Translate(key).size();
    domain.ReleaseLanguages({"de_DE.pak"});
    if (!domain.GetLanguage().empty() || checksum == static_cast<std::size_t>(-1))
        std::abort();
    return 0;
}
