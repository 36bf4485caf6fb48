#include "libs/common/translation/TranslationDomain.h"

#include "MoWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

// Lookups on one thread while another loads and releases languages: the domain's lock keeps its
// state consistent, and every answer is the key or a translation.
TEST(TranslationDomainThreadTest, LookupsRunWhileLanguagesComeAndGo)
{
    const tv::test::TempFolder folder("tv-translation");
    const std::string path =
        folder.Write("de_DE.mo", translation::test::MakeCatalogue({{"key", "Schluessel"}}));

    TranslationDomain domain;
    std::atomic<bool> done{false};
    std::atomic<int> translated{0};
    const char* key = "key";
    std::thread reader([&] {
        while (!done.load())
        {
            const char* result = domain.Translate(key);
            if (result != key)
            {
                ++translated;
            }
        }
    });
    bool loaded = true;
    for (int i = 0; i < 200 && loaded; ++i)
    {
        loaded = domain.LoadLanguage("de_DE", path);
        domain.ReleaseLanguages({path});
    }
    loaded = loaded && domain.LoadLanguage("de_DE", path);
    // Wait (without a deadline) until the reader has seen the loaded language at least once.
    while (loaded && translated.load() == 0)
    {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(loaded);
    EXPECT_STREQ(domain.Translate(key), "Schluessel");
}

} // namespace
