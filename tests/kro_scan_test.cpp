// The scanner's numbers against the C library's formatted input, to the bit and to the character: every
// awkward form in every setting the scanner tells apart (a number that ends the text, and one with room
// after it for the quick read; blanks before it; characters after it that would carry the read on), and
// random text beside them.
#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/scanref.h"

namespace
{
// Forms of "%f" that take every way through the scanner: the quick read and its limits (digits per run,
// digits in all, exponent digits, the float and double conversions and the midpoints between floats),
// and what goes to strtof (hexadecimal, infinities, not-a-number, too many digits, out of range).
const char* const awkwardFloats[] = {
    "0", "-0", "+0", "0.0", "-0.000000", "1", "-1", "+1", "1.5", "-1.5", "1.", "-7.", ".5", "-.5", "+.5", "1.350000", "-0.123456",
    "0.000000e+00", "1.350000e+00", "-9.999799e-01", "2.221313e-03", "1.2345678", "0.12345678", "-0.0022213131",
    "3.3306691e-16", "1234567", "12345678", "123456789", "1234567.5", "12345678.5", "0.1234567890123456",
    "0.12345678901234567", "1.234567890123456789", "12345678901234567890", "0.1000000000000000055511151231257827",
    "16777215", "16777216", "16777217", "33554431", "33554433", "9007199254740993", "1677721.5", "1677721.6",
    "16777215e10", "16777215e-10", "16777215e11", "16777216e-10", "1e10", "1e11", "1e-10", "1e-11", "1e22", "1e23",
    "1e-22", "1e-23", "0.0000000001", "0.00000000001", "3.0e-7", "9.999999e-11", "1e-45", "1e-46", "7e-46",
    "1.4e-45", "1.17549435e-38", "1.1754942e-38", "3.4028235e38", "3.4028236e38", "1e39", "-1e39", "1e-50",
    "8.754053339362144e-02", "6.875753460917622e-04", "5.568188428878784e+00", "2.409736975096166e-03",
    "4.024598048999906e-03", "0.08754053339362144", "1e", "1e+", "1e-", "-1e", "1.5E", "1e5", "1E5", "1e+5", "1e-5",
    "1e0000001", "1e00001", "1e000001", "2.5E-000000000001", "1e123456", "1e-123456", "7e-0000000000000000000045",
    "3e00022", "1e18446744073709551617", "1e99999", "1e100000", "0e99999", "0e100000", "-0e-100000",
    "0.00000000000000000000000000001", "00000000000000000000001", "0000000000000000001.5", "1.5.5", "1e5.3", "1.2.3",
    "1ee5", "1e5e5", "1e+-5", "e5", ".e1", "-.e1", ".", "-", "+", "--1", "+-1", "-+1", "0x", "0X", "0x1", "0X1P-3",
    "0x1.8p1", "0x.8", "0x.", "0xp1", "0x1p", "0x1p+", "0x1p-1074", "-0x10", "+0x1", "0xg", "00x1", "0.x", "0x1.fffffep127",
    "0x1.ffffffp127", "inf", "INF", "-inf", "+inf", "Inf", "infinity", "INFINITY", "-Infinity", "infinit", "infinitx",
    "infx", "in", "i", "nan", "NaN", "-nan", "+NAN", "nan(1)", "na", "nax", "n", "abc", "x1", "-x"};

// What may follow a number: the end of the text (the general read), and, with room after them for the
// quick read, blanks and line ends, and characters that carry "%f" on or stop it.
const std::string room(60, ' ');
const std::string followers[] = {"", " " + room, "\n" + room, "\r\n" + room, " 1.5 2.5\n" + room,
                                 "x" + room, "e" + room, "e+" + room, "5" + room, "." + room,
                                 "-" + room, "p3" + room, "(1)" + room, "ity" + room, std::string("\0", 1) + room,
                                 "\x80" + room, "/2" + room};
const char* const leaders[] = {"", " ", "\t", "  ", " \t", "\n", "\r\n "};

std::string bitsOf(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    char text[16];
    snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The text in a block of exactly its size, so that the sanitizers see any read at or past its end: the
// scanner never makes one, except for a number too long for strtof's copy that ends the text, which may
// read the zeros after a mapping's end.
std::vector<char> exactBlock(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

// kroScanFloat against "%f" on one text.
void expectFloatAsFormattedInput(const std::string& text, bool atEnd = true)
{
    SCOPED_TRACE(testing::Message() << "text \"" << text.substr(0, 80) << "\" (" << text.size() << " characters)");
    std::vector<char> block = exactBlock(atEnd ? text : text + '\0');
    const char* start = block.data();
    ScanReference want = scanReference(start, text.size(), false);
    GLfloat value = 12345.0f;
    bool got = true;
    const char* after = kroScanFloat(start, start + text.size(), &value, &got);
    EXPECT_EQ(got, want.got);
    EXPECT_EQ(after - start, want.taken);
    EXPECT_EQ(bitsOf(value), bitsOf(want.value));
}

void expectLineAsFormattedInput(const std::string& text, int count)
{
    SCOPED_TRACE(testing::Message() << "line \"" << text.substr(0, 80) << "\" (" << text.size() << " characters)");
    GLfloat want[4] = {1, 2, 3, 4}, values[4] = {1, 2, 3, 4};
    std::vector<char> block = exactBlock(text);
    const char* start = block.data();
    const char* end = start + text.size();
    const char* expected = scanLineReference(start, end, want, count);
    const char* after = kroScanLineFloats(start, end, values, count);
    EXPECT_EQ(after ? after - start : -1, expected ? expected - start : -1);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(bitsOf(values[i]), bitsOf(want[i])) << "number " << i;
}

// A random text made mostly of what numbers are made of.
std::string randomText(std::mt19937& rng, size_t longest)
{
    static const char alphabet[] = "0123456789000111999.+-eEe.xXpPaAfFiInNtTy \t\n\r/";
    std::string text(std::uniform_int_distribution<size_t>(1, longest)(rng), ' ');
    for (char& c : text)
        c = alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(rng)];
    return text;
}
} // namespace

TEST(ScanFloat, AwkwardFormsReadAsFormattedInput)
{
    for (const char* number : awkwardFloats)
        for (const char* leader : leaders)
            for (const std::string& follower : followers)
            {
                expectFloatAsFormattedInput(leader + std::string(number) + follower);
                if (testing::Test::HasFailure())
                    return;
            }
}

// Numbers too long for a copy on the stack, and digits on digits past what any mantissa holds.
TEST(ScanFloat, LongNumbersReadAsFormattedInput)
{
    const std::string digits(300, '7');
    const std::string texts[] = {digits, "0." + digits, digits + "e-300", "0x" + digits, "-" + std::string(250, '0') + "1.5",
                                 "1." + std::string(280, '0') + "1", "0x1." + std::string(300, 'f') + "p1"};
    for (const std::string& text : texts)
        for (const std::string& follower : followers)
            expectFloatAsFormattedInput(text + follower, !follower.empty());
}

// Decimals of every length and exponent that mesh files are written with, and their neighbours.
TEST(ScanFloat, PrintedFloatsReadAsFormattedInput)
{
    std::mt19937 rng(31);
    const char* const formats[] = {"%.6f", "%.6e", "%.8g", "%.9g", "%.17g", "%g", "%.3f", "%.12f", "%.1e", "%.15e"};
    for (int i = 0; i < 4000; i++)
    {
        double magnitude = std::pow(10.0, std::uniform_int_distribution<int>(-12, 12)(rng));
        double x = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        char number[64];
        snprintf(number, sizeof number, formats[i % 10], x);
        expectFloatAsFormattedInput(number + followers[1]);
        expectFloatAsFormattedInput(number);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(ScanFloat, RandomTextReadsAsFormattedInput)
{
    std::mt19937 rng(2027);
    for (int i = 0; i < 40000; i++)
    {
        std::string text = randomText(rng, 24);
        expectFloatAsFormattedInput(text);
        expectFloatAsFormattedInput(text + room);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(ScanLineFloats, LinesReadAsTheirNumbersOneByOne)
{
    std::mt19937 rng(7);
    const char* const blanks[] = {" ", "\t", "  ", " \t", "\r", "\n", ""};
    std::uniform_int_distribution<size_t> pickNumber(0, sizeof awkwardFloats / sizeof *awkwardFloats - 1);
    std::uniform_int_distribution<size_t> pickBlank(0, 6);
    for (int i = 0; i < 20000; i++)
    {
        // Mostly numbers of the quick read's forms, after a blank or two, now and then anything at all.
        std::string line;
        int count = 2 + i % 3;
        for (int k = 0; k <= count; k++)
        {
            line += blanks[pickBlank(rng) % (i % 4 == 0 ? 7 : 4)];
            line += i % 5 == 0 ? randomText(rng, 12) : std::string(awkwardFloats[pickNumber(rng) % 80]);
        }
        line += i % 2 ? "\r\n" : "\n";
        expectLineAsFormattedInput(line, count);
        expectLineAsFormattedInput(line + "v 1 2 3\n" + room, count);
        if (testing::Test::HasFailure())
            return;
    }
}

// The full reading's rule for its usual item line, number by number with kroScanFloat: each number a
// whole word of the line that ends in a digit, then only blanks up to the line end.
static const char* lineWordsReference(const char* p, const char* end, GLfloat* values, int count)
{
    for (int i = 0; i < count; i++)
    {
        while (p < end && *p != '\n' && kroSpace(*p))
            p++;
        if (p == end || *p == '\n')
            return nullptr;
        bool got = false;
        p = kroScanFloat(p, end, &values[i], &got);
        if (!got || p == end || !kroSpace(*p) || p[-1] < '0' || p[-1] > '9')
            return nullptr;
    }
    while (p < end && *p != '\n' && kroSpace(*p))
        p++;
    return p < end && *p == '\n' ? p : nullptr;
}

// Words that end in a digit but read short ("1.5.5", "3e5e"), words the read stops within ("1e", "2.",
// "-"), a line that goes on or stops at the text's end, and random text, with room for the quick read and
// without.
TEST(ScanLineWords, LinesReadAsWholeNumberWords)
{
    std::mt19937 rng(11);
    const char* const words[] = {"1.5", "-0.25", "1.350000e+00", "7", "1.5.5", "3e5e", "1e", "2.", "-", "0x1p3", "inf",
                                 "1/2", "1.5#", "0.1234567890123456789", "+.5", "1e-45", "3.4e39"};
    const char* const blanks[] = {" ", "\t", "  ", " \t", "\r", "", "\n"};
    std::uniform_int_distribution<size_t> pickWord(0, sizeof words / sizeof *words - 1);
    for (int i = 0; i < 20000; i++)
    {
        std::string line;
        int count = 2 + i % 2;
        int written = count + (i % 7 == 0) - (i % 11 == 0);
        for (int k = 0; k < written; k++)
        {
            line += blanks[std::uniform_int_distribution<size_t>(0, i % 3 == 0 ? 6 : 3)(rng)];
            line += i % 5 == 0 ? randomText(rng, 10) : std::string(i % 2 ? words[pickWord(rng)] : words[k % 4]);
        }
        line += blanks[i % 4];
        for (const std::string& text : {line, line + "\n", line + "\nv 1 2 3\n" + room})
        {
            SCOPED_TRACE(testing::Message() << "line \"" << text.substr(0, 80) << "\"");
            std::vector<char> block = exactBlock(text);
            const char* start = block.data();
            const char* end = start + text.size();
            GLfloat want[3] = {1, 2, 3}, values[3] = {1, 2, 3};
            const char* expected = lineWordsReference(start, end, want, count);
            const char* after = kroScanLineWords(start, end, values, count);
            ASSERT_EQ(after ? after - start : -1, expected ? expected - start : -1);
            for (int k = 0; expected && k < count; k++)
                ASSERT_EQ(bitsOf(values[k]), bitsOf(want[k])) << "number " << k;
        }
    }
}

// "%d" as the corners read their numbers: one number of form "%d", through the quick read where there
// is room and the general one at the end of the text.
TEST(ScanCorners, NumbersReadAsFormattedInput)
{
    const char* const numbers[] = {"0", "-0", "+0", "1", "-1", "+7", "42", "1234567", "-1234567", "12345678", "-12345678", "123456789",
                                   "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
                                   "4294967297", "99999999999", "9223372036854775807", "9223372036854775808",
                                   "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
                                   "18446744073709551616", "123456789012345678901234567890", "00000000000000000007", "-", "+",
                                   "--1", "+-1", "-+1", "1-", "0x10", "x", "/1", "1/2", "1//2"};
    std::vector<std::string> texts;
    for (const char* number : numbers)
        for (const char* leader : leaders)
            for (const std::string& follower : followers)
                texts.push_back(leader + std::string(number) + follower);
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; i++)
    {
        std::string text = randomText(rng, 14);
        texts.push_back(text);
        texts.push_back(text + room);
    }
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(testing::Message() << "text \"" << text.substr(0, 80) << "\" (" << text.size() << " characters)");
        std::vector<char> block = exactBlock(text);
        const char* start = block.data();
        ScanReference want = scanReference(start, text.size(), true);
        int index[3] = {12345, 0, 0}, count;
        const char* after = kroScanCorners(start, start + text.size(), KRO_CORNER_V, index, nullptr, 1, 0, &count);
        EXPECT_EQ(count == 1, want.got);
        EXPECT_EQ(after - start, want.taken);
        EXPECT_EQ(index[0], want.index);
        if (testing::Test::HasFailure())
            return;
    }
}
