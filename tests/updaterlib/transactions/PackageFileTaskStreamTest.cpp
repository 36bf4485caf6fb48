/*
 * Checks that PackageFileTaskStream, an output stream over a common::file::File, yields a digest
 * only for writes that ran in one line from the file's start, and that such a digest carries the
 * written byte count and the MD5 of the bytes on disk. Each case opens a fresh file in its own
 * temporary folder, hands the file to the stream, runs its writes, and takes FinishDigest while
 * the stream still exists. The expected digest is computed independently by DigestOf over the
 * bytes read back with ReadAll.
 */
#include "libs/common/file/File.h"
#include "support/TempFolder.h"
#include "updaterlib/PackageFileTaskStream.h"
#include "velmarlib/system/Md5.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace updaterlib::test
{
namespace
{

// MD5Final must run before MD5Digest reads the result; the empty string still gives a valid
// digest.
std::array<uint8_t, 16> DigestOf(const std::string& bytes)
{
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    velmarlib::core::MD5Update(context, bytes.data(), bytes.size());
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5Digest(context);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads in binary through stream-buffer iterators, so NUL bytes in the file are kept.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The digest a download stream keeps stands for the file exactly when the writes ran in one line from
// its start; then it is the digest of the file's bytes.
TEST(PackageFileTaskStreamTest, DigestOfTheWrittenBytesOnlyWhileTheyRunInOneLine)
{
    struct Case
    {
        const char* name;
        std::function<void(std::ostream&)> write;
        bool digest;
    };
    // Fills 300000 bytes with a repeating pattern of values 0 to 250 so that any byte written at
    // the wrong offset changes the digest.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7919 % 251);
    const Case cases[] = {
        {"nothing", [](std::ostream&) {}, true},
        {"chunks and single bytes",
         [&big](std::ostream& out)
         {
             // Mixes bulk writes with a single put; the file ends up 300001 bytes long.
             out.write(big.data(), 16384);
             out.put('x');
             out.write(big.data() + 16384, static_cast<std::streamsize>(big.size() - 16384));
         },
         true},
        {"position asked between writes",
         [&big](std::ostream& out)
         {
             out.write(big.data(), 1000);
             ASSERT_EQ(out.tellp(), std::streampos(1000));
             // Seeking to the position already reached does not break the line, so the digest
             // survives.
             out.seekp(1000);
             out.write(big.data() + 1000, 5000);
         },
         true},
        {"rewound and written over",
         [&big](std::ostream& out)
         {
             out.write(big.data(), 1000);
             // Rewinding to 0 and overwriting means the running digest no longer matches the file.
             out.seekp(0);
             out.write("over", 4);
         },
         false},
        {"moved past the end",
         [&big](std::ostream& out)
         {
             out.write(big.data(), 10);
             // Seeking from 10 to 100 leaves a gap, which also ends the digest.
             out.seekp(100);
             out.write(big.data(), 10);
         },
         false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        tv::test::TempFolder folder("download-stream");
        const std::string path = folder.File("file.bin");
        common::file::File file(common::string::BasicStringRef(path.data(), path.size()));
        ASSERT_TRUE(file.privOpen(common::file::File::kModeCreate));
        std::optional<PackageFileTaskStream::Digest> digest;
        {
            // The stream is destroyed at the end of this block, before the file is read back.
            PackageFileTaskStream stream(std::move(file));
            test.write(stream);
            ASSERT_TRUE(stream.good());
            // The digest is taken while the stream is still alive.
            digest = stream.FinishDigest();
        }
        ASSERT_EQ(digest.has_value(), test.digest);
        if (digest)
        {
            const std::string written = ReadAll(path);
            EXPECT_EQ(digest->bytes, written.size());
            EXPECT_EQ(digest->md5, DigestOf(written));
        }
    }
}

} // namespace
} // namespace updaterlib::test
