#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <expat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace common::xml
{

class EncodingRegistry;

// The base of the streaming XML readers: drives an Expat parser over a file, keeps the path of open
// element names and the character data of the current element, and hands start tags, end tags and
// text to virtual hooks. Besides the encodings Expat reads itself (UTF-8, UTF-16, ISO-8859-1,
// US-ASCII) a document may name any single-byte encoding of the global EncodingRegistry.
//
// A reader is made for one document on one thread: construct, ParseFile, then ask IsOk and read what
// the hooks collected. A derived reader that overrides OnStartElement calls the base there so that the
// text is cleared; one that overrides OnEndElement calls the base when it wants the path kept.
class XmlParserBase
{
public:
    static constexpr std::int32_t kStatusGood = 1;
    static constexpr std::int32_t kStatusNotWellFormed = 8;
    static constexpr std::int32_t kStatusNotReadable = 16; // the file could not be opened or read

    XmlParserBase();
    virtual ~XmlParserBase();
    XmlParserBase(const XmlParserBase&) = delete;
    XmlParserBase& operator=(const XmlParserBase&) = delete;

    // Pushes the name on the path and clears the text. attributes alternate names and values and end
    // with a null name.
    virtual void OnStartElement(const char* name, const char** attributes);
    // Pops the last name from the path (nothing when it is empty).
    virtual void OnEndElement(const char* name);
    // Appends UTF-8 bytes to the text.
    virtual void OnCharacterData(const char* text, int length);
    // True when the status is good and Expat reports no error.
    virtual bool IsOk() const;

    // Parses a whole file, read in pieces of kReadSize; true when it was well-formed.
    bool ParseFile(common::string::BasicStringRef path);

    // For readers that feed the document piece by piece (to report progress or stop midway):
    // BeginDocument, ParseChunk for each piece, then ParseChunk with final set (no data needed).
    // ParseChunk is false, with the status set to kStatusNotWellFormed, once Expat rejects the text.
    // Expat scans an unfinished token (a long comment or tag) again from its first byte whenever it
    // is handed more: while such a token is open, pieces shorter than what Expat holds of it are kept
    // back and handed over together, so that the work stays in proportion to the document's length.
    void BeginDocument();
    bool ParseChunk(const char* data, std::size_t length, bool final);
    // The bytes Expat has been handed to scan in this document, counting the held bytes of an
    // unfinished token once more with every piece that follows them.
    std::uint64_t GetScannedBytes() const noexcept { return m_scanned; }
    // Expat's message for the error that stopped the document; empty when there is none.
    std::string GetErrorText() const;

    std::int32_t GetStatus() const noexcept { return m_status; }
    // Why the last parse failed, for the log: where Expat stopped and why, or that the file could not
    // be read; empty after a good parse.
    std::string DescribeError() const;
    const std::string& GetText() const noexcept { return m_text; }
    const std::vector<std::string>& GetPath() const noexcept { return m_path; }
    bool IsInCData() const noexcept { return m_inCData; }

    // The value of the first attribute named exactly name; null when there is none.
    static const char* FindAttribute(const char** attributes, const char* name);
    // The same as a string; empty when absent.
    static std::string GetAttribute(const char** attributes, const char* name);
    // True exactly for "true", "1", "True" and "TRUE".
    static bool ToBool(const char* value);

    // The piece size of readers that report progress per piece.
    static constexpr std::size_t kChunkSize = 128;
    // The piece size of ParseFile: large enough that reading costs few system calls and few tokens
    // are cut, small enough that no document is held whole.
    static constexpr std::size_t kReadSize = 64 * 1024;

private:
    struct ParserFree
    {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };

    void _RegisterHandlers();
    void _Restart();
    // Hands the bytes to Expat and notes how many of them it holds in an unfinished token.
    bool _Feed(const char* data, std::size_t length, bool final);

    static void XMLCALL _StartElement(void* reader, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL _EndElement(void* reader, const XML_Char* name);
    static void XMLCALL _CharacterData(void* reader, const XML_Char* text, int length);
    static void XMLCALL _StartCData(void* reader);
    static void XMLCALL _EndCData(void* reader);
    static int XMLCALL _UnknownEncoding(void* reader, const XML_Char* name, XML_Encoding* info);

    std::unique_ptr<XML_ParserStruct, ParserFree> m_parser;
    std::string m_text;
    std::vector<std::string> m_path;
    bool m_inCData = false;
    std::int32_t m_status = kStatusGood;
    const EncodingRegistry* m_encodings;
    bool m_used = false;
    std::string m_keptBack;    // pieces not yet handed to Expat
    std::uint64_t m_fed = 0;   // bytes handed to Expat
    std::uint64_t m_held = 0;  // of those, the bytes of the unfinished token Expat holds
    std::uint64_t m_scanned = 0;
};

} // namespace common::xml
