// Arbitrary bytes read as an OBJ model, written with the exact writer (the library's text carried over,
// as the tool does) and read back: the second model must be the first, to the bit, and writing it again
// must give the same bytes. Materials are compared by name, since "usemtl" names them; a library that
// names two materials alike, or a group name the format cannot carry, is allowed to differ there.
#include "tests/files.h"
#include "tests/fuzz/fuzzutil.h"

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

static std::string input;
static std::string output;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = fuzzFolder("kro_exact_fuzz");
    input = folder + "/model.obj";
    const char text[] = "# library\nKd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 1 1 1\nNs 500\nmap_Kd -o 1 2 3 red.png\n"
                        "newmtl blue\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl red\nnewmtl late\n";
    fuzzWrite(folder + "/lib.mtl", text, sizeof text - 1);
    fuzzWrite(folder + "/mtl", text, sizeof text - 1);
    if (mkdir((folder + "/out").c_str(), 0700) != 0)
    {
        perror("mkdir");
        abort();
    }
    output = folder + "/out/model.obj";
    fuzzWrite(folder + "/out/model.mtl", text, sizeof text - 1);
    return 0;
}

static std::string writeExact(_KROmodel* model, GLuint mode)
{
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || kroWriteOBJExact(model, fd, mode, model->mtllib ? "model.mtl" : nullptr) != 0 || close(fd) != 0)
        abort();
    return readfile(output);
}

static void sameBits(const GLfloat* a, const GLfloat* b, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (memcmp(&a[i], &b[i], sizeof(GLfloat)) != 0 && !(isnan(a[i]) && isnan(b[i])))
            abort();
}

// True when no two materials share a name, so that a name selects the entry it came from.
static bool uniqueNames(const _KROmodel* model)
{
    for (GLuint i = 0; i < model->materialcount; i++)
        for (GLuint j = i + 1; j < model->materialcount; j++)
            if (strcmp(model->materials[i].name, model->materials[j].name) == 0)
                return false;
    return true;
}

static void expectSame(const _KROmodel* a, const _KROmodel* b)
{
    fuzzCheckModel(b);
    if (a->vertexcount != b->vertexcount || a->normalcount != b->normalcount || a->texcoordcount != b->texcoordcount ||
        a->trianglecount != b->trianglecount || a->groupcount != b->groupcount || a->materialcount != b->materialcount)
        abort();
    sameBits(a->vertices + 3, b->vertices + 3, 3 * (size_t)a->vertexcount);
    if (a->normalcount)
        sameBits(a->normals + 3, b->normals + 3, 3 * (size_t)a->normalcount);
    if (a->texcoordcount)
        sameBits(a->texcoords + 2, b->texcoords + 2, 2 * (size_t)a->texcoordcount);
    for (GLuint t = 0; t < a->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            if (a->triangles[t].vertexidx[k] != b->triangles[t].vertexidx[k] || a->triangles[t].normalidx[k] != b->triangles[t].normalidx[k] ||
                a->triangles[t].texcoordidx[k] != b->triangles[t].texcoordidx[k])
                abort();
    bool unique = uniqueNames(a);
    for (const _KROgroup *g = a->groups, *h = b->groups; g && h; g = g->next, h = h->next)
    {
        if (strcmp(g->name, h->name) != 0 || g->trianglecount != h->trianglecount ||
            memcmp(g->triangleidx, h->triangleidx, g->trianglecount * sizeof(GLuint)) != 0)
            abort();
        if (a->materials && unique && strcmp(a->materials[g->material].name, b->materials[h->material].name) != 0)
            abort();
    }
    for (GLuint m = 0; m < a->materialcount; m++)
    {
        const _KROmaterial &x = a->materials[m], &y = b->materials[m];
        if (strcmp(x.name, y.name) != 0)
            abort();
        sameBits(x.diffuse, y.diffuse, 4);
        sameBits(x.ambient, y.ambient, 4);
        sameBits(x.specular, y.specular, 4);
        sameBits(&x.shininess, &y.shininess, 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWrite(input, data, size);
    fuzzCatch();
    _KROmodel* volatile first = nullptr;
    _KROmodel* volatile back = nullptr;
    if (setjmp(fuzzBack) == 0)
    {
        first = kroReadOBJ(input.c_str());
        fuzzCheckModel(first);
    }
    if (first)
    {
        // What the exact writer writes must always read: a failure from here on is the writer's.
        if (setjmp(fuzzBack) != 0)
            abort();
        GLuint mode = KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL;
        std::string once = writeExact(first, mode);
        back = kroReadOBJ(output.c_str());
        expectSame(first, back);
        if (writeExact(back, mode) != once)
            abort();
        // The same bytes on one thread as on several.
        kroSetThreads(1);
        std::string alone = writeExact(first, mode);
        kroSetThreads(0);
        if (alone != once)
            abort();
        kroDelete(back);
        kroDelete(first);
    }
    fuzzRelease();
    return 0;
}
