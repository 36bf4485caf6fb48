#pragma once

#include <string>

namespace reliability
{

// A fresh temporary folder, removed with everything in it (read-only files too) at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace reliability
