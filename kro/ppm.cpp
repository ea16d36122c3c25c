#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

// Adds the header values that text holds to the count read so far. A line that yields nothing, blank or
// not a number, leaves the count as it was: sscanf's EOF for an empty line is not a value.
static int kroScanPPMHeader(const char* text, int* values, int count)
{
    int got = 0;
    if (count == 0)
        got = sscanf(text, "%d %d %d", &values[0], &values[1], &values[2]);
    else if (count == 1)
        got = sscanf(text, "%d %d", &values[1], &values[2]);
    else
        got = sscanf(text, "%d", &values[2]);
    return got > 0 ? count + got : count;
}

// Reads the magic line and the width, height and maximum sample value into values; false, after a
// message, when the file is not a raw PPM file or ends first. The pixel data begins right after the line
// that held the last value.
static bool kroReadPPMHeader(FILE* file, const char* path, int* values)
{
    char line[70];
    int count = 0;
    bool ended = !fgets(line, sizeof line, file);

    // A directory opens like a file and fails only when read: that is the system's message to give.
    if (ended && ferror(file))
        perror(path);
    else if (ended || strncmp(line, "P6", 2) != 0)
        fprintf(stderr, "%s: Not a raw PPM file\n", path);
    else
    {
        // Writers that put the whole header on one line ("P6 4 2 255") leave no other line to take it
        // from.
        count = kroScanPPMHeader(line + 2, values, 0);
        while (count < 3 && !ended)
        {
            ended = !fgets(line, sizeof line, file);
            if (!ended && line[0] != '#')
                count = kroScanPPMHeader(line, values, count);
        }
        if (ended && ferror(file))
            perror(path);
        else if (ended)
            fprintf(stderr, "%s: PPM header ends before width, height and maximum sample value\n", path);
    }
    return count == 3;
}

// The number of bytes from the current position to the end of the file, or UINT64_MAX when the stream
// cannot tell (a pipe): then only the read itself shows a short file.
static uint64_t kroBytesLeft(FILE* file)
{
    uint64_t left = UINT64_MAX;
    off_t here = ftello(file);
    if (here >= 0 && fseeko(file, 0, SEEK_END) == 0)
    {
        off_t end = ftello(file);
        if (end >= here)
            left = (uint64_t)(end - here);
        if (fseeko(file, here, SEEK_SET) != 0)
            left = 0;
    }
    return left;
}

GLubyte* kroReadPPM(const char* path, int* width, int* height)
{
    GLubyte* image = nullptr;
    int values[3] = {0, 0, 0};
    bool header = false;

    // Each check reports on its own branch; the file is closed and a partial image released below.
    FILE* file = fopen(path, "rb");
    if (!file)
        perror(path);
    else if (!kroReadPPMHeader(file, path, values))
    {
        // Reported by the header reader.
    }
    else if (values[2] > 255)
        fprintf(stderr, "%s: Maximum sample value %d above 255: two-byte samples are not supported\n", path, values[2]);
    else if (values[0] <= 0 || values[1] <= 0)
        fprintf(stderr, "%s: Image size %d x %d is not positive\n", path, values[0], values[1]);
    else
        header = true;

    if (header)
    {
        // Both sides are positive ints, so the unsigned 64-bit product cannot wrap; size_t may still be
        // too narrow for it.
        uint64_t size = (uint64_t)values[0] * (uint64_t)values[1] * 3;
        uint64_t left = 0;
        if (size != (size_t)size)
            fprintf(stderr, "%s: Image of %d x %d pixels is too large to allocate\n", path, values[0], values[1]);
        // A short file is refused before anything is allocated, so a few bytes of header cannot ask
        // for gigabytes of memory.
        else if ((left = kroBytesLeft(file)) < size)
            fprintf(stderr, "%s: Pixel data is short: %llu of %llu bytes\n", path, (unsigned long long)left, (unsigned long long)size);
        else if (!(image = (GLubyte*)kroTryAlloc((size_t)size, 1, false)))
            fprintf(stderr, "%s: Image of %d x %d pixels is too large to allocate\n", path, values[0], values[1]);
        else
        {
            size_t got = fread(image, 1, (size_t)size, file);
            if (got != size)
            {
                if (ferror(file))
                    perror(path);
                else
                    fprintf(stderr, "%s: Pixel data is short: %llu of %llu bytes\n", path, (unsigned long long)got, (unsigned long long)size);
                free(image);
                image = nullptr;
            }
            else
            {
                *width = values[0];
                *height = values[1];
            }
        }
    }

    if (file)
        fclose(file);
    return image;
}
