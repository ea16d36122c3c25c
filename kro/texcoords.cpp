#include "kro/kro_internal.h"

#include <math.h>
#include <stdlib.h>

// Points every corner of every grouped triangle at the pair numbered like its vertex (linear) or its
// normal (sphere map). Triangle positions that lie outside the model are passed over.
static void kroPointCorners(_KROmodel* model, bool bynormal)
{
    for (_KROgroup* group = model->groups; group; group = group->next)
        for (GLuint i = 0; i < group->trianglecount; i++)
        {
            GLuint position = group->triangleidx[i];
            if (position >= model->trianglecount)
                continue;
            _KROtriangle* t = &model->triangles[position];
            for (int k = 0; k < 3; k++)
                t->texcoordidx[k] = bynormal ? t->normalidx[k] : t->vertexidx[k];
        }

    // A full reading's lines had pairs of the array just replaced: a line takes its vertex's pair, as a
    // corner does, and from a sphere map none, since a line has no normals to map.
    _KROfull* full = model->full;
    if (full && full->linestart)
        for (size_t c = 0; c < full->linestart[full->linecount]; c++)
            full->linecorners[2 * c + 1] = bynormal ? 0 : full->linecorners[2 * c];
}

void kroLinearTexture(_KROmodel* model)
{
    assert(model);

    free(model->texcoords);
    model->texcoords = nullptr;
    model->texcoordcount = model->vertexcount;
    GLfloat* texcoords = (GLfloat*)kroAlloc("kroLinearTexture", 2 * ((size_t)model->vertexcount + 1), sizeof(GLfloat));
    texcoords[0] = texcoords[1] = 0;

    GLfloat dimensions[3];
    kroDimensions(model, dimensions);
    GLfloat largest = kroAbs(kroMax(kroMax(dimensions[0], dimensions[1]), dimensions[2]));
    // A model with every vertex at the origin has no extent to scale by (2 / 0): its pairs all land
    // on the centre of the square instead of turning into not-a-number.
    double wide = 1.0;
    if (largest > 0)
        wide = 2.0 / (double)largest;
    GLfloat scale = (GLfloat)wide;
    // Below the smallest normal float extent the factor no longer fits in a float (it would be
    // infinity, and 0 times it not-a-number): such a model is scaled in double instead.
    bool narrow = isinf(scale);

    for (GLuint i = 1; i <= model->vertexcount; i++)
    {
        GLfloat* p = &model->vertices[3 * (size_t)i];
        GLfloat xs = narrow ? (GLfloat)(p[0] * wide) : p[0] * scale;
        GLfloat zs = narrow ? (GLfloat)(p[2] * wide) : p[2] * scale;
        texcoords[2 * (size_t)i] = (GLfloat)(((double)xs + 1.0) / 2.0);
        texcoords[2 * (size_t)i + 1] = (GLfloat)(((double)zs + 1.0) / 2.0);
    }
    model->texcoords = texcoords;

    kroPointCorners(model, false);
}

// A quotient of a component by a length that was rounded, or whose squares fell into the subnormal
// range, can stray just past 1 and make the arc functions return not-a-number. Ordinary unit
// normals never reach the clamp.
static double kroClampUnit(GLfloat q)
{
    if (q > 1.0f)
        return 1.0;
    if (q < -1.0f)
        return -1.0;
    return q;
}

void kroSpheremapTexture(_KROmodel* model)
{
    assert(model);
    assert(model->normals);

    free(model->texcoords);
    model->texcoords = nullptr;
    model->texcoordcount = model->normalcount;
    GLfloat* texcoords = (GLfloat*)kroAlloc("kroSpheremapTexture", 2 * ((size_t)model->normalcount + 1), sizeof(GLfloat));
    texcoords[0] = texcoords[1] = 0;

    for (GLuint i = 1; i <= model->normalcount; i++)
    {
        GLfloat* n = &model->normals[3 * (size_t)i];
        GLfloat x = n[0];
        GLfloat y = n[1];
        GLfloat z = n[2];

        GLfloat rho = (GLfloat)sqrt((double)(z * z + y * y));
        GLfloat r = (GLfloat)sqrt((double)(rho * rho + x * x));

        // The short constants, and the 1.5707961 for y = 0, are what the pairs have always held;
        // keep them so that generated coordinates stay bit for bit the same.
        GLfloat theta = 0;
        GLfloat phi = 0;
        if (rho != 0)
        {
            if (x == 0)
                phi = (GLfloat)1.570796325;
            else
                phi = (GLfloat)acos(kroClampUnit(x / r));
            if (y == 0)
                theta = 1.5707961f;
            else
                theta = (GLfloat)(asin(kroClampUnit(y / rho)) + 1.570796325);
        }
        texcoords[2 * (size_t)i] = (GLfloat)((double)theta / 3.14159265);
        texcoords[2 * (size_t)i + 1] = (GLfloat)((double)phi / 3.14159265);
    }
    model->texcoords = texcoords;

    kroPointCorners(model, true);
}
