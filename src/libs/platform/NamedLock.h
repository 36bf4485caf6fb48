#pragma once

#include <cstddef>
#include <string_view>

namespace platform
{

// An exclusive hold on a name of this computer, for as long as the object lives. The name is the
// address of a socket in the system's abstract namespace: it lies in no folder, so every process that
// asks for it meets the same hold, whatever its environment (runtime or temporary folder, home), its
// user or its working folder. No file is made and no permission applies. The system lets go of the
// hold when the holder's process ends in any way, a killed one included; programs the holder starts do
// not inherit it. Holders in other processes, and other objects in this one, are refused while it is
// held.
class NamedLock
{
public:
    // The longest name the system takes.
    static constexpr std::size_t kMaxNameBytes = 107;

    NamedLock() = default;
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the hold without waiting; false when another holder has it (ERROR_SHARING_VIOLATION), the
    // name is empty or too long (ERROR_INVALID_NAME) or the system refuses (the Windows error code is
    // the last error).
    bool TryLock(std::string_view name);
    bool IsLocked() const { return m_socket >= 0; }
    // Lets go of the hold.
    void Release();

private:
    int m_socket = -1;
};

} // namespace platform
