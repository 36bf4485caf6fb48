// Feeds arbitrary bytes through the XML reader base as a file, with a reader that uses every hook and
// the attribute helpers, as the catalogue and GPX readers do.
#include "libs/common/xml/XmlParserBase.h"

#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class FuzzReader : public common::xml::XmlParserBase
{
public:
    void OnStartElement(const char* name, const char** attributes) override
    {
        XmlParserBase::OnStartElement(name, attributes);
        m_checksum += common::xml::XmlParserBase::GetAttribute(attributes, "name").size();
        m_checksum += ToBool(FindAttribute(attributes, "required")) ? 1 : 0;
    }

    void OnEndElement(const char* name) override
    {
        m_checksum += GetText().size() + GetPath().size() + (IsInCData() ? 1 : 0) + (name[0] != 0);
        XmlParserBase::OnEndElement(name);
    }

    std::size_t m_checksum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_xml_base");
    const std::string& path = input.Hold(data, size);

    FuzzReader reader;
    const bool parsed = reader.ParseFile(path);
    if (parsed != reader.IsOk())
        std::abort();
    if (parsed && !reader.GetPath().empty())
        std::abort();
    return 0;
}
