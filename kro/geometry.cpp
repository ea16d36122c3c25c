#include "kro/kro_internal.h"

#include <math.h>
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

// ---- Bounding box ---------------------------------------------------------------------------------------

// The extremes of each axis, from vertex 1 on with strict comparisons. A model without vertices has no
// vertex 1 to start from: it measures as a box of zeros, so it unitizes to nothing and measures 0.
static void kroBounds(_KROmodel* model, GLfloat* max, GLfloat* min)
{
    for (int a = 0; a < 3; a++)
    {
        max[a] = 0;
        min[a] = 0;
    }
    if (model->vertexcount == 0)
        return;

    GLfloat* vertices = model->vertices;
    for (int a = 0; a < 3; a++)
    {
        max[a] = vertices[3 + a];
        min[a] = vertices[3 + a];
    }
    for (GLuint i = 1; i <= model->vertexcount; i++)
    {
        GLfloat* p = &vertices[3 * (size_t)i];
        for (int a = 0; a < 3; a++)
        {
            if (p[a] > max[a])
                max[a] = p[a];
            if (min[a] > p[a])
                min[a] = p[a];
        }
    }
}

// ---- Public operations ----------------------------------------------------------------------------------

GLfloat kroUnitize(_KROmodel* model)
{
    assert(model);
    assert(model->vertices);

    GLfloat max[3];
    GLfloat min[3];
    kroBounds(model, max, min);

    GLfloat extent[3];
    GLfloat centre[3];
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
    GLfloat scale;
    if (largest > 0 && !isinf(largest))
        scale = (GLfloat)(2.0 / (double)largest);
    else if (isinf(largest))
    {
        // The extents overflowed in single precision: measure them again in double.
        double widest = 0;
        for (int a = 0; a < 3; a++)
        {
            double e = fabs((double)max[a]) + fabs((double)min[a]);
            if (e > widest)
                widest = e;
        }
        scale = (GLfloat)(2.0 / widest);
    }
    else
    {
        // Every vertex sits at the origin (or there are none): 2 / 0 would send them all to infinity
        // or not-a-number. There is nothing to scale, so the factor is 1.
        scale = 1.0f;
    }

    for (GLuint i = 1; i <= model->vertexcount; i++)
    {
        GLfloat* p = &model->vertices[3 * (size_t)i];
        p[0] -= centre[0];
        p[1] -= centre[1];
        p[2] -= centre[2];
        p[0] *= scale;
        p[1] *= scale;
        p[2] *= scale;
    }
    return scale;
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
        kroCross(u, v, n);
        kroNormalize(n);
    }
}

void kroFacetNormals(_KROmodel* model)
{
    assert(model);
    assert(model->vertices);

    free(model->facetnorms);
    model->facetnorms = nullptr;
    model->facetnormcount = model->trianglecount;
    GLfloat* facetnorms = (GLfloat*)kroAlloc("kroFacetNormals", 3 * ((size_t)model->trianglecount + 1), sizeof(GLfloat));
    facetnorms[0] = facetnorms[1] = facetnorms[2] = 0;
    model->facetnorms = facetnorms;
    // A large model's triangles on several threads, which is also where their pages are first touched.
    kroParallel(model->trianglecount, (size_t)1 << 16, kroFacetRange, model);
}
