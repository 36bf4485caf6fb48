#include "tools/rovenna_wizard/pages/ExportScratchFile.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/string/HexToken.h"
#include "libs/platform/FileIo.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/WindowsError.h"
#include "tools/rovenna_wizard/common/InstCommon.h"

#include <fstream>
#include <optional>

using common::debug::channels::VelWizard;

namespace
{

constexpr const char* kSuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
// Attempts at a name before giving up; each one meets an existing file only by a chance of 2^-64.
constexpr int kAttempts = 4;

// "<name>.<16 hexadecimal digits>.part": the only form of path that a record may make the wizard delete.
bool HasScratchForm(const std::string& path)
{
    const std::string suffix = kSuffix;
    const std::size_t tail = kRandomDigits + suffix.size();
    if (path.size() <= tail + 1 || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        path[path.size() - tail - 1] != '.')
    {
        return false;
    }
    return common::string::IsHexToken(std::string_view(path).substr(path.size() - tail, kRandomDigits),
                                      kRandomDigits);
}

std::optional<std::string> ReadRecord(const std::string& record)
{
    std::ifstream in(record, std::ios::binary);
    std::string path;
    if (!in || !std::getline(in, path))
    {
        return std::nullopt;
    }
    return path;
}

// Written whole under a name of its own, then renamed: a record cut off midway never names another file.
bool WriteRecord(const std::string& record, const std::string& path)
{
    const std::string fresh = record + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << path << '\n';
        out.flush();
        if (!out)
        {
            out.close();
            common::file::RemoveFile(fresh);
            return false;
        }
    }
    return common::file::Move(record, fresh);
}

} // namespace

ExportScratchFile::ExportScratchFile(const std::string& workDir, std::string destination)
    : m_record(InstCommon::AddTrailingSlash(workDir, false) + kRecordName),
      m_destination(std::move(destination))
{
    if (const std::optional<std::string> leftover = ReadRecord(m_record);
        leftover && HasScratchForm(*leftover) && common::file::Exists(*leftover))
    {
        LOG_INFO(VelWizard, "Deleting '%s', left by an export that did not end") % *leftover;
        common::file::RemoveFile(*leftover);
    }
    for (int attempt = 0; attempt < kAttempts && m_path.empty(); ++attempt)
    {
        const std::string candidate =
            m_destination + "." + common::string::RandomHexToken(kRandomDigits) + kSuffix;
        // Recorded before it exists, so that no moment leaves a file of the export that the record does
        // not name.
        if (!WriteRecord(m_record, candidate))
        {
            LOG_WARNING(VelWizard, "Cannot record the export's file '%s' in '%s': %u") % candidate %
                m_record % platform::GetLastError();
        }
        platform::ScopedFile created(
            platform::CreateFile(candidate, platform::GENERIC_WRITE, platform::CREATE_NEW));
        if (created.IsValid())
        {
            m_path = candidate;
        }
        else if (platform::GetLastError() != platform::ERROR_FILE_EXISTS)
        {
            break;
        }
    }
    if (m_path.empty())
    {
        const std::uint32_t error = platform::GetLastError();
        LOG_ERROR(VelWizard, "Cannot create a file beside '%s' to export into: %u") % m_destination % error;
        common::file::RemoveFile(m_record);
        platform::SetLastError(error);
    }
}

ExportScratchFile::~ExportScratchFile()
{
    if (m_path.empty())
    {
        return;
    }
    // What went wrong before stays the last error for the caller.
    const std::uint32_t error = platform::GetLastError();
    if (!m_moved)
    {
        platform::DeleteFile(m_path);
    }
    common::file::RemoveFile(m_record);
    platform::SetLastError(error);
}

bool ExportScratchFile::MoveToDestination()
{
    m_moved = common::file::Move(m_destination, m_path);
    return m_moved;
}
