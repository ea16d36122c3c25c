// The C library's formatted input as the reference for the scanner's numbers, shared by the scanner's
// tests and its fuzz target: a text is read as a stream (fmemopen), so that what "%f" or "%d" takes,
// with the character it gives back, is the stream's position after the read.
#pragma once

#include "kro/kro_internal.h"

#include <stdio.h>

#include <string>

struct ScanReference
{
    bool got;    // a number was converted
    float value; // "%f": the number, or the value it was given when none was
    int index;   // "%d": the same
    long taken;  // characters the read took from the text
};

// One read of "%f" or "%d" from the start of the text; value and index start as 12345.
inline ScanReference scanReference(const char* text, size_t size, bool integer)
{
    ScanReference r = {false, 12345.0f, 12345, (long)size};
    if (size == 0)
        return r;
    FILE* stream = fmemopen((void*)text, size, "r");
    if (!stream)
        return r;
    r.got = (integer ? fscanf(stream, "%d", &r.index) : fscanf(stream, "%f", &r.value)) == 1;
    r.taken = ftell(stream);
    fclose(stream);
    return r;
}

// kroScanLineFloats as the numbers of its line read one by one with "%f": blanks other than the line end
// skipped before each, and null when the line or the text ends first or a number cannot be read; the
// cursor after the blanks that follow the last otherwise.
inline const char* scanLineReference(const char* p, const char* end, GLfloat* values, int count)
{
    for (int i = 0; i < count; i++)
    {
        while (p < end && *p != '\n' && kroSpace(*p))
            p++;
        if (p == end || *p == '\n')
            return nullptr;
        ScanReference r = scanReference(p, (size_t)(end - p), false);
        if (r.got)
            values[i] = r.value;
        p += r.taken;
        if (!r.got)
            return nullptr;
    }
    while (p < end && *p != '\n' && kroSpace(*p))
        p++;
    return p;
}
