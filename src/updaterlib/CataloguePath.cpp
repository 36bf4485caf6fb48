#include "updaterlib/CataloguePath.h"

namespace updaterlib
{

bool IsSafeCataloguePath(std::string_view path, bool allowEmpty)
{
    if (path.empty())
        return allowEmpty;
    if (path.front() == '/' || path.front() == '\\')
        return false;
    if (path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool HasSafeFilePaths(const Package& package, std::string& reason)
{
    for (const PackageFile& file : package.files)
    {
        if (!IsSafeCataloguePath(file.filePath, false))
        {
            reason = "unsafe file path '" + file.filePath + "'";
            return false;
        }
        if (!IsSafeCataloguePath(file.targetDir, true))
        {
            reason = "unsafe target folder '" + file.targetDir + "'";
            return false;
        }
    }
    return true;
}

} // namespace updaterlib
