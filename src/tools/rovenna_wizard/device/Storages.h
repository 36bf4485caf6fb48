#pragma once

#include <cstdint>
#include <string>

// The storages the user can install to: a removable drive of the PC or a storage of the connected
// device. Plain values; copies copy every field.
class BaseStorage
{
public:
    static constexpr std::int32_t kLogicalDrive = 1;
    static constexpr std::int32_t kMountPoint = 2;

    explicit BaseStorage(std::int32_t kind) : m_kind(kind) {}
    virtual ~BaseStorage() = default;
    BaseStorage(const BaseStorage&) = default;
    BaseStorage& operator=(const BaseStorage&) = default;

    // Same kind (and, in the derived storages, the same identifying strings).
    virtual bool Equals(const BaseStorage& other) const { return m_kind == other.m_kind; }

    std::int32_t m_kind;
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_freeBytes = 0;
};

// A storage of the connected device, such as "\" or "\Storage Card".
class MountPoint : public BaseStorage
{
public:
    MountPoint() : BaseStorage(kMountPoint) {}
    MountPoint(std::string path, std::uint64_t freeBytes, std::uint64_t totalBytes);

    bool Equals(const BaseStorage& other) const override;

    std::string m_path;
};

// A removable drive of the PC: its mount folder as the root and the folder's name as its label.
class LogicalDrive : public BaseStorage
{
public:
    LogicalDrive() : BaseStorage(kLogicalDrive) {}
    LogicalDrive(std::string root, std::string label, std::uint64_t freeBytes, std::uint64_t totalBytes);

    bool Equals(const BaseStorage& other) const override;

    std::string m_root;
    std::string m_label;
};
