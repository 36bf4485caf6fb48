/*
 * Checks the two forms WideHolder hands out for a referenced run of bytes. The narrow string is
 * terminated and is copied only when the referenced bytes are not already followed by a
 * terminator. The UTF-16 form is terminated and converted from exactly the referenced bytes.
 */
#include "libs/common/file/WideHolder.h"

#include <gtest/gtest.h>

#include <string>

namespace common::string
{
namespace
{

TEST(WideHolderTest, CStrCopiesOnlyWhenTheTextIsNotTerminated)
{
    const std::string text = "path/to/file";
    WideHolder whole(text);
    EXPECT_EQ(whole.c_str(), text.c_str()) << "a std::string is already terminated";

    // Seven bytes stop in the middle of the string, so the holder has to copy them to add a
    // terminator.
    const BasicStringRef part(text.data(), 7);
    WideHolder copied(part);
    const char* copy = copied.c_str();
    EXPECT_NE(copy, text.data());
    EXPECT_STREQ(copy, "path/to");
    EXPECT_EQ(copied.c_str(), copy) << "the copy is made once";

    // The second argument declares the bytes terminated, so the original pointer comes back
    // without a copy.
    WideHolder flagged(BasicStringRef(text.data(), text.size()), true);
    EXPECT_EQ(flagged.c_str(), text.data());

    WideHolder empty(BasicStringRef{});
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(WideHolderTest, WStrConvertsToTerminatedUtf16)
{
    const struct
    {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
        {"\xF0\x9D\x84\x9E!", u"\U0001D11E!"},
        {"x\xFFy", u"x\uFFFDy"},
    };
    // The cases cover empty text, ASCII, non-ASCII sequences of several lengths and a byte that is
    // not valid UTF-8, each compared with its listed UTF-16 form.
    for (const auto& c : cases)
    {
        WideHolder holder(BasicStringRef(c.utf8.data(), c.utf8.size()));
        const char16_t* wide = holder.w_str();
        EXPECT_EQ(std::u16string(wide), c.utf16) << c.utf8;
        // The terminator must sit right after the expected number of UTF-16 units, not just
        // somewhere later.
        EXPECT_EQ(wide[c.utf16.size()], u'\0');
    }
    // Only the referenced bytes are converted, not what follows them.
    const std::string longer = "abcdef";
    WideHolder part(BasicStringRef(longer.data(), 3));
    EXPECT_EQ(std::u16string(part.w_str()), u"abc");
    EXPECT_STREQ(part.c_str(), "abc") << "both forms from one holder";
}

} // namespace
} // namespace common::string
