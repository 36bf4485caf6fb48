/*
 * Tests that VoiceGuidanceFileManager::ReleaseVoice lets go of the current voice only when the
 * given list names its file. The fixture adds two voices, selects the second, hooks up an engine
 * that counts registry resets, and installs a filled resource set as the global instance; the
 * destructor removes that instance again. A match clears the current path, resets the registry
 * once and empties the voice and further slots, leaving general and icons.
 */
#include "velmarlib/speech/VoiceGuidanceFileManager.h"

#include "libs/gui/engine/VoiceRegistryHost.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/resource/ResourceArchive.h"

#include <gtest/gtest.h>

namespace
{

using gui::ResourceSet;

class CountingEngine : public gui::engine::VoiceRegistryHost
{
public:
    void ResetVoiceRegistry() override { ++resets; }
    int resets = 0;
};

// A manager with two voices, the second current, and a resource set whose four slots are filled.
class VoiceReleaseTest : public testing::Test
{
protected:
    VoiceReleaseTest()
    {
        manager.AddVoice("voices/en/john.voc");
        manager.AddVoice("voices/de/anna.voc");
        manager.SelectVoice(1);
        manager.SetEngine(&engine);
        set.SetContainer(ResourceSet::kGeneralTag, &general, false);
        set.SetContainer(ResourceSet::kIconTag, &icons, false);
        // Only the voice archive is handed over with ownership (true); the other three are fixture
        // members.
        set.SetContainer(ResourceSet::kVoiceTag, new gui::ResourceArchive, true);
        set.SetContainer(ResourceSet::kFurtherTag, &further, false);
        ResourceSet::SetInstance(&set);
    }
    ~VoiceReleaseTest() override { ResourceSet::SetInstance(nullptr); }

    bool Untouched()
    {
        return manager.GetCurrentVoicePath() == "voices/de/anna.voc" && engine.resets == 0 &&
               set.GetContainer(ResourceSet::kVoiceTag) != nullptr &&
               set.GetContainer(ResourceSet::kFurtherTag) == &further;
    }

    gui::ResourceArchive general, icons, further;
    ResourceSet set;
    CountingEngine engine;
    VoiceGuidanceFileManager manager;
};

TEST_F(VoiceReleaseTest, OtherFilesChangeNothing)
{
    // Only the bare file name matches, compared exactly: the full path, another extension and
    // upper case all miss.
    manager.ReleaseVoice({"john.voc", "anna.idx", "voices/de/anna.voc", "ANNA.VOC"});
    EXPECT_TRUE(Untouched());
    manager.ReleaseVoice({});
    EXPECT_TRUE(Untouched());
}

TEST_F(VoiceReleaseTest, CurrentVoiceFileReleasesItsContainers)
{
    manager.ReleaseVoice({"john.voc", "anna.voc"});
    EXPECT_EQ(manager.GetCurrentVoicePath(), "");
    EXPECT_EQ(engine.resets, 1);
    EXPECT_EQ(set.GetContainer(ResourceSet::kVoiceTag), nullptr);
    EXPECT_EQ(set.GetContainer(ResourceSet::kFurtherTag), nullptr);
    EXPECT_EQ(set.GetContainer(ResourceSet::kGeneralTag), &general);
    EXPECT_EQ(set.GetContainer(ResourceSet::kIconTag), &icons);

    // No voice current any more: a second release does nothing.
    manager.ReleaseVoice({"anna.voc"});
    EXPECT_EQ(engine.resets, 1);
}

// Here no resource set instance and no engine are set, and the first release meets a manager with
// no voices.
TEST(VoiceRelease, WithoutResourceSetOrEngine)
{
    VoiceGuidanceFileManager manager;
    manager.ReleaseVoice({"anna.voc"}); // no voices at all
    manager.AddVoice("anna.voc");
    manager.SelectVoice(0);
    manager.ReleaseVoice({"anna.voc"});
    EXPECT_EQ(manager.GetCurrentVoicePath(), "");
}

} // namespace
