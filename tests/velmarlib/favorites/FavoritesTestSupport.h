#pragma once

#include "libs/common/string/Utf8String.h"
#include "support/TempFolder.h"
#include "velmarlib/core/Settings.h"
#include "velmarlib/favorites/FavPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace favorites_test
{

// Runs SQL (several statements allowed) on a database file through the plain sqlite3 API; fails the
// test on an error.
void ExecSql(const std::string& path, const std::string& sql);

// The rows of a query through the plain sqlite3 API, each row's columns joined by '|' (NULL as
// "NULL").
std::vector<std::string> Query(const std::string& path, const std::string& sql);

// The file's schema version.
int UserVersion(const std::string& path);

// The files under the folder that this process holds open, sorted.
std::vector<std::string> OpenFilesUnder(const std::string& folder);

// A category file of an older schema version, written the way the application wrote it then: the
// same tables, search names in lower case, and the given icon name with icon ident 0. Holds the
// points "Café Müller" and "Ölberg, Süd".
void WriteOldCategory(const std::string& path, int version, const std::string& iconName);

// A point at the given degrees.
velmarlib::favorites::FavPoint PointAt(const char* name, double longitude, double latitude);

// Image files of a width x height picture in one colour (0xRRGGBB): a PNG file (8-bit RGBA) and the
// plain 24-bit bottom-up BMP form; and the picture in the ".api" format.
std::string PngBytes(int width, int height, std::uint32_t colour);
std::string BmpBytes(int width, int height, std::uint32_t colour);
std::string ApiBytes(int width, int height, std::uint32_t colour);

// Settings over folders of a temporary folder.
class TestSettings
{
public:
    TestSettings();
    velmarlib::core::Settings& Get() { return *m_settings; }
    const tv::test::TempFolder& Temp() const { return m_temp; }

private:
    tv::test::TempFolder m_temp;
    std::unique_ptr<velmarlib::core::Settings> m_settings;
};

} // namespace favorites_test
