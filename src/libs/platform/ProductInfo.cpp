#include "libs/platform/ProductInfo.h"

#include <unistd.h>

#include <vector>

namespace platform
{

std::string GetExecutablePath()
{
    // readlink does not say how long the target is, so grow the buffer until the result fits.
    std::vector<char> buffer(256);
    for (;;)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
        {
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size())
        {
            return std::string(buffer.data(), static_cast<size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

const char* GetProductVersion()
{
    return TV_PRODUCT_VERSION;
}

} // namespace platform
