/*
 * Hashes files of this PC with the library's MD5 routines and keeps the contents known to be the
 * run's own as an optional list. No list means nothing has been learnt yet, and an empty list
 * means an unreadable database. More than one entry means a write that may or may not have landed.
 */
#include "tools/rovenna_wizard/tasks/TargetDatabaseRecord.h"

#include "libs/system/Md5.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

std::optional<std::string> TargetDatabaseRecord::ContentOf(const std::string& path)
{
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    // A missing path, a folder or a file that will not open all give nothing.
    if (!std::filesystem::is_regular_file(path, error) || !in)
    {
        return std::nullopt;
    }
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    constexpr std::size_t kChunkBytes = 64 * 1024;
    const auto chunk = std::make_unique<char[]>(kChunkBytes);
    // The last read fills only part of the chunk and sets the fail bit, so gcount keeps the loop
    // going for those bytes.
    while (in.read(chunk.get(), kChunkBytes) || in.gcount() > 0)
    {
        velmarlib::core::MD5Update(context, chunk.get(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
    {
        return std::nullopt;
    }
    velmarlib::core::MD5Final(context);
    return std::string(velmarlib::core::MD5DigestToHex(context));
}

void TargetDatabaseRecord::Set(const std::string& content)
{
    m_contents = std::vector<std::string>{content};
}

void TargetDatabaseRecord::AddAttempt(const std::string& content)
{
    if (HasOwn() && !IsOwn(content))
    {
        // Example: after Set(A) and a failed write of B, the list is {A, B}, so either digest on
        // the target counts as the run's own.
        m_contents->push_back(content);
    }
}

void TargetDatabaseRecord::SetUnreadable()
{
    m_contents = std::vector<std::string>{};
}

bool TargetDatabaseRecord::IsOwn(const std::string& content) const
{
    return m_contents && std::find(m_contents->begin(), m_contents->end(), content) != m_contents->end();
}
