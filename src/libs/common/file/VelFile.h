#pragma once

#include "libs/common/file/File.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace common::file
{

// The in-memory copy of one block header of a container file.
struct BlokInfo
{
    std::uint32_t kind = 0;         // with its flag bit
    std::uint64_t offset = 0;       // of the block's common header, from the start of the file
    std::uint32_t size = 0;         // of the whole block: common header, kind header and data
    std::uint32_t headerLength = 0; // L, the length of the kind header
    std::uint32_t values[5] = {};   // the kind header's 32-bit values (a named block: only the first)
    char name[80] = {};             // a named block's name, NUL-terminated
};

// Four bytes as stored, read as a little-endian value: the form of the header tags.
constexpr std::uint32_t MakeBlokTag(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The last span of a sorted array of 16-byte spans whose start (the signed second 32-bit field, little
// endian) is at or before the position: a binary search. The first span when every start lies after
// the position, and 0 for an empty array. The result is an index into the array.
std::size_t FindSpan(const void* spans, std::size_t byteCount, std::int64_t position);

// The block container file: a header block tagged "VELf", "VELi", "VELm" or "VELs" with the number of
// blocks, then the blocks one after the other, each a 12-byte common header {kind, size, L}, a kind
// header of L bytes and the data. All integers are little-endian.
//
// Block headers are read from the front, with one read of at most 100 bytes each, and are checked
// against the file's size: a corrupt block makes it and every later block unreachable (error 5) and
// never makes anything read or allocate beyond the file. Open reads every block header, so the index
// of loaded named and keyed blocks, which the lookups returning a BlokInfo read, is complete from the
// start; a container being written adds each appended block to it.
//
// New containers are built with Create and AppendBlok; the header is written back by Close. One
// thread uses a VelFile at a time.
class VelFile : public File
{
public:
    // Block kinds as lookups name them (the low byte of a stored kind is a sub-type).
    static constexpr std::uint32_t kKindNamed = 0x100;   // a 32-bit value and a NUL-terminated name
    static constexpr std::uint32_t kKindKeyed = 0x300;   // five values; the 2nd, 3rd and 4th are keys
    static constexpr std::uint32_t kKindTagged = 0x400;  // three values; the third is the key
    static constexpr std::uint32_t kKindSingle = 0x500;  // one value
    static constexpr std::uint32_t kKindPair = 0x600;    // two values
    static constexpr std::uint32_t kKindFlag = 0x80000000u; // a flagged block matches no lookup

    // The four header tags.
    static constexpr std::uint32_t kTagF = MakeBlokTag("VELf");
    static constexpr std::uint32_t kTagI = MakeBlokTag("VELi");
    static constexpr std::uint32_t kTagM = MakeBlokTag("VELm");
    static constexpr std::uint32_t kTagS = MakeBlokTag("VELs");
    static bool IsTag(std::uint32_t kind);

    static constexpr std::uint32_t kShortHeaderSize = 16; // L = 4: the number of blocks only
    static constexpr std::uint32_t kLongHeaderSize = 28;  // L = 16: also a 32-bit and a 64-bit value
    static constexpr std::uint32_t kCommonHeaderSize = 12;
    static constexpr std::uint32_t kHeaderReadSize = 100; // one read per block header
    static constexpr std::size_t kMaxNameLength = 79;
    static constexpr std::uint32_t kErrorBlock = 5;       // a block or the header cannot be read or written

    VelFile();
    explicit VelFile(common::string::BasicStringRef path);
    ~VelFile();

    VelFile(const VelFile&) = delete;
    VelFile& operator=(const VelFile&) = delete;

    // Opens an existing container for reading (kModeRead) or for adding blocks (kModeUpdate), reads
    // its header block and loads every block header into the index. A file that is no container, or whose block count cannot fit in its size, is
    // refused with a logged error and left closed.
    bool Open(common::string::BasicStringRef path = {}, std::uint32_t mode = kModeRead);

    // Creates (or truncates) a container with the long header and no blocks.
    bool Create(common::string::BasicStringRef path, std::uint32_t tag, std::uint32_t value32 = 0,
                std::uint64_t value64 = 0);

    // Appends a block of info.kind with info's kind header values (and name, for a named block) and
    // dataSize bytes of data; L and the size are computed from the kind. Needs a container opened with
    // Create or kModeUpdate. A name longer than 79 bytes is refused. *index receives the new block's
    // number.
    bool AppendBlok(const BlokInfo& info, const void* data, std::uint32_t dataSize, unsigned* index = nullptr);

    // Changes the header's two values (written by Close). A short header cannot hold them: refused
    // there unless both are 0.
    bool SetHeaderValues(std::uint32_t value32, std::uint64_t value64);

    // Writes the header back when it changed, then closes and forgets everything. False (error 5)
    // when the header could not be written; the file is closed all the same.
    bool Close();

    // The first block of the kind (0x100, 0x300, 0x400 or 0x600; the low byte of a stored kind is
    // ignored) whose key matches, scanning from block 0. The key points at a NUL-terminated name for
    // 0x100 and at a 32-bit value for 0x300 (the first key) and 0x400 (the third value); a 0x600 block
    // matches only a null key, and a null key matches any block of the kind.
    bool FindBlok(int kind, const void* key, unsigned* index);

    // The first loaded named block with the name (null: any) from the index, copied to *info.
    bool FindBlok(const char* name, BlokInfo* info);

    // The first keyed block (0x3xx) whose three keys are k1, k2, k3: by scanning, or from the index.
    bool FindBlokByKeys(std::int32_t k1, std::int32_t k2, std::int32_t k3, unsigned* index);
    bool FindBlokByKeys(std::int32_t k1, std::int32_t k2, std::int32_t k3, BlokInfo* info);

    // Moves the file position to the block's data and returns its kind header's first value; 0 (the
    // position unchanged) when the block cannot be reached.
    std::uint32_t SeekBlok(unsigned index);

    // The offset of the block's data (offset + 12 + L) and its kind header's first two values; each
    // output optional. False with every output 0 when the block cannot be reached.
    bool GetBlokInfo(unsigned index, std::uint64_t* dataOffset, std::uint32_t* first = nullptr,
                     std::uint32_t* second = nullptr);

    // The header of block index, loading it if needed.
    bool GetBlok(unsigned index, BlokInfo* info);

    // Loads every block header, so that the index lookups see all blocks.
    bool LoadIndex();

    std::uint32_t GetTag() const { return m_tag; }
    std::uint32_t GetBlokCount() const { return m_blokCount; }
    std::uint32_t GetLoadedCount() const { return static_cast<std::uint32_t>(m_bloks.size()); }
    std::uint32_t GetHeaderValue32() const { return m_value32; }
    std::uint64_t GetHeaderValue64() const { return m_value64; }
    std::uint64_t GetFileSize() const { return m_fileSize; }
    bool IsShortHeader() const { return m_shortHeader; }
    bool IsHeaderChanged() const { return m_headerChanged; }

    // While set, every block operation fails.
    bool IsUnusable() const { return m_unusable; }
    void SetUnusable(bool unusable) { m_unusable = unusable; }

    // The last container error: kErrorBlock after a block or header failure, 0 otherwise. Errors of
    // the file calls themselves stay in GetLastError.
    std::uint32_t GetBlokError() const { return m_blokError; }

private:
    bool _Reach(unsigned index);
    bool _LoadNext();
    bool _WriteHeader();
    bool _Fail(const char* what, std::uint64_t offset);
    bool _IsWritable() const;
    std::uint32_t _HeaderSize() const { return m_shortHeader ? kShortHeaderSize : kLongHeaderSize; }

    std::uint32_t m_tag = 0;
    std::uint32_t m_blokCount = 0;
    std::uint32_t m_value32 = 0;
    std::uint64_t m_value64 = 0;
    std::vector<BlokInfo> m_bloks; // loaded headers, from block 0 on; grows only as blocks are read
    bool m_headerChanged = false;
    bool m_shortHeader = false;
    std::unordered_multimap<std::int32_t, std::uint32_t> m_index; // key -> block number
    bool m_unusable = false;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_blokError = 0;
};

} // namespace common::file
