/*
 * Implements a byte queue over a list of blocks. Writes fill the tail and start a new block when
 * it is full; reads, copies and flushes take from the head at m_readOffset, and _Consume frees
 * each block once it is used up. Bytes announced by a source count in m_byteCount but not yet in
 * m_bufferedBytes. _LoadHead and _Load bring them into blocks, one block size at a time, only as
 * the head needs them. Every path that fails leaves its code in m_error.
 */
#include "libs/common/file/Astream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace common::file::legacy
{

// A negative capacity becomes 0, so a block never claims more room than its buffer has.
AstreamBlok::AstreamBlok(std::int32_t capacity) : m_capacity(capacity > 0 ? capacity : 0)
{
}

AstreamBlok::~AstreamBlok() = default;

Astream::Astream()
{
    // m_blockSize has its default by now, so the first block has 4096 bytes unless the class
    // changes that default.
    AddBlok(m_blockSize);
}

Astream::~Astream()
{
    DeleteAll();
    m_sourceFile = nullptr;
    m_destFile = nullptr;
    m_sourceMemory = nullptr;
    m_destMemory = nullptr;
}

bool Astream::AddBlok(std::int32_t size)
{
    if (size < 0)
    {
        return false;
    }
    // A size of 0 makes a block with no buffer; _Load gives it a buffer when the source fills it.
    auto* blok = new (std::nothrow) AstreamBlok(size);
    if (blok == nullptr)
    {
        return false;
    }
    if (size > 0)
    {
        blok->m_buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (!blok->m_buffer)
        {
            // On failure the block is freed, never appended without its buffer.
            delete blok;
            return false;
        }
    }
    Append(blok);
    return true;
}

bool Astream::Write(const void* data, std::uint64_t n)
{
    // The bytes a source has announced are counted but not yet in any block, so bytes written now
    // would be placed ahead of them.
    if (m_sourceFile != nullptr || m_sourceMemory != nullptr || (n > 0 && data == nullptr))
    {
        m_error = kErrorState;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (n > 0)
    {
        AstreamBlok* tail = _WritableTail();
        if (tail == nullptr)
        {
            return false;
        }
        // With the tail at 4000 of 4096 bytes and n = 300, the first piece is 96 bytes and the
        // remaining 204 go into a fresh block.
        const auto piece = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(tail->m_capacity - tail->m_length));
        std::memcpy(tail->m_buffer.get() + tail->m_length, bytes, piece);
        tail->m_length += static_cast<std::int32_t>(piece);
        m_byteCount += piece;
        m_bufferedBytes += piece;
        bytes += piece;
        n -= piece;
    }
    return true;
}

bool Astream::Read(void* buffer, std::uint64_t& n)
{
    if (m_destFile != nullptr || m_destMemory != nullptr || (n > 0 && buffer == nullptr))
    {
        m_error = kErrorState;
        n = 0;
        return false;
    }
    // Clamped to the held and announced bytes: with 50 held and 100 asked, n ends at 50, and an
    // empty stream gives 0 and true.
    const std::uint64_t wanted = std::min(n, m_byteCount);
    auto* out = static_cast<std::uint8_t*>(buffer);
    n = 0;
    while (n < wanted)
    {
        // This may load the next block from the source.
        if (!_LoadHead())
        {
            return false;
        }
        AstreamBlok* head = _Head();
        const auto piece = std::min<std::uint64_t>(wanted - n, static_cast<std::uint64_t>(head->m_length - m_readOffset));
        std::memcpy(out + n, head->m_buffer.get() + m_readOffset, piece);
        n += piece;
        _Consume(piece);
    }
    return true;
}

void Astream::Peek(void* buffer, std::uint64_t& n) const
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t copied = 0;
    std::int32_t offset = m_readOffset;
    // The walk stops at the first block with no buffer, where the source's bytes have not been
    // loaded yet.
    for (const auto* blok = _Head(); blok != nullptr && copied < n && blok->m_buffer;
         blok = static_cast<const AstreamBlok*>(blok->m_next), offset = 0)
    {
        const auto held = static_cast<std::uint64_t>(std::max(blok->m_length - offset, 0));
        const auto piece = std::min<std::uint64_t>(n - copied, held);
        std::memcpy(out + copied, blok->m_buffer.get() + offset, piece);
        copied += piece;
    }
    n = copied;
}

bool Astream::CopyTo(std::uint64_t n, Astream* other)
{
    // Copying a stream into itself is refused because the bytes would be written at the tail while
    // being read at the head.
    if (m_destFile != nullptr || m_destMemory != nullptr || other == nullptr || other == this)
    {
        m_error = kErrorState;
        return false;
    }
    std::uint64_t left = std::min(n, m_byteCount);
    while (left > 0)
    {
        if (!_LoadHead())
        {
            return false;
        }
        AstreamBlok* head = _Head();
        const auto piece = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(head->m_length - m_readOffset));
        // The bytes are consumed here only after the other stream has written them.
        if (!other->Write(head->m_buffer.get() + m_readOffset, piece))
        {
            m_error = other->m_error;
            return false;
        }
        left -= piece;
        _Consume(piece);
    }
    return true;
}

bool Astream::ReadFromFile(common::file::File* file, std::uint64_t n)
{
    if (m_sourceFile != nullptr || m_sourceMemory != nullptr || file == nullptr || !file->IsOpen())
    {
        m_error = kErrorState;
        return false;
    }
    if (n == 0)
    {
        const std::uint64_t size = file->GetSize();
        const std::uint64_t position = file->Tell();
        // With a file of 10000 bytes at position 2500, n becomes 7500; at or past the end, nothing
        // is read and the call succeeds.
        n = size > position ? size - position : 0;
    }
    if (n == 0)
    {
        return true;
    }
    // The file is marked as the source only while this loop runs. The bytes are copied in at once,
    // not announced, and the file is detached whatever the outcome.
    m_sourceFile = file;
    bool ok = true;
    while (n > 0)
    {
        AstreamBlok* tail = _WritableTail();
        if (tail == nullptr)
        {
            ok = false;
            break;
        }
        const auto room = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(tail->m_capacity - tail->m_length));
        std::uint64_t got = 0;
        // A read that returns 0 bytes before n is reached means the file ended early; that is a
        // failure.
        if (!file->Read(tail->m_buffer.get() + tail->m_length, room, &got) || got == 0)
        {
            m_error = kErrorSource;
            ok = false;
            break;
        }
        tail->m_length += static_cast<std::int32_t>(got);
        m_byteCount += got;
        m_bufferedBytes += got;
        n -= got;
    }
    m_sourceFile = nullptr;
    return ok;
}

bool Astream::Flush()
{
    if (m_destFile == nullptr && m_destMemory == nullptr)
    {
        m_error = kErrorNoDestination;
        return false;
    }
    while (m_byteCount > 0)
    {
        if (!_LoadHead())
        {
            return false;
        }
        AstreamBlok* head = _Head();
        const auto piece = static_cast<std::uint64_t>(head->m_length - m_readOffset);
        const std::uint8_t* bytes = head->m_buffer.get() + m_readOffset;
        // The destination memory pointer moves forward, so a later Flush appends after the bytes
        // sent now.
        if (m_destMemory != nullptr)
        {
            std::memcpy(m_destMemory, bytes, piece);
            m_destMemory += piece;
        }
        else if (!m_destFile->Write(bytes, piece))
        {
            // The block is not consumed, so its bytes stay held for a retry.
            return false;
        }
        _Consume(piece);
    }
    return true;
}

void Astream::Reset()
{
    // This also frees the initial block; the next Write adds a new one through _WritableTail.
    DeleteAll();
    m_readOffset = 0;
    m_byteCount = 0;
    m_bufferedBytes = 0;
    m_error = 0;
    m_sourceFile = nullptr;
    m_sourceMemory = nullptr;
}

// Makes the head hold unread bytes: drops used-up blocks and loads the next bytes of the source when
// no loaded bytes are left.
bool Astream::_LoadHead()
{
    // Loops until the head has unread bytes. With no block left but bytes pending, it appends an
    // empty block. A block is dropped when it is not the tail, or when it has no buffer and
    // nothing is pending. When the last block is used up, it is reloaded from the source.
    for (;;)
    {
        AstreamBlok* head = _Head();
        if (head == nullptr)
        {
            if (_Pending() == 0 || !AddBlok(0))
            {
                m_error = kErrorSource;
                return false;
            }
            continue;
        }
        if (head->m_buffer && m_readOffset < head->m_length)
        {
            return true;
        }
        if (head != _Tail() || (!head->m_buffer && _Pending() == 0))
        {
            Remove(head, true);
            m_readOffset = 0;
            continue;
        }
        // The last block, used up or never loaded: the source's next bytes go into it.
        m_readOffset = 0;
        head->m_length = 0;
        return _Load(head);
    }
}

// Loads min(pending, capacity) bytes. With 10000 bytes pending and a block size of 4096, three
// successive loads take 4096, 4096 and 1808, and the last one detaches the source.
bool Astream::_Load(AstreamBlok* blok)
{
    const std::uint64_t pending = _Pending();
    if (!blok->m_buffer)
    {
        blok->m_capacity = _BlockSize();
        blok->m_buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blok->m_capacity)]);
    }
    if (pending == 0 || !blok->m_buffer || (m_sourceMemory == nullptr && m_sourceFile == nullptr))
    {
        m_error = kErrorSource;
        return false;
    }
    const auto count = std::min<std::uint64_t>(pending, static_cast<std::uint64_t>(blok->m_capacity));
    if (m_sourceMemory != nullptr)
    {
        std::memcpy(blok->m_buffer.get(), m_sourceMemory, count);
        m_sourceMemory += count;
    }
    else
    {
        std::uint64_t got = 0;
        // A short read from the file counts as a failure, because the stream has already counted
        // those bytes in m_byteCount.
        if (!m_sourceFile->Read(blok->m_buffer.get(), count, &got) || got != count)
        {
            m_error = kErrorSource;
            return false;
        }
    }
    blok->m_length = static_cast<std::int32_t>(count);
    m_bufferedBytes += count;
    if (count == pending)
    {
        if (m_sourceMemory != nullptr)
        {
            m_sourceMemory = nullptr;
        }
        else
        {
            m_sourceFile = nullptr;
        }
    }
    return true;
}

AstreamBlok* Astream::_WritableTail()
{
    AstreamBlok* tail = _Tail();
    // A new block is needed when there is no tail, when the tail has no buffer because it waits
    // for the source, or when the tail is full.
    if (tail == nullptr || !tail->m_buffer || tail->m_length >= tail->m_capacity)
    {
        if (!AddBlok(_BlockSize()))
        {
            m_error = kErrorSource;
            return nullptr;
        }
        tail = _Tail();
    }
    return tail;
}

// The caller must have a head holding at least n unread bytes from m_readOffset.
void Astream::_Consume(std::uint64_t n)
{
    m_readOffset += static_cast<std::int32_t>(n);
    m_byteCount -= n;
    m_bufferedBytes -= n;
    AstreamBlok* head = _Head();
    if (m_readOffset < head->m_length)
    {
        return;
    }
    // A used-up block goes; the last one stays, emptied, for the next write.
    if (head != _Tail())
    {
        Remove(head, true);
    }
    else
    {
        head->m_length = 0;
    }
    m_readOffset = 0;
}

} // namespace common::file::legacy
