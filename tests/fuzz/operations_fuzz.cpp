// The model operations on models built straight from arbitrary bytes: kroDimensions, kroFacetNormals,
// kroVertexNormals at several angles, kroSpheremapTexture, kroLinearTexture, kroUnitize and kroWeld. Every
// model is one the library may be given: corners name vertices it has, the groups list every triangle
// once, each operation runs only once what it needs is there. After each one, every index must lie in
// its array and no number may be not-a-number (every input is finite); welding must give exactly what
// the plain scan gives (each vertex against every unique vertex found before it, the first equal one
// winning).
//
// The bytes, read in order (0 once they run out):
//   vertex count (0 to 48), triangle count (0 to 63), group count (1 to 4), flags, scale,
//   weld epsilon (4 bytes, any float), vertex normal angle (2 bytes, -720 to 720 degrees), the vertices,
//   per triangle its three corners and its group, then the normals for the sphere map.
// With flag 2 the model is a full reading's instead: the triangle count counts faces, each of 3 to 6
// corners and a group, made into a fan or (flag 4) ear-like triangles around the last corner, then a
// line and a point statement of up to 4 vertices each, and colours (flag 8) and weights (flag 16) for
// every vertex. Its faces must keep their corners through every operation (renumbered by the weld,
// backwards once reversed), its lines and points theirs, as the operations number them.
// Coordinates are 16-bit integers times 2 to the power of the scale, from -149 to 47: from the smallest
// subnormal float up to about 4.6e18. With flag 1 they are raw floats instead (any finite value, the
// float range's top and its subnormals included).
#include "kro/kro_internal.h"
#include "tests/fuzz/fuzzutil.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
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

// What a full reading's faces, lines and points must hold: each face's vertices in the order written.
struct Expected
{
    std::vector<std::vector<GLuint>> faces;
    std::vector<GLuint> lines, points;
};
static std::map<const _KROmodel*, Expected> expectations;

static void checkFull(const _KROmodel* model)
{
    const _KROfull* full = model->full;
    const Expected& expected = expectations[model];
    if (full->facecount != expected.faces.size())
        abort();
    for (GLuint f = 0; f < full->facecount; f++)
    {
        const std::vector<GLuint>& face = expected.faces[f];
        GLuint corners[3 * 8];
        bool whole;
        if (kroCorners(model, f, corners, 8, &whole, 0) != face.size() || !whole)
            abort();
        for (size_t q = 0; q < face.size(); q++)
        {
            // Reversed, the first corner stays and the others run backwards.
            size_t p = full->reversed && q > 0 ? face.size() - q : q;
            if (corners[3 * q] != face[p])
                abort();
        }
    }
    for (size_t c = 0; c < expected.lines.size(); c++)
        if (full->linecorners[2 * c] != expected.lines[c] || full->linecorners[2 * c + 1] > model->texcoordcount)
            abort();
    for (size_t c = 0; c < expected.points.size(); c++)
        if (full->points[c] != expected.points[c])
            abort();
    if (full->colors)
        fuzzCheckNumbers(full->colors + 3, 3 * (size_t)model->vertexcount, "colours");
    if (full->weights)
        fuzzCheckNumbers(full->weights + 1, model->vertexcount, "weights");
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
    if (model->full)
        checkFull(model);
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

    // A full reading's lines and points are renumbered alike, and each unique vertex has the colour and
    // weight of the first vertex it stands for.
    std::vector<GLfloat> colors, weights;
    if (model->full)
    {
        Expected& expected = expectations[model];
        for (auto& face : expected.faces)
            for (GLuint& v : face)
                v = rep[v];
        for (GLuint& v : expected.lines)
            v = rep[v];
        for (GLuint& v : expected.points)
            v = rep[v];
        for (GLuint i = 1, seen = 0; i <= model->vertexcount; i++)
            if (rep[i] > seen)
            {
                seen = rep[i];
                if (model->full->colors)
                    colors.insert(colors.end(), &model->full->colors[3 * i], &model->full->colors[3 * i + 3]);
                if (model->full->weights)
                    weights.push_back(model->full->weights[i]);
            }
    }

    kroWeld(model, epsilon);
    checkModel(model);
    if (model->full && ((model->full->colors && !std::equal(colors.begin(), colors.end(), model->full->colors + 3)) ||
                        (model->full->weights && !std::equal(weights.begin(), weights.end(), model->full->weights + 1))))
        abort();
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

// A full reading's record over faces of 3 to 6 corners: fans, or with flag 4 triangles around the last
// corner as a table of positions; one stretch holds everything.
static void buildFull(_KROmodel* model, Bytes& in, unsigned flags, GLuint facecount, std::vector<std::vector<GLuint>>* members)
{
    GLuint n = model->vertexcount;
    _KROfull* full = (_KROfull*)allocate(1, sizeof(_KROfull));
    model->full = full;
    Expected& expected = expectations[model];
    expected = Expected();
    std::vector<_KROtriangle> triangles;
    std::vector<GLuint> facetriangles = {0}, polygonfaces, polygonstart = {0}, polygoncorners;
    for (GLuint f = 0; f < facecount; f++)
    {
        GLuint corners = 3 + next(in) % 4;
        std::vector<GLuint> face;
        for (GLuint k = 0; k < corners; k++)
            face.push_back(1 + next(in) % n);
        GLuint group = next(in) % (GLuint)members->size();
        bool around = (flags & 4) && corners > 3;
        for (GLuint k = 0; k + 2 < corners; k++)
        {
            const GLuint fan[3] = {0, k + 1, k + 2}, last[3] = {k, k + 1, corners - 1};
            _KROtriangle t = {};
            for (int i = 0; i < 3; i++)
            {
                GLuint p = around ? last[i] : fan[i];
                t.vertexidx[i] = face[p];
                if (around)
                    polygoncorners.push_back(p);
            }
            (*members)[group].push_back((GLuint)triangles.size());
            triangles.push_back(t);
        }
        if (around)
        {
            polygonfaces.push_back(f);
            polygonstart.push_back((GLuint)polygoncorners.size());
        }
        facetriangles.push_back((GLuint)triangles.size());
        expected.faces.push_back(face);
    }
    model->trianglecount = (GLuint)triangles.size();
    model->triangles = (_KROtriangle*)allocate(triangles.size(), sizeof(_KROtriangle));
    std::copy(triangles.begin(), triangles.end(), model->triangles);

    auto copy = [](const std::vector<GLuint>& values)
    {
        GLuint* array = (GLuint*)allocate(values.size(), sizeof(GLuint));
        std::copy(values.begin(), values.end(), array);
        return array;
    };
    full->facecount = facecount;
    full->facetriangles = copy(facetriangles);
    full->polygoncount = (GLuint)polygonfaces.size();
    full->polygonfaces = copy(polygonfaces);
    full->polygonstart = copy(polygonstart);
    full->polygoncorners = copy(polygoncorners);

    std::vector<GLuint> linecorners;
    for (GLuint k = 0, count = n ? next(in) % 5 : 0; k < count; k++)
    {
        expected.lines.push_back(1 + next(in) % n);
        linecorners.push_back(expected.lines.back());
        linecorners.push_back(0);
    }
    for (GLuint k = 0, count = n ? next(in) % 5 : 0; k < count; k++)
        expected.points.push_back(1 + next(in) % n);
    full->linecount = full->pointcount = 1;
    full->linestart = copy({0, (GLuint)expected.lines.size()});
    full->linecorners = copy(linecorners);
    full->pointstart = copy({0, (GLuint)expected.points.size()});
    full->points = copy(expected.points);

    if (flags & 8)
    {
        full->colors = (GLfloat*)allocate(3 * ((size_t)n + 1), sizeof(GLfloat));
        for (GLuint i = 0; i < 3 * (n + 1); i++)
            full->colors[i] = (GLfloat)next(in) / 255.0f;
    }
    if (flags & 16)
    {
        full->weights = (GLfloat*)allocate((size_t)n + 1, sizeof(GLfloat));
        for (GLuint i = 0; i <= n; i++)
            full->weights[i] = (GLfloat)next(in) / 16.0f;
    }
    full->objects = (char**)allocate(1, sizeof(char*));
    full->groupsets = (char**)allocate(1, sizeof(char*));
    full->stretchcount = 1;
    full->stretches = (_KROstretch*)allocate(1, sizeof(_KROstretch));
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

    std::vector<std::vector<GLuint>> members(groupcount);
    if (flags & 2)
        buildFull(model, in, flags, trianglecount, &members);
    else
    {
        model->trianglecount = trianglecount;
        model->triangles = (_KROtriangle*)allocate(trianglecount, sizeof(_KROtriangle));
        for (GLuint t = 0; t < trianglecount; t++)
        {
            for (int k = 0; k < 3; k++)
                model->triangles[t].vertexidx[k] = 1 + next(in) % vertexcount;
            members[next(in) % groupcount].push_back(t);
        }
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
    }
    kroSpheremapTexture(model);
    checkModel(model);
    giveNormals(model, in);
    kroSpheremapTexture(model);
    checkModel(model);
    if (model->full)
        for (size_t c = 0; c < model->full->linestart[1]; c++)
            if (model->full->linecorners[2 * c + 1] != 0)
                abort();
    kroLinearTexture(model);
    checkModel(model);
    if (model->full)
        for (size_t c = 0; c < model->full->linestart[1]; c++)
            if (model->full->linecorners[2 * c + 1] != model->full->linecorners[2 * c])
                abort();
    // Reversal turns the faces with the triangles; welding renumbers them reversed.
    kroReverseWinding(model);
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
    expectations.erase(fresh);
    expectations.erase(model);
    kroDelete(fresh);
    kroDelete(model);
    return 0;
}
