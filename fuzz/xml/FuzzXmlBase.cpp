// Feeds arbitrary bytes through the XML reader base as a file, with a reader that uses every hook and
// the attribute helpers, as the catalogue and GPX readers do.
#include "libs/common/xml/XmlParserBase.h"

#include <sys/mman.h>
#include <unistd.h>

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

// An in-memory file that the reader opens by its /proc path: nothing is left on the disk.
int InputFile()
{
    static const int fd = [] {
        const int created = memfd_create("fuzz_xml_base", 0);
        if (created < 0)
            std::abort();
        return created;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = InputFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    FuzzReader reader;
    const bool parsed = reader.ParseFile(path);
    if (parsed != reader.IsOk())
        std::abort();
    if (parsed && !reader.GetPath().empty())
        std::abort();
    return 0;
}
