#include "libs/common/translation/TranslationDomain.h"

#include "MoWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

// Lookups on one thread while another loads, releases and replaces languages whose catalogues lay the
// text out differently: every answer the reader holds stays readable whatever the writer does next,
// and is the key or one whole translation.
TEST(TranslationDomainThreadTest, LookupsRunWhileLanguagesComeAndGo)
{
    const tv::test::TempFolder folder("tv-translation");
    const std::string german =
        folder.Write("de_DE.mo", translation::test::MakeCatalogue({{"key", "Schluessel"}}));
    const std::string austrian = folder.Write(
        "de_AT.mo", translation::test::MakeCatalogue(
                        {{"a", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, {"key", "Taste"}, {"zz", "yyyyyyyy"}}));

    TranslationDomain domain;
    std::atomic<bool> done{false};
    std::atomic<int> translated{0};
    std::atomic<int> wrong{0};
    const char* key = "key";
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                const auto result = domain.Translate(key);
                // Read only after the lookup returned, while the writer may already have let go of the
                // catalogue it came from.
                std::this_thread::yield();
                const std::string text(result);
                if (text == "Schluessel" || text == "Taste")
                {
                    ++translated;
                }
                else if (text != key)
                {
                    ++wrong;
                }
            }
        });
    bool loaded = true;
    for (int i = 0; i < 1000 && loaded; ++i)
    {
        const std::string& path = i % 2 == 0 ? german : austrian;
        loaded = domain.LoadLanguage(i % 2 == 0 ? "de_DE" : "de_AT", path);
        std::this_thread::yield();
        domain.ReleaseLanguages({path});
    }
    loaded = loaded && domain.LoadLanguage("de_DE", german);
    // Wait (without a deadline) until the reader has seen a loaded language at least once.
    while (loaded && translated.load() == 0)
    {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(std::string(domain.Translate(key)), "Schluessel");
}

} // namespace
