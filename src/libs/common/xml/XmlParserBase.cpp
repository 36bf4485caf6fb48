/*
 * Drives an Expat parser and turns its callbacks into virtual hooks, while the base keeps the
 * open-element path, the current element's text and whether a CDATA section is open. The static
 * XMLCALL trampolines cast the registered user data back to the reader. Bytes reach Expat either
 * through ParseFile, which reads the file in kReadSize pieces, or through BeginDocument and
 * ParseChunk calls ending in a final one. Both go through _Feed, which notes how much of an
 * unfinished token Expat holds so that ParseChunk can keep short pieces back. Encodings Expat
 * cannot read are looked up in the global EncodingRegistry.
 */
#include "libs/common/xml/XmlParserBase.h"

#include "libs/common/file/File.h"
#include "libs/common/xml/EncodingRegistry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace common::xml
{

namespace
{

// Used for each high byte whose code-page entry is below 0x80.
constexpr int kReplacementCharacter = 0xFFFD;

} // namespace

// A null encoding leaves the choice of encoding to the document; a null parser is reported as
// bad_alloc.
XmlParserBase::XmlParserBase() : m_parser(XML_ParserCreate(nullptr)), m_encodings(&EncodingRegistry::Global())
{
    if (!m_parser)
        throw std::bad_alloc();
    _RegisterHandlers();
}

XmlParserBase::~XmlParserBase() = default;

void XmlParserBase::_RegisterHandlers()
{
    XML_Parser parser = m_parser.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlParserBase::_StartElement, &XmlParserBase::_EndElement);
    XML_SetCharacterDataHandler(parser, &XmlParserBase::_CharacterData);
    XML_SetCdataSectionHandler(parser, &XmlParserBase::_StartCData, &XmlParserBase::_EndCData);
    // The reader is passed again as handler data, and it arrives as the first argument of
    // _UnknownEncoding.
    XML_SetUnknownEncodingHandler(parser, &XmlParserBase::_UnknownEncoding, this);
}

void XmlParserBase::_Restart()
{
    // A second document on the same reader starts from a fresh parser state.
    XML_ParserReset(m_parser.get(), nullptr);
    // The reset parser needs the user data and the handlers again.
    _RegisterHandlers();
    m_text.clear();
    m_path.clear();
    m_inCData = false;
    m_status = kStatusGood;
    m_keptBack.clear();
    m_fed = 0;
    m_held = 0;
    m_scanned = 0;
}

void XmlParserBase::OnStartElement(const char* name, const char** /*attributes*/)
{
    m_path.emplace_back(name);
    m_text.clear();
}

void XmlParserBase::OnEndElement(const char* /*name*/)
{
    if (!m_path.empty())
        m_path.pop_back();
}

void XmlParserBase::OnCharacterData(const char* text, int length)
{
    if (length > 0)
        m_text.append(text, static_cast<std::size_t>(length));
}

bool XmlParserBase::IsOk() const
{
    return m_status == kStatusGood && XML_GetErrorCode(m_parser.get()) == XML_ERROR_NONE;
}

void XmlParserBase::BeginDocument()
{
    if (m_used)
        _Restart();
    m_used = true;
}

bool XmlParserBase::ParseChunk(const char* data, std::size_t length, bool final)
{
    // While Expat holds an unfinished token, pieces are kept back until they add up to at least
    // its held length; the final call always feeds. Example: with 3000 bytes held and 128-byte
    // pieces, 23 pieces (2944 bytes) are kept and the 24th sends 3072 bytes at once.
    if (!final && m_keptBack.size() + length < m_held)
    {
        m_keptBack.append(data, length);
        return true;
    }
    if (m_keptBack.empty())
        return _Feed(data, length, final);
    m_keptBack.append(data, length);
    const bool accepted = _Feed(m_keptBack.data(), m_keptBack.size(), final);
    // Cleared whether or not Expat accepted the bytes.
    m_keptBack.clear();
    return accepted;
}

bool XmlParserBase::_Feed(const char* data, std::size_t length, bool final)
{
    // Expat takes the length as an int: longer pieces go in parts.
    constexpr std::size_t kMaxPiece = 1u << 30;
    XML_Parser parser = m_parser.get();
    do
    {
        const std::size_t piece = std::min(length, kMaxPiece);
        const bool last = final && piece == length;
        // Expat scans the held bytes again along with the new piece; m_held is still the value
        // left by the previous piece.
        m_scanned += m_held + piece;
        if (XML_Parse(parser, data, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
        {
            m_status = kStatusNotWellFormed;
            return false;
        }
        m_fed += piece;
        // After a piece Expat's position is the start of the token it could not finish (the end of
        // the piece when there is none).
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        // Example: with 10000 bytes fed and Expat at byte 7000, 3000 bytes are held; a negative
        // index or one past the fed bytes counts as none held.
        m_held = at >= 0 && static_cast<std::uint64_t>(at) <= m_fed ? m_fed - static_cast<std::uint64_t>(at) : 0;
        data += piece;
        length -= piece;
    } while (length > 0);
    return true;
}

std::string XmlParserBase::GetErrorText() const
{
    const XML_Error code = XML_GetErrorCode(m_parser.get());
    // XML_ErrorString can return null for a code it does not know, and that also gives the empty
    // string.
    const XML_LChar* text = code == XML_ERROR_NONE ? nullptr : XML_ErrorString(code);
    return text != nullptr ? text : "";
}

bool XmlParserBase::ParseFile(common::string::BasicStringRef path)
{
    BeginDocument();
    common::file::File file(path);
    if (!file.privOpen(common::file::File::kModeRead))
    {
        m_status = kStatusNotReadable;
        return false;
    }
    const std::unique_ptr<char[]> chunk(new char[kReadSize]);
    bool rejected = false;
    bool readFailed = false;
    for (;;)
    {
        std::uint64_t count = 0;
        if (!file.Read(chunk.get(), kReadSize, &count))
        {
            readFailed = true;
            break;
        }
        if (count == 0)
            break;
        if (!ParseChunk(chunk.get(), count, false))
        {
            rejected = true;
            break;
        }
    }
    file.Close();

    if (readFailed)
    {
        // Part of the document was never seen: it cannot count as parsed.
        m_status = kStatusNotReadable;
        return false;
    }
    // When every piece was accepted, the final call hands over any kept-back bytes and lets Expat
    // report a document that ends too early.
    if (rejected || !ParseChunk(nullptr, 0, true))
    {
        m_status = kStatusNotWellFormed;
        return false;
    }
    m_status = kStatusGood;
    return true;
}

std::string XmlParserBase::DescribeError() const
{
    if (m_status == kStatusGood)
        return {};
    if (m_status == kStatusNotReadable)
        return "the file cannot be read";
    // Expat's position is where it stopped, so the line and column are those of the error.
    XML_Parser parser = m_parser.get();
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser)) + ": " +
           XML_ErrorString(XML_GetErrorCode(parser));
}

const char* XmlParserBase::FindAttribute(const char** attributes, const char* name)
{
    if (!attributes || !name)
        return nullptr;
    // The comparison is exact and case-sensitive, and the first match wins.
    for (const char** attribute = attributes; attribute[0]; attribute += 2)
    {
        if (std::strcmp(attribute[0], name) == 0)
            return attribute[1];
    }
    return nullptr;
}

std::string XmlParserBase::GetAttribute(const char** attributes, const char* name)
{
    const char* value = FindAttribute(attributes, name);
    return value ? value : "";
}

bool XmlParserBase::ToBool(const char* value)
{
    if (!value)
        return false;
    for (const char* word : {"true", "1", "True", "TRUE"})
    {
        if (std::strcmp(value, word) == 0)
            return true;
    }
    return false;
}

void XMLCALL XmlParserBase::_StartElement(void* reader, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<XmlParserBase*>(reader)->OnStartElement(name, attributes);
}

void XMLCALL XmlParserBase::_EndElement(void* reader, const XML_Char* name)
{
    static_cast<XmlParserBase*>(reader)->OnEndElement(name);
}

void XMLCALL XmlParserBase::_CharacterData(void* reader, const XML_Char* text, int length)
{
    static_cast<XmlParserBase*>(reader)->OnCharacterData(text, length);
}

void XMLCALL XmlParserBase::_StartCData(void* reader)
{
    static_cast<XmlParserBase*>(reader)->m_inCData = true;
}

void XMLCALL XmlParserBase::_EndCData(void* reader)
{
    static_cast<XmlParserBase*>(reader)->m_inCData = false;
}

int XMLCALL XmlParserBase::_UnknownEncoding(void* reader, const XML_Char* name, XML_Encoding* info)
{
    const auto* self = static_cast<const XmlParserBase*>(reader);
    // Returning 0 tells Expat the encoding is unsupported, which stops the parse with an error.
    if (!self || !self->m_encodings || !name)
        return 0;
    const Encoding* encoding = self->m_encodings->Find(name);
    if (!encoding || !encoding->high)
        return 0;
    for (int byte = 0; byte < 128; ++byte)
        info->map[byte] = encoding->low ? encoding->low[byte] : byte;
    for (int byte = 128; byte < 256; ++byte)
    {
        const int cp = encoding->high[byte - 128];
        // A byte above 0x7F cannot stand for an ASCII character: Expat would refuse the whole encoding.
        // Such entries are the bytes a code page leaves undefined; they arrive as U+FFFD.
        info->map[byte] = cp < 0x80 ? kReplacementCharacter : cp;
    }
    // Each byte maps to one code point, so no convert function, data or release is needed.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return 1;
}

} // namespace common::xml
