#include "kro/kro_internal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/testutil.h"

// One test hands the reader a size that malloc cannot give; the address sanitizer must then return null
// as the C library does, not stop the program.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace
{
// 4 x 2 pixels whose bytes look like header text (digits, blanks, line ends, "#"), so that a reader that
// takes them for header lines or stops at them shows it.
const std::string pixels("1 2\n#\n255\n\r\0\xff\x80 9 9\n#x\n\0\x01\x7f", 24);

struct Read
{
    GLubyte* image;
    int width, height;
    std::string messages;
};

Read readppm(const std::string& path)
{
    Read r = {nullptr, -7, -7, ""};
    testing::internal::CaptureStderr();
    r.image = kroReadPPM(path.c_str(), &r.width, &r.height);
    r.messages = testing::internal::GetCapturedStderr();
    return r;
}

// Feeds text to the reader through a pipe, which cannot be measured before it is read.
Read readfifo(const std::string& dir, const std::string& text)
{
    signal(SIGPIPE, SIG_IGN);
    std::string path = dir + "/pipe.ppm";
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&]
                       {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0)
        {
            EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
            close(fd);
        } });
    Read r = readppm(path);
    writer.join();
    return r;
}
} // namespace

// The header's three values on one, two or three lines, with comments and blank lines between them.
TEST(ReadPPM, HeaderForms)
{
    const struct
    {
        const char* what;
        std::string header;
    } rows[] = {
        {"comment, then width and height, then maximum", "P6\n# made by hand\n4 2\n255\n"},
        {"three lines", "P6\n4\n2\n255\n"},
        {"one line", "P6\n4 2 255\n"},
        {"blank lines between", "P6\n\n4 2\n\n255\n"},
        {"a value, then a hash and text: the value counts", "P6\n4 2 255 # note\n"},
        {"text after a value is not read for more values", "P6\n4 # 9 9\n2 255\n"},
        {"carriage returns", "P6\r\n4 2\r\n255\r\n"},
        // Values on the magic number's own line, as some writers put them.
        {"all on the magic line", "P6 4 2 255\n"},
        {"width on the magic line", "P6 4\n2\n255\n"},
        {"width and height on the magic line", "P6\t4 2\n# comment\n255\n"},
        {"a comment on the magic line", "P6 # made by hand\n4 2 255\n"},
        // A comment longer than one read: its remainder is scanned as a header line and holds the values.
        {"long comment", "P6\n#" + std::string(68, 'x') + " 4 2 255\n"},
        {"maximum below 255", "P6\n4 2 1\n"},
    };
    std::string dir = testdir();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Trailing bytes after the pixel block are not read.
        Read r = readppm(testfile(dir, "in.ppm", row.header + pixels + "more"));
        ASSERT_TRUE(r.image) << r.messages;
        EXPECT_EQ(r.messages, "");
        EXPECT_EQ(r.width, 4);
        EXPECT_EQ(r.height, 2);
        EXPECT_EQ(std::string((const char*)r.image, 24), pixels);
        free(r.image);
    }
}

TEST(ReadPPM, LargeImageInOneBlock)
{
    std::string block;
    for (int i = 0; i < 640 * 480 * 3; i++)
        block += (char)(i * 7 % 251);
    std::string dir = testdir();
    Read r = readppm(testfile(dir, "large.ppm", "P6\n640 480\n255\n" + block));
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(std::string((const char*)r.image, block.size()), block);
    free(r.image);
}

// Every refusal: null, its own message on standard error, and the sizes left as they were.
TEST(ReadPPM, RefusedFiles)
{
    std::string dir = testdir();
    const struct
    {
        const char* what;
        std::string text;
        std::string message; // after "<path>: "
    } rows[] = {
        {"plain pixmap", "P3\n4 2\n255\n1 2 3\n", "Not a raw PPM file\n"},
        {"lower-case magic", "p6\n4 2 255\n" + pixels, "Not a raw PPM file\n"},
        {"empty file", "", "Not a raw PPM file\n"},
        {"one byte", "P", "Not a raw PPM file\n"},
        {"no values", "P6\n", "PPM header ends before width, height and maximum sample value\n"},
        {"comments only", "P6\n# a\n# b\n", "PPM header ends before width, height and maximum sample value\n"},
        {"no maximum", "P6\n4 2\n", "PPM header ends before width, height and maximum sample value\n"},
        {"no line end", "P6 4 2", "PPM header ends before width, height and maximum sample value\n"},
        {"two-byte samples", "P6\n4 2\n65535\n" + pixels + pixels,
         "Maximum sample value 65535 above 255: two-byte samples are not supported\n"},
        {"maximum 256", "P6\n4 2 256\n" + pixels + pixels, "Maximum sample value 256 above 255: two-byte samples are not supported\n"},
        {"zero width", "P6\n0 2 255\n" + pixels, "Image size 0 x 2 is not positive\n"},
        {"zero height", "P6\n4 0 255\n" + pixels, "Image size 4 x 0 is not positive\n"},
        {"negative width", "P6\n-4 2 255\n" + pixels, "Image size -4 x 2 is not positive\n"},
        {"negative height", "P6\n4 -2 255\n" + pixels, "Image size 4 x -2 is not positive\n"},
        {"both negative", "P6\n-4 -2 255\n" + pixels, "Image size -4 x -2 is not positive\n"},
        // A pixel block shorter than the header promises is refused, not padded.
        {"one byte short", "P6\n4 2 255\n" + pixels.substr(0, 23), "Pixel data is short: 23 of 24 bytes\n"},
        {"no pixels", "P6\n4 2 255\n", "Pixel data is short: 0 of 24 bytes\n"},
        // Sizes whose byte count wraps in 32 bits, and the largest there is: refused from the file's
        // length, before anything is allocated.
        {"65536 square", "P6\n65536 65536 255\n" + pixels, "Pixel data is short: 24 of 12884901888 bytes\n"},
        {"largest", "P6\n2147483647 2147483647 255\n" + pixels, "Pixel data is short: 24 of 13835058042397261827 bytes\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::string path = testfile(dir, "bad.ppm", row.text);
        Read r = readppm(path);
        EXPECT_FALSE(r.image);
        free(r.image);
        EXPECT_EQ(r.messages, path + ": " + row.message);
        EXPECT_EQ(r.width, -7);
        EXPECT_EQ(r.height, -7);
    }
}

TEST(ReadPPM, FilesThatCannotBeRead)
{
    std::string dir = testdir();
    Read missing = readppm(dir + "/none.ppm");
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(missing.messages, dir + "/none.ppm: No such file or directory\n");
    EXPECT_EQ(missing.width, -7);
    EXPECT_EQ(missing.height, -7);

    Read folder = readppm(dir);
    EXPECT_FALSE(folder.image);
    EXPECT_EQ(folder.messages, dir + ": Is a directory\n");
    EXPECT_EQ(folder.width, -7);
}

// A pipe cannot say how much is left, so the read itself must catch a short block, and a size beyond
// memory must fail at the allocation without harm.
TEST(ReadPPM, PipesAreReadWithoutMeasuring)
{
    std::string dir = testdir();
    Read whole = readfifo(dir, "P6 4 2 255\n" + pixels);
    ASSERT_TRUE(whole.image) << whole.messages;
    EXPECT_EQ(whole.width, 4);
    EXPECT_EQ(std::string((const char*)whole.image, 24), pixels);
    free(whole.image);

    Read shortblock = readfifo(dir, "P6\n4 2\n255\n" + pixels.substr(0, 10));
    EXPECT_FALSE(shortblock.image);
    EXPECT_EQ(shortblock.messages, dir + "/pipe.ppm: Pixel data is short: 10 of 24 bytes\n");
    EXPECT_EQ(shortblock.width, -7);

    Read huge = readfifo(dir, "P6\n2000000000 2000000000 255\n" + pixels);
    EXPECT_FALSE(huge.image);
    // Under the address sanitizer its own warning about the failed allocation comes first.
    std::string toolarge = dir + "/pipe.ppm: Image of 2000000000 x 2000000000 pixels is too large to allocate\n";
    ASSERT_GE(huge.messages.size(), toolarge.size());
    EXPECT_EQ(huge.messages.substr(huge.messages.size() - toolarge.size()), toolarge) << huge.messages;
    EXPECT_EQ(huge.height, -7);
}
