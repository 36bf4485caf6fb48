/*
 * Writes two records under the same key and one named entry into a container with tag kTagI,
 * reopens it with the reader, and checks the entry sizes, an offset and the bytes. It then checks
 * that an overlong entry name makes Write fail with a message.
 */
#include "tools/map_writer/ResourceArchiveWriter.h"
#include "libs/common/file/VelFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using common::file::BlokInfo;
using common::file::VelFile;

TEST(ResourceArchiveWriter, RecordsAndNamedEntriesReadBackThroughTheContainer)
{
    tv::test::TempFolder folder;
    tools::map_writer::ResourceArchiveWriter writer;
    writer.AddRecord(0x1234, -1, -1, "record-a");
    // Differs from the first record only in its second key, so lookups must match all three keys.
    writer.AddRecord(0x1234, 2, -1, "record-b");
    writer.AddNamed("icon.api", "API-bytes");
    ASSERT_TRUE(writer.Write(folder.File("gui.vel"), VelFile::kTagI));

    VelFile file;
    ASSERT_TRUE(file.Open(folder.File("gui.vel")));
    EXPECT_EQ(file.GetTag(), VelFile::kTagI);
    BlokInfo info;
    ASSERT_TRUE(file.FindBlokByKeys(0x1234, 2, -1, &info)) << "found in the index of loaded blocks";
    // values[0] is the record's length: "record-b" has 8 bytes.
    EXPECT_EQ(info.values[0], 8u);
    EXPECT_EQ(info.values[4], 0u);
    unsigned index = 0;
    ASSERT_TRUE(file.FindBlokByKeys(0x1234, -1, -1, &index));
    // The first record starts at byte 8 of the file.
    EXPECT_EQ(file.SeekBlok(index), 8u);
    std::string bytes(8, '\0');
    EXPECT_TRUE(file.Read(bytes.data(), 8));
    EXPECT_EQ(bytes, "record-a");
    ASSERT_TRUE(file.FindBlok("icon.api", &info));
    EXPECT_EQ(info.values[0], 9u);

    // An 80-character name is added after the valid entries, and the whole Write is refused.
    writer.AddNamed(std::string(80, 'n'), "x");
    std::string error;
    EXPECT_FALSE(writer.Write(folder.File("bad.vel"), VelFile::kTagI, &error));
    EXPECT_NE(error.find("name too long"), std::string::npos);
}

} // namespace
