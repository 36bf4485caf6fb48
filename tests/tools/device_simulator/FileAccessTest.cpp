/*
 * Tests file access through the library against the host folder behind it: chunked reads and
 * writes, how paths are resolved or refused, the read-only attribute, searches, directories and
 * deletes, capacity limits and the disk-full switch, special folders and shortcuts. SetUp connects
 * first. List turns a search into names, and Pattern builds index-dependent content so misplaced
 * chunks show up. Results are checked through the library and directly on the host files.
 */
#include "tools/device_simulator/DeviceFixture.h"

#include <filesystem>
#include <vector>

namespace tools::device_simulator::test
{
namespace
{

using namespace platform::rapi;

class FileAccessTest : public DeviceFixture
{
protected:
    // A fatal failure to connect here skips the test body.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_TRUE(Connect());
    }

    // The names a search returns, with a trailing '/' on folders.
    std::vector<std::string> List(const std::u16string& pattern, std::uint32_t* error = nullptr)
    {
        // A failed first search returns no names and, when asked, the error that search left.
        std::vector<std::string> names;
        FindData data{};
        const Handle search = Rapi().CeFindFirstFile(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
        {
            if (error != nullptr)
            {
                *error = Rapi().CeGetLastError();
            }
            return names;
        }
        do
        {
            std::string name;
            // Each UTF-16 unit is narrowed to one char, which reads ASCII names correctly; the
            // names listed here are ASCII.
            for (const char16_t* c = data.fileName; *c != 0; ++c)
            {
                name += static_cast<char>(*c);
            }
            names.push_back(name + ((data.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "/" : ""));
        } while (Rapi().CeFindNextFile(search, &data) != 0);
        // A search ends when the next call fails with 18, and every listing checks that this is
        // why it stopped.
        EXPECT_EQ(Rapi().CeGetLastError(), 18u);
        EXPECT_NE(Rapi().CeFindClose(search), 0);
        return names;
    }
};

// Deterministic bytes that vary with position: i = 1 gives 131 and i = 2 gives 262 & 0xFF = 6.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return bytes;
}

TEST_F(FileAccessTest, FilesTravelBothWaysInChunks)
{
    // 200000 bytes written in 65536-byte chunks take three full chunks plus 3392.
    const std::string bytes = Pattern(200000);
    ASSERT_NE(Rapi().CeCreateDirectory(u"\\Data", nullptr), 0);
    ASSERT_NE(Rapi().CeCreateDirectory(u"\\Data\\Sub", nullptr), 0);
    // Odd chunk sizes exercise the file position across calls.
    EXPECT_EQ(WriteDeviceFile(u"\\Data\\Sub\\map.bin", bytes, 65536), 0u);
    EXPECT_EQ(ReadHostFile("Data/Sub/map.bin"), bytes);

    WriteHostFile("Data/from-host.bin", bytes.substr(0, 70001));
    std::string read;
    // Forward slashes work as separators. 70001 bytes in 256-byte reads take 273 full reads and
    // one of 113, then a read of 0 ends the loop.
    ASSERT_TRUE(ReadDeviceFile(u"/Data/from-host.bin", read, 256));
    EXPECT_EQ(read, bytes.substr(0, 70001));
    ASSERT_TRUE(ReadDeviceFile(u"\\Data\\Sub\\map.bin", read, 65536));
    EXPECT_EQ(read, bytes);

    const Handle file = Rapi().CeCreateFile(u"\\Data\\Sub\\map.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // high starts at 7 to show that the call writes 0 into it.
    std::uint32_t high = 7;
    EXPECT_EQ(Rapi().CeGetFileSize(file, &high), 200000u);
    EXPECT_EQ(high, 0u);
    // written starts at 5 to show that the refused write sets it back to 0.
    std::uint32_t written = 5;
    EXPECT_EQ(Rapi().CeWriteFile(file, "x", 1, &written, nullptr), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 5u);
    EXPECT_EQ(written, 0u);
    EXPECT_NE(Rapi().CeCloseHandle(file), 0);
    // A second close of the same handle fails with 6.
    EXPECT_EQ(Rapi().CeCloseHandle(file), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 6u);

    // CREATE_ALWAYS replaces an existing file.
    EXPECT_EQ(WriteDeviceFile(u"\\Data\\Sub\\map.bin", "short"), 0u);
    EXPECT_EQ(ReadHostFile("Data/Sub/map.bin"), "short");
}

TEST_F(FileAccessTest, PathsAreRefusedOrResolvedByTheDeviceRules)
{
    std::filesystem::create_directories(HostPath("Folder/Inner"));
    WriteHostFile("Folder/File.TXT", "content");
    WriteHostFile("\xC3\x84rger.txt", "umlaut");
    // The link points at the temp folder that holds the device root. The case using it must fail
    // with 5 and not be followed.
    std::filesystem::create_directory_symlink(m_folder.Path(), HostPath("escape"));

    struct Case
    {
        std::u16string path;
        std::uint32_t access;
        std::uint32_t disposition;
        std::uint32_t error; // 0: opens and reads the content
        std::string content;
    };
    // A lone high surrogate is not valid UTF-16, and the case expects the name refused with 123.
    const char16_t loneSurrogate[] = {u'\\', 0xD800, u'x', 0};
    // Names match in any case, and both separators, "." and a missing leading separator are
    // accepted. ".." is refused with 123 even when it would stay inside the root, as are '*' and
    // ':'. A missing file gives 2; a missing folder or a file used as a folder gives 3. A link, a
    // folder, the root and the attribute file give 5. CREATE_NEW on an existing file gives 80, and
    // the unknown disposition 99 gives 87.
    const Case cases[] = {
        {u"\\folder\\file.txt", GENERIC_READ, OPEN_EXISTING, 0, "content"},
        {u"/FOLDER/FILE.txt", GENERIC_READ, OPEN_EXISTING, 0, "content"},
        {u"Folder\\.\\File.TXT", GENERIC_READ, OPEN_EXISTING, 0, "content"},
        {u"\\\u00e4RGER.TXT", GENERIC_READ, OPEN_EXISTING, 0, "umlaut"},
        {u"\\Folder\\missing.txt", GENERIC_READ, OPEN_EXISTING, 2, ""},
        {u"\\Missing\\file.txt", GENERIC_WRITE, CREATE_ALWAYS, 3, ""},
        {u"\\Folder\\File.TXT\\below", GENERIC_READ, OPEN_EXISTING, 3, ""},
        {u"\\Folder\\..\\Folder\\File.TXT", GENERIC_READ, OPEN_EXISTING, 123, ""},
        {u"\\..\\outside.txt", GENERIC_WRITE, CREATE_ALWAYS, 123, ""},
        {u"\\Missing\\..\\x", GENERIC_WRITE, CREATE_ALWAYS, 123, ""},
        {u"\\Folder\\a*b", GENERIC_WRITE, CREATE_ALWAYS, 123, ""},
        {u"\\Folder\\a:b", GENERIC_WRITE, CREATE_ALWAYS, 123, ""},
        {loneSurrogate, GENERIC_WRITE, CREATE_ALWAYS, 123, ""},
        {u"\\escape\\device\\Folder\\File.TXT", GENERIC_READ, OPEN_EXISTING, 5, ""},
        {u"\\Folder\\Inner", GENERIC_READ, OPEN_EXISTING, 5, ""},
        {u"\\", GENERIC_READ, OPEN_EXISTING, 5, ""},
        {u"\\.tarvessa_attributes", GENERIC_READ, OPEN_ALWAYS, 5, ""},
        {u"\\Folder\\File.TXT", GENERIC_WRITE, CREATE_NEW, 80, ""},
        {u"\\Folder\\File.TXT", GENERIC_READ, 99, 87, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const Handle file =
            Rapi().CeCreateFile(c.path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
        if (c.error != 0)
        {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(Rapi().CeGetLastError(), c.error);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // The 32-byte buffer holds every expected content, so a single read returns all of it.
        char buffer[32] = {};
        std::uint32_t read = 0;
        EXPECT_NE(Rapi().CeReadFile(file, buffer, sizeof buffer, &read, nullptr), 0);
        EXPECT_EQ(std::string(buffer, read), c.content);
        Rapi().CeCloseHandle(file);
    }
    // The refused ".." write left no file outside the device root.
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("outside.txt")));
    // A new file keeps the case it was given; an existing one is found whatever the case.
    EXPECT_EQ(WriteDeviceFile(u"\\FOLDER\\New.Txt", "n"), 0u);
    EXPECT_EQ(ReadHostFile("Folder/New.Txt"), "n");
}

TEST_F(FileAccessTest, ReadOnlyRefusesWritesAndDeletes)
{
    ASSERT_EQ(WriteDeviceFile(u"\\locked.bin", "data"), 0u);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\locked.bin"), FILE_ATTRIBUTE_NORMAL);
    // Setting the attribute through a name in another case still reaches the file.
    ASSERT_NE(Rapi().CeSetFileAttributes(u"\\LOCKED.bin", FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\locked.bin"), FILE_ATTRIBUTE_READONLY);

    // Host permissions play no part: the refusal holds for any host user, root included.
    struct Attempt
    {
        std::uint32_t access;
        std::uint32_t disposition;
    };
    // Any write access is refused with 5 whatever the disposition, and so is CREATE_ALWAYS with
    // read access only.
    for (const Attempt a :
         {Attempt{GENERIC_WRITE, OPEN_EXISTING}, Attempt{GENERIC_WRITE, CREATE_ALWAYS},
          Attempt{GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS}, Attempt{GENERIC_READ, CREATE_ALWAYS}})
    {
        EXPECT_EQ(Rapi().CeCreateFile(u"\\locked.bin", a.access, 0, nullptr, a.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(Rapi().CeGetLastError(), 5u);
    }
    // Deletion is refused too, and the host file keeps its content.
    EXPECT_EQ(Rapi().CeDeleteFile(u"\\locked.bin"), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 5u);
    EXPECT_EQ(ReadHostFile("locked.bin"), "data");
    std::string read;
    // Reading a read-only file still works.
    EXPECT_TRUE(ReadDeviceFile(u"\\locked.bin", read));
    EXPECT_EQ(read, "data");

    // Back to normal: writable and deletable; a file created again starts normal.
    ASSERT_NE(Rapi().CeSetFileAttributes(u"\\locked.bin", FILE_ATTRIBUTE_NORMAL), 0);
    EXPECT_EQ(WriteDeviceFile(u"\\locked.bin", "new"), 0u);
    ASSERT_NE(Rapi().CeSetFileAttributes(u"\\locked.bin", FILE_ATTRIBUTE_READONLY), 0);
    ASSERT_NE(Rapi().CeSetFileAttributes(u"\\locked.bin", FILE_ATTRIBUTE_NORMAL), 0);
    // With the attribute cleared, the file can be deleted. A file created again at the same name
    // starts normal, not read-only.
    EXPECT_NE(Rapi().CeDeleteFile(u"\\locked.bin"), 0);
    EXPECT_FALSE(HostExists("locked.bin"));
    ASSERT_EQ(WriteDeviceFile(u"\\locked.bin", "again"), 0u);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\locked.bin"), FILE_ATTRIBUTE_NORMAL);

    // Setting or reading attributes of an absent file both fail with 2.
    EXPECT_EQ(Rapi().CeSetFileAttributes(u"\\absent.bin", FILE_ATTRIBUTE_NORMAL), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 2u);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\absent.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Rapi().CeGetLastError(), 2u);
}

TEST_F(FileAccessTest, SearchesListFoldersSortedWithTheirAttributes)
{
    std::filesystem::create_directories(HostPath("Maps/Europe"));
    std::filesystem::create_directories(HostPath("Maps/Locked"));
    WriteHostFile("Maps/b.TXT", "bb");
    WriteHostFile("Maps/a.txt", "a");
    WriteHostFile("Maps/c.dat", "ccc");
    std::filesystem::create_directory(HostPath("Empty"));
    // A folder keeps its directory bit next to the read-only one.
    ASSERT_NE(Rapi().CeSetFileAttributes(u"\\Maps\\Locked", FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\Maps\\Locked"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);

    // The folder part of the pattern matches in any case, and entries come back in this order with
    // their stored names.
    EXPECT_EQ(List(u"\\maps\\*"),
              (std::vector<std::string>{"Europe/", "Locked/", "a.txt", "b.TXT", "c.dat"}));
    // The extension matches regardless of case, so b.TXT is listed.
    EXPECT_EQ(List(u"/Maps/*.txt"), (std::vector<std::string>{"a.txt", "b.TXT"}));
    // '?' stands for exactly one character.
    EXPECT_EQ(List(u"\\Maps\\?.dat"), (std::vector<std::string>{"c.dat"}));
    // A pattern without wildcards finds the one file in any case and returns its stored name.
    EXPECT_EQ(List(u"\\Maps\\C.DAT"), (std::vector<std::string>{"c.dat"}));
    // The simulator's own attribute file never shows at the root.
    EXPECT_EQ(List(u"\\*"), (std::vector<std::string>{"Empty/", "Maps/", "Storage Card/"}));

    FindData data{};
    const Handle search = Rapi().CeFindFirstFile(u"\\Maps\\c.dat", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.fileSize, 3u);
    EXPECT_EQ(data.fileAttributes, FILE_ATTRIBUTE_NORMAL);
    // The time is checked only against a lower bound, so any real modification time passes.
    EXPECT_GT(data.lastWriteTime, 116444736000000000ull);
    EXPECT_NE(Rapi().CeFindClose(search), 0);

    struct Failure
    {
        std::u16string pattern;
        std::uint32_t error;
    };
    // An empty folder gives 2, an absent folder 3 and ".." 123, and each returns no names.
    for (const Failure& f : {Failure{u"\\Empty\\*", 2}, Failure{u"\\Absent\\*", 3}, Failure{u"\\..\\*", 123}})
    {
        std::uint32_t error = 0;
        EXPECT_TRUE(List(f.pattern, &error).empty());
        EXPECT_EQ(error, f.error);
    }
}

TEST_F(FileAccessTest, DirectoriesAndDeletes)
{
    EXPECT_NE(Rapi().CeCreateDirectory(u"\\New", nullptr), 0);
    // Names compare regardless of case, so "\new" already exists and fails with 183.
    EXPECT_EQ(Rapi().CeCreateDirectory(u"\\new", nullptr), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 183u);
    // A missing parent gives 3.
    EXPECT_EQ(Rapi().CeCreateDirectory(u"\\Absent\\Child", nullptr), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 3u);
    // DeleteFile refuses a folder with 5.
    EXPECT_EQ(Rapi().CeDeleteFile(u"\\New"), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 5u);
    EXPECT_EQ(Rapi().CeDeleteFile(u"\\New\\absent"), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 2u);
    ASSERT_EQ(WriteDeviceFile(u"\\New\\gone.txt", "x"), 0u);
    // A file is deleted through a name in another case.
    EXPECT_NE(Rapi().CeDeleteFile(u"\\NEW\\GONE.TXT"), 0);
    EXPECT_FALSE(HostExists("New/gone.txt"));
}

TEST_F(FileAccessTest, CardFillsUpAtItsCapacity)
{
    // The card holds 100,000 bytes: the second 64 KB chunk does not fit and is not written at all.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\one.bin", Pattern(131072)), 112u);
    EXPECT_EQ(ReadHostFile("Storage Card/one.bin").size(), 65536u);
    // Rewriting a file in place needs no more room; filling the rest exactly still fits.
    EXPECT_EQ(WriteDeviceFile(u"\\STORAGE CARD\\one.bin", Pattern(65536)), 0u);
    // 65536 + 34464 fills the card to exactly 100000.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\two.bin", Pattern(100000 - 65536)), 0u);
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\three.bin", "x"), 112u);
    // Rewritten in many small chunks, the room each takes is counted on from the one before.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\two.bin", Pattern(100000 - 65536), 999), 0u);
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\three.bin", "x"), 112u);
    // With one more byte, the last chunk of 499 would bring the total to 100001, so it fails with
    // 112 and the file keeps 34 × 999 = 33966 bytes.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\two.bin", Pattern(100000 - 65536 + 1), 999), 112u);
    EXPECT_EQ(ReadHostFile("Storage Card/two.bin").size(), (100000u - 65536) / 999 * 999); // whole chunks only
    // Deleting frees room again; the root's capacity is counted apart from the card.
    EXPECT_NE(Rapi().CeDeleteFile(u"\\Storage Card\\two.bin"), 0);
    // Deleting two.bin frees its 33966 bytes, so one byte fits again.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\three.bin", "x"), 0u);
    // The root has room of its own, so 131072 bytes fit there even with the card nearly full.
    EXPECT_EQ(WriteDeviceFile(u"\\root.bin", Pattern(131072)), 0u);
}

// The room a card's files take counts files in folders at any depth, but never what a link points
// to: the link is not the device's file.
TEST_F(FileAccessTest, CardUsageCountsFilesInFoldersButNoLinks)
{
    // The nested a.bin and b.bin count together for 80000 bytes of the card's 100000.
    WriteHostFile("Storage Card/Maps/Alps/a.bin", Pattern(40000));
    WriteHostFile("Storage Card/Maps/b.bin", Pattern(40000));
    // outside.bin lies on the root, outside the card, and is not counted for it.
    WriteHostFile("outside.bin", Pattern(90000));
    // A file link inside the card: counting its 90000-byte target would make the 20000-byte write
    // below fail.
    std::filesystem::create_symlink(HostPath("outside.bin"), HostPath("Storage Card/Maps/link.bin"));
    // A folder link back to Maps: following it would count Maps twice and leave no room below.
    std::filesystem::create_directory_symlink(HostPath("Storage Card/Maps"), HostPath("Storage Card/Loop"));
    // 80000 + 20000 fills the card exactly, and the single byte after it fails with 112.
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\c.bin", Pattern(20000)), 0u);
    EXPECT_EQ(WriteDeviceFile(u"\\Storage Card\\d.bin", "x"), 112u);
}

TEST_F(FileAccessTest, DiskFullAfterBytesSwitch)
{
    ::setenv("TARVESSA_DEVICE_FULL_AFTER_BYTES", "1000", 1);
    // The byte limit counts across files: a.bin uses 600 of 1000.
    EXPECT_EQ(WriteDeviceFile(u"\\a.bin", Pattern(600)), 0u);
    // In 300-byte chunks, b.bin's first chunk brings the total to 900 and the second would make
    // 1200, so only 300 bytes reach the host.
    EXPECT_EQ(WriteDeviceFile(u"\\b.bin", Pattern(600), 300), 112u);
    EXPECT_EQ(ReadHostFile("b.bin").size(), 300u);
}

TEST_F(FileAccessTest, SpecialFoldersAndShortcuts)
{
    char16_t buffer[MAX_PATH] = {};
    const std::u16string programs = u"\\Windows\\Start Menu\\Programs";
    // On success the call returns the path's length in characters.
    EXPECT_EQ(Rapi().CeGetSpecialFolderPath(CSIDL_PROGRAMS, MAX_PATH, buffer), programs.size());
    EXPECT_EQ(std::u16string(buffer), programs);
    // A 5-character buffer is too short, so the call returns 0 with 122.
    EXPECT_EQ(Rapi().CeGetSpecialFolderPath(CSIDL_PROGRAMS, 5, buffer), 0u);
    EXPECT_EQ(Rapi().CeGetLastError(), 122u);
    // An unknown folder id returns 0.
    EXPECT_EQ(Rapi().CeGetSpecialFolderPath(0x7777, MAX_PATH, buffer), 0u);

    ASSERT_NE(Rapi().CeSHCreateShortcut(u"\\Start.lnk", u"\\Program Files\\App.exe"), 0u);
    // The shortcut is a plain host file, checked here byte for byte.
    EXPECT_EQ(ReadHostFile("Start.lnk"), "24#\"\\Program Files\\App.exe\"");
}

} // namespace
} // namespace tools::device_simulator::test
