#pragma once

#include "libs/common/file/File.h"
#include "libs/common/util/Aseznam.h"

#include <cstdint>
#include <memory>

namespace common::file::legacy
{

// One block of an Astream: a buffer of m_capacity bytes holding m_length bytes of data, or no buffer
// yet (a block the stream's source fills when it is read).
class AstreamBlok : public common::util::legacy::Aprvek
{
public:
    explicit AstreamBlok(std::int32_t capacity);
    ~AstreamBlok() override;

    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::int32_t m_capacity = 0;
    std::int32_t m_length = 0;
};

// A byte queue over a list of blocks: written at the tail, read, copied or flushed at the head; every
// block is freed as soon as its bytes are consumed. A source (a File or a memory area) may announce
// bytes (added to m_byteCount) that are loaded block by block as they are read; a destination (a File
// or a memory area) receives what Flush sends. Owners attach and detach sources and destinations on
// the fields directly. Every operation returns true or false and leaves its reason in m_error. One
// thread uses a stream at a time.
class Astream : public common::util::legacy::Aseznam
{
public:
    static constexpr std::int32_t kDefaultBlockSize = 4096;
    static constexpr std::int32_t kErrorState = 16;         // not allowed with what is attached
    static constexpr std::int32_t kErrorSource = 5;         // reading the source failed
    static constexpr std::int32_t kErrorNoDestination = 6;  // Flush without a destination

    // An empty stream with one empty block of the block size.
    Astream();
    ~Astream() override;

    // Appends an empty block with a buffer of size bytes (no buffer for 0); false when it cannot be
    // allocated.
    bool AddBlok(std::int32_t size);

    // Appends n bytes at the tail. Refused (16) while a source is attached.
    bool Write(const void* data, std::uint64_t n);

    // Takes up to n bytes from the head; n becomes the number taken (0 on an empty stream, which is
    // success). Refused (16) while a destination is attached. When loading from the source fails (5),
    // the bytes taken before stay taken and counted in n.
    bool Read(void* buffer, std::uint64_t& n);

    // Copies up to n bytes from the head without taking them; n becomes the number copied. Only bytes
    // already held in the stream's blocks are looked at (a source is not read).
    void Peek(void* buffer, std::uint64_t& n) const;

    // Moves up to n bytes from this stream's head to the other stream's tail. Refused (16) with a
    // destination attached or without another stream. A byte leaves this stream only once the other
    // has taken it.
    bool CopyTo(std::uint64_t n, Astream* other);

    // Reads n bytes of an open file from its position into the stream (0: up to the end of the file).
    // Refused (16) while a source is attached or for a missing or closed file. Fewer bytes than asked
    // is a failure (5); the bytes that did arrive stay in the stream.
    bool ReadFromFile(common::file::File* file, std::uint64_t n);

    // Sends every held byte to the destination memory or file. False with 6 without a destination;
    // false when a block cannot be loaded or the file write fails (the unsent bytes stay held).
    bool Flush();

    // Deletes every block, clears the counters and the error and detaches the sources; the block size
    // and the destinations stay.
    void Reset();

    std::int32_t m_blockSize = kDefaultBlockSize;
    std::int32_t m_readOffset = 0;   // bytes consumed in the head block
    std::uint64_t m_byteCount = 0;   // bytes held or announced by the source, not yet consumed
    std::int32_t m_error = 0;
    common::file::File* m_sourceFile = nullptr;
    common::file::File* m_destFile = nullptr;
    const std::uint8_t* m_sourceMemory = nullptr;
    std::uint8_t* m_destMemory = nullptr;

private:
    AstreamBlok* _Head() const { return static_cast<AstreamBlok*>(m_head); }
    AstreamBlok* _Tail() const { return static_cast<AstreamBlok*>(m_tail); }
    std::int32_t _BlockSize() const { return m_blockSize > 0 ? m_blockSize : kDefaultBlockSize; }
    std::uint64_t _Pending() const { return m_byteCount > m_bufferedBytes ? m_byteCount - m_bufferedBytes : 0; }
    bool _LoadHead();
    bool _Load(AstreamBlok* blok);
    AstreamBlok* _WritableTail();
    void _Consume(std::uint64_t n);

    std::uint64_t m_bufferedBytes = 0; // the part of m_byteCount that sits in loaded blocks
};

} // namespace common::file::legacy
