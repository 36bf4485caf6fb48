#include "IniTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;
using tv::test::ReadFile;
using tv::test::TempFolder;
using tv::test::WriteFile;

const fs::path kData = fs::path(TV_TEST_DATA_DIR) / "ini";

// Marks the entries changed without changing them: sets a key to the value it has.
void Touch(common::file::Ini& ini)
{
    const common::file::IniEntry* first = nullptr;
    for (const common::file::IniEntry& entry : ini.GetEntries())
    {
        if (!entry.key.empty())
        {
            first = &entry;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    const std::string section = first->section;
    const std::string key = first->key;
    const std::string value = first->value;
    ini.Set(section, key, value);
}

// Loads the file from a copy in a temporary folder, saves it after a change that changes nothing, and
// returns what was written.
std::string LoadAndSave(const fs::path& source, const TempFolder& folder)
{
    const std::string path = folder.File("copy.ini");
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    common::file::Ini ini;
    ini.SetFileName(path);
    EXPECT_TRUE(ini.Load()) << source;
    EXPECT_FALSE(ini.IsModified());
    Touch(ini);
    EXPECT_TRUE(ini.Save()) << source;
    EXPECT_FALSE(ini.IsModified());
    return ReadFile(path);
}

TEST(IniFileTest, FileInTheWrittenLayoutRoundTripsByteForByte)
{
    TempFolder folder;
    const fs::path source = kData / "canonical.ini";
    EXPECT_EQ(LoadAndSave(source, folder), ReadFile(source));
}

TEST(IniFileTest, HandWrittenFilesKeepTheirContent)
{
    // Either line end gives the same entries; the written form is the expected one, and it is stable.
    TempFolder folder;
    const std::string expected = ReadFile(kData / "messy.expected.ini");
    for (const char* name : {"messy-lf.ini", "messy-crlf.ini", "messy.expected.ini"})
    {
        EXPECT_EQ(LoadAndSave(kData / name, folder), expected) << name;
    }
}

TEST(IniFileTest, SaveWithoutChangesWritesNothing)
{
    TempFolder folder;
    const std::string path = folder.File("a.ini");
    WriteFile(path, "[S]\nk=1\n");
    common::file::Ini ini;
    ini.SetFileName(path);
    ASSERT_TRUE(ini.Load());
    WriteFile(path, "changed by someone else");
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(path), "changed by someone else");
}

TEST(IniFileTest, SaveCutsOffALongerOldContent)
{
    TempFolder folder;
    const std::string path = folder.File("a.ini");
    WriteFile(path, "[S]\nk=1\n" + std::string(4000, ';') + "\n");
    common::file::Ini ini;
    ini.SetFileName(path);
    ASSERT_TRUE(ini.Load());
    common::file::Ini fresh;
    fresh.SetFileName(path);
    fresh.Set("S", "k", "2");
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(ReadFile(path), "\r\n[S]\r\nk\t\t=\t2\r\n");
}

TEST(IniFileTest, SaveCutsTheFileItsHandleWrote)
{
    // The file is held open while its name is moved to another file: the save writes and cuts the
    // file it holds, and leaves the one now under the name alone.
    TempFolder folder;
    const std::string path = folder.File("a.ini");
    // Blanks after the value are not kept: the rewritten file is shorter.
    WriteFile(path, "[S]\nk=1" + std::string(4000, ' ') + "\n");
    common::file::Ini ini;
    ini.SetFileName(path);
    ASSERT_TRUE(ini.GetFile().privOpen(common::file::File::kModeReadWrite));
    ASSERT_TRUE(ini.Load());
    fs::rename(path, folder.File("held.ini"));
    const std::string other = "[Other]\nkey=" + std::string(100, 'x') + "\n";
    WriteFile(path, other);

    ini.Set("S", "k", "2");
    ASSERT_TRUE(ini.Save());
    ini.GetFile().Close();
    EXPECT_EQ(ReadFile(folder.File("held.ini")), "\r\n[S]\r\nk\t\t=\t2\r\n");
    EXPECT_EQ(ReadFile(path), other);
}

TEST(IniFileTest, ValueThatNoFormReadsBackIsNotSaved)
{
    // Needs quotes (a leading blank) and holds both quote characters: written any way, it would be
    // read back cut. The save refuses it and leaves the file as it was.
    TempFolder folder;
    const std::string path = folder.File("a.ini");
    WriteFile(path, "[S]\nk=1\n");
    common::file::Ini ini;
    ini.SetFileName(path);
    ASSERT_TRUE(ini.Load());
    ini.Set("S", "k", " it's \"quoted\"");
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ReadFile(path), "[S]\nk=1\n");

    // One quote character free is enough.
    ini.Set("S", "k", " it's");
    ASSERT_TRUE(ini.Save());
    common::file::Ini reread;
    reread.SetFileName(path);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(std::string(reread.Get("S", "k").value), " it's");
}

TEST(IniFileTest, SaveCreatesAMissingFile)
{
    TempFolder folder;
    const std::string path = folder.File("new.ini");
    common::file::Ini ini;
    ini.SetFileName(path);
    EXPECT_FALSE(ini.Load());
    ini.Add("LOG", "File.Error", "ALL");
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(path), "\r\n[LOG]\r\nFile.Error\t\t=\tALL\r\n");
}

TEST(IniFileTest, FailedLoadAndSave)
{
    TempFolder folder;
    common::file::Ini noPath;
    EXPECT_FALSE(noPath.Load());

    common::file::Ini ini;
    ini.SetFileName(folder.File("missing-folder/x.ini"));
    ini.GetFile().SetLogErrors(false);
    ini.Set("S", "k", "v");
    EXPECT_FALSE(ini.Load());
    EXPECT_TRUE(ini.GetEntries().empty());
    EXPECT_FALSE(ini.IsModified());

    ini.Set("S", "k", "v");
    EXPECT_FALSE(ini.Save());
    // The change is not written: it still counts as one, so a later Save tries again.
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.Get("S", "k").value, std::string("v"));
    fs::create_directory(folder.File("missing-folder"));
    EXPECT_TRUE(ini.Save());
    EXPECT_FALSE(ini.IsModified());
    EXPECT_EQ(ReadFile(folder.File("missing-folder/x.ini")), "\r\n[S]\r\nk\t\t=\tv\r\n");
}

} // namespace
