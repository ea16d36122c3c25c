// Arbitrary bytes as an OBJ file, read with kroReadOBJ on one thread and again over chunks on several,
// which must give the same outcome and the same model. Each input is written to a private temporary
// file beside a material library, so that library statements can find one. The reader's fatal exits
// (unknown keywords, missing libraries, corner indices outside their arrays) are expected outcomes: the
// fail hook jumps back here instead of ending the process. The reader releases everything it holds
// before it fails, so leak detection stays on.
#include "kro/kro_internal.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string folder;
static std::string model;
static jmp_buf back;

static void failed()
{
    longjmp(back, 1);
}

static void writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
}

static void removeFolder()
{
    unlink(model.c_str());
    unlink((folder + "/lib.mtl").c_str());
    unlink((folder + "/mtl").c_str());
    rmdir(folder.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kro_readobj_fuzz.XXXXXX";
    if (!mkdtemp(pattern))
    {
        perror("mkdtemp");
        abort();
    }
    folder = pattern;
    model = folder + "/model.obj";
    // Libraries under the names the seeds use, "lib.mtl" and the bare "mtl".
    const char library[] = "# library\nKd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 1 1 1\nNs 500\nNi 1.45\n"
                           "newmtl blue\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl late\n";
    writeFile(folder + "/lib.mtl", library, sizeof library - 1);
    writeFile(folder + "/mtl", library, sizeof library - 1);
    atexit(removeFolder);
    return 0;
}

// The model, or null where the read ended the program.
static _KROmodel* readModel(int threads, size_t chunk)
{
    kroSetThreads(threads);
    kroChunkBytes = chunk;
    _KROmodel* volatile read = nullptr;
    kroFailHook = failed;
    if (setjmp(back) == 0)
        read = kroReadOBJ(model.c_str());
    kroFailHook = nullptr;
    kroChunkBytes = (size_t)1 << 20;
    kroSetThreads(0);
    return read;
}

// Every index the reader stored must lie inside its array, and every triangle be listed by one group.
static void checkModel(const _KROmodel* read)
{
    for (GLuint i = 0; i < read->trianglecount; i++)
        for (int k = 0; k < 3; k++)
        {
            const _KROtriangle& t = read->triangles[i];
            if (t.vertexidx[k] < 1 || t.vertexidx[k] > read->vertexcount || t.normalidx[k] > read->normalcount ||
                t.texcoordidx[k] > read->texcoordcount)
                abort();
        }
    GLuint listed = 0;
    for (_KROgroup* g = read->groups; g; g = g->next)
    {
        listed += g->trianglecount;
        if (read->materials ? g->material >= read->materialcount : g->material != 0)
            abort();
    }
    if (listed != read->trianglecount)
        abort();
}

static bool sameBytes(const void* a, const void* b, size_t n)
{
    return (a == nullptr) == (b == nullptr) && (!a || memcmp(a, b, n) == 0);
}

static bool sameText(const char* a, const char* b)
{
    return (a == nullptr) == (b == nullptr) && (!a || strcmp(a, b) == 0);
}

// The two reads' models, the same byte for byte (slot 0 of each array is spare and not compared).
static bool sameModel(const _KROmodel* a, const _KROmodel* b)
{
    if (a->vertexcount != b->vertexcount || a->normalcount != b->normalcount || a->texcoordcount != b->texcoordcount ||
        a->trianglecount != b->trianglecount || a->materialcount != b->materialcount || a->groupcount != b->groupcount ||
        !sameText(a->mtllib, b->mtllib))
        return false;
    if (!sameBytes(a->vertices + 3, b->vertices + 3, 3 * sizeof(GLfloat) * a->vertexcount) ||
        (a->normals && !sameBytes(a->normals + 3, b->normals + 3, 3 * sizeof(GLfloat) * a->normalcount)) ||
        (a->texcoords && !sameBytes(a->texcoords + 2, b->texcoords + 2, 2 * sizeof(GLfloat) * a->texcoordcount)) ||
        (a->normals == nullptr) != (b->normals == nullptr) || (a->texcoords == nullptr) != (b->texcoords == nullptr) ||
        !sameBytes(a->triangles, b->triangles, sizeof(_KROtriangle) * a->trianglecount))
        return false;
    for (GLuint i = 0; a->materials && i < a->materialcount; i++)
        if (!sameText(a->materials[i].name, b->materials[i].name) ||
            memcmp(a->materials[i].diffuse, b->materials[i].diffuse, sizeof(GLfloat) * 13) != 0)
            return false;
    for (_KROgroup *g = a->groups, *h = b->groups; g && h; g = g->next, h = h->next)
        if (strcmp(g->name, h->name) != 0 || g->material != h->material || g->trianglecount != h->trianglecount ||
            !sameBytes(g->triangleidx, h->triangleidx, sizeof(GLuint) * g->trianglecount))
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeFile(model, data, size);
    _KROmodel* one = readModel(1, (size_t)1 << 20);
    // Boundaries as dense as a few bytes apart, changing with the input.
    _KROmodel* many = readModel(3, 1 + size % 5);
    if ((one == nullptr) != (many == nullptr))
        abort();
    if (one)
    {
        checkModel(one);
        if (!sameModel(one, many))
            abort();
        kroDelete(one);
        kroDelete(many);
    }
    return 0;
}
