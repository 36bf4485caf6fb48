/*
 * Table-driven tests of Utf8String's in-place path edits. RunCases applies one member function to
 * each input and checks the returned flag, the resulting bytes and the character count. The count
 * check fails if an edit changes the bytes but leaves Length out of step. AppendPath is checked
 * separately because it takes an argument.
 */
#include "libs/common/string/Utf8String.h"

#include <gtest/gtest.h>

namespace
{

using common::string::Utf8String;

struct PathCase
{
    const char* input;
    bool result;
    const char* expected;
};

// The pointer-to-member type fits every bool-returning, argument-free edit, so ToParentPath,
// ToFileName and RemoveExtension all share this loop.
void RunCases(const PathCase* begin, const PathCase* end, bool (Utf8String::*op)(), const char* name)
{
    for (const PathCase* c = begin; c != end; ++c)
    {
        Utf8String s(c->input);
        EXPECT_EQ((s.*op)(), c->result) << name << "(" << c->input << ")";
        EXPECT_STREQ(s.c_str(), c->expected) << name << "(" << c->input << ")";
        // Length is compared with a fresh count of the expected text, so the stored count must
        // follow the edit.
        EXPECT_EQ(s.Length(), Utf8String::CountChars(c->expected));
    }
}

TEST(Utf8StringPath, ToParentPath)
{
    // A root or a path whose only separator is trailing is left unchanged and returns false.
    // "a/b/" drops its last component but keeps the separator before it. A bare name becomes
    // empty.
    const PathCase cases[] = {
        {"C:/dir/file", true, "C:/dir"}, {"C:/file", true, "C:/"}, {"/file", true, "/"},
        {"a/b/", true, "a/"},            {"name", true, ""},       {"", false, ""},
        {"/", false, "/"},               {"a/", false, "a/"},      {"//", true, "/"},
        {"\xC3\xA9/\xC3\xA8/x", true, "\xC3\xA9/\xC3\xA8"},
    };
    RunCases(std::begin(cases), std::end(cases), &Utf8String::ToParentPath, "ToParentPath");
}

TEST(Utf8StringPath, ToFileName)
{
    const PathCase cases[] = {
        {"a/b", true, "b"},     {"ab", false, "ab"},       {"dir/", false, "dir/"},
        {"a/b/", true, "b"},    {"abc", true, "abc"},      {"/x/\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
        {"x/", false, "x/"},
    };
    RunCases(std::begin(cases), std::end(cases), &Utf8String::ToFileName, "ToFileName");
}

TEST(Utf8StringPath, RemoveExtension)
{
    // Only a dot in the last component starts an extension, and only the last extension is
    // removed. A name that begins with its only dot keeps it.
    const PathCase cases[] = {
        {"a.b", true, "a"},           {"dir.d/file", false, "dir.d/file"}, {".x", false, ".x"},
        {"dir", false, "dir"},        {"a/b.tar.gz", true, "a/b.tar"},     {"d.x/f.y", true, "d.x/f"},
    };
    RunCases(std::begin(cases), std::end(cases), &Utf8String::RemoveExtension, "RemoveExtension");
}

TEST(Utf8StringPath, AppendPath)
{
    struct Case
    {
        const char* base;
        const char* name;
        const char* expected;
    };
    // A '/' is inserted only when the base is non-empty and does not already end in one. The
    // Latin-1 byte 0xE9 in the name is stored as two UTF-8 bytes.
    const Case cases[] = {
        {"dir", "file", "dir/file"}, {"dir/", "file", "dir/file"}, {"", "file", "file"},
        {"dir", "Caf\xE9", "dir/Caf\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        Utf8String s(c.base);
        EXPECT_TRUE(s.AppendPath(c.name));
        EXPECT_STREQ(s.c_str(), c.expected);
    }
}

} // namespace
