/*
 * Tests drive XmlParserBase in two ways: through ParseFile, and through BeginDocument followed by
 * ParseChunk pieces. They check what reaches the start, character-data and end hooks for documents
 * in several encodings, and the status left by bad, empty, unreadable and truncated input. They
 * also check the limits on the work done for long tokens and on entity expansion. RecordingReader
 * sits between the parser and the assertions: it records attributes at each start tag, and at each
 * end tag it copies the base's path and text before the base pops its path, so the order of calls
 * into the base matters. The static attribute helpers and ToBool are tested on their own.
 */
#include "libs/common/xml/XmlParserBase.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace common::xml::test
{
namespace
{

using tv::test::TempFolder;

// Joins TV_TEST_DATA_DIR, the xml folder and the name; the file need not exist, which the
// missing.xml case relies on.
std::string DataFile(const char* name)
{
    return std::string(TV_TEST_DATA_DIR) + "/xml/" + name;
}

// A reader as the system's readers are written: it calls the base at each start tag, reads the text
// in its end-tag hook and then lets the base pop the path.
class RecordingReader : public XmlParserBase
{
public:
    // One element as recorded, filled partly at its start tag and completed at its end tag.
    struct Element
    {
        std::string path; // the open elements at the end tag, joined with '/'
        std::map<std::string, std::string> attributes;
        std::string text;
        // Set once any character data arrives while the base reports a CDATA section and this
        // element is the innermost open one.
        bool cdata = false;
    };

    // The base is called first so its path and text are set up for the new element; the attributes
    // arrive as a null-terminated array of name, value pairs, so stepping by 2 until a null name
    // visits every pair.
    void OnStartElement(const char* name, const char** attributes) override
    {
        XmlParserBase::OnStartElement(name, attributes);
        Element element;
        for (const char** a = attributes; *a; a += 2)
            element.attributes[a[0]] = a[1];
        m_open.push_back(element);
    }

    // Marks the innermost open element before handing the text to the base, which accumulates it;
    // text outside every element finds m_open empty and marks nothing.
    void OnCharacterData(const char* text, int length) override
    {
        if (IsInCData() && !m_open.empty())
            m_open.back().cdata = true;
        XmlParserBase::OnCharacterData(text, length);
    }

    // The path is built while the base still holds this element, because the base's end hook has
    // not run yet. For an entry inside catalog, GetPath is {catalog, entry}, so path becomes
    // "catalog/entry". GetText is read at the same point; calling the base last is what keeps
    // both.
    void OnEndElement(const char* name) override
    {
        Element element = m_open.back();
        m_open.pop_back();
        for (const std::string& open : GetPath())
            element.path += (element.path.empty() ? "" : "/") + open;
        element.text = GetText();
        ended.push_back(element);
        // The base's innermost name equals the end tag, which shows its path is still unpopped
        // here.
        EXPECT_EQ(GetPath().back(), name);
        XmlParserBase::OnEndElement(name);
    }

    // Completed elements in end-tag order, so children come before their parents.
    std::vector<Element> ended;

private:
    // Elements whose start tag has been seen but not their end tag, kept in step with the base's
    // path.
    std::vector<Element> m_open;
};

TEST(XmlParserBase, DocumentsInEveryEncodingReachTheHooks)
{
    // The expected strings are narrow literals in the source's own encoding, so the hooks must
    // hand over converted text, not the file's bytes.
    const std::string longText =
        "Grüße aus Köln – 東京 "
        "padding that carries the text across several 128-byte pieces "
        "padding that carries the text across several 128-byte pieces "
        "padding that carries the text across several 128-byte pieces ";
    struct Case
    {
        const char* file;
        std::string entryText;
    };
    const Case cases[] = {
        {"utf8.xml", longText},
        {"utf16.xml", longText},
        {"windows-1250.xml", "\u0160\u0165astn\u00e1 cesta"}, // 0x8A is U+0160
        {"koi8-r.xml", "Привет, мир"},
        {"iso-8859-2.xml", "Łódź & Žilina"},
        {"cp932-katakana.xml", "ｶﾀｶﾅ"},
        // Undefined bytes: kept as their own value in ISO-8859-3, the replacement character in Windows-1253.
        {"iso-8859-3-undefined.xml", "Ħ\u00a5"},
        {"windows-1253-undefined.xml", "Ελλάδα\ufffd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        RecordingReader reader;
        // ParseFile's true result goes together with IsOk and kStatusGood.
        ASSERT_TRUE(reader.ParseFile(DataFile(c.file)));
        EXPECT_TRUE(reader.IsOk());
        EXPECT_EQ(reader.GetStatus(), XmlParserBase::kStatusGood);
        // Three end tags per file: the entry, the CDATA-bearing child, then the catalog root.
        ASSERT_EQ(reader.ended.size(), 3u);

        const RecordingReader::Element& first = reader.ended[0];
        EXPECT_EQ(first.path, "catalog/entry");
        EXPECT_EQ(first.text, c.entryText);
        EXPECT_EQ(first.attributes, (std::map<std::string, std::string>{{"id", "1"}, {"required", "true"}}));
        EXPECT_FALSE(first.cdata);

        const RecordingReader::Element& second = reader.ended[1];
        EXPECT_EQ(second.text, "a < b & c");
        EXPECT_TRUE(second.cdata);
        // Checked after the whole parse: the CDATA flag does not stay set once the section closes.
        EXPECT_FALSE(reader.IsInCData()) << "the section has ended";

        const RecordingReader::Element& root = reader.ended[2];
        EXPECT_EQ(root.path, "catalog");
        EXPECT_EQ(root.attributes.at("lang"), "xx");
        // Once the root has closed, the base's path is empty again.
        EXPECT_TRUE(reader.GetPath().empty());
    }
}

TEST(XmlParserBase, BadDocumentsGiveTheirStatus)
{
    struct Case
    {
        const char* file;
        std::int32_t status;
        std::size_t endedBeforeTheError;
    };
    // Each failure returns false and leaves its own status; elements closed before the error stay
    // recorded, e.g. malformed.xml closes one element before failing.
    const Case cases[] = {
        {"malformed.xml", XmlParserBase::kStatusNotWellFormed, 1},
        {"empty.xml", XmlParserBase::kStatusNotWellFormed, 0},
        {"unknown-encoding.xml", XmlParserBase::kStatusNotWellFormed, 0}, // "ISO_8859-2" is no registered name
        {"missing.xml", XmlParserBase::kStatusNotReadable, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        RecordingReader reader;
        EXPECT_FALSE(reader.ParseFile(DataFile(c.file)));
        EXPECT_FALSE(reader.IsOk());
        EXPECT_EQ(reader.GetStatus(), c.status);
        EXPECT_EQ(reader.ended.size(), c.endedBeforeTheError) << "what was read before the error stays";
    }
}

// A failed parse leaves open elements behind; the second ParseFile must start from an empty path,
// or the first path would not be "catalog/entry".
TEST(XmlParserBase, AReaderCanParseAgain)
{
    RecordingReader reader;
    EXPECT_FALSE(reader.ParseFile(DataFile("malformed.xml")));
    // Only the test's own record is cleared; resetting the base's state is left to ParseFile
    // itself.
    reader.ended.clear();
    ASSERT_TRUE(reader.ParseFile(DataFile("koi8-r.xml")));
    EXPECT_TRUE(reader.IsOk());
    ASSERT_EQ(reader.ended.size(), 3u);
    EXPECT_EQ(reader.ended[0].path, "catalog/entry");
}

TEST(XmlParserBase, BaseHooksKeepTheLastElementsText)
{
    TempFolder folder;
    const std::string path = folder.Write("plain.xml", "<a><b>one</b>tail<c>two &lt;<![CDATA[three]]></c></a>");
    // The plain base, with no subclass, still tracks path and text.
    XmlParserBase reader;
    ASSERT_TRUE(reader.ParseFile(path));
    // The text restarts at each start tag and collects everything after it, CDATA included.
    EXPECT_EQ(reader.GetText(), "two <three");
    // The end tags pop the path but leave the text; "tail" after </b> was dropped when <c>
    // restarted the text.
    EXPECT_TRUE(reader.GetPath().empty());
}

TEST(XmlParserBase, NestingDeeperThanAChunkAndTruncatedDocuments)
{
    TempFolder folder;
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<n>";
    deep += "x";
    // The truncated copy stops right after the text, with all 200 elements still open.
    std::string truncated = deep;
    for (int i = 0; i < 200; ++i)
        deep += "</n>";

    RecordingReader reader;
    ASSERT_TRUE(reader.ParseFile(folder.Write("deep.xml", deep)));
    EXPECT_EQ(reader.ended.size(), 200u);
    // End tags arrive innermost first, so front() is the innermost n, whose text is "x".
    EXPECT_EQ(reader.ended.front().text, "x");

    RecordingReader cut;
    EXPECT_FALSE(cut.ParseFile(folder.Write("cut.xml", truncated)));
    EXPECT_EQ(cut.GetStatus(), XmlParserBase::kStatusNotWellFormed);
    // After the failure the base's path is not cleared.
    EXPECT_EQ(cut.GetPath().size(), 200u) << "the open elements at the cut";
}

TEST(XmlParserBase, LongTokensCostWorkInProportionToTheirLength)
{
    // Expat starts an unfinished token again at every piece: fed as it comes, a token of n bytes in
    // pieces of p would be scanned about n * n / (2 * p) times.
    const std::string mib(1 << 20, 'x');
    struct Case
    {
        const char* name;
        std::string document;
    };
    // Each document holds one token of 1 MiB in a different place. The document is parsed whole
    // and also fed in kChunkSize pieces, and either way GetScannedBytes must stay within three
    // times the document size, just over 3 MiB. Rescanning the unfinished token at every piece
    // would go far past that.
    const Case cases[] = {
        {"comment in the prolog", "<!--" + mib + "--><a><b>one</b><b>two</b></a>"},
        {"comment among elements", "<a><b>one</b><!--" + mib + "--><b>two</b></a>"},
        {"attribute value", "<a><b v='" + mib + "'>one</b><b>two</b></a>"},
        {"processing instruction", "<a><b>one</b><?pi " + mib + "?><b>two</b></a>"},
        {"comment after the root", "<a><b>one</b><b>two</b></a><!--" + mib + "-->"},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingReader whole;
        ASSERT_TRUE(whole.ParseFile(folder.Write("long.xml", c.document)));
        RecordingReader pieces;
        // BeginDocument comes before the first piece; the final call with no bytes and true ends
        // the document.
        pieces.BeginDocument();
        for (std::size_t at = 0; at < c.document.size(); at += XmlParserBase::kChunkSize)
        {
            // The last piece is shorter when the size is not a multiple of kChunkSize.
            const std::size_t length = std::min(XmlParserBase::kChunkSize, c.document.size() - at);
            ASSERT_TRUE(pieces.ParseChunk(c.document.data() + at, length, false));
        }
        ASSERT_TRUE(pieces.ParseChunk(nullptr, 0, true));
        for (const RecordingReader* reader : {&whole, &pieces})
        {
            EXPECT_TRUE(reader->IsOk());
            ASSERT_EQ(reader->ended.size(), 3u);
            EXPECT_EQ(reader->ended[0].text, "one");
            EXPECT_EQ(reader->ended[1].text, "two");
            EXPECT_LE(reader->GetScannedBytes(), 3 * c.document.size());
        }
        // Only the attribute-value case has attributes; the long value must come out the same
        // whole and in pieces.
        EXPECT_EQ(whole.ended[0].attributes, pieces.ended[0].attributes);
    }
}

TEST(XmlParserBase, AnErrorInsideALongTokenIsFound)
{
    // A piece kept back while a token is open is still read: a bad byte in it fails the document.
    const std::string document = "<a><b>one</b><!--" + std::string(300000, 'x') + "--" + std::string(1000, 'y') +
                                 "--><b>two</b></a>";
    RecordingReader reader;
    reader.BeginDocument();
    bool accepted = true;
    // The loop stops at the first refused piece, so no piece is fed after an error.
    for (std::size_t at = 0; at < document.size() && accepted; at += XmlParserBase::kChunkSize)
        accepted = reader.ParseChunk(document.data() + at, std::min(XmlParserBase::kChunkSize, document.size() - at),
                                     false);
    // The && makes the final call only when every piece was accepted, so the document must be
    // refused either by some piece or at the end.
    EXPECT_FALSE(accepted && reader.ParseChunk(nullptr, 0, true)) << "\"--\" inside a comment is not well-formed";
    EXPECT_EQ(reader.GetStatus(), XmlParserBase::kStatusNotWellFormed);
    // Only <b>one</b> closed before the bad comment.
    EXPECT_EQ(reader.ended.size(), 1u);
}

TEST(XmlParserBase, EntityExpansionIsBounded)
{
    // The classic exponential entity document must fail instead of exhausting memory.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
    // e0 is 16 bytes and each level holds 16 references to the one below, so e_i expands to
    // 16^(i+1) bytes and e11 to 16^12 = 2^48 bytes.
    for (int i = 1; i < 12; ++i)
    {
        doc += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 16; ++j)
            doc += "&e" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><d>&e11;</d>";
    TempFolder folder;
    XmlParserBase reader;
    EXPECT_FALSE(reader.ParseFile(folder.Write("laughs.xml", doc)));
    // The refusal is reported as not well-formed, with no status of its own.
    EXPECT_EQ(reader.GetStatus(), XmlParserBase::kStatusNotWellFormed);
}

TEST(XmlParserBase, AttributeHelpers)
{
    const char* attributes[] = {"name", "Map", "required", "True", "Name", "other", "name", "second", nullptr};
    // FindAttribute scans name, value pairs up to the null name and returns the first value whose
    // name matches exactly, or nullptr.
    EXPECT_STREQ(XmlParserBase::FindAttribute(attributes, "name"), "Map") << "the first match wins";
    EXPECT_STREQ(XmlParserBase::FindAttribute(attributes, "Name"), "other") << "names are case-sensitive";
    EXPECT_EQ(XmlParserBase::FindAttribute(attributes, "missing"), nullptr);
    EXPECT_EQ(XmlParserBase::GetAttribute(attributes, "required"), "True");
    // GetAttribute gives an empty string where FindAttribute gives nullptr.
    EXPECT_EQ(XmlParserBase::GetAttribute(attributes, "missing"), "");
    const char* none[] = {nullptr};
    EXPECT_EQ(XmlParserBase::FindAttribute(none, "name"), nullptr);

    struct Case
    {
        const char* value;
        bool expected;
    };
    // Only "1" and "true" in all-lower, capitalised or all-upper form count; there is no trimming,
    // and other mixed case, "yes", "0", the empty string and nullptr are all false.
    const Case cases[] = {{"true", true},  {"1", true},      {"True", true},   {"TRUE", true}, {"tRUE", false},
                          {"yes", false},  {"true ", false}, {" true", false}, {"0", false},   {"", false},
                          {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(XmlParserBase::ToBool(c.value), c.expected) << (c.value ? c.value : "(null)");
}

} // namespace
} // namespace common::xml::test
