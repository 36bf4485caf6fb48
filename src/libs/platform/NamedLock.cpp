#include "libs/platform/NamedLock.h"

#include "libs/platform/WindowsError.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform
{

static_assert(NamedLock::kMaxNameBytes + 1 == sizeof(sockaddr_un::sun_path),
              "an abstract address is a zero byte and the name");

NamedLock::~NamedLock()
{
    Release();
}

void NamedLock::Release()
{
    if (!IsLocked())
    {
        return;
    }
    ::close(m_socket);
    m_socket = -1;
}

bool NamedLock::TryLock(std::string_view name)
{
    if (IsLocked())
    {
        return true;
    }
    if (name.empty() || name.size() > kMaxNameBytes)
    {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Closed on exec, so that a program this process starts (the device's agent) never keeps the hold
    // after the holder has ended.
    const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (holder < 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the address in the abstract namespace; its length is that of the name
    // exactly, with no terminator.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(holder, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    {
        const int error = errno;
        ::close(holder);
        SetLastError(error == EADDRINUSE ? ERROR_SHARING_VIOLATION : WindowsErrorFromErrno(error));
        return false;
    }
    m_socket = holder;
    return true;
}

} // namespace platform
