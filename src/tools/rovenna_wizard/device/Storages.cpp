/*
 * Builds the two concrete storage kinds with their sizes and compares them: equal means the same
 * kind by the base test, the same derived type, and equal identifying strings, while free and
 * total bytes never take part.
 */
#include "tools/rovenna_wizard/device/Storages.h"

MountPoint::MountPoint(std::string path, std::uint64_t freeBytes, std::uint64_t totalBytes)
    : BaseStorage(kMountPoint), m_path(std::move(path))
{
    m_freeBytes = freeBytes;
    m_totalBytes = totalBytes;
}

bool MountPoint::Equals(const BaseStorage& other) const
{
    // The cast yields null when other is a different derived type, so a storage of the other class
    // never compares equal.
    const auto* mountPoint = dynamic_cast<const MountPoint*>(&other);
    return BaseStorage::Equals(other) && mountPoint != nullptr && mountPoint->m_path == m_path;
}

LogicalDrive::LogicalDrive(std::string root, std::string label, std::uint64_t freeBytes, std::uint64_t totalBytes)
    : BaseStorage(kLogicalDrive), m_root(std::move(root)), m_label(std::move(label))
{
    m_freeBytes = freeBytes;
    m_totalBytes = totalBytes;
}

bool LogicalDrive::Equals(const BaseStorage& other) const
{
    const auto* drive = dynamic_cast<const LogicalDrive*>(&other);
    return BaseStorage::Equals(other) && drive != nullptr && drive->m_root == m_root && drive->m_label == m_label;
}
