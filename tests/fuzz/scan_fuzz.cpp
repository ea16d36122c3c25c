// Arbitrary bytes as text for the scanner's numbers, each read against the C library's formatted input
// (tests/scanref.h), to the bit and to the character: "%f" from every one of the first offsets and then
// number after number as kroScanFloats goes on, the input's lines as kroScanLineFloats reads them, and
// "%d" as the corners read it. A text too short to hold a number too long for strtof's copy lies in a
// block of exactly its size, so that the sanitizers see any read at or past its end; a longer one has a
// zero after it, as the scanner's texts end in the zeros of a mapping's last page, which strtof may read
// after such a number.
#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "tests/scanref.h"

static bool sameFloat(float a, float b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

static void checkFloat(const char* p, const char* end, const char** after)
{
    ScanReference want = scanReference(p, (size_t)(end - p), false);
    GLfloat value = 12345.0f;
    bool got = true;
    *after = kroScanFloat(p, end, &value, &got);
    if (got != want.got || *after - p != want.taken || !sameFloat(value, want.value))
        abort();
}

static void checkInt(const char* p, const char* end)
{
    ScanReference want = scanReference(p, (size_t)(end - p), true);
    int index[3] = {12345, 0, 0}, count;
    const char* after = kroScanCorners(p, end, KRO_CORNER_V, index, nullptr, 1, 0, &count);
    if ((count == 1) != want.got || after - p != want.taken || index[0] != want.index)
        abort();
}

static void checkLine(const char* p, const char* end, int count)
{
    GLfloat want[4] = {1, 2, 3, 4}, values[4] = {1, 2, 3, 4};
    const char* expected = scanLineReference(p, end, want, count);
    const char* after = kroScanLineFloats(p, end, values, count);
    if (after != expected)
        abort();
    for (int i = 0; i < count; i++)
        if (!sameFloat(values[i], want[i]))
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> buffer(data, data + size);
    if (size >= 256)
        buffer.push_back('\0');
    const char* text = buffer.data();
    const char* end = text + size;
    const char* after;
    for (size_t offset = 0; offset < size && offset < 48; offset++)
    {
        checkFloat(text + offset, end, &after);
        checkInt(text + offset, end);
    }
    for (const char* p = text; p<end; p = after> p ? after : p + 1)
        checkFloat(p, end, &after);
    for (const char* p = text; p < end; p = kroSkipLine(p, end))
        checkLine(p, end, 2 + (int)(size % 3));
    return 0;
}
