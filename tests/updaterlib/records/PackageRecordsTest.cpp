/*
 * Checks the plain record types the updater passes around: the MD5 digest conversion between bytes
 * and lowercase hex text, the default values of packages, files and groups, the accessors that
 * read their fields back, and that copying a package copies its files and group list instead of
 * sharing them. Each test builds its records locally, so no database, server or service is
 * involved.
 */
#include "updaterlib/Group.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/Package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace updaterlib;

TEST(Md5HexTest, DigestToTextAndBack)
{
    PackageFile file;
    // Bytes 0 through 15 give a digest whose text is easy to check by eye: each byte becomes two
    // lowercase digits, so byte 10 reads 0a.
    for (uint8_t i = 0; i < 16; ++i)
        file.md5.push_back(i);
    const std::string text = Md5ToHex(file);
    EXPECT_EQ(text, "000102030405060708090a0b0c0d0e0f");

    PackageFile back;
    HexToMd5(text, back);
    EXPECT_EQ(back.md5, file.md5);

    // Digests of any length convert, three bytes giving six digits, and an empty digest gives
    // empty text.
    file.md5 = {0xff, 0xa0, 0x5b};
    EXPECT_EQ(Md5ToHex(file), "ffa05b");
    file.md5.clear();
    EXPECT_EQ(Md5ToHex(file), "");
}

TEST(Md5HexTest, TextToDigest)
{
    // The cases pin down lenient parsing: odd-length text reads as if a leading zero were added,
    // so ABC gives 0x0A 0xBC; upper and lower case agree; a character that is not a hex digit
    // counts as zero, so 1g gives 0x10 and zz gives 0x00.
    struct Case
    {
        std::string text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"ABC", {0x0A, 0xBC}},
        {"ab", {0xAB}},
        {"AB", {0xAB}},
        {"1g", {0x10}},
        {"zz", {0x00}},
        {"", {}},
        {"7", {0x07}},
        {"d41d8cd98f00b204e9800998ecf8427e",
         {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e}},
    };
    for (const auto& c : cases)
    {
        PackageFile file;
        file.md5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}; // replaced, not merged
        // Seventeen prior bytes are more than any expected result, so a leftover tail would show
        // in the comparison.
        HexToMd5(c.text, file);
        EXPECT_EQ(file.md5, c.bytes) << '"' << c.text << '"';
    }
}

TEST(PackageRecordsTest, Defaults)
{
    const Package package;
    EXPECT_EQ(package.id, -1);
    EXPECT_EQ(package.type, kPackageTypeUnknown);
    EXPECT_EQ(package.status, 0);
    EXPECT_EQ(package.operation, 0);
    // One check covers all three flags, and it holds only if each starts false.
    EXPECT_FALSE(package.recommended || package.mandatory || package.outdated);
    EXPECT_EQ(package.skinWidth, -1);
    EXPECT_EQ(package.skinHeight, -1);
    EXPECT_EQ(package.skinDensity, -1);
    EXPECT_EQ(package.size, 0u);
    // OR-ing the three map fields gives zero only when every one of them is zero.
    EXPECT_EQ(package.mapFormat | package.mapProvider | package.mapRelease, 0);
    EXPECT_STREQ(package.GetName(), "");

    // The four-argument constructor sets name, version, type and the mandatory flag, and leaves
    // id, the skin fields and both lists at their defaults, as the checks below show.
    const Package catalogued("maps-cz", "2024.1", kPackageTypeMap, true);
    EXPECT_STREQ(catalogued.GetName(), "maps-cz");
    EXPECT_EQ(catalogued.version, "2024.1");
    EXPECT_EQ(catalogued.type, kPackageTypeMap);
    EXPECT_TRUE(catalogued.mandatory);
    EXPECT_EQ(catalogued.id, -1);
    EXPECT_EQ(catalogued.skinWidth, -1);
    EXPECT_TRUE(catalogued.files.empty() && catalogued.groups.empty());

    const PackageFile file;
    EXPECT_EQ(file.mode, kFileModeNotPresent);
    EXPECT_EQ(file.id, -1);
    EXPECT_EQ(file.packageId, -1);
    EXPECT_TRUE(file.md5.empty());

    const Group group("europe");
    EXPECT_EQ(group.name, "europe");
    EXPECT_EQ(group.id, -1);
    EXPECT_EQ(group.required, 0);
    EXPECT_STREQ(group.GetTranslation(), "");
}

TEST(PackageRecordsTest, AccessorsReadAndWriteTheirFields)
{
    Package package("voice-cz", "1", kPackageTypeVoice, false);
    package.SetTranslation("Čeština – Jana");
    package.SetDescription("Hlasové pokyny");
    package.SetCountryCode("CZ");
    package.voiceSpeaker = "Jana";
    package.voiceLanguage = "cs";
    EXPECT_EQ(package.translation, "Čeština – Jana");
    EXPECT_EQ(package.description, "Hlasové pokyny");
    EXPECT_EQ(package.GetCountryCode(), "CZ");
    EXPECT_EQ(package.GetVoiceSpeaker(), "Jana");
    EXPECT_EQ(package.GetVoiceLang(), "cs");

    PackageFile file;
    file.filePath = "voice/jana.dat";
    file.targetDir = "data";
    file.sourcePath = "https://updates.example/voice/jana.dat";
    EXPECT_EQ(file.GetFilePath(), "voice/jana.dat");
    EXPECT_EQ(file.GetTargetDir(), "data");
    EXPECT_EQ(file.GetSourcePath(), "https://updates.example/voice/jana.dat");

    Group group("voices");
    group.translation = "Hlasy";
    EXPECT_STREQ(group.GetTranslation(), "Hlasy");
}

TEST(PackageRecordsTest, CopyIsIndependentOfItsSource)
{
    Package source("app", "3.0", kPackageTypeApplication, true);
    PackageFile file;
    file.filePath = "app.exe";
    HexToMd5("00112233445566778899aabbccddeeff", file);
    source.files.push_back(file);
    source.groups.push_back("core");

    // Every change is made on the copy and each touches a different level: a file's field, a byte
    // inside a file's digest, the file list, a group entry and the name. The source must keep
    // every original value.
    Package copy = source;
    copy.files[0].mode = kFileModeInstalled;
    copy.files[0].md5[0] = 0xEE;
    copy.files.push_back(PackageFile{});
    copy.groups[0] = "other";
    copy.name = "changed";

    EXPECT_EQ(source.files.size(), 1u);
    EXPECT_EQ(source.files[0].mode, kFileModeNotPresent);
    EXPECT_EQ(Md5ToHex(source.files[0]), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(source.groups[0], "core");
    EXPECT_STREQ(source.GetName(), "app");
}
