/*
 * Checks that the platform layer reports this test program's absolute path and the version the
 * build defines as TV_PRODUCT_VERSION.
 */
#include "libs/platform/ProductInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ProductInfo, ExecutablePathNamesThisTestProgram)
{
    const std::filesystem::path exe = platform::GetExecutablePath();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.filename(), "test_platform");
    EXPECT_TRUE(std::filesystem::exists(exe));
}

TEST(ProductInfo, VersionIsTheProjectVersion)
{
    EXPECT_STREQ(platform::GetProductVersion(), TV_PRODUCT_VERSION);
}
