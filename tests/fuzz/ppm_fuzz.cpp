// libFuzzer target for kroReadPPM. The reader takes a path, so every input goes to a private temporary
// file first; each read must end in an image or a refusal, never in a sanitizer report or a leak.
#include "kro/kro.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

static std::string dir;
static std::string path;

static void removefiles()
{
    unlink(path.c_str());
    rmdir(dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ppmfuzz.XXXXXX";
    if (!mkdtemp(pattern.data()))
    {
        perror("mkdtemp");
        abort();
    }
    dir = pattern;
    path = dir + "/input.ppm";
    atexit(removefiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }

    int width = -1;
    int height = -1;
    GLubyte* image = kroReadPPM(path.c_str(), &width, &height);
    if (image)
    {
        // A returned image must be as large as it says: touch its last byte.
        if (width <= 0 || height <= 0)
            abort();
        volatile GLubyte last = image[(size_t)width * (size_t)height * 3 - 1];
        (void)last;
        free(image);
    }
    else if (width != -1 || height != -1)
        abort();
    return 0;
}
