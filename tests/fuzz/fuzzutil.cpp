/*
 * Gives fuzz targets scratch files, a way back from the library's fatal exit and consistency
 * checks on models. The folder path is kept from its creation until the exit handler reads it. The
 * caller must fill the jump buffer before a hooked failure uses it. File errors and broken models
 * end in abort, which a fuzzer reports as a crash.
 */
#include "tests/fuzz/fuzzutil.h"

#include "kro/kro_internal.h"

#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

jmp_buf fuzzBack;

// Kept here because an atexit handler takes no argument.
static std::string folder;

static int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

static void removeFolder()
{
    // FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS does not
    // follow symbolic links.
    nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string fuzzFolder(const char* name)
{
    // Every input rewrites files, and on a disk each rewrite waits for the disk: memory-backed /dev/shm
    // runs several times faster, where there is one and TMPDIR names no other place.
    const char* tmp = getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(tmp) + "/" + name + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
    {
        perror("mkdtemp");
        abort();
    }
    folder = pattern;
    atexit(removeFolder);
    return folder;
}

void fuzzWrite(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    // Buffered bytes may fail to reach the file until fclose, so its result counts too.
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
}

static void failed()
{
    longjmp(fuzzBack, 1);
}

void fuzzCatch()
{
    kroFailHook = failed;
}

void fuzzRelease()
{
    kroFailHook = nullptr;
}

void fuzzCheckModel(const _KROmodel* model)
{
    if (!model->vertices)
        abort();
    for (GLuint i = 0; i < model->trianglecount; i++)
        for (int k = 0; k < 3; k++)
        {
            // Corner indices start at 1; 0 is refused for vertices but means none for the others.
            const _KROtriangle& t = model->triangles[i];
            if (t.vertexidx[k] < 1 || t.vertexidx[k] > model->vertexcount || t.normalidx[k] > model->normalcount ||
                t.texcoordidx[k] > model->texcoordcount || t.facetnormidx > model->facetnormcount)
                abort();
        }
    if (model->materials ? model->materialcount < 1 : model->materialcount != 0)
        abort();
    // Counts listings per triangle: 0 is a triangle in no group, 2 one listed twice, and both
    // abort below.
    std::vector<int> listed(model->trianglecount, 0);
    for (_KROgroup* g = model->groups; g; g = g->next)
    {
        if (!g->name || (model->materials ? g->material >= model->materialcount : g->material != 0))
            abort();
        for (GLuint i = 0; i < g->trianglecount; i++)
        {
            if (g->triangleidx[i] >= model->trianglecount)
                abort();
            listed[g->triangleidx[i]]++;
        }
    }
    for (int n : listed)
        if (n != 1)
            abort();
}

void fuzzCheckNumbers(const GLfloat* values, size_t count, const char* what)
{
    // Infinities pass.
    for (size_t i = 0; i < count; i++)
        if (isnan(values[i]))
        {
            fprintf(stderr, "not a number in the %s at %zu\n", what, i);
            abort();
        }
}
