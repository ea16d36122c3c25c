#include "kro/kro_internal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

// ---- Vector helpers -------------------------------------------------------------------------------------

GLfloat kroAbs(GLfloat f)
{
    // A comparison, not fabsf: -0 and a value that is not a number come back as they went in.
    if (f < 0)
        return -f;
    return f;
}

GLfloat kroMax(GLfloat a, GLfloat b)
{
    if (b > a)
        return b;
    return a;
}

void kroCross(GLfloat* u, GLfloat* v, GLfloat* n)
{
    assert(u);
    assert(v);
    assert(n);

    // Temporaries first, so that n may be u or v.
    GLfloat x = u[1] * v[2] - u[2] * v[1];
    GLfloat y = u[2] * v[0] - u[0] * v[2];
    GLfloat z = u[0] * v[1] - u[1] * v[0];
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

// ---- Work over large arrays ------------------------------------------------------------------------------

size_t kroGeometryLeast = 0;

size_t kroLeast(size_t least)
{
    return kroGeometryLeast ? kroGeometryLeast : least;
}

size_t kroBlocks(size_t count, size_t least, size_t* size)
{
    least = kroLeast(least);
    size_t even = (count + KRO_MAX_BLOCKS - 1) / KRO_MAX_BLOCKS;
    *size = even > least ? even : least;
    return (count + *size - 1) / *size;
}

// ---- Bounding box ---------------------------------------------------------------------------------------

// The extremes of one block of vertices, each axis's first maximum and minimum in vertex order; values
// that are not numbers are passed over (an axis of nothing but those stays not a number).
struct _KRObox
{
    GLfloat max[3];
    GLfloat min[3];
};

struct _KRObounds
{
    const GLfloat* vertices;
    size_t count;
    size_t size;
    _KRObox boxes[KRO_MAX_BLOCKS];
};

// Axis a of vertices [first, last) from the first vertex that has a number there on.
static void kroAxisBounds(const GLfloat* vertices, size_t first, size_t last, int a, GLfloat* max, GLfloat* min)
{
    size_t i = first;
    while (i < last && isnan(vertices[3 * i + a]))
        i++;
    *max = *min = i < last ? vertices[3 * i + a] : NAN;
    for (; i < last; i++)
    {
        GLfloat value = vertices[3 * i + a];
        if (value > *max)
            *max = value;
        if (*min > value)
            *min = value;
    }
}

static void kroBoxRange(void* data, size_t from, size_t to)
{
    _KRObounds* bounds = (_KRObounds*)data;
    const GLfloat* vertices = bounds->vertices;
    for (size_t b = from; b < to; b++)
    {
        size_t first = 1 + b * bounds->size;
        size_t last = first + bounds->size < bounds->count + 1 ? first + bounds->size : bounds->count + 1;
        // A local for each extreme, so that all six stay in registers through the loop, and each
        // comparison as a choice, which the processor makes without a branch (its single-value maximum
        // and minimum keep the second operand when the first is not a number or the two are equal,
        // exactly as the strict comparison does).
        const GLfloat* p = &vertices[3 * first];
        GLfloat maxx = p[0], maxy = p[1], maxz = p[2], minx = p[0], miny = p[1], minz = p[2];
        for (size_t i = first; i < last; i++, p += 3)
        {
            maxx = p[0] > maxx ? p[0] : maxx;
            maxy = p[1] > maxy ? p[1] : maxy;
            maxz = p[2] > maxz ? p[2] : maxz;
            minx = p[0] < minx ? p[0] : minx;
            miny = p[1] < miny ? p[1] : miny;
            minz = p[2] < minz ? p[2] : minz;
        }
        GLfloat max[3] = {maxx, maxy, maxz}, min[3] = {minx, miny, minz};
        // A block that starts with a value that is not a number there, which no comparison replaces.
        for (int a = 0; a < 3; a++)
            if (isnan(max[a]))
                kroAxisBounds(vertices, first, last, a, &max[a], &min[a]);
        bounds->boxes[b] = {{max[0], max[1], max[2]}, {min[0], min[1], min[2]}};
    }
}

// The extremes of each axis as one pass from vertex 1 on with strict comparisons finds them: vertex 1
// starts the pass, so a value there that is not a number stays (nothing compares above or below it),
// and one elsewhere is passed over. A large model is measured in blocks on several threads; joining the
// blocks' extremes in vertex order with the same comparisons finds the same values, down to the sign of
// a zero (of equal values the first stays). A model without vertices has no vertex 1 to start from: it
// measures as a box of zeros, so it unitizes to nothing and measures 0.
static size_t kroBoundsBlocks(_KROmodel* model, _KRObounds* bounds)
{
    bounds->vertices = model->vertices;
    bounds->count = model->vertexcount;
    return kroBlocks(bounds->count, (size_t)1 << 16, &bounds->size);
}

static void kroJoinBoxes(const _KRObounds* bounds, size_t blocks, GLfloat* max, GLfloat* min)
{
    for (int a = 0; a < 3; a++)
    {
        max[a] = 0;
        min[a] = 0;
    }
    if (bounds->count == 0)
        return;
    for (int a = 0; a < 3; a++)
    {
        max[a] = bounds->vertices[3 + a];
        min[a] = bounds->vertices[3 + a];
    }
    for (size_t b = 0; b < blocks; b++)
        for (int a = 0; a < 3; a++)
        {
            if (bounds->boxes[b].max[a] > max[a])
                max[a] = bounds->boxes[b].max[a];
            if (min[a] > bounds->boxes[b].min[a])
                min[a] = bounds->boxes[b].min[a];
        }
}

static void kroBounds(_KROmodel* model, GLfloat* max, GLfloat* min)
{
    _KRObounds bounds;
    size_t blocks = kroBoundsBlocks(model, &bounds);
    kroParallel(blocks, 1, kroBoxRange, &bounds);
    kroJoinBoxes(&bounds, blocks, max, min);
}

// The centre of the box and the factor that scales its largest extent to 2, in double: below the
// smallest normal float extent the factor no longer fits in a float.
static double kroUnitScale(const GLfloat* max, const GLfloat* min, GLfloat* centre)
{
    GLfloat extent[3];
    for (int a = 0; a < 3; a++)
    {
        extent[a] = kroAbs(max[a]) + kroAbs(min[a]);
        centre[a] = (GLfloat)((double)(max[a] + min[a]) / 2.0);
        // Extremes near the top of the float range overflow the single-precision sum; their centre
        // is still a float, so take it in double rather than move every vertex to infinity.
        if (isinf(centre[a]))
            centre[a] = (GLfloat)(((double)max[a] + (double)min[a]) / 2.0);
    }

    GLfloat largest = kroMax(kroMax(extent[0], extent[1]), extent[2]);
    if (largest > 0 && !isinf(largest))
        return 2.0 / (double)largest;
    if (isinf(largest))
    {
        // The extents overflowed in single precision: measure them again in double.
        double widest = 0;
        for (int a = 0; a < 3; a++)
        {
            double e = fabs((double)max[a]) + fabs((double)min[a]);
            if (e > widest)
                widest = e;
        }
        return 2.0 / widest;
    }
    // Every vertex sits at the origin (or there are none): 2 / 0 would send them all to infinity or
    // not-a-number. There is nothing to scale, so the factor is 1.
    return 1.0;
}

struct _KROmove
{
    GLfloat* vertices;
    GLfloat centre[3];
    GLfloat scale;
    // The factor does not fit in a float (scale is infinity): vertices are moved and scaled in double,
    // which brings them back into range instead of to infinity or, at 0, not-a-number. The centre is
    // then taken in double too, since halving a subnormal sum is not exact in float.
    bool narrow;
    double wide;
    double middle[3];
};

// Vertices 1 + [from, to) moved by -centre, then scaled: each depends on itself alone.
static void kroMoveRange(void* data, size_t from, size_t to)
{
    const _KROmove* move = (const _KROmove*)data;
    GLfloat* vertices = move->vertices;
    if (move->narrow)
    {
        for (size_t i = from + 1; i <= to; i++)
            for (int a = 0; a < 3; a++)
                vertices[3 * i + a] = (GLfloat)((vertices[3 * i + a] - move->middle[a]) * move->wide);
        return;
    }
    // Locals, which the stores to the vertices cannot change, so that they stay in registers.
    const GLfloat centre[3] = {move->centre[0], move->centre[1], move->centre[2]};
    const GLfloat scale = move->scale;
    for (size_t i = from + 1; i <= to; i++)
        for (int a = 0; a < 3; a++)
            vertices[3 * i + a] = (vertices[3 * i + a] - centre[a]) * scale;
}

// Unitizing measures the box and then moves the vertices, on one team of threads.
struct _KROunitize
{
    _KRObounds bounds;
    size_t blocks;
    _KROmove move;
};

static void kroUnitizeBoxes(void* data, size_t from, size_t to)
{
    kroBoxRange(&((_KROunitize*)data)->bounds, from, to);
}

static void kroUnitizeMoves(void* data, size_t from, size_t to)
{
    kroMoveRange(&((_KROunitize*)data)->move, from, to);
}

// The box measured: where the vertices go and by how much they are scaled.
static void kroUnitizeScale(void* data, int)
{
    _KROunitize* unitize = (_KROunitize*)data;
    _KROmove* move = &unitize->move;
    GLfloat max[3];
    GLfloat min[3];
    kroJoinBoxes(&unitize->bounds, unitize->blocks, max, min);
    move->wide = kroUnitScale(max, min, move->centre);
    move->scale = (GLfloat)move->wide;
    move->narrow = isinf(move->scale);
    for (int a = 0; a < 3; a++)
        move->middle[a] = ((double)max[a] + (double)min[a]) / 2.0;
}

// ---- Public operations ----------------------------------------------------------------------------------

GLfloat kroUnitize(_KROmodel* model)
{
    assert(model);
    assert(model->vertices);

    _KROunitize unitize;
    unitize.blocks = kroBoundsBlocks(model, &unitize.bounds);
    unitize.move.vertices = model->vertices;
    const _KROstep steps[2] = {{unitize.blocks, 1, kroUnitizeBoxes},
                               {model->vertexcount, kroLeast((size_t)1 << 16), kroUnitizeMoves}};
    kroSteps(steps, 2, kroUnitizeScale, &unitize);
    return unitize.move.scale;
}

void kroDimensions(_KROmodel* model, GLfloat* dimensions)
{
    assert(model);
    assert(model->vertices);
    assert(dimensions);

    GLfloat max[3];
    GLfloat min[3];
    kroBounds(model, max, min);
    for (int a = 0; a < 3; a++)
        dimensions[a] = kroAbs(max[a]) + kroAbs(min[a]);
}

void kroScale(_KROmodel* model, GLfloat scale)
{
    for (GLuint i = 1; i <= model->vertexcount; i++)
    {
        GLfloat* p = &model->vertices[3 * (size_t)i];
        p[0] *= scale;
        p[1] *= scale;
        p[2] *= scale;
    }
}

void kroReverseWinding(_KROmodel* model)
{
    assert(model);

    // The swaps test the counts, as the indices are only meaningful when the model has that kind.
    for (GLuint i = 0; i < model->trianglecount; i++)
    {
        _KROtriangle* t = &model->triangles[i];
        GLuint swap = t->vertexidx[0];
        t->vertexidx[0] = t->vertexidx[2];
        t->vertexidx[2] = swap;
        if (model->normalcount)
        {
            swap = t->normalidx[0];
            t->normalidx[0] = t->normalidx[2];
            t->normalidx[2] = swap;
        }
        if (model->texcoordcount)
        {
            swap = t->texcoordidx[0];
            t->texcoordidx[0] = t->texcoordidx[2];
            t->texcoordidx[2] = swap;
        }
    }

    // Negation flips the sign bit only, so reversing twice restores every bit (0 goes to -0 and back).
    if (model->facetnorms)
        for (size_t i = 3; i < 3 * ((size_t)model->facetnormcount + 1); i++)
            model->facetnorms[i] = -model->facetnorms[i];
    if (model->normals)
        for (size_t i = 3; i < 3 * ((size_t)model->normalcount + 1); i++)
            model->normals[i] = -model->normals[i];

    // A full reading's faces follow their triangles: they read their corners backwards from now on.
    // Lines and points have no side to turn.
    if (model->full)
        model->full->reversed = !model->full->reversed;
}

// The facet normals of triangles [from, to): each depends on its own triangle alone.
static void kroFacetRange(void* data, size_t from, size_t to)
{
    _KROmodel* model = (_KROmodel*)data;
    GLfloat* vertices = model->vertices;
    GLfloat* facetnorms = model->facetnorms;
    for (size_t i = from; i < to; i++)
    {
        _KROtriangle* t = &model->triangles[i];
        t->facetnormidx = (GLuint)i + 1;

        // A hand-made triangle may name a vertex the model does not have: it gets no direction
        // rather than a read outside the vertex array.
        GLfloat* n = &facetnorms[3 * (i + 1)];
        GLuint count = model->vertexcount;
        if (t->vertexidx[0] - 1 >= count || t->vertexidx[1] - 1 >= count || t->vertexidx[2] - 1 >= count)
        {
            n[0] = n[1] = n[2] = 0;
            continue;
        }
        GLfloat* p0 = &vertices[3 * (size_t)t->vertexidx[0]];
        GLfloat* p1 = &vertices[3 * (size_t)t->vertexidx[1]];
        GLfloat* p2 = &vertices[3 * (size_t)t->vertexidx[2]];
        GLfloat u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        GLfloat v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // u x v as kroCross takes it, written out so that it is inlined here, once per triangle.
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
        if (!isfinite(n[0]) || !isfinite(n[1]) || !isfinite(n[2]))
        {
            // Edges longer than about 1e19 overflow the single-precision product (to infinity, or to
            // not-a-number where two infinities meet) while the direction is plain: take it in double.
            double a[3] = {(double)p1[0] - p0[0], (double)p1[1] - p0[1], (double)p1[2] - p0[2]};
            double b[3] = {(double)p2[0] - p0[0], (double)p2[1] - p0[1], (double)p2[2] - p0[2]};
            double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            double length = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (isfinite(length))
            {
                // A degenerate triangle gets no direction, as it does at any size.
                n[0] = length > 0 ? (GLfloat)(c[0] / length) : 0.0f;
                n[1] = length > 0 ? (GLfloat)(c[1] / length) : 0.0f;
                n[2] = length > 0 ? (GLfloat)(c[2] / length) : 0.0f;
                continue;
            }
        }
        kroNormalize(n);
    }
}

void kroFacetNormals(_KROmodel* model)
{
    assert(model);
    assert(model->vertices);

    // The array grows from the one it replaces, whose pages then need no first touch.
    GLfloat* old = model->facetnorms;
    model->facetnorms = nullptr;
    model->facetnormcount = model->trianglecount;
    size_t count = 3 * ((size_t)model->trianglecount + 1);
    size_t room = kroHugeCount(count, sizeof(GLfloat));
    GLfloat* facetnorms = (GLfloat*)kroRealloc("kroFacetNormals", old, room, sizeof(GLfloat));
    kroAdviseHuge(facetnorms, room * sizeof(GLfloat));
    facetnorms[0] = facetnorms[1] = facetnorms[2] = 0;
    model->facetnorms = facetnorms;
    // A large model's triangles on several threads, which is also where their pages are first touched.
    kroParallel(model->trianglecount, kroLeast((size_t)1 << 16), kroFacetRange, model);
}

void kroPrepare(_KROmodel* model)
{
    assert(model);
    assert(model->vertices);

    kroUnitize(model);
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
}
