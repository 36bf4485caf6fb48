#pragma once

#include "libs/common/file/File.h"
#include "libs/common/file/IniEntry.h"
#include "libs/common/string/BasicStringRef.h"
#include "libs/common/ui/IModel.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace common::file
{

class IniByteSource;

// The unique-index key of an entry: section and key (ASCII case ignored) and the comment line number.
struct IniKey
{
    std::string_view section;
    std::string_view key;
    std::uint64_t commentLine;
};

struct IniKeyOf
{
    using result_type = IniKey;
    IniKey operator()(const IniEntry& entry) const { return {entry.section, entry.key, entry.commentLine}; }
};

struct IniKeyHash
{
    std::size_t operator()(const IniKey& key) const;
};

struct IniKeyEqual
{
    bool operator()(const IniKey& a, const IniKey& b) const;
};

// One INI file in memory: its entries in file order with their comments, looked up by section and key
// without regard to ASCII case. Reads a tolerant, hand-editable syntax; writes one fixed layout (tab
// separators, CR LF line ends). No two entries share a (section, key) pair; comment lines are exempt
// and all kept in place. Has no lock: its owner serialises the use.
class Ini : public common::ui::IModel
{
public:
    struct ByOrder
    {
    };
    struct ByKey
    {
    };
    using Entries = boost::multi_index_container<
        IniEntry,
        boost::multi_index::indexed_by<boost::multi_index::sequenced<boost::multi_index::tag<ByOrder>>,
                                       boost::multi_index::hashed_unique<boost::multi_index::tag<ByKey>,
                                                                         IniKeyOf, IniKeyHash, IniKeyEqual>>>;

    // The result of Get: the value (NUL-terminated, owned by the entry and valid until it changes).
    struct Lookup
    {
        const char* value = nullptr;
        std::size_t length = 0;
        bool found = false;
    };

    // The property that hands out the entries as a string table, and its columns.
    static constexpr std::uint32_t kEntriesProperty = 0x0F2EB518u;
    static constexpr std::uint32_t kNameColumn = 0x7D380DA9u;  // "[section]:key"
    static constexpr std::uint32_t kValueColumn = 0xBD16EFA8u; // the value
    static constexpr std::uint32_t kPathColumn = 0x4884BB5Eu;  // "section;key"

    Ini();
    ~Ini() override;

    void SetFileName(common::string::BasicStringRef path);
    File& GetFile() { return m_file; }

    // Replaces the entries by the file's content; false when the file cannot be opened or read (the
    // entries read before a read error stay).
    bool Load();
    // Writes the entries to the file when they changed; false when that fails, the entries then still
    // count as changed.
    bool Save();

    // Replaces the entries by those parsed from the source; clears the modified flag.
    void Parse(IniByteSource& source);
    // Writes the entries in the file layout; false at the first stream failure, and false with nothing
    // written when a value that needs quotes holds both quote characters (no form of it reads back).
    bool Write(std::ostream& out) const;

    Lookup Get(common::string::BasicStringRef section, common::string::BasicStringRef key) const;
    // Stores the value: in place when the pair exists, else as a new key at the end of its section's
    // block (a new section goes to the end of the file).
    bool Set(common::string::BasicStringRef section, common::string::BasicStringRef key,
             common::string::BasicStringRef value);
    // Appends an entry (a header first when its section has none yet; a key without a section before
    // the first header) and returns the entry that holds the pair. Section, key and value empty with a
    // comment make a comment line.
    const IniEntry& Add(common::string::BasicStringRef section, common::string::BasicStringRef key = {},
                        common::string::BasicStringRef value = {},
                        common::string::BasicStringRef comment = {});
    // The header entry of the section, or null; for the empty name the first entry.
    const IniEntry* FindSection(common::string::BasicStringRef section) const;

    const Entries::index<ByOrder>::type& GetEntries() const { return m_entries.get<ByOrder>(); }
    bool IsModified() const { return m_modified; }

    const common::ui::PropertyTable& GetProperties() const override;
    // Fills a new settings file when its owner has no defaults of its own; adds nothing.
    virtual void FillDefaults();

private:
    using Sequence = Entries::index<ByOrder>::type;

    // Inserts before `position` unless the pair is there already; returns the entry holding the pair.
    Sequence::iterator Insert(Sequence::iterator position, IniEntry entry);
    std::unique_ptr<common::util::StringTable> MakeTable() const;

    File m_file;
    bool m_modified = false;
    Entries m_entries;
    std::uint64_t m_lastCommentLine = 0;
};

} // namespace common::file
