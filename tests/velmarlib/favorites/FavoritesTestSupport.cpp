/*
 * Helpers for the favorites tests that reach category files without going through the library.
 * ExecSql and Query open each database through a short-lived Database wrapper and report failures
 * as gtest expectations, not exceptions. WriteOldCategory builds files in an older schema by hand.
 * PngBytes and BmpBytes assemble image files byte by byte, with PutChunk and the endian writers as
 * their building blocks. TestSettings points a Settings object at folders inside a temporary
 * folder.
 */
#include "FavoritesTestSupport.h"

#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace favorites_test
{

namespace
{

// Opens the file for the length of one call and closes it in the destructor, so every helper call
// uses its own connection.
struct Database
{
    explicit Database(const std::string& path)
    {
        // SQLITE_OPEN_CREATE means a wrong path quietly makes a new empty database; the checks
        // that follow then fail on missing tables rather than here.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK)
            << path;
    }
    // sqlite3_close accepts a null handle, so this is harmless even when the open failed.
    ~Database() { sqlite3_close(handle); }
    sqlite3* handle = nullptr;
};

} // namespace

void ExecSql(const std::string& path, const std::string& sql)
{
    Database db(path);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db.handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " in " << sql;
    // sqlite3_exec allocates the error text with sqlite's allocator, so it is freed with
    // sqlite3_free; freeing null is allowed.
    sqlite3_free(message);
}

std::vector<std::string> Query(const std::string& path, const std::string& sql)
{
    Database db(path);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_prepare_v2(db.handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    // On a failed prepare the statement stays null and the loop never runs, so the result is an
    // empty list.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
    {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
        {
            if (i > 0)
                row += "|";
            const unsigned char* text = sqlite3_column_text(statement, i);
            // An SQL NULL comes back as a null pointer, written as "NULL" so it can be told apart
            // from an empty string.
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

int UserVersion(const std::string& path)
{
    const std::vector<std::string> rows = Query(path, "PRAGMA user_version");
    return rows.empty() ? -1 : std::stoi(rows[0]);
}

std::vector<std::string> OpenFilesUnder(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The folder is canonicalised because the fd links hold resolved paths, and the trailing "/"
    // stops a sibling such as "fav/orites2" from matching "fav/orites".
    const std::string root = fs::weakly_canonical(folder).string() + "/";
    std::vector<std::string> open;
    std::error_code error;
    // Linux-only: every entry in /proc/self/fd is a symlink to the file that descriptor has open.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error))
    {
        const fs::path target = fs::read_symlink(fd.path(), error);
        // rfind at position 0 is a prefix test; descriptors whose link cannot be read set the
        // error and are skipped.
        if (!error && target.string().rfind(root, 0) == 0)
            open.push_back(target.string().substr(root.size()));
    }
    std::sort(open.begin(), open.end());
    return open;
}

void WriteOldCategory(const std::string& path, int version, const std::string& iconName)
{
    ExecSql(path,
            "create table opt(id integer, icon_name varchar, icon_ident integer, icon blob, visible integer,"
            " audible integer, range integer, voice integer, catType integer, catName varchar,"
            " catPriority integer, version integer);"
            "create table images(id integer primary key autoincrement, icon_name varchar, icon_ident integer,"
            " icon blob, icon_size integer);"
            "create table fav(id integer primary key autoincrement, sname varchar, name varchar,"
            " comments varchar, lat integer, lon integer, address varchar, phone varchar, mail varchar,"
            " web varchar, type integer);"
            "insert into opt values(1, '" +
                iconName + "', 0, null, 1, 1, 800, 0, 0, 'Old', 2, " + std::to_string(version) +
                ");"
                "insert into fav(sname, name, comments, lat, lon, type) values"
                "('café müller', 'Café Müller', 'c', 15750000, 22500000, 0),"
                "('ölberg, süd', 'Ölberg, Süd', '', 15760000, 22510000, 0);"
                "PRAGMA user_version=" +
                std::to_string(version));
}

velmarlib::favorites::FavPoint PointAt(const char* name, double longitude, double latitude)
{
    velmarlib::favorites::FavPoint point;
    point.name = name;
    point.position.SetLongitude(longitude);
    point.position.SetLatitude(latitude);
    return point;
}

namespace
{

void PutBigEndian(std::string& out, std::uint32_t value)
{
    // Most significant byte first, for example 0x12345678 gives 12 34 56 78, the byte order PNG
    // uses.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutChunk(std::string& png, const char* type, const std::string& data)
{
    // A PNG chunk is the data length (the data only), then the type and data, then a CRC taken
    // over type and data together.
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBigEndian(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                       static_cast<uInt>(typed.size()))));
}

} // namespace

std::string PngBytes(int width, int height, std::uint32_t colour)
{
    // The fixed eight-byte PNG signature; the length is given because the bytes include a
    // zero-free but non-text sequence.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        // Each scanline starts with filter type 0, so the pixel bytes follow unchanged.
        raw.push_back('\0');
        for (int x = 0; x < width; ++x)
        {
            raw.push_back(static_cast<char>(colour >> 16));
            raw.push_back(static_cast<char>(colour >> 8));
            raw.push_back(static_cast<char>(colour));
            // Alpha is always 0xFF, fully opaque. A 2x1 picture gives 1 + 2*4 = 9 raw bytes.
            raw.push_back(static_cast<char>(0xFF));
        }
    }
    // compress writes a zlib stream, the form IDAT data must take; compressBound gives the
    // worst-case size, trimmed afterwards to the real size.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())),
              Z_OK);
    packed.resize(size);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}

std::string BmpBytes(int width, int height, std::uint32_t colour)
{
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 18.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::string bmp = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header. The fields that follow are
    // reserved, pixel offset, info size, width, height, planes, 24 bits per pixel, no compression
    // and image size. The loop adds four zero fields to complete the 40 bytes.
    PutLittleEndian(bmp, static_cast<std::uint32_t>(54 + rowBytes * height), 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 54, 4);
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(bmp, 1, 2);
    PutLittleEndian(bmp, 24, 2);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(rowBytes * height), 4);
    for (int i = 0; i < 4; ++i)
        PutLittleEndian(bmp, 0, 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            PutLittleEndian(bmp, colour, 3); // blue, green, red
        // Pads each row with zero bytes up to rowBytes; a positive height means bottom-up rows,
        // which does not matter for one colour.
        bmp.append(static_cast<size_t>(rowBytes - width * 3), '\0');
    }
    return bmp;
}

std::string ApiBytes(int width, int height, std::uint32_t colour)
{
    graphics::Bitmap bitmap;
    EXPECT_TRUE(bitmap.Create(static_cast<std::uint32_t>(width), height, 1));
    for (std::uint64_t i = 0; i < bitmap.FramePixels(); ++i)
        bitmap.pixels[i] = graphics::Rgb888ToRgb565(colour);
    common::file::legacy::Astream stream;
    EXPECT_TRUE(graphics::Bitmap::Save(stream, bitmap));
    // Reads back exactly the bytes that Save wrote into the stream.
    std::string bytes(stream.m_byteCount, '\0');
    std::uint64_t count = bytes.size();
    EXPECT_TRUE(stream.Read(bytes.data(), count));
    return bytes;
}

TestSettings::TestSettings()
{
    // The config folder must exist before Settings is built over it; m_temp is declared before
    // m_settings, so the folder tree is there first and outlives the settings.
    std::filesystem::create_directories(m_temp.File("config"));
    m_settings = std::make_unique<velmarlib::core::Settings>(m_temp.Path(), m_temp.File("download/"),
                                                             m_temp.File("user"), m_temp.File("config"));
}

} // namespace favorites_test
