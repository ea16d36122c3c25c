// Arbitrary bytes read as an OBJ model, written with every mode and read back. The second read must give
// the model that the first write describes: the same vertices and, where the mode writes them, normals
// and texture coordinates, each as its "%f" text reads back, in the same numbering; the triangles in the
// order the groups list them, with the same corners; each in a group of the name the writer gives it;
// and, with materials, the library's table behind the reader's own default entry, group by group the
// same material. The input is read beside the two libraries the reader target uses, and written into a
// folder of its own, so that a written library never replaces one the input reads.
#include "tests/fuzz/fuzzutil.h"
#include "tests/files.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

static std::string input;
static std::string output;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = fuzzFolder("kro_roundtrip_fuzz");
    input = folder + "/model.obj";
    const char library[] = "# library\nKd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 1 1 1\nNs 500\nNi 1.45\n"
                           "newmtl blue\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl late\n";
    fuzzWrite(folder + "/lib.mtl", library, sizeof library - 1);
    fuzzWrite(folder + "/mtl", library, sizeof library - 1);
    if (mkdir((folder + "/out").c_str(), 0700) != 0)
    {
        perror("mkdir");
        abort();
    }
    output = folder + "/out/model.obj";
    return 0;
}

// A number as the writer prints it and the reader converts it back.
static GLfloat astext(double x)
{
    char text[64];
    snprintf(text, sizeof text, "%f", x);
    return strtof(text, nullptr);
}

static bool same(GLfloat a, GLfloat b)
{
    return a == b || (isnan(a) && isnan(b));
}

// Aborts unless every component of count vectors of width floats (from entry 1) came back as text.
static void expectText(const GLfloat* written, const GLfloat* read, GLuint count, int width)
{
    for (size_t i = width; i < (size_t)width * (count + 1); i++)
        if (!same(read[i], astext(written[i])))
            abort();
}

// The parts of the mode that the writer keeps for this model, by its rules.
static GLuint keptMode(const _KROmodel* model, GLuint mode)
{
    if (!model->facetnorms)
        mode &= ~KRO_FLAT;
    if (!model->normals)
        mode &= ~KRO_SMOOTH;
    if (!model->texcoords)
        mode &= ~KRO_TEXTURE;
    if (mode & KRO_SMOOTH)
        mode &= ~KRO_FLAT;
    if (!model->materials)
        mode &= ~(KRO_COLOR | KRO_MATERIAL);
    if (mode & KRO_MATERIAL)
        mode &= ~KRO_COLOR;
    return mode;
}

// The name a group comes back with: the reader keeps the blank after the keyword, and the writer puts
// one there unless the name brings its own. A carriage return at the end of a name (a line cut short
// by a NUL byte, or the file's last line) reads back as part of the CR LF line end that it and the
// writer's line feed make: a name the format cannot carry.
static std::string nameBack(const char* name)
{
    std::string back = name;
    if (!back.empty() && back.back() == '\r')
        back.pop_back();
    if (name[0] == ' ' || name[0] == '\t' || name[0] == '\0')
        return back;
    return " " + back;
}

struct Written
{
    GLuint triangle; // in the first model
    const _KROgroup* group;
};

static void expectBack(const _KROmodel* first, const _KROmodel* back, GLuint mode, const std::vector<Written>& order)
{
    fuzzCheckModel(back);
    if (back->vertexcount != first->vertexcount)
        abort();
    expectText(first->vertices, back->vertices, first->vertexcount, 3);
    if (mode & KRO_SMOOTH)
    {
        if (back->normalcount != first->normalcount)
            abort();
        expectText(first->normals, back->normals, first->normalcount, 3);
    }
    else if (mode & KRO_FLAT)
    {
        if (back->normalcount != first->facetnormcount)
            abort();
        expectText(first->facetnorms, back->normals, first->facetnormcount, 3);
    }
    else if (back->normalcount != 0)
        abort();
    if (mode & KRO_TEXTURE)
    {
        if (back->texcoordcount != first->texcoordcount)
            abort();
        expectText(first->texcoords, back->texcoords, first->texcoordcount, 2);
    }
    else if (back->texcoordcount != 0)
        abort();

    // Materials: the library's entries follow the reader's own default.
    bool materials = (mode & KRO_MATERIAL) && first->mtllib;
    if (materials)
    {
        if (back->materialcount != first->materialcount + 1)
            abort();
        for (GLuint i = 0; i < first->materialcount; i++)
        {
            const _KROmaterial& a = first->materials[i];
            const _KROmaterial& b = back->materials[i + 1];
            if (strcmp(a.name, b.name) != 0)
                abort();
            for (int k = 0; k < 3; k++)
                if (!same(b.ambient[k], astext(a.ambient[k])) || !same(b.diffuse[k], astext(a.diffuse[k])) ||
                    !same(b.specular[k], astext(a.specular[k])))
                    abort();
            GLfloat ns = astext((double)a.shininess / 128.0 * 1000.0);
            ns = (GLfloat)(ns / 1000.0);
            if (!same(b.shininess, (GLfloat)(ns * 128.0)))
                abort();
        }
    }
    else if (back->materials && !(mode & KRO_MATERIAL))
        abort();

    // Triangles, group by group in the order they were written.
    if (back->trianglecount != first->trianglecount)
        abort();
    std::vector<const _KROgroup*> groupof(back->trianglecount);
    for (const _KROgroup* g = back->groups; g; g = g->next)
        for (GLuint i = 0; i < g->trianglecount; i++)
            groupof[g->triangleidx[i]] = g;
    for (GLuint j = 0; j < back->trianglecount; j++)
    {
        const _KROtriangle& a = first->triangles[order[j].triangle];
        const _KROtriangle& b = back->triangles[j];
        for (int k = 0; k < 3; k++)
            if (b.vertexidx[k] != a.vertexidx[k] || ((mode & KRO_SMOOTH) && b.normalidx[k] != a.normalidx[k]) ||
                (!(mode & KRO_SMOOTH) && (mode & KRO_FLAT) && b.normalidx[k] != a.facetnormidx) ||
                ((mode & KRO_TEXTURE) && b.texcoordidx[k] != a.texcoordidx[k]))
                abort();
        if (nameBack(order[j].group->name) != groupof[j]->name)
            abort();
        if (materials && strcmp(first->materials[order[j].group->material].name, back->materials[groupof[j]->material].name) != 0)
            abort();
    }
}

// True when every number the write puts in a face line names an entry: a corner without a normal or
// texture coordinate of its own is written as 0, which names nothing, and the file then describes no
// model at all.
static bool describesModel(const _KROmodel* model, GLuint mode)
{
    for (GLuint i = 0; i < model->trianglecount; i++)
        for (int k = 0; k < 3; k++)
        {
            const _KROtriangle& t = model->triangles[i];
            if (((mode & KRO_SMOOTH) && t.normalidx[k] == 0) || (!(mode & KRO_SMOOTH) && (mode & KRO_FLAT) && t.facetnormidx == 0) ||
                ((mode & KRO_TEXTURE) && t.texcoordidx[k] == 0))
                return false;
        }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWrite(input, data, size);
    fuzzCatch();
    _KROmodel* volatile first = nullptr;
    if (setjmp(fuzzBack) == 0)
    {
        first = kroReadOBJ(input.c_str());
        fuzzCheckModel(first);
        // The reader makes no facet normals; inputs of odd length get them, so that the flat modes have
        // something to write.
        if (size % 2)
            kroFacetNormals(first);
        // A library name that leaves the folder would be written where it leads.
        if (first->mtllib && strchr(first->mtllib, '/'))
        {
            free(first->mtllib);
            first->mtllib = nullptr;
        }
    }
    if (!first)
    {
        fuzzRelease();
        return 0;
    }

    std::vector<Written> order;
    for (const _KROgroup* g = first->groups; g; g = g->next)
        for (GLuint i = 0; i < g->trianglecount; i++)
            order.push_back({g->triangleidx[i], g});

    // The reader's own group "default" and a group named " default" (from "g default") are written as
    // the same line, so the second read joins them into one group: such a model cannot come back whole,
    // and only its writing is checked.
    bool distinct = true;
    for (const _KROgroup* g = first->groups; g; g = g->next)
        for (const _KROgroup* h = g->next; h; h = h->next)
            if (nameBack(g->name) == nameBack(h->name))
                distinct = false;

    // A mode writes what the writer keeps of it, so the file of each mode must be the file of the mode
    // it keeps, which comes first (it has no more bits); only those are read back.
    std::string files[32];
    for (GLuint mode = 0; mode < 32; mode++)
    {
        GLuint kept = keptMode(first, mode);
        bool describes = describesModel(first, kept);
        if (setjmp(fuzzBack) == 0)
        {
            kroWriteOBJ(first, output.c_str(), mode);
            // Every file the writer makes starts with its header comment: empty means unreadable.
            files[mode] = readfile(output);
            if (files[mode].empty())
                abort();
            if (kept != mode)
            {
                if (files[mode] != files[kept])
                    abort();
                continue;
            }
            _KROmodel* back = kroReadOBJ(output.c_str());
            if (distinct)
                expectBack(first, back, kept, order);
            kroDelete(back);
        }
        else if (describes || kept != mode)
        {
            // The reader refused a file that describes a model, or the writer failed.
            abort();
        }
    }
    kroDelete(first);
    fuzzRelease();
    return 0;
}
