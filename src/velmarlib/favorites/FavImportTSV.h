#pragma once

#include "libs/common/file/File.h"
#include "libs/common/string/Utf8String.h"
#include "velmarlib/favorites/FavPoint.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarlib::favorites
{

// Reads favourite points from a text file: a header line (never imported) that decides the field
// separator (tab when it holds a tab, else ';' when it holds one, else tab), then one record per line
// of eight fields: name, address, phone, e-mail, web, longitude, latitude, comments. Lines end in LF,
// CR or CR LF, but the header only at LF. Field text is UTF-8 when valid, otherwise Latin-1.
// One thread.
class FavImportTSV
{
public:
    // Field text beyond this many bytes is dropped: one field never holds more.
    static constexpr std::size_t kMaxFieldBytes = 64 * 1024;

    // Opens the file and reads its header line.
    explicit FavImportTSV(const common::string::Utf8String& path);

    // Reads the next record into the point (cleared first); adds the bytes consumed, the header's
    // with the first record, to `bytes`. False at the end of the file or at a line of fewer than
    // eight fields: the import ends there. A record whose coordinate does not read whole, or lies
    // beyond the earth's range, is read but marked: GetPositionProblem tells why.
    bool ReadPoint(FavPoint& point, std::uint64_t& bytes);
    const std::string& GetPositionProblem() const { return m_positionProblem; }

    // Degrees of a coordinate text: degrees, minutes and seconds with the degree sign ("48°12'30\"",
    // a minus sign for all three), decimal degrees ("48.2083"), or an integer in 1/10,000,000 degree
    // ("482083000"); blanks around the numbers are allowed. 0 for an empty text, NaN for a text that
    // does not read whole ("45,5", "abc", "48°N").
    static double ParseCoordinate(std::string_view text);

    char GetSeparator() const { return m_separator; }

private:
    // Stores a finished field into the point by column; `cut`: the field ran on beyond its limit.
    void _StoreField(std::string& field, bool cut, int column, FavPoint& point);

    common::file::File m_file;
    char m_separator = '\t';
    std::uint64_t m_headerLength = 0;
    std::string m_positionProblem;
};

} // namespace velmarlib::favorites
