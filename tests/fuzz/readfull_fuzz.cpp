// Arbitrary bytes as a model file, read fully in one pass on one thread and again in two rounds over
// chunks as small as a few bytes on several threads, with the faces cut over blocks of a few faces: both
// must refuse with the same message or give the same record, byte for byte, and every index of it must
// lie in its array. Each input is written to a private temporary file beside two material libraries.
// The full reading never ends the program, so no fatal exit is caught here.
#include "tests/fuzz/fuzzutil.h"

#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static std::string model;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = fuzzFolder("kro_readfull_fuzz");
    model = folder + "/model.obj";
    const char library[] = "Kd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nNs 500\nmap_Kd -s 1 1 1 red.ppm\n"
                           "newmtl wood dark\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl late\n";
    const char other[] = "newmtl red\nKd 0 1 0\nnewmtl glass # clear\nd 0.1\n";
    fuzzWrite(folder + "/lib.mtl", library, sizeof library - 1);
    fuzzWrite(folder + "/other.mtl", other, sizeof other - 1);
    return 0;
}

// The model read with the given threads, least chunk and block, or null with the message in error.
static _KROmodel* readModel(int threads, size_t chunk, size_t block, std::string* error)
{
    kroSetThreads(threads);
    kroFullChunkBytes = chunk;
    kroFullFaceBlock = block;
    char message[512];
    _KROmodel* read = kroReadOBJFull(model.c_str(), model.c_str(), message, sizeof message);
    kroFullChunkBytes = (size_t)1 << 20;
    kroFullFaceBlock = 16384;
    kroSetThreads(0);
    *error = message;
    if (!read && !*message)
        abort();
    return read;
}

static void add(std::string* out, const void* data, size_t bytes)
{
    if (bytes && !data)
        abort();
    out->append((const char*)&bytes, sizeof bytes);
    if (data)
        out->append((const char*)data, bytes);
}

static void addText(std::string* out, const char* text)
{
    add(out, text, text ? strlen(text) + 1 : 0);
}

static void check(bool ok)
{
    if (!ok)
        abort();
}

// Every field of the model and its record as bytes, checking on the way that every index lies in its
// array and every count adds up.
static std::string record(_KROmodel* m)
{
    fuzzCheckModel(m);
    _KROfull* f = m->full;
    check(f != nullptr);
    std::string out;
    addText(&out, m->path);
    addText(&out, m->mtllib);
    add(&out, m->vertices, 3 * sizeof(GLfloat) * ((size_t)m->vertexcount + 1));
    add(&out, m->normals, m->normals ? 3 * sizeof(GLfloat) * ((size_t)m->normalcount + 1) : 0);
    add(&out, m->texcoords, m->texcoords ? 2 * sizeof(GLfloat) * ((size_t)m->texcoordcount + 1) : 0);
    add(&out, m->triangles, sizeof(_KROtriangle) * m->trianglecount);
    add(&out, f->colors, f->colors ? 3 * sizeof(GLfloat) * ((size_t)m->vertexcount + 1) : 0);
    add(&out, f->weights, f->weights ? sizeof(GLfloat) * ((size_t)m->vertexcount + 1) : 0);

    // Faces: their triangles in order, three corners more than triangles each, the corner map of the cut
    // ones a permutation of each face's corners.
    add(&out, &f->facecount, sizeof f->facecount);
    if (f->facetriangles)
    {
        check(f->facetriangles[0] == 0 && f->facetriangles[f->facecount] == m->trianglecount);
        for (GLuint i = 0; i < f->facecount; i++)
            check(f->facetriangles[i + 1] > f->facetriangles[i]);
        add(&out, f->facetriangles, sizeof(GLuint) * ((size_t)f->facecount + 1));
    }
    else
        check(f->facecount == m->trianglecount);
    add(&out, &f->polygoncount, sizeof f->polygoncount);
    if (f->polygoncount)
    {
        check(f->facetriangles && f->polygonstart[0] == 0);
        for (GLuint i = 0; i < f->polygoncount; i++)
        {
            GLuint face = f->polygonfaces[i];
            check(face < f->facecount && (i == 0 || face > f->polygonfaces[i - 1]));
            GLuint triangles = f->facetriangles[face + 1] - f->facetriangles[face];
            check(f->polygonstart[i + 1] - f->polygonstart[i] == 3 * triangles);
            for (GLuint k = f->polygonstart[i]; k < f->polygonstart[i + 1]; k++)
                check(f->polygoncorners[k] < triangles + 2);
        }
        add(&out, f->polygonfaces, sizeof(GLuint) * f->polygoncount);
        add(&out, f->polygonstart, sizeof(GLuint) * ((size_t)f->polygoncount + 1));
        add(&out, f->polygoncorners, sizeof(GLuint) * f->polygonstart[f->polygoncount]);
    }

    // Lines and points.
    add(&out, &f->linecount, sizeof f->linecount);
    if (f->linecount)
    {
        check(f->linestart[0] == 0);
        for (GLuint i = 0; i < f->linecount; i++)
            check(f->linestart[i + 1] >= f->linestart[i] + 2);
        for (GLuint k = 0; k < f->linestart[f->linecount]; k++)
            check(f->linecorners[2 * k] >= 1 && f->linecorners[2 * k] <= m->vertexcount && f->linecorners[2 * k + 1] <= m->texcoordcount);
        add(&out, f->linestart, sizeof(GLuint) * ((size_t)f->linecount + 1));
        add(&out, f->linecorners, 2 * sizeof(GLuint) * f->linestart[f->linecount]);
    }
    add(&out, &f->pointcount, sizeof f->pointcount);
    if (f->pointcount)
    {
        check(f->pointstart[0] == 0);
        for (GLuint i = 0; i < f->pointcount; i++)
            check(f->pointstart[i + 1] > f->pointstart[i]);
        for (GLuint k = 0; k < f->pointstart[f->pointcount]; k++)
            check(f->points[k] >= 1 && f->points[k] <= m->vertexcount);
        add(&out, f->pointstart, sizeof(GLuint) * ((size_t)f->pointcount + 1));
        add(&out, f->points, sizeof(GLuint) * f->pointstart[f->pointcount]);
    }

    // Names, stretches, groups, materials, libraries, notices.
    check(f->objects[0] == nullptr && f->groupsets[0] == nullptr);
    for (GLuint i = 1; i <= f->objectcount; i++)
        addText(&out, f->objects[i]);
    for (GLuint i = 1; i <= f->groupsetcount; i++)
        addText(&out, f->groupsets[i]);
    for (GLuint i = 0; i < f->stretchcount; i++)
    {
        const _KROstretch& s = f->stretches[i];
        check(s.object <= f->objectcount && s.groups <= f->groupsetcount && s.group);
        check(m->materials ? s.material < m->materialcount : s.material == 0);
        check(s.face <= f->facecount && s.line <= f->linecount && s.point <= f->pointcount);
        if (i > 0)
        {
            const _KROstretch& r = f->stretches[i - 1];
            check(s.face >= r.face && s.line >= r.line && s.point >= r.point && (s.face > r.face || s.line > r.line || s.point > r.point));
        }
        add(&out, &s, 7 * sizeof(GLuint));
        addText(&out, s.group->name);
    }
    for (_KROgroup* g = m->groups; g; g = g->next)
    {
        addText(&out, g->name);
        add(&out, &g->material, sizeof g->material);
        add(&out, g->triangleidx, sizeof(GLuint) * g->trianglecount);
        check(g->next || strcmp(g->name, "default") == 0);
    }
    check(f->materialtextcount == m->materialcount);
    for (GLuint i = 0; i < m->materialcount; i++)
    {
        addText(&out, m->materials[i].name);
        add(&out, m->materials[i].diffuse, 13 * sizeof(GLfloat));
        addText(&out, f->materialtexts[i]);
    }
    for (GLuint i = 0; i < f->librarycount; i++)
    {
        addText(&out, f->libraries[i]);
        addText(&out, f->librarytexts[i]);
    }
    for (GLuint i = 0; i < f->noticecount; i++)
    {
        check(f->notices[i].count >= 1 && (i == 0 || f->notices[i].line >= f->notices[i - 1].line));
        addText(&out, f->notices[i].text);
        add(&out, &f->notices[i].line, 2 * sizeof(GLuint));
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWrite(model, data, size);
    std::string oneerror, manyerror;
    _KROmodel* one = readModel(1, (size_t)1 << 20, 16384, &oneerror);
    // Boundaries as dense as a few bytes apart, changing with the input.
    _KROmodel* many = readModel(3, 1 + size % 5, 1 + size % 3, &manyerror);
    if ((one == nullptr) != (many == nullptr) || oneerror != manyerror)
        abort();
    if (one)
    {
        if (record(one) != record(many))
            abort();
        kroDelete(one);
        kroDelete(many);
    }
    return 0;
}
