// The model operations on models built straight from arbitrary bytes: kroDimensions, kroFacetNormals,
// kroVertexNormals at several angles (in both layouts of the corners), kroSpheremapTexture,
// kroLinearTexture, kroUnitize and kroWeld. Every model is one the library may be given: corners name
// vertices it has, the groups list every triangle once, each operation runs only once what it needs is
// there. After each one, every index must lie in its array and no number may be not-a-number (every
// input is finite); welding must give exactly what the plain scan gives (each vertex against every
// unique vertex found before it, the first equal one winning).
//
// The bytes, read in order (0 once they run out):
//   vertex count (0 to 48), triangle count (0 to 63), group count (1 to 4), flags, scale,
//   weld epsilon (4 bytes, any float), vertex normal angle (2 bytes, -720 to 720 degrees), the vertices,
//   per triangle its three corners and its group, then the normals for the sphere map.
// Coordinates are 16-bit integers times 2 to the power of the scale, from -149 to 47: from the smallest
// subnormal float up to about 4.6e18. With flag 1 they are raw floats instead (any finite value, the
// float range's top and its subnormals included).
#include "kro/kro_internal.h"
#include "tests/fuzz/fuzzutil.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

struct Bytes
{
    const uint8_t* p;
    const uint8_t* end;
};

static unsigned next(Bytes& in)
{
    return in.p < in.end ? *in.p++ : 0;
}

static uint32_t next32(Bytes& in)
{
    uint32_t u = next(in);
    u |= next(in) << 8;
    u |= next(in) << 16;
    u |= (uint32_t)next(in) << 24;
    return u;
}

static GLfloat rawFloat(Bytes& in)
{
    uint32_t u = next32(in);
    GLfloat f;
    memcpy(&f, &u, sizeof f);
    return f;
}

static GLfloat coordinate(Bytes& in, bool raw, int scale)
{
    if (raw)
    {
        GLfloat f = rawFloat(in);
        return isfinite(f) ? f : 0.0f;
    }
    int16_t m = (int16_t)(next(in) | next(in) << 8);
    return ldexpf((GLfloat)m, scale);
}

static void* allocate(size_t count, size_t size)
{
    void* block = calloc(count ? count : 1, size);
    if (!block)
        abort();
    return block;
}

// The checks that follow every operation.
static void checkModel(const _KROmodel* model)
{
    fuzzCheckModel(model);
    fuzzCheckNumbers(model->vertices + 3, 3 * (size_t)model->vertexcount, "vertices");
    if (model->facetnorms)
        fuzzCheckNumbers(model->facetnorms + 3, 3 * (size_t)model->facetnormcount, "facet normals");
    if (model->normals)
        fuzzCheckNumbers(model->normals + 3, 3 * (size_t)model->normalcount, "normals");
    if (model->texcoords)
        fuzzCheckNumbers(model->texcoords + 2, 2 * (size_t)model->texcoordcount, "texture coordinates");
}

// Welding as its definition states it, on a copy of the vertices: the unique vertices in order, and
// the number of each input vertex's representative.
static void scanWeld(const _KROmodel* model, GLfloat epsilon, std::vector<GLfloat>* unique, std::vector<GLuint>* rep)
{
    unique->assign(3, 0.0f);
    rep->assign(model->vertexcount + 1, 0);
    for (GLuint i = 1; i <= model->vertexcount; i++)
    {
        const GLfloat* v = &model->vertices[3 * i];
        GLuint k = (GLuint)(unique->size() / 3);
        GLuint found = 0;
        for (GLuint j = 1; j < k && !found; j++)
        {
            const GLfloat* u = &(*unique)[3 * j];
            if (fabsf(v[0] - u[0]) < epsilon && fabsf(v[1] - u[1]) < epsilon && fabsf(v[2] - u[2]) < epsilon)
                found = j;
        }
        if (!found)
        {
            unique->insert(unique->end(), v, v + 3);
            found = k;
        }
        (*rep)[i] = found;
    }
}

static void checkWeld(_KROmodel* model, GLfloat epsilon)
{
    std::vector<GLfloat> unique;
    std::vector<GLuint> rep;
    scanWeld(model, epsilon, &unique, &rep);
    std::vector<GLuint> corners;
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            corners.push_back(rep[model->triangles[t].vertexidx[k]]);

    kroWeld(model, epsilon);
    checkModel(model);
    if (model->vertexcount != unique.size() / 3 - 1 || memcmp(model->vertices + 3, unique.data() + 3, 3 * sizeof(GLfloat) * model->vertexcount) != 0)
        abort();
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            if (model->triangles[t].vertexidx[k] != corners[3 * t + k])
                abort();
}

// Every corner whose vertex has a triangle gets a normal of its own or a shared one.
static void checkVertexNormals(const _KROmodel* model)
{
    checkModel(model);
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            if (model->triangles[t].normalidx[k] == 0)
                abort();
}

// The vertex normals again with the corners in buckets, the layout a large model whose faces come in no
// order takes: the same normals and numbers, to the bit, as the lists just gave.
static void sameInBuckets(_KROmodel* model, GLfloat angle)
{
    std::vector<GLfloat> normals(model->normals, model->normals + 3 * ((size_t)model->normalcount + 1));
    std::vector<GLuint> numbers;
    for (GLuint t = 0; t < model->trianglecount; t++)
        numbers.insert(numbers.end(), model->triangles[t].normalidx, model->triangles[t].normalidx + 3);
    kroCornerLayout = 2;
    kroVertexNormals(model, angle);
    kroCornerLayout = 0;
    checkVertexNormals(model);
    if (model->normalcount + 1 != normals.size() / 3 ||
        memcmp(model->normals + 3, normals.data() + 3, (normals.size() - 3) * sizeof(GLfloat)) != 0)
        abort();
    for (GLuint t = 0; t < model->trianglecount; t++)
        if (memcmp(model->triangles[t].normalidx, &numbers[3 * (size_t)t], 3 * sizeof(GLuint)) != 0)
            abort();
}

static _KROmodel* build(Bytes& in, bool* raw, GLfloat* epsilon, GLfloat* angle)
{
    GLuint vertexcount = next(in) % 49;
    GLuint trianglecount = vertexcount ? next(in) % 64 : 0;
    GLuint groupcount = 1 + next(in) % 4;
    unsigned flags = next(in);
    *raw = flags & 1;
    int scale = (int)(next(in) % 197) - 149;
    *epsilon = rawFloat(in);
    *angle = (GLfloat)((int)(next(in) | next(in) << 8) % 1441 - 720);

    _KROmodel* model = (_KROmodel*)allocate(1, sizeof(_KROmodel));
    model->path = strdup("built.obj");
    model->vertexcount = vertexcount;
    model->vertices = (GLfloat*)allocate(3 * ((size_t)vertexcount + 1), sizeof(GLfloat));
    for (GLuint i = 3; i < 3 * (vertexcount + 1); i++)
        model->vertices[i] = coordinate(in, *raw, scale);

    model->trianglecount = trianglecount;
    model->triangles = (_KROtriangle*)allocate(trianglecount, sizeof(_KROtriangle));
    std::vector<std::vector<GLuint>> members(groupcount);
    for (GLuint t = 0; t < trianglecount; t++)
    {
        for (int k = 0; k < 3; k++)
            model->triangles[t].vertexidx[k] = 1 + next(in) % vertexcount;
        members[next(in) % groupcount].push_back(t);
    }
    // Group 0 is "default", created first and so last in the list.
    for (GLuint g = 0; g < groupcount; g++)
    {
        _KROgroup* group = (_KROgroup*)allocate(1, sizeof(_KROgroup));
        group->name = strdup(g == 0 ? "default" : g == 1 ? " one"
                                              : g == 2   ? " two"
                                                         : " three");
        group->trianglecount = (GLuint)members[g].size();
        group->triangleidx = (GLuint*)allocate(members[g].size(), sizeof(GLuint));
        for (size_t i = 0; i < members[g].size(); i++)
            group->triangleidx[i] = members[g][i];
        group->next = model->groups;
        model->groups = group;
        model->groupcount++;
    }
    checkModel(model);
    return model;
}

// Normals straight from the bytes, any finite value, for the sphere map to turn into angles; every
// corner names one of them.
static void giveNormals(_KROmodel* model, Bytes& in)
{
    GLuint count = 1 + next(in) % 16;
    free(model->normals);
    model->normalcount = count;
    model->normals = (GLfloat*)allocate(3 * ((size_t)count + 1), sizeof(GLfloat));
    for (GLuint i = 3; i < 3 * (count + 1); i++)
    {
        GLfloat f = rawFloat(in);
        model->normals[i] = isfinite(f) ? f : 0.0f;
    }
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            model->triangles[t].normalidx[k] = 1 + next(in) % count;
    checkModel(model);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in = {data, data + size};
    bool raw;
    GLfloat epsilon, angle;
    _KROmodel* model = build(in, &raw, &epsilon, &angle);

    GLfloat dimensions[3];
    kroDimensions(model, dimensions);
    fuzzCheckNumbers(dimensions, 3, "dimensions");

    kroFacetNormals(model);
    checkModel(model);
    const GLfloat angles[] = {0.0f, 30.0f, 90.0f, 180.0f, angle};
    for (GLfloat a : angles)
    {
        kroVertexNormals(model, a);
        checkVertexNormals(model);
        sameInBuckets(model, a);
    }
    kroSpheremapTexture(model);
    checkModel(model);
    giveNormals(model, in);
    kroSpheremapTexture(model);
    checkModel(model);
    kroLinearTexture(model);
    checkModel(model);

    // Unitizing leaves every vertex in the cube from -1 to 1 (give or take the rounding). The factor of
    // a model narrower than the smallest normal float does not fit in a float: it is infinity then.
    GLfloat scale = kroUnitize(model);
    checkModel(model);
    if (!(scale > 0))
        abort();
    for (GLuint i = 3; i < 3 * (model->vertexcount + 1); i++)
        if (fabsf(model->vertices[i]) > 1.0001f)
            abort();

    // Welding on the vertices as the bytes gave them, not as unitizing moved them.
    in.p = data;
    bool raw2;
    GLfloat epsilon2, angle2;
    _KROmodel* fresh = build(in, &raw2, &epsilon2, &angle2);
    checkWeld(fresh, epsilon);
    checkWeld(model, epsilon);
    kroDelete(fresh);
    kroDelete(model);
    return 0;
}
