/*
 * Collects a file's bytes, untranslated, in chunks of up to 64 KiB.
 */
#include "tests/files.h"

#include <stdio.h>

std::string readfile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[65536];
    size_t n;
    // Zero means end or error; bytes already read stay.
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}
