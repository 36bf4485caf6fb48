/*
 * Imports tab- or semicolon-separated text files and GPX files into a category database in a
 * temporary folder through FavCat::Import. The fixture then reads the fav table back with SQL to
 * check names, texts and fixed-point positions. ProgressRecorder listens on the category's
 * progress signal: it sums the deltas and keeps each start event's text, which the Import helper
 * expects to be exactly the written path. An import leaves the category closed, so every further
 * import in one test first calls Reopen. Log captures on the FavCat and FavImportGPX channels
 * check skip reasons and parse errors line by line.
 */
#include "FavoritesTestSupport.h"

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/file/File.h"
#include "libs/graphics/Bitmap.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/DateTime.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/FavImportGPX.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"
#include "velmarlib/favorites/FavImportTSV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using common::string::Utf8String;
using favorites_test::Query;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavImportGPX;
using velmarlib::favorites::FavImportProgressEvent;
using velmarlib::favorites::FavImportTSV;
using Rows = std::vector<std::string>;

// Collects what an import publishes on a category's progress signal without owner (delivered at once).
class ProgressRecorder : public common::eventloop::ListenerBase
{
public:
    // Connects in the constructor, before any import can run, so the first start event of the
    // first import is not missed.
    explicit ProgressRecorder(FavCat& category)
    {
        category.GetProgressSignal().Connect(this, &ProgressRecorder::OnEvent);
    }
    // Disconnects so the signal keeps no pointer to a destroyed listener; in the fixture the
    // recorder is declared after the category and is therefore destroyed first.
    ~ProgressRecorder() override { DisconnectAll(); }

    // Progress events add their delta and overwrite total with the latest value; every other kind
    // counts as a start and only its text is kept. For example, deltas of 60 and 40 with total 100
    // leave consumed 100 and total 100.
    void OnEvent(FavImportProgressEvent* event)
    {
        if (event->kind == FavImportProgressEvent::kProgress)
        {
            consumed += event->delta;
            total = event->total;
        }
        else
        {
            started.push_back(event->text.c_str());
        }
    }

    // Accumulates across imports; loops reset consumed before each import, while total needs no
    // reset because each progress event replaces it.
    std::int64_t consumed = 0;
    std::int64_t total = 0;
    // Start texts in arrival order; Import expects exactly one per import and clears the list
    // afterwards.
    std::vector<std::string> started;
};

class FavImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test's category is the file Imported in its own temp folder; Points, Positions and
        // Reopen all read that same file.
        category.SetPath(Utf8String(temp.File("Imported").c_str()));
        // Creates the tables so the first import of a test can write without a Reopen.
        ASSERT_TRUE(category._CreateTables());
    }

    // Imports the bytes as a file of that name; returns the result, and the points as
    // "name|address|phone|mail|web|comments" rows.
    int Import(const std::string& name, const std::string& bytes, bool* complete = nullptr)
    {
        // The path returned by Write is also the text the start event must carry, checked below.
        const std::string path = temp.Write(name, bytes);
        auto file = std::make_shared<common::file::File>(path);
        // The flag must be set; with it cleared the import is treated as cancelled and the
        // category file removed, as ACancelledImportRemovesItsCategory shows.
        category.SetImporting(true);
        bool finished = true;
        // The completion flag is passed by reference and copied out only when the caller asks for
        // it.
        const int result = FavCat::Import(category, file, finished);
        if (complete != nullptr)
            *complete = finished;
        // The import closes the category when it ends, which is why loops call Reopen before the
        // next case.
        EXPECT_FALSE(category.IsOpen());
        // Exactly one start event per import, naming the written file; clearing it keeps the next
        // import's check exact.
        EXPECT_EQ(recorder.started, Rows{path});
        recorder.started.clear();
        return result;
    }

    Rows Points() const
    {
        // Missing texts read as empty through ifnull, so a point with only a name comes back as
        // "Name|||||"; the last column is the comments.
        return Query(
            temp.File("Imported"),
            "select name || '|' || ifnull(address,'') || '|' || ifnull(phone,'') || '|' || ifnull(mail,'') "
            "|| '|' || ifnull(web,'') || '|' || ifnull(comments,'') from fav order by id");
    }

    // Opens the category again, emptied, for the next import.
    void Reopen()
    {
        // Reopening the same file restores the tables that the previous import's close left
        // behind.
        ASSERT_TRUE(category.Open(temp.File("Imported").c_str()));
        // Empties the table but keeps its structure, so each case sees only its own points.
        ASSERT_TRUE(category.ExecuteNonQuery("delete from fav"));
    }

    // Stored fixed-point lon and lat as integers in insertion order, compared against GeoPoint's
    // own conversion.
    Rows Positions() const { return Query(temp.File("Imported"), "select lon, lat from fav order by id"); }

    // The declaration order matters: the folder exists before the category, and the recorder
    // connects to a category that is already constructed.
    tv::test::TempFolder temp;
    FavCat category;
    ProgressRecorder recorder{category};
};

TEST(FavImportTSVTest, CoordinatesInTheirThreeForms)
{
    // NaN marks texts that must not parse; because NaN compares equal to nothing, the loop checks
    // these cases with isnan.
    constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* text;
        double degrees;
    };
    // Degrees, minutes and seconds add up, for example 48 + 12/60 + 30/3600 = 48.2083333. A
    // leading minus applies to the whole sum, so -47 and 22.5 minutes give -(47 + 0.375) =
    // -47.375. As the cases show, the plain whole number 482083000 reads as 48.2083, an empty text
    // reads as 0, and a decimal comma, a trailing letter, hex notation or an overflowing exponent
    // yields NaN.
    const Case cases[] = {
        {"48\xC2\xB0"
         "12'30\"",
         48.2083333333},
        {"48\xC2\xB0 12' 30\" ", 48.2083333333},
        {"48\xC2\xB0"
         "12'30''",
         48.2083333333},
        {"48\xC2\xB0"
         "12'",
         48.2},
        {"48\xC2\xB0", 48},
        // The minus sign is the whole angle's.
        {"-48\xC2\xB0"
         "12'",
         -48.2},
        {"-47\xC2\xB0"
         "22.5'",
         -47.375},
        {"-0\xC2\xB0"
         "30'",
         -0.5},
        {"48\xC2\xB0"
         "12\xC2\xB4"
         "30\xC2\xB4",
         48.2083333333},
        {"48.2083", 48.2083},
        {" +48.2083", 48.2083},
        {"482083000", 48.2083},
        {"", 0},
        // Texts that do not read whole.
        {"48,2083", kNotRead},
        {"east", kNotRead},
        {"48\xC2\xB0"
         "12'30\"N",
         kNotRead},
        {"48\xC2\xB0-12'", kNotRead},
        {"48\xC2\xB0 north", kNotRead},
        {"0x1p3", kNotRead},
        {"1e999", kNotRead},
        {"inf.", kNotRead},
    };
    for (const Case& c : cases)
    {
        // Each text is parsed on its own; no state carries over between calls.
        const double degrees = FavImportTSV::ParseCoordinate(c.text);
        if (std::isnan(c.degrees))
            EXPECT_TRUE(std::isnan(degrees)) << c.text << " gave " << degrees;
        else
            EXPECT_NEAR(degrees, c.degrees, 1e-9) << c.text;
    }
}

TEST_F(FavImportTest, TabsSemicolonsQuotesAndLineEnds)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        Rows points;
    };
    // Eight fields per record: name, address, phone, mail, web, lon, lat, comment. In the tabs
    // case, blank lines are skipped and CR LF or a bare CR ends a record. A quoted field loses its
    // enclosing quotes, a lone quote stays as data, and an empty quoted pair becomes an empty
    // comment. The single-byte accents of the semicolon file come out as the accented UTF-8 text
    // expected.
    const Case cases[] = {
        {"tabs.tsv",
         "name\taddress\tphone\tmail\tweb\tlon\tlat\tcomment\n"
         "Pass\tSS38\t+39 1\tp@x.it\tx.it\t10.453\t46.5286\tsteep\r\n"
         "\n"
         "Hut\t\t\t\t\t11.1\t47.2\t\r"
         "\"Quoted\"\t\"\t\t\t\t11.2\t47.3\t\"\"\n",
         {"Pass|SS38|+39 1|p@x.it|x.it|steep", "Hut|||||", "Quoted|\"||||"}},
        {"semicolons.csv",
         "name;address;phone;mail;web;lon;lat;comment\n"
         "Caf\xE9;Stra\xDF"
         "e 1;;;;11;47;Latin-1\n",
         {"Café|Straße 1||||Latin-1"}},
        // Tabs and semicolons in the header: tab separates.
        {"both.txt", "a;b\tc\nOne;x\t\t\t\t\t11\t47\t\n", {"One;x|||||"}},
        {"header-only.tsv", "name\tlon\tlat\n", {}},
        // The header ends only at LF: with CR alone the whole file is its header.
        {"cr-only.tsv",
         "name\tlon\r"
         "A\t\t\t\t\t11\t47\t\r",
         {}},
        // A line with fewer than eight fields ends the import; the points before it are kept.
        {"short.tsv", "h\nA\t\t\t\t\t11\t47\t\nB\tonly three\tfields\nC\t\t\t\t\t11\t47\t\n", {"A|||||"}},
        // Ten fields: the ninth is dropped and the tenth begins the next record.
        {"ten.tsv", "h\nA\t\t\t\t\t11\t47\tc\tnine\tTen\t\t\t\t\t12\t48\td\n", {"A|||||c", "Ten|||||d"}},
        // A line without any separator runs on into the next record's name.
        {"joined.tsv", "h\nJoin\nme\t\t\t\t\t11\t47\t\n", {"Joinme|||||"}},
        // A record without a line end at the end of the file.
        {"no-end.tsv", "h\nLast\t\t\t\t\t11\t47\tend", {"Last|||||end"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reopen();
        // Only consumed is reset; total is overwritten by the first progress event of the next
        // import.
        recorder.consumed = 0;
        EXPECT_EQ(Import(c.name, c.bytes), static_cast<int>(c.points.size()));
        EXPECT_EQ(Points(), c.points);
        // Progress adds up to the file exactly.
        EXPECT_EQ(recorder.total, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(recorder.consumed, recorder.total);
    }
}

// Coordinates as spreadsheets and GPX writers give them: those that are a place on the earth are
// stored as fixed point; a point whose coordinate does not read whole, or lies beyond the earth's
// range, is skipped, each with its reason in the log.
TEST_F(FavImportTest, CoordinatesAreStoredOrTheirPointSkipped)
{
    // Builds the expected lon|lat strings through GeoPoint itself, so the rows follow whatever
    // fixed-point scaling SetLongitude and SetLatitude apply.
    const auto at = [](double longitude, double latitude)
    {
        velmarlib::geomath::GeoPoint point;
        point.SetLongitude(longitude);
        point.SetLatitude(latitude);
        return std::to_string(point.x) + "|" + std::to_string(point.y);
    };
    struct Case
    {
        const char* file;
        const char* channel;
        Rows stored;
        Rows reasons;
    };
    // The text file stores four points, including one at 0|0 whose empty coordinates read as 0,
    // and it also rejects a latitude with a trailing letter. The GPX reader prints coordinates
    // with nine decimals and adds a missing-attribute reason. In both files five points are
    // skipped, and the count is logged last.
    const Case cases[] = {
        {"coordinates.tsv",
         "FavCat",
         {"Pass|" + at(10.453, 46.5286), "South|" + at(11.5, -47.375),
          "Place|" + at(11.5, 48.0 + 12.0 / 60 + 30.0 / 3600), "No position|0|0"},
         {"point \"Comma\" skipped: latitude \"45,5\" is no number of degrees",
          "point \"Word\" skipped: longitude \"abc\" is no number of degrees",
          "point \"Pole\" skipped: latitude \"91.0\" lies beyond 90 degrees",
          "point \"Date line\" skipped: longitude \"181.0\" lies beyond 180 degrees",
          "point \"North\" skipped: latitude \"48\xC2\xB0"
          "12'N\" is no number of degrees",
          "5 points skipped for their position"}},
        {"coordinates.gpx",
         "FavImportGPX",
         {"Pass|" + at(10.453, 46.5286), "South|" + at(11.5, -47.375)},
         {"point \"Comma\" skipped: latitude \"45,5\" is no number of degrees",
          "point \"Word\" skipped: longitude \"abc\" is no number of degrees",
          "point \"Pole\" skipped: latitude \"91.000000000\" lies beyond 90 degrees",
          "point \"Date line\" skipped: longitude \"181.000000000\" lies beyond 180 degrees",
          "point \"No latitude\" skipped: it has no \"lat\"", "5 points skipped for their position"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Reopen();
        // These inputs come from the shared test data folder rather than the temp folder, so the
        // logged path is the data file's path.
        const std::string path = std::string(TV_TEST_DATA_DIR) + "/favourites/" + c.file;
        auto file = std::make_shared<common::file::File>(path);
        // The capture also sees level-1 entries, as the erase below shows; it is deleted right
        // after its entries are taken.
        auto* log = new test_support::LogCapture(c.channel, 2);
        category.SetImporting(true);
        bool complete = false;
        // The stored count excludes every skipped point, and a file that merely contains skips
        // still reports complete.
        EXPECT_EQ(FavCat::Import(category, file, complete), static_cast<int>(c.stored.size()));
        EXPECT_TRUE(complete);
        Rows logged = log->Take();
        delete log;
        // Without favourites the default icon is not known either: that error is not the point here.
        std::erase(logged, std::string(c.channel) + "|1|Configured icon not found.");
        EXPECT_EQ(
            Query(temp.File("Imported"), "select name || '|' || lon || '|' || lat from fav order by id"),
            c.stored);
        Rows reasons;
        for (const std::string& reason : c.reasons)
            reasons.push_back(std::string(c.channel) + "|2|" + path + ": " + reason);
        EXPECT_EQ(logged, reasons);
        // The Import helper is not used here, so the start event it would check is cleared by
        // hand.
        recorder.started.clear();
    }
}

TEST_F(FavImportTest, HugeFieldsAreCut)
{
    // Both name and comments are three times the limit and must each be cut to exactly
    // kMaxFieldBytes bytes.
    const std::string huge(3 * FavImportTSV::kMaxFieldBytes, 'x');
    EXPECT_EQ(Import("huge.tsv", "h\n" + huge + "\t\t\t\t\t11\t47\t" + huge + "\n"), 1);
    const Rows rows = Query(temp.File("Imported"), "select length(name), length(comments) from fav");
    EXPECT_EQ(rows, Rows{std::to_string(FavImportTSV::kMaxFieldBytes) + "|" +
                         std::to_string(FavImportTSV::kMaxFieldBytes)});
}

// A cut through a character drops that character: the rest stays the text it was, never Latin-1.
TEST_F(FavImportTest, HugeFieldsAreCutAtACharacter)
{
    // One ASCII byte followed by two-byte characters makes the total odd, so a cut at the even
    // limit splits a character. With the limit at 65536, byte 65535 is the first half of a
    // character. That character is dropped, leaving 1 + 2 × 32767 = 65535 bytes.
    std::string accents = "x";
    while (accents.size() < 2 * FavImportTSV::kMaxFieldBytes)
        accents += "\xC3\xA9";
    // The same text as a GPX name checks that the XML reader applies the same cut as the text
    // reader.
    const std::string gpxName = "<gpx><wpt lat=\"47\" lon=\"11\"><name>" + accents + "</name></wpt></gpx>";
    for (const auto& [name, bytes] :
         {std::pair{std::string("accents.tsv"), "h\n" + accents + "\t\t\t\t\t11\t47\t\n"},
          std::pair{std::string("accents.gpx"), gpxName}})
    {
        SCOPED_TRACE(name);
        Reopen();
        EXPECT_EQ(Import(name, bytes), 1);
        // One byte short of the limit: "x" and 32767 whole characters.
        EXPECT_EQ(Query(temp.File("Imported"), "select length(cast(name as blob)), length(name), "
                                               "substr(name, 1, 3) from fav"),
                  Rows{std::to_string(FavImportTSV::kMaxFieldBytes - 1) + "|" +
                       std::to_string(FavImportTSV::kMaxFieldBytes / 2) + "|x\xC3\xA9\xC3\xA9"});
    }
}

TEST_F(FavImportTest, AMissingFileImportsNothing)
{
    // No file is written, so the path names nothing in the folder.
    auto file = std::make_shared<common::file::File>(temp.File("missing.tsv"));
    category.SetImporting(true);
    bool complete = false;
    // The text reader reports 0 points with complete still true, while the GPX reader below
    // reports 0 with complete false.
    EXPECT_EQ(FavCat::Import(category, file, complete), 0);
    EXPECT_TRUE(complete);
    auto gpx = std::make_shared<common::file::File>(temp.File("missing.gpx"));
    // The first import closed the category, so it is opened again before the second import.
    Reopen();
    category.SetImporting(true);
    EXPECT_EQ(FavCat::Import(category, gpx, complete), 0);
    EXPECT_FALSE(complete);
}

// A cancel (the flag cleared) before the reader starts removes the category's file.
TEST_F(FavImportTest, ACancelledImportRemovesItsCategory)
{
    for (const char* name : {"cancel.tsv", "cancel.gpx"})
    {
        // Each name gets its own database path, so the existence check below concerns only that
        // import's category file.
        category.SetPath(Utf8String(temp.File(name).c_str()) + Utf8String(".db"));
        ASSERT_TRUE(category._CreateTables());
        auto file = std::make_shared<common::file::File>(
            temp.Write(name, "h\nA\t\t\t\t\t11\t47\t\n<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>"));
        // A cleared importing flag stands for a cancel that happened before the reader starts.
        category.SetImporting(false);
        bool complete = true;
        // A cancel returns -1, and the category's database file must be gone.
        EXPECT_EQ(FavCat::Import(category, file, complete), -1) << name;
        EXPECT_FALSE(std::filesystem::exists(category.GetPath().c_str())) << name;
    }
}

// A GPX 1.1 document with leading marker bytes, an XML declaration and namespaces. Its metadata
// name and desc must not become points. Only the full waypoint, whose CDATA name keeps & and <>,
// and the waypoint at 0,0 are stored. The two waypoints with a missing or unreadable latitude are
// skipped with a reason. The prefixed wpt, the route point and the track point are ignored without
// any log line.
const char kGpx11[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                      "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                      "     xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
                      "  <metadata><name>Trip</name><desc>Not a point</desc><time>2016-09-22T10:11:12Z</time>"
                      "</metadata>\n"
                      "  <wpt lat=\"46.5286\" lon=\"10.4530\">\n"
                      "    <ele>2757</ele><time>2016-09-22T10:11:12Z</time>\n"
                      "    <name><![CDATA[Stilfser Joch & <Stelvio>]]></name>\n"
                      "    <cmt>Gate</cmt><desc>North</desc>\n"
                      "    <link href=\"http://example.org\"><text>site</text></link>\n"
                      "    <extensions><gpxx:WaypointExtension><gpxx:Proximity>50</gpxx:Proximity>"
                      "</gpxx:WaypointExtension></extensions>\n"
                      "  </wpt>\n"
                      "  <wpt lat=\"0\" lon=\"0\"><name>Null Island</name><desc>only desc</desc></wpt>\n"
                      "  <wpt lon=\"11\"><name>no latitude</name></wpt>\n"
                      "  <wpt lat=\"north\" lon=\"11\"><name>unreadable</name></wpt>\n"

                      "  <gpx:wpt lat=\"1\" lon=\"1\"><name>prefixed</name></gpx:wpt>\n"
                      "  <rte><name>Route</name><rtept lat=\"1\" lon=\"1\"><name>R1</name></rtept></rte>\n"
                      "  <trk><name>Track</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>\n"
                      "</gpx>\n";

// The reader knows the elements of GPX by number, and keeps a record of the open waypoint (with its
// links and the time it was read) and of the open metadata, which it stores nothing of.
TEST(FavImportGPXTest, ElementsAndTheRecordsOfWhatIsRead)
{
    FavImportGPX reader;
    // The lookup matches exact names only: upper case, a namespace prefix, an empty name or a
    // longer name all give 0.
    const std::pair<const char*, std::int32_t> ids[] = {
        {"gpx", 1},     {"metadata", 2}, {"wpt", 3}, {"link", 11},   {"cmt", 19}, {"pdop", 27},
        {"dgpsid", 29}, {"trkpt", 33},   {"WPT", 0}, {"gpx:wpt", 0}, {"", 0},     {"trkpts", 0},
    };
    for (const auto& [name, id] : ids)
        EXPECT_EQ(reader._ElementId(name), id) << name;

    // Attribute arrays hold name and value pairs and end with nullptr.
    const char* metadata[] = {nullptr};
    reader.OnStartElement("metadata", metadata);
    // A metadata record exists only between its start and end element, and it starts empty.
    ASSERT_NE(reader.GetMetadata(), nullptr);
    EXPECT_TRUE(reader.GetMetadata()->name.empty());
    reader.OnEndElement("metadata");
    EXPECT_EQ(reader.GetMetadata(), nullptr);

    // The waypoint's time is taken while its start element is handled, so it must fall between the
    // two clock reads.
    DateTime before;
    before.Now();
    const char* waypoint[] = {"lat", "47", "lon", "11", nullptr};
    reader.OnStartElement("wpt", waypoint);
    DateTime after;
    after.Now();
    ASSERT_NE(reader.GetWaypoint(), nullptr);
    // Valid lat and lon attributes leave no position problem on the waypoint.
    EXPECT_TRUE(reader.GetWaypoint()->positionProblem.empty());
    EXPECT_GE(reader.GetWaypoint()->time.GetValue(), before.GetValue());
    EXPECT_LE(reader.GetWaypoint()->time.GetValue(), after.GetValue());
    const char* link[] = {"type", "text/html", "href", "https://example.org", nullptr};
    const char* bare[] = {nullptr};
    // Each link element inside the open waypoint appends a link, even one without attributes,
    // whose href stays empty.
    for (const char** attributes : {link, bare})
    {
        reader.OnStartElement("link", attributes);
        reader.OnEndElement("link");
    }
    ASSERT_EQ(reader.GetWaypoint()->links.size(), 2u);
    EXPECT_EQ(reader.GetWaypoint()->links[0].href, "https://example.org");
    EXPECT_EQ(reader.GetWaypoint()->links[0].type, "") << "only the href is read";
    EXPECT_EQ(reader.GetWaypoint()->links[1].href, "");
}

TEST_F(FavImportTest, GpxWaypointsWithTheirTexts)
{
    auto* log = new test_support::LogCapture("FavImportGPX", 2);
    bool complete = false;
    // The upper-case extension still selects the GPX reader.
    EXPECT_EQ(Import("trip.GPX", kGpx11, &complete), 2);
    EXPECT_TRUE(complete);
    // The cmt and desc texts are joined without a separator into the comments, and desc alone
    // fills them when cmt is missing.
    EXPECT_EQ(Points(), (Rows{"Stilfser Joch & <Stelvio>|||||GateNorth", "Null Island|||||only desc"}));
    velmarlib::geomath::GeoPoint stelvio;
    stelvio.SetLongitude(10.4530);
    stelvio.SetLatitude(46.5286);
    EXPECT_EQ(Positions(),
              (Rows{std::to_string(stelvio.x) + "|" + std::to_string(stelvio.y), "20250000|10125000"}));
    // The terminating NUL of the array is not part of the file, hence sizeof minus one.
    EXPECT_EQ(recorder.consumed, static_cast<std::int64_t>(sizeof(kGpx11) - 1));
    const Rows logged = log->Take();
    delete log;
    const std::string file = temp.File("trip.GPX");
    // Only waypoints get reasons: the route and track points and the prefixed element add no
    // lines.
    EXPECT_EQ(logged, (Rows{
                          "FavImportGPX|2|" + file + ": point \"no latitude\" skipped: it has no \"lat\"",
                          "FavImportGPX|2|" + file +
                              ": point \"unreadable\" skipped: latitude \"north\" is no number of degrees",
                          "FavImportGPX|2|" + file + ": 2 points skipped for their position",
                      }));
}

TEST_F(FavImportTest, GpxVersionsAndEncodings)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        Rows points;
    };
    // A 1.0 file loses its sym and url, a declared single-byte encoding is converted to UTF-8, and
    // surrounding whitespace in character data is kept. Track points alone give no favourites.
    const Case cases[] = {
        {"v10.gpx",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
         "<wpt lat=\"47\" lon=\"11\"><ele>600</ele><time>2005-01-01T00:00:00Z</time><name>Innsbruck</name>"
         "<cmt>old</cmt><sym>Flag</sym><url>http://x</url></wpt></gpx>",
         {"Innsbruck|||||old"}},
        {"latin1.gpx",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"47\" lon=\"11\">"
         "<name>Caf\xE9 Stra\xDF"
         "e</name></wpt></gpx>",
         {"Café Straße|||||"}},
        // Character data is not trimmed.
        {"indented.gpx",
         "<gpx><wpt lat=\"47\" lon=\"11\"><name>\n   Hut\n  </name></wpt></gpx>",
         {"\n   Hut\n  |||||"}},
        {"track-only.gpx", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>", {}},
        // An inner waypoint replaces the outer one, whose end then finds none.
        {"nested.gpx",
         "<gpx><wpt lat=\"1\" lon=\"1\"><name>outer</name><wpt lat=\"2\" "
         "lon=\"2\"><name>inner</name></wpt></wpt></gpx>",
         {"inner|||||"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reopen();
        bool complete = false;
        // A nested waypoint still counts as a completed read.
        EXPECT_EQ(Import(c.name, c.bytes, &complete), static_cast<int>(c.points.size()));
        EXPECT_TRUE(complete);
        EXPECT_EQ(Points(), c.points);
    }
}

TEST_F(FavImportTest, ABrokenGpxFileKeepsThePointsBeforeTheBreak)
{
    // Twenty well-formed waypoints come before the break, so exactly those must be stored.
    std::string bytes = "<gpx>";
    for (int i = 0; i < 20; ++i)
        bytes += "<wpt lat=\"47\" lon=\"11\"><name>P" + std::to_string(i) + "</name></wpt>";
    const std::string cut = bytes + "<wpt lat=\"47\" lon=\"11\"><name>broken</wpt></gpx>";
    // Level 1 captures the parser's error entry; exactly one is expected.
    auto* log = new test_support::LogCapture("FavImportGPX", 1);
    bool complete = true;
    // Points stored before the parse error stay stored, and the return value counts them, while
    // complete turns false.
    EXPECT_EQ(Import("broken.gpx", cut, &complete), 20);
    EXPECT_FALSE(complete);
    EXPECT_EQ(Points().size(), 20u);
    // The whole file counts as consumed, and no more.
    EXPECT_EQ(recorder.consumed, static_cast<std::int64_t>(cut.size()));
    const Rows logged = log->Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(
        logged[0].find("Importing of " + temp.File("broken.gpx") + " failed with error: mismatched tag"),
        std::string::npos)
        << logged[0];
    delete log;

    // A file cut short in its middle, and one with nested junk, end the same way.
    for (const std::string& bad :
         {bytes.substr(0, bytes.size() / 2), bytes + std::string(5000, '<') + "</gpx>"})
    {
        // This capture only wraps each import, and its entries are not checked.
        auto* quiet = new test_support::LogCapture("FavImportGPX", 1);
        Reopen();
        EXPECT_GE(Import("bad.gpx", bad, &complete), 0);
        EXPECT_FALSE(complete);
        delete quiet;
    }
}

// The import queue opens each file before the job runs; the GPX reader reads through that handle. The
// file leaves its folder once open, so any second open of its path would fail and import nothing.
TEST_F(FavImportTest, AGpxFileIsReadThroughTheHandleTheQueueOpened)
{
    const std::string bytes = "<gpx><wpt lat=\"47\" lon=\"11\"><name>Once</name></wpt>"
                              "<wpt lat=\"48\" lon=\"12\"><name>Twice</name></wpt></gpx>";
    const std::string path = temp.Write("once.gpx", bytes);
    auto file = std::make_shared<common::file::File>(path);
    // Once the path is removed, any second open of it would fail and import nothing.
    file->SetLogErrors(false);
    // Opened for reading, as the import queue would do before running the job.
    ASSERT_TRUE(file->privOpen(common::file::File::kModeRead));
    // Removing the path while the handle stays open proves the reader uses the handle, not the
    // name.
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_TRUE(file->IsOpen());

    category.SetImporting(true);
    bool complete = false;
    EXPECT_EQ(FavCat::Import(category, file, complete), 2);
    EXPECT_TRUE(complete);
    EXPECT_EQ(Points(), (Rows{"Once|||||", "Twice|||||"}));
    // The handle's size still drives the progress total after the path is gone.
    EXPECT_EQ(recorder.total, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(recorder.consumed, recorder.total);
    // The reader closes the handle it was given.
    EXPECT_FALSE(file->IsOpen());
}

TEST_F(FavImportTest, AHundredThousandWaypoints)
{
    // A hundred thousand waypoints check that the count and the last name survive a large file.
    // The latitudes repeat over 47.0 to 47.999.
    std::string bytes = "<?xml version=\"1.0\"?><gpx version=\"1.1\">\n";
    for (int i = 0; i < 100000; ++i)
        bytes += "<wpt lat=\"47." + std::to_string(i % 1000) + "\" lon=\"11\"><name>Point " +
                 std::to_string(i) + "</name></wpt>\n";
    bytes += "</gpx>\n";
    bool complete = false;
    EXPECT_EQ(Import("many.gpx", bytes, &complete), 100000);
    EXPECT_TRUE(complete);
    // max(name) compares text, so "Point 99999" is the largest name.
    EXPECT_EQ(Query(temp.File("Imported"), "select count(*), max(name) from fav"),
              Rows{"100000|Point 99999"});
}

TEST_F(FavImportTest, ThePictureBesideAFileBecomesItsCategorysIcon)
{
    // Both a PNG and a BMP share the point file's base name, and the PNG is the one expected to
    // win.
    const std::string png = temp.Write("shops.png", favorites_test::PngBytes(8, 8, 0x336699));
    temp.Write("shops.bmp", favorites_test::BmpBytes(8, 8, 0x000000));
    EXPECT_EQ(Import("shops.tsv", "h\nBakery\t\t\t\t\t11\t47\t\n"), 1);
    FavCat reopened;
    ASSERT_TRUE(reopened.Open(temp.File("Imported").c_str()));
    // The icon is named after the picture's path plus ".api", and its ident is derived from that
    // name.
    const std::uint32_t ident = velmarlib::favorites::IconIdentOf((png + ".api").c_str());
    EXPECT_EQ(reopened.GetIconIdent(), ident);
    EXPECT_EQ(reopened.GetIconName(), (png + ".api").c_str());
    // Loading through the stored name checks that the icon was really written, not just recorded.
    ASSERT_NE(reopened.LoadIcon(reopened.GetIconName()), nullptr);
    reopened.Close();

    // Without a picture the category keeps the default icon.
    Reopen();
    // With no picture beside plain.tsv, the category file keeps the ident set by the previous
    // import.
    EXPECT_EQ(Import("plain.tsv", "h\nBakery\t\t\t\t\t11\t47\t\n"), 1);
    FavCat plain;
    ASSERT_TRUE(plain.Open(temp.File("Imported").c_str()));
    EXPECT_EQ(plain.GetIconIdent(), ident); // the file's setting was not replaced by an unknown icon
}

TEST_F(FavImportTest, IconFilesBesideThePointFile)
{
    // With no picture beside it, the search finds nothing; a BMP is found alone, and a PNG takes
    // precedence once both exist.
    EXPECT_TRUE(FavCat::_FindIconFile(temp.File("shops.tsv").c_str()).IsEmpty());
    temp.Write("shops.bmp", "b");
    EXPECT_EQ(FavCat::_FindIconFile(temp.File("shops.tsv").c_str()), temp.File("shops.bmp").c_str());
    temp.Write("shops.png", "p");
    EXPECT_EQ(FavCat::_FindIconFile(temp.File("shops.tsv").c_str()), temp.File("shops.png").c_str());
    // A name starting with a dot, or with no extension, never yields an icon file.
    EXPECT_TRUE(FavCat::_FindIconFile(".hidden").IsEmpty());
    EXPECT_TRUE(FavCat::_FindIconFile("noextension").IsEmpty());
}

} // namespace
