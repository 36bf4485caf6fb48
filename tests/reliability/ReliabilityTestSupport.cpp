/*
 * TempFolder makes a fresh folder under the system temp directory and, on destruction, removes it
 * with everything inside, after first granting the owner full rights on each entry.
 */
#include "ReliabilityTestSupport.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace reliability
{

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-reliability-XXXXXX").string();
    // mkdtemp fills in the six X's in place. A failure is a test expectation failure, not an
    // abort.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
    {
        // Read-only entries made by a test would otherwise stop remove_all; all errors are
        // ignored.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace reliability
