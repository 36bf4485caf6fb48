/*
 * Counts a job's bytes into timed progress reports and computes a file's MD5 digest one block per
 * step on a job thread. Each AsyncMd5::Step reads one block, hands its byte count to the
 * ProgressMonitor, which publishes to the owner thread once its threshold is reached, and feeds
 * the block into the digest context. Cancel only raises a flag that the next Step checks.
 */
#include "velmarlib/core/Md5Job.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Tick.h"

namespace velmarlib::core
{

ProgressMonitorEvent::~ProgressMonitorEvent() = default;

ProgressMonitor::ProgressMonitor(common::eventloop::NotifiedBase* owner) : m_signal(owner) {}

void ProgressMonitor::AddBytes(uint64_t bytes)
{
    m_bytesDone += bytes;
    if (m_bytesDone >= m_nextThreshold)
        Update();
}

void ProgressMonitor::Update()
{
    const uint32_t now = platform::GetTickCount();
    const int32_t elapsed = platform::TickDiff(now, m_lastUpdateTick);
    const uint64_t delta = m_bytesDone - m_bytesAtLastUpdate;
    if (elapsed > 0)
    {
        const auto elapsedMs = static_cast<uint64_t>(elapsed);
        // The next update is due when, at the last measured rate, one more interval has passed.
        // For example, 1,000,000 bytes in 250 ms with a 500 ms interval puts the threshold
        // 2,000,000 bytes ahead and the speed at 4,000,000 bytes per second.
        m_nextThreshold = m_bytesDone + (m_interval * delta) / elapsedMs;
        m_speed = static_cast<uint32_t>((delta * 1000) / elapsedMs);
        m_signal.Publish(new ProgressMonitorEvent(m_bytesDone, m_speed));
    }
    else
    {
        // No measurable time has passed, so nothing is published. The threshold moves twice the
        // last delta ahead, widening the gap until the clock has moved.
        m_nextThreshold = m_bytesDone + 2 * delta;
    }
    m_bytesAtLastUpdate = m_bytesDone;
    m_lastUpdateTick = now;
}

AsyncMd5::AsyncMd5(const std::string& path, common::eventloop::NotifiedBase* owner)
    : m_monitor(owner), m_path(path), m_file(common::string::BasicStringRef(m_path.data(), m_path.size())),
      m_buffer(std::make_unique<uint8_t[]>(kBlockSize))
{
    MD5Init(m_context);
    // Failures are logged here with the job's own texts.
    m_file.SetLogErrors(false);
}

AsyncMd5::~AsyncMd5() = default;

bool AsyncMd5::Step()
{
    if (m_cancelled.load(std::memory_order_acquire))
    {
        // A cancelled job closes its file without MD5Final, so IsDigestComplete stays false.
        m_file.Close();
        return false;
    }
    if (!m_file.IsOpen())
    {
        if (!m_file.privOpen(common::file::File::kModeRead))
        {
            m_errorCode = m_file.GetLastError();
            LOG_ERROR(common::debug::channels::AsyncMd5, "Error opening file %s, code %i") % m_path %
                m_errorCode;
            return false;
        }
        // Restarts the digest once the file is opened, so it covers the file from its first byte.
        MD5Init(m_context);
    }
    uint64_t count = 0;
    if (m_file.Read(m_buffer.get(), kBlockSize, &count))
    {
        // A successful read of zero bytes marks the end of the file. Like a read error, it falls
        // through to finishing the digest.
        if (count > 0)
        {
            m_monitor.AddBytes(count);
            MD5Update(m_context, m_buffer.get(), static_cast<size_t>(count));
            return true;
        }
    }
    else
    {
        m_errorCode = m_file.GetLastError();
        LOG_ERROR(common::debug::channels::AsyncMd5, "Error reading file %s, code %i") % m_path % m_errorCode;
    }
    m_file.Close();
    MD5Final(m_context);
    m_digestComplete = true;
    return false;
}

bool AsyncMd5::Cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    return true;
}

bool AsyncMd5::IsCancelled() const
{
    return m_cancelled.load(std::memory_order_acquire);
}

std::array<uint8_t, 16> AsyncMd5::GetDigest() const
{
    return MD5Digest(m_context);
}

std::string AsyncMd5::GetDigestHex()
{
    return MD5DigestToHex(m_context);
}

} // namespace velmarlib::core
