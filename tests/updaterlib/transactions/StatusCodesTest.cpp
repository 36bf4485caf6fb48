#include "updaterlib/StatusCodes.h"
#include "updaterlib/ServiceEvents.h"

#include <gtest/gtest.h>

namespace updaterlib
{
namespace
{

TEST(StatusCodesTest, TaskErrorsMapToStatusCodes)
{
    const struct
    {
        TaskError error;
        int32_t code;
    } cases[] = {
        {TaskError::Success(), 0},  {TaskError::Cancelled(), 22},   {TaskError::Make(1, 404), 6},
        {TaskError::Make(2, 0), 6}, {TaskError::Make(3, 1027), 19}, {TaskError::Make(4, 5), 20},
        {TaskError::Make(5, 4), 8}, {TaskError::Make(6, 0), 17},    {TaskError::Make(9, 0), 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusCodeFromTaskError(c.error), c.code) << c.error.category;
}

TEST(StatusCodesTest, PrepareMessagesComeBackUntranslated)
{
    const struct
    {
        int32_t code;
        const char* text;
    } cases[] = {
        {1, "internal error"},
        {8, "internal error"},
        {16, "internal error"},
        {6, "download failed"},
        {17, "something went wrong and we don't know what"},
        {19, "file integrity check failed"},
        {20, "I/O"},
        {21, "not enough free space"},
        {22, "cancelled"},
        {24, "unknown"},
        {0, ""},
        {7, ""},
        {14, ""},
        {23, ""},
        {99, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareMessageText(c.code), c.text) << c.code;
}

TEST(StatusCodesTest, ProgressEventCopiesEveryField)
{
    ProgressEvent event(kProgressDownload, nullptr, 7, 9);
    EXPECT_TRUE(event.text.IsEmpty());
    EXPECT_EQ(event.second, 0u);
    EXPECT_EQ(event.fourth, 0u);
    event.second = 3;
    event.fourth = 4;
    event.text = "maps/de.map";
    const ProgressEvent copy(event);
    EXPECT_EQ(copy.kind, kProgressDownload);
    EXPECT_EQ(copy.first, 7u);
    EXPECT_EQ(copy.second, 3u);
    EXPECT_EQ(copy.third, 9u);
    EXPECT_EQ(copy.fourth, 4u);
    EXPECT_STREQ(copy.text.c_str(), "maps/de.map");
}

} // namespace
} // namespace updaterlib
