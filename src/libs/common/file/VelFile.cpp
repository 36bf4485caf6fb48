/*
 * Reads and writes a block container. The file header holds a tag, the header size, a kind header
 * length and the block count, and in its long form also a 32-bit and a 64-bit value. Blocks follow
 * one after another, each made of a common header (kind, total size, kind header length), a kind
 * header and its data. Blocks are loaded lazily and in order: _Reach calls _LoadNext until the
 * wanted index is in m_bloks, and each block starts where the previous one ends. Open loads them
 * all through LoadIndex. m_index files named blocks under 0 and keyed blocks under their first
 * key, and the lookups that return a BlokInfo search it. Appends go after the last block and mark
 * the header to be rewritten on Close.
 */
#include "libs/common/file/VelFile.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/util/LittleEndian.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace common::file
{

namespace
{

constexpr std::uint32_t kKindMask = 0xFFFFFF00u;     // a lookup ignores the low byte, never the flag
constexpr std::uint32_t kBaseKindMask = 0x7FFFFF00u; // the kind itself: without low byte and flag

using common::util::LoadLe32;
using common::util::RoundUp4;
using common::util::StoreLe32;

// The kind header length a block of this kind needs at least when read, and has when written.
std::uint32_t KindHeaderLength(std::uint32_t kind, std::size_t nameLength)
{
    // The low byte and the flag do not affect the length. For a named block it is a 4-byte value,
    // then the name and its NUL, rounded up to 4: "abc" needs 4+3+1=8, which stays 8, while "abcd"
    // needs 9, which becomes 12.
    switch (kind & kBaseKindMask)
    {
    case VelFile::kKindNamed:
        return RoundUp4(static_cast<std::uint32_t>(4 + nameLength + 1));
    case VelFile::kKindKeyed:
        return 20;
    case VelFile::kKindTagged:
        return 12;
    case VelFile::kKindSingle:
        return 4;
    case VelFile::kKindPair:
        return 8;
    default:
        // Tag kinds, with the flag removed, have 16 bytes. Any other kind gets 0, which means no
        // kind header.
        return VelFile::IsTag(kind & ~VelFile::kKindFlag) ? 16 : 0;
    }
}

bool IsLookupKind(int kind)
{
    // Only these four kinds can be searched, so FindBlok refuses kKindSingle and every tag kind.
    return kind == static_cast<int>(VelFile::kKindNamed) || kind == static_cast<int>(VelFile::kKindKeyed) ||
           kind == static_cast<int>(VelFile::kKindTagged) || kind == static_cast<int>(VelFile::kKindPair);
}

bool IsKeyed(const BlokInfo& blok, std::int32_t k1, std::int32_t k2, std::int32_t k3)
{
    return (blok.kind & kKindMask) == VelFile::kKindKeyed && blok.values[1] == static_cast<std::uint32_t>(k1) &&
           blok.values[2] == static_cast<std::uint32_t>(k2) && blok.values[3] == static_cast<std::uint32_t>(k3);
}

} // namespace

// Binary search over 16-byte records, each holding a signed little-endian 32-bit start at byte 4;
// the records must be sorted by start. It returns the last record whose start is at most position,
// or 0 when the position lies before all of them or there are fewer than two records. For starts
// 0, 100, 200 and position 150: first left=1, n=2; then start 200 > 150 gives n=1, and the result
// is 1.
std::size_t FindSpan(const void* spans, std::size_t byteCount, std::int64_t position)
{
    const auto* bytes = static_cast<const std::uint8_t*>(spans);
    std::size_t n = byteCount / 16;
    std::size_t left = 0;
    while (n >= 2)
    {
        const std::size_t half = n / 2;
        const auto start = static_cast<std::int32_t>(LoadLe32(bytes + (left + half) * 16 + 4));
        if (position >= start)
        {
            left += half;
            n -= half;
        }
        else
        {
            n = half;
        }
    }
    return left;
}

bool VelFile::IsTag(std::uint32_t kind)
{
    return kind == kTagF || kind == kTagI || kind == kTagM || kind == kTagS;
}

VelFile::VelFile() = default;

VelFile::VelFile(common::string::BasicStringRef path) : File(path)
{
}

VelFile::~VelFile()
{
    Close();
}

bool VelFile::Open(common::string::BasicStringRef path, std::uint32_t mode)
{
    Close();
    m_blokError = 0;
    if (mode != kModeRead && mode != kModeReadForMapping && mode != kModeUpdate && mode != kModeReadWrite)
    {
        LOG_ERROR(common::debug::channels::VelFile, "Open mode %u is not a container open mode") % mode;
        return false;
    }
    if (!path.empty())
    {
        SetPath(path);
    }
    // The update modes create a missing file; a container is never created empty by Open.
    if (!Exists(GetPath()))
    {
        LOG_ERROR(common::debug::channels::VelFile, "Container \"%s\" does not exist") % GetPath();
        return false;
    }
    if (!privOpen(mode))
    {
        return false;
    }
    // Every later block read is checked against this size.
    m_fileSize = File::GetSize();

    std::uint8_t header[kLongHeaderSize] = {};
    std::uint64_t got = 0;
    // Up to the long header's length is read. A shorter file is still accepted if it holds enough
    // bytes for the short form.
    if (Seek(0, 0) < 0 || !Read(header, sizeof header, &got))
    {
        m_blokError = kErrorBlock;
        File::Close();
        m_fileSize = 0;
        return false;
    }
    // When too few bytes arrive, the zeros make the tag and form checks below fail.
    const std::uint32_t tag = got >= kCommonHeaderSize ? LoadLe32(header) : 0;
    const std::uint32_t size = got >= kCommonHeaderSize ? LoadLe32(header + 4) : 0;
    const std::uint32_t length = got >= kCommonHeaderSize ? LoadLe32(header + 8) : 0;
    const bool shortForm = length == 4 && size == kShortHeaderSize;
    const bool longForm = length == 16 && size == kLongHeaderSize;
    // The last condition refuses a header that claims a form longer than the bytes actually read.
    if (!IsTag(tag) || !(shortForm || longForm) || got < kCommonHeaderSize + length)
    {
        LOG_ERROR(common::debug::channels::VelFile, "\"%s\" is not a block container") % GetPath();
        m_blokError = kErrorBlock;
        File::Close();
        m_fileSize = 0;
        return false;
    }
    const std::uint32_t count = LoadLe32(header + 12);
    // Every block has at least its common header, so the count is bounded by the file's size.
    const std::uint64_t room = m_fileSize > size ? m_fileSize - size : 0;
    // This is integer division, so leftover bytes too few for a whole common header do not count
    // toward the limit.
    if (count > room / kCommonHeaderSize)
    {
        LOG_ERROR(common::debug::channels::VelFile, "Container \"%s\" claims %u blocks in %u bytes") % GetPath() %
            count % m_fileSize;
        m_blokError = kErrorBlock;
        File::Close();
        m_fileSize = 0;
        return false;
    }
    m_tag = tag;
    m_blokCount = count;
    m_shortHeader = shortForm;
    // The short form leaves both values at the 0 that Close set.
    if (longForm)
    {
        m_value32 = LoadLe32(header + 16);
        m_value64 = static_cast<std::uint64_t>(LoadLe32(header + 20)) |
                    static_cast<std::uint64_t>(LoadLe32(header + 24)) << 32;
    }
    // The lookups that return a BlokInfo read the index of loaded blocks, so it is filled now. A
    // corrupt block is logged and ends the index there; the blocks before it stay usable.
    LoadIndex();
    return true;
}

bool VelFile::Create(common::string::BasicStringRef path, std::uint32_t tag, std::uint32_t value32,
                     std::uint64_t value64)
{
    Close();
    m_blokError = 0;
    if (!IsTag(tag))
    {
        LOG_ERROR(common::debug::channels::VelFile, "Cannot create \"%s\": 0x%08x is not a container tag") %
            path.view() % tag;
        return false;
    }
    if (!privOpen(kModeCreate, path))
    {
        return false;
    }
    m_tag = tag;
    m_value32 = value32;
    m_value64 = value64;
    m_shortHeader = false;
    // A new container always gets the long header, written at once with a count of 0, so the file
    // is already a valid container before any block is added.
    if (!_WriteHeader())
    {
        Close();
        return false;
    }
    m_fileSize = kLongHeaderSize;
    return true;
}

bool VelFile::SetHeaderValues(std::uint32_t value32, std::uint64_t value64)
{
    if (!_IsWritable() || m_tag == 0)
    {
        LOG_ERROR(common::debug::channels::VelFile, "Header of \"%s\" is not open for writing") % GetPath();
        return false;
    }
    // The short header has no room for the values. Zeros are accepted because they change nothing.
    if (m_shortHeader && (value32 != 0 || value64 != 0))
    {
        LOG_ERROR(common::debug::channels::VelFile, "The short header of \"%s\" holds no header values") % GetPath();
        return false;
    }
    m_value32 = value32;
    m_value64 = value64;
    // The header is only marked here; it is written by Close or by a later _WriteHeader.
    m_headerChanged = true;
    return true;
}

bool VelFile::AppendBlok(const BlokInfo& info, const void* data, std::uint32_t dataSize, unsigned* index)
{
    if (!_IsWritable() || m_tag == 0 || m_unusable)
    {
        LOG_ERROR(common::debug::channels::VelFile, "Cannot add a block to \"%s\": not open for writing") %
            GetPath();
        return false;
    }
    const bool named = (info.kind & kBaseKindMask) == kKindNamed;
    const std::size_t nameLength = named ? ::strnlen(info.name, sizeof info.name) : 0;
    // Refusing at the maximum count keeps the increment below from wrapping m_blokCount.
    if (nameLength > kMaxNameLength || (dataSize > 0 && data == nullptr) ||
        m_blokCount == std::numeric_limits<std::uint32_t>::max())
    {
        LOG_ERROR(common::debug::channels::VelFile, "Block refused for \"%s\": name, data or count out of range") %
            GetPath();
        return false;
    }
    const std::uint32_t length = KindHeaderLength(info.kind, nameLength);
    // The sum is taken in 64 bits so that an overflow can be seen: a dataSize near 4 GiB plus the
    // headers does not fit the 32-bit size field.
    const std::uint64_t total = std::uint64_t{kCommonHeaderSize} + length + dataSize;
    if (total > std::numeric_limits<std::uint32_t>::max())
    {
        LOG_ERROR(common::debug::channels::VelFile, "Block of %u bytes is too large for \"%s\"") % dataSize % GetPath();
        return false;
    }
    std::uint64_t end = _HeaderSize();
    if (m_blokCount > 0)
    {
        // The new offset is the end of the last block, so every block must be loaded first;
        // reaching the last one loads all those before it.
        if (!_Reach(m_blokCount - 1))
        {
            return false;
        }
        end = m_bloks.back().offset + m_bloks.back().size;
    }

    BlokInfo stored;
    stored.kind = info.kind;
    stored.offset = end;
    stored.size = static_cast<std::uint32_t>(total);
    stored.headerLength = length;
    // The buffer starts zeroed, which gives the name its NUL and its padding, since only
    // nameLength bytes are copied.
    std::vector<std::uint8_t> header(kCommonHeaderSize + length, 0);
    StoreLe32(header.data(), stored.kind);
    StoreLe32(header.data() + 4, stored.size);
    StoreLe32(header.data() + 8, length);
    if (named)
    {
        stored.values[0] = info.values[0];
        std::memcpy(stored.name, info.name, nameLength);
        StoreLe32(header.data() + 12, stored.values[0]);
        std::memcpy(header.data() + 16, info.name, nameLength);
    }
    else
    {
        // As many values are copied as the kind header holds, at most 5: keyed 20 bytes gives 5,
        // tagged gives 3, pair 2, single 1, and a 0-length header none.
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(length / 4, 5); ++i)
        {
            stored.values[i] = info.values[i];
            StoreLe32(header.data() + 12 + 4 * i, stored.values[i]);
        }
    }

    if (Seek(static_cast<std::int64_t>(end), 0) < 0 || !Write(header.data(), header.size()) ||
        (dataSize > 0 && !Write(data, dataSize)))
    {
        // The block is not recorded, so the count and the index still describe the blocks that
        // came before it.
        m_blokError = kErrorBlock;
        LOG_ERROR(common::debug::channels::VelFile, "Cannot write block %u of \"%s\"") % m_blokCount % GetPath();
        return false;
    }
    m_bloks.push_back(stored);
    const auto number = static_cast<std::uint32_t>(m_bloks.size() - 1);
    // These index rules match the ones in _LoadNext, so appended blocks and loaded blocks are
    // found the same way.
    if ((stored.kind & kKindMask) == kKindNamed)
    {
        m_index.emplace(0, number);
    }
    else if ((stored.kind & kKindMask) == kKindKeyed)
    {
        m_index.emplace(static_cast<std::int32_t>(stored.values[1]), number);
    }
    ++m_blokCount;
    // The maximum keeps m_fileSize when the file already ran past the new block's end.
    m_fileSize = std::max(m_fileSize, end + total);
    m_headerChanged = true;
    if (index != nullptr)
    {
        *index = number;
    }
    return true;
}

bool VelFile::Close()
{
    bool written = true;
    // The header is written only when it changed and the file is still open, and Close returns the
    // result of that write.
    if (m_headerChanged && IsOpen())
    {
        written = _WriteHeader();
    }
    File::Close();
    m_tag = 0;
    m_blokCount = 0;
    m_value32 = 0;
    m_value64 = 0;
    m_bloks.clear();
    // shrink_to_fit also gives back the vector's memory, not just its entries.
    m_bloks.shrink_to_fit();
    m_headerChanged = false;
    m_shortHeader = false;
    m_index.clear();
    m_unusable = false;
    m_fileSize = 0;
    return written;
}

bool VelFile::FindBlok(int kind, const void* key, unsigned* index)
{
    if (!IsLookupKind(kind) || m_unusable)
    {
        return false;
    }
    if (!IsOpen())
    {
        // The flag is static, so this error is logged once per process across all VelFile objects.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
        {
            LOG_ERROR(common::debug::channels::VelFile, "FindBlok on closed file.");
        }
        return false;
    }
    const auto wanted = static_cast<std::uint32_t>(kind);
    std::uint32_t value = 0;
    // For every kind other than named, a non-null key is read as a 4-byte value; for named it is a
    // C string.
    if (key != nullptr && wanted != kKindNamed)
    {
        std::memcpy(&value, key, sizeof value);
    }
    // The scan goes in file order and loads blocks as it goes. A block that cannot be loaded ends
    // the search with false.
    for (std::uint32_t i = 0; i < m_blokCount; ++i)
    {
        if (!_Reach(i))
        {
            return false;
        }
        const BlokInfo& blok = m_bloks[i];
        if ((blok.kind & kKindMask) != wanted)
        {
            continue;
        }
        // A null key matches the first block of the wanted kind. For kKindPair only a null key can
        // match, since the switch leaves match false for it.
        bool match = key == nullptr;
        if (!match)
        {
            switch (wanted)
            {
            case kKindNamed:
                match = std::strcmp(blok.name, static_cast<const char*>(key)) == 0;
                break;
            case kKindKeyed:
                match = blok.values[1] == value;
                break;
            case kKindTagged:
                match = blok.values[2] == value;
                break;
            default:
                break;
            }
        }
        if (match)
        {
            if (index != nullptr)
            {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

bool VelFile::FindBlok(const char* name, BlokInfo* info)
{
    if (m_unusable || info == nullptr)
    {
        return false;
    }
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    // This searches the index, not the file, so it only sees blocks already loaded. Taking the
    // minimum picks the earliest match in file order; a null name gives the first named block.
    const auto range = m_index.equal_range(0);
    for (auto it = range.first; it != range.second; ++it)
    {
        const BlokInfo& blok = m_bloks[it->second];
        if ((blok.kind & kKindMask) == kKindNamed && (name == nullptr || std::strcmp(blok.name, name) == 0))
        {
            best = std::min(best, it->second);
        }
    }
    if (best == std::numeric_limits<std::uint32_t>::max())
    {
        return false;
    }
    *info = m_bloks[best];
    return true;
}

bool VelFile::FindBlokByKeys(std::int32_t k1, std::int32_t k2, std::int32_t k3, unsigned* index)
{
    if (m_unusable || !IsOpen())
    {
        return false;
    }
    for (std::uint32_t i = 0; i < m_blokCount; ++i)
    {
        if (!_Reach(i))
        {
            return false;
        }
        if (IsKeyed(m_bloks[i], k1, k2, k3))
        {
            if (index != nullptr)
            {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

bool VelFile::FindBlokByKeys(std::int32_t k1, std::int32_t k2, std::int32_t k3, BlokInfo* info)
{
    if (m_unusable || info == nullptr)
    {
        return false;
    }
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    // Keyed blocks are filed under their first key, so only entries with the same k1 are checked.
    const auto range = m_index.equal_range(k1);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (IsKeyed(m_bloks[it->second], k1, k2, k3))
        {
            best = std::min(best, it->second);
        }
    }
    if (best == std::numeric_limits<std::uint32_t>::max())
    {
        return false;
    }
    *info = m_bloks[best];
    return true;
}

std::uint32_t VelFile::SeekBlok(unsigned index)
{
    if (!_Reach(index))
    {
        return 0;
    }
    const BlokInfo& blok = m_bloks[index];
    // The file is left positioned at the block's data. The return value is the block's first kind
    // header value, and 0 on failure.
    if (Seek(static_cast<std::int64_t>(blok.offset + kCommonHeaderSize + blok.headerLength), 0) < 0)
    {
        return 0;
    }
    return blok.values[0];
}

bool VelFile::GetBlokInfo(unsigned index, std::uint64_t* dataOffset, std::uint32_t* first, std::uint32_t* second)
{
    // The outputs are written even when the block cannot be reached: they get zeros.
    const bool reached = _Reach(index);
    const BlokInfo* blok = reached ? &m_bloks[index] : nullptr;
    if (dataOffset != nullptr)
    {
        *dataOffset = blok ? blok->offset + kCommonHeaderSize + blok->headerLength : 0;
    }
    if (first != nullptr)
    {
        *first = blok ? blok->values[0] : 0;
    }
    if (second != nullptr)
    {
        *second = blok ? blok->values[1] : 0;
    }
    return reached;
}

bool VelFile::GetBlok(unsigned index, BlokInfo* info)
{
    if (info == nullptr || !_Reach(index))
    {
        return false;
    }
    *info = m_bloks[index];
    return true;
}

bool VelFile::LoadIndex()
{
    if (m_unusable || !IsOpen())
    {
        return false;
    }
    // An empty container counts as loaded; otherwise loading the last block loads every block
    // before it.
    return m_blokCount == 0 || _Reach(m_blokCount - 1);
}

bool VelFile::_Reach(unsigned index)
{
    // The count from the header bounds the index, so _LoadNext never looks for blocks past it.
    if (m_unusable || index >= m_blokCount)
    {
        return false;
    }
    while (m_bloks.size() <= index)
    {
        if (!_LoadNext())
        {
            return false;
        }
    }
    return true;
}

bool VelFile::_LoadNext()
{
    // The next block begins where the previous one ends, or just after the file header for block
    // 0.
    const std::uint64_t offset = m_bloks.empty() ? _HeaderSize() : m_bloks.back().offset + m_bloks.back().size;
    if (!IsOpen())
    {
        m_blokError = kErrorBlock;
        return false;
    }
    // The comparison comes first so that the subtraction cannot wrap.
    if (offset > m_fileSize || m_fileSize - offset < kCommonHeaderSize)
    {
        return _Fail("its header lies beyond the end of the file", offset);
    }
    std::uint8_t buffer[kHeaderReadSize];
    // The read is capped at the end of the file, and the kind header must fit in the bytes
    // actually read.
    const std::uint64_t want = std::min<std::uint64_t>(kHeaderReadSize, m_fileSize - offset);
    std::uint64_t got = 0;
    if (Seek(static_cast<std::int64_t>(offset), 0) < 0 || !Read(buffer, want, &got) || got < kCommonHeaderSize)
    {
        return _Fail("its header cannot be read", offset);
    }
    BlokInfo blok;
    blok.kind = LoadLe32(buffer);
    blok.offset = offset;
    blok.size = LoadLe32(buffer + 4);
    blok.headerLength = LoadLe32(buffer + 8);
    const std::uint32_t length = blok.headerLength;
    if (length % 4 != 0 || length > got - kCommonHeaderSize)
    {
        return _Fail("its kind header length is out of range", offset);
    }
    // The size must cover both headers and stay inside the file, so the next block's offset never
    // passes m_fileSize.
    if (blok.size < kCommonHeaderSize + length || blok.size > m_fileSize - offset)
    {
        return _Fail("its size is out of range", offset);
    }
    const std::uint8_t* kindHeader = buffer + kCommonHeaderSize;
    const std::uint32_t base = blok.kind & kBaseKindMask;
    if (base == kKindNamed)
    {
        // The name may use the bytes after the 4-byte value, up to kMaxNameLength plus its NUL,
        // and must end with a NUL inside them. A length of 8 leaves 4 bytes, so names of up to 3
        // bytes fit.
        const std::size_t room = std::min<std::size_t>(length >= 4 ? length - 4 : 0, kMaxNameLength + 1);
        const auto* name = reinterpret_cast<const char*>(kindHeader + 4);
        const std::size_t nameLength = ::strnlen(name, room);
        if (length < 4 || nameLength == room)
        {
            return _Fail("its name is not terminated within 79 bytes", offset);
        }
        blok.values[0] = LoadLe32(kindHeader);
        std::memcpy(blok.name, name, nameLength);
    }
    else if (length < (IsTag(blok.kind & ~kKindFlag) ? 4 : KindHeaderLength(blok.kind, 0)))
    {
        return _Fail("its kind header is too short for its kind", offset);
    }
    else if (base == kKindKeyed || base == kKindTagged || base == kKindSingle || base == kKindPair ||
             IsTag(blok.kind & ~kKindFlag))
    {
        // A longer kind header keeps only its first 5 values. Unknown kinds are still stored, just
        // with no values.
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(length / 4, 5); ++i)
        {
            blok.values[i] = LoadLe32(kindHeader + 4 * i);
        }
    }
    m_bloks.push_back(blok);
    const auto number = static_cast<std::uint32_t>(m_bloks.size() - 1);
    if ((blok.kind & kKindMask) == kKindNamed)
    {
        m_index.emplace(0, number);
    }
    else if ((blok.kind & kKindMask) == kKindKeyed)
    {
        m_index.emplace(static_cast<std::int32_t>(blok.values[1]), number);
    }
    return true;
}

bool VelFile::_Fail(const char* what, std::uint64_t offset)
{
    m_blokError = kErrorBlock;
    // The block number shown is m_bloks.size(), which is the index the failing block would have
    // had.
    LOG_ERROR(common::debug::channels::VelFile, "Block %u at offset %u of \"%s\" is unusable: %s") % m_bloks.size() %
        offset % GetPath() % what;
    return false;
}

bool VelFile::_WriteHeader()
{
    std::uint8_t header[kLongHeaderSize] = {};
    StoreLe32(header, m_tag);
    // The size field holds the whole file header's length, and the length field holds that size
    // minus the common part, which gives 4 for the short form and 16 for the long form.
    StoreLe32(header + 4, _HeaderSize());
    StoreLe32(header + 8, _HeaderSize() - kCommonHeaderSize);
    StoreLe32(header + 12, m_blokCount);
    if (!m_shortHeader)
    {
        StoreLe32(header + 16, m_value32);
        StoreLe32(header + 20, static_cast<std::uint32_t>(m_value64));
        StoreLe32(header + 24, static_cast<std::uint32_t>(m_value64 >> 32));
    }
    // A short header is written back in its own form: the long form would overwrite block 0.
    if (m_unusable || Seek(0, 0) < 0 || !Write(header, _HeaderSize()))
    {
        m_blokError = kErrorBlock;
        LOG_ERROR(common::debug::channels::VelFile, "Cannot write the header of \"%s\"") % GetPath();
        return false;
    }
    // Clearing the flag keeps Close from writing the same header a second time.
    m_headerChanged = false;
    return true;
}

bool VelFile::_IsWritable() const
{
    const std::uint32_t mode = GetMode();
    // The two read modes are open but cannot write, so they are excluded here.
    return IsOpen() && (mode == kModeCreate || mode == kModeUpdate || mode == kModeReadWrite);
}

} // namespace common::file
