// Arbitrary bytes read as an OBJ model, written with the exact writer (the library's text carried over,
// as the tool does) and read back: the second model must be the first, to the bit, and writing it again
// must give the same bytes. Materials are compared by name, since "usemtl" names them; a library that
// names two materials alike, or a group name the format cannot carry, is allowed to differ there.
// The same bytes read fully go the same way: the second full reading must hold the first's geometry,
// faces, lines, points, colours, weights, names and stretches to the bit (its libraries are the one the
// output names, so materials are compared by the names the stretches select).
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
#include <vector>

static std::string input;
static std::string output;
static std::string library; // the text of every library beside the input and the output

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = fuzzFolder("kro_exact_fuzz");
    input = folder + "/model.obj";
    const char text[] = "# library\nKd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 1 1 1\nNs 500\nmap_Kd -o 1 2 3 red.png\n"
                        "newmtl blue\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl red\nnewmtl late\n";
    library.assign(text, sizeof text - 1);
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

static void sameNumbers(const GLuint* a, const GLuint* b, size_t count)
{
    if (count && (!a || !b || memcmp(a, b, count * sizeof(GLuint)) != 0))
        abort();
}

static void sameNames(char* const* a, char* const* b, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (!a[i] != !b[i] || (a[i] && strcmp(a[i], b[i]) != 0))
            abort();
}

static const char* materialName(const _KROmodel* model, GLuint m)
{
    // Entry 0 is "default" in every table; a model without one selects nothing else.
    return model->materials && m < model->materialcount ? model->materials[m].name : m == 0 ? "default"
                                                                                            : "";
}

// Whether the output's library, a copy of the one text beside the input, reads as the input's did: the
// input names none, or one of the copies.
static bool sameLibraries(const _KROmodel* model)
{
    const _KROfull* full = model->full;
    return full->librarycount == 0 || (full->librarycount == 1 && full->librarytexts[0] && library == full->librarytexts[0]);
}

// A name can end in a backslash only at the end of a file, where no line follows for it to join: the
// writer, which ends every line, writes such a name without it.
static bool backslashed(char* const* names, size_t from, size_t to)
{
    for (size_t i = from; i < to; i++)
        if (names[i] && *names[i] && names[i][strlen(names[i]) - 1] == '\\')
            return true;
    return false;
}

static bool writableNames(const _KROmodel* a)
{
    const _KROfull* x = a->full;
    bool names = !backslashed(x->objects, 1, (size_t)x->objectcount + 1) && !backslashed(x->groupsets, 1, (size_t)x->groupsetcount + 1);
    for (GLuint m = 0; names && m < a->materialcount; m++)
        names = !backslashed(&a->materials[m].name, 0, 1);
    return names;
}

static void expectSameFull(const _KROmodel* a, const _KROmodel* b)
{
    const _KROfull *x = a->full, *y = b->full;
    bool names = writableNames(a);
    if (a->vertexcount != b->vertexcount || a->normalcount != b->normalcount || a->texcoordcount != b->texcoordcount ||
        a->trianglecount != b->trianglecount || x->facecount != y->facecount || x->linecount != y->linecount ||
        x->pointcount != y->pointcount || x->reversed != y->reversed)
        abort();
    if (names && (x->objectcount != y->objectcount || x->groupsetcount != y->groupsetcount || x->stretchcount != y->stretchcount))
        abort();
    sameBits(a->vertices + 3, b->vertices + 3, 3 * (size_t)a->vertexcount);
    if (a->normalcount)
        sameBits(a->normals + 3, b->normals + 3, 3 * (size_t)a->normalcount);
    if (a->texcoordcount)
        sameBits(a->texcoords + 2, b->texcoords + 2, 2 * (size_t)a->texcoordcount);
    if (!x->facetriangles != !y->facetriangles)
        abort();
    sameNumbers(x->facetriangles, y->facetriangles, x->facetriangles ? x->facecount + 1 : 0);
    // Every face with the same corners, whole in both. The reading cuts a face whose vertices come
    // after it as its fan, and the same face with its vertices before it by its ears, and the output
    // gives every vertex first: where the cuts differ, only the faces can be compared.
    std::vector<GLuint> one(3 * 64), two(3 * 64);
    for (GLuint f = 0; f < x->facecount; f++)
    {
        bool first, second;
        GLuint n = kroFaceCorners((_KROmodel*)a, f, one.data(), 64, &first);
        if (n != kroFaceCorners((_KROmodel*)b, f, two.data(), 64, &second) || !first || !second ||
            memcmp(one.data(), two.data(), 3 * sizeof(GLuint) * (n < 64 ? n : 64)) != 0)
            abort();
    }
    bool cut = x->polygoncount == y->polygoncount;
    for (GLuint i = 0; cut && i < x->polygoncount; i++)
        cut = x->polygonfaces[i] == y->polygonfaces[i] && x->polygonstart[i + 1] == y->polygonstart[i + 1];
    cut = cut && (!x->polygoncount || memcmp(x->polygoncorners, y->polygoncorners, x->polygonstart[x->polygoncount] * sizeof(GLuint)) == 0);
    if (cut && memcmp(a->triangles, b->triangles, a->trianglecount * sizeof(_KROtriangle)) != 0)
        abort();
    sameNumbers(x->linestart, y->linestart, x->linestart ? x->linecount + 1 : 0);
    sameNumbers(x->linecorners, y->linecorners, x->linestart ? 2 * (size_t)x->linestart[x->linecount] : 0);
    sameNumbers(x->pointstart, y->pointstart, x->pointstart ? x->pointcount + 1 : 0);
    sameNumbers(x->points, y->points, x->pointstart ? x->pointstart[x->pointcount] : 0);
    if (!x->colors != !y->colors || !x->weights != !y->weights)
        abort();
    if (x->colors)
        sameBits(x->colors + 3, y->colors + 3, 3 * (size_t)a->vertexcount);
    if (x->weights)
        sameBits(x->weights + 1, y->weights + 1, a->vertexcount);
    if (!names)
        return;
    sameNames(x->objects, y->objects, (size_t)x->objectcount + 1);
    sameNames(x->groupsets, y->groupsets, (size_t)x->groupsetcount + 1);
    if (sameLibraries(a))
    {
        if (a->materialcount != b->materialcount)
            abort();
        for (GLuint m = 0; m < a->materialcount; m++)
            if (strcmp(a->materials[m].name, b->materials[m].name) != 0)
                abort();
    }
    for (GLuint s = 0; s < x->stretchcount; s++)
    {
        const _KROstretch &p = x->stretches[s], &q = y->stretches[s];
        if (p.face != q.face || p.line != q.line || p.point != q.point || p.object != q.object || p.groups != q.groups ||
            p.smoothing != q.smoothing || strcmp(materialName(a, p.material), materialName(b, q.material)) != 0)
            abort();
    }
}

// The full reading of the input, written and read fully again.
static void fullRoundTrip()
{
    char error[512];
    _KROmodel* first = kroReadOBJFull(input.c_str(), input.c_str(), error, sizeof error);
    if (!first)
        return;
    GLuint mode = KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL;
    std::string once = writeExact(first, mode);
    _KROmodel* back = kroReadOBJFull(output.c_str(), output.c_str(), error, sizeof error);
    if (!back)
    {
        fprintf(stderr, "the written file is refused: %s\n", error);
        abort();
    }
    expectSameFull(first, back);
    if (sameLibraries(first) && writableNames(first) && writeExact(back, mode) != once)
        abort();
    kroDelete(back);
    kroDelete(first);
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
    fullRoundTrip();
    return 0;
}
