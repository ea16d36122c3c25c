// What a full reading keeps, read back through the triangles: a face's corners are whatever its
// triangles say now, so that every operation on the triangles reaches the faces without touching them.
#include "kro/kro_internal.h"

#include <stdint.h>
#include <string.h>

bool kroFaceTriangles(const _KROmodel* model, GLuint face, GLuint* first, GLuint* count)
{
    const _KROfull* full = model->full;
    GLuint from = face, to = face + 1;
    if (full->facetriangles)
    {
        from = full->facetriangles[face];
        to = full->facetriangles[face + 1];
    }
    // A range that runs backwards or past the triangles is a record that was not built as the header
    // says: its face has nothing to give rather than corners read from outside the array.
    if (from >= to || to > model->trianglecount)
    {
        *first = *count = 0;
        return false;
    }
    *first = from;
    *count = to - from;
    return true;
}

// The polygon entry of a face that is not a fan, or polygoncount.
static GLuint kroPolygonOf(const _KROfull* full, GLuint face)
{
    GLuint lo = 0, hi = full->polygoncount;
    while (lo < hi)
    {
        GLuint mid = lo + (hi - lo) / 2;
        if (full->polygonfaces[mid] < face)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < full->polygoncount && full->polygonfaces[lo] == face ? lo : full->polygoncount;
}

// Corner i of a triangle as the face gave it: a reversal swapped the triangle's corners 0 and 2, and a
// kind that is not asked for reads as 0.
static inline void kroTriangleCorner(const _KROtriangle* t, int i, bool reversed, int kinds, GLuint* out)
{
    int k = reversed ? 2 - i : i;
    out[0] = t->vertexidx[k];
    out[1] = (kinds & KRO_WITH_TEXCOORDS) ? t->texcoordidx[k] : 0;
    out[2] = (kinds & KRO_WITH_NORMALS) ? t->normalidx[k] : 0;
}

// Whether items number a and b of an array of `numbers` floats each hold the same bits: an operation
// may give two triangles' corners numbers of their own for what is one value (the vertex normals give
// a corner outside the reference triangle's crease its own copy of a facet normal).
static bool kroSameItem(const GLfloat* array, GLuint count, int numbers, GLuint a, GLuint b)
{
    return array && a >= 1 && b >= 1 && a <= count && b <= count &&
           memcmp(&array[numbers * (size_t)a], &array[numbers * (size_t)b], numbers * sizeof(GLfloat)) == 0;
}

// The same vertex, and the same texture coordinate and normal, by number or by value.
static inline bool kroSameCorner(const _KROmodel* model, const GLuint* a, const GLuint* b)
{
    return a[0] == b[0] && (a[1] == b[1] || kroSameItem(model->texcoords, model->texcoordcount, 2, a[1], b[1])) &&
           (a[2] == b[2] || kroSameItem(model->normals, model->normalcount, 3, a[2], b[2]));
}

// Where the face's corner at position p (in the order the file gave them) is written: a reversed face
// keeps its first corner and runs the others backwards, so that the fan of what is written is the fan
// of the reversed triangles.
static inline GLuint kroWrittenPosition(GLuint p, GLuint n, bool reversed)
{
    return reversed && p > 0 ? n - p : p;
}

// A fan: corner 0 and 1 are the first triangle's, corner k + 2 is triangle k's third. Every triangle
// must start at corner 0 and carry on from the one before.
static void kroFanCorners(const _KROmodel* model, const _KROtriangle* t, GLuint triangles, bool reversed, int kinds, GLuint* corners,
                          GLuint capacity, bool* whole)
{
    GLuint n = triangles + 2;
    GLuint origin[3], here[3], before[3];
    kroTriangleCorner(&t[0], 0, reversed, kinds, origin);
    for (GLuint k = 1; k < triangles && *whole; k++)
    {
        kroTriangleCorner(&t[k], 0, reversed, kinds, here);
        kroTriangleCorner(&t[k - 1], 2, reversed, kinds, before);
        if (!kroSameCorner(model, here, origin))
            *whole = false;
        kroTriangleCorner(&t[k], 1, reversed, kinds, here);
        if (!kroSameCorner(model, here, before))
            *whole = false;
    }
    GLuint count = n < capacity ? n : capacity;
    for (GLuint q = 0; q < count; q++)
    {
        GLuint p = kroWrittenPosition(q, n, reversed);
        if (p < 2)
            kroTriangleCorner(&t[0], (int)p, reversed, kinds, &corners[3 * q]);
        else
            kroTriangleCorner(&t[p - 2], 2, reversed, kinds, &corners[3 * q]);
    }
}

// The written positions [from, to) of a face that is not a fan into out, from its table of where each
// triangle corner sits among the face's. Each position takes the first value given to it; a second,
// different one, or a position that no triangle gives, makes the face not whole.
static void kroTableWindow(const _KROmodel* model, const _KROtriangle* t, GLuint triangles, const GLuint* table, GLuint n, bool reversed, int kinds,
                           GLuint from, GLuint to, GLuint* out, bool* whole)
{
    // No vertex can be numbered UINT32_MAX: the vertex array would need a 2^32nd entry.
    for (GLuint q = from; q < to; q++)
        out[3 * (q - from)] = UINT32_MAX;
    for (GLuint j = 0; j < triangles; j++)
        for (int i = 0; i < 3; i++)
        {
            GLuint p = table[3 * j + i];
            if (p >= n)
            {
                *whole = false;
                continue;
            }
            GLuint q = kroWrittenPosition(p, n, reversed);
            if (q < from || q >= to)
                continue;
            GLuint* slot = &out[3 * (q - from)];
            GLuint value[3];
            kroTriangleCorner(&t[j], i, reversed, kinds, value);
            if (slot[0] == UINT32_MAX)
            {
                slot[0] = value[0];
                slot[1] = value[1];
                slot[2] = value[2];
            }
            else if (!kroSameCorner(model, slot, value))
                *whole = false;
        }
    for (GLuint q = from; q < to; q++)
        if (out[3 * (q - from)] == UINT32_MAX)
        {
            out[3 * (q - from)] = out[3 * (q - from) + 1] = out[3 * (q - from) + 2] = 0;
            *whole = false;
        }
}

GLuint kroCorners(const _KROmodel* model, GLuint face, GLuint* corners, GLuint capacity, bool* whole, int kinds)
{
    const _KROfull* full = model->full;
    GLuint first, triangles;
    *whole = kroFaceTriangles(model, face, &first, &triangles);
    if (!*whole)
        return 0;
    const _KROtriangle* t = &model->triangles[first];
    GLuint n = triangles + 2;

    GLuint polygon = full->polygoncount ? kroPolygonOf(full, face) : 0;
    if (polygon >= full->polygoncount)
    {
        kroFanCorners(model, t, triangles, full->reversed, kinds, corners, capacity, whole);
        return n;
    }

    // A table of other than 3 entries per triangle, or one past the end of all of them, cannot say
    // where the triangles' corners sit.
    GLuint start = full->polygonstart[polygon], end = full->polygonstart[polygon + 1];
    if (end < start || end - start != 3 * triangles || end > full->polygonstart[full->polygoncount])
    {
        *whole = false;
        for (GLuint q = 0; q < n && q < capacity; q++)
            corners[3 * q] = corners[3 * q + 1] = corners[3 * q + 2] = 0;
        return n;
    }
    const GLuint* table = &full->polygoncorners[start];
    GLuint held = n < capacity ? n : capacity;
    kroTableWindow(model, t, triangles, table, n, full->reversed, kinds, 0, held, corners, whole);
    // The corners beyond the caller's room still decide whether the face is whole: a window at a time.
    enum
    {
        KRO_WINDOW = 256
    };
    GLuint window[3 * KRO_WINDOW];
    for (GLuint from = held; from < n && *whole; from += KRO_WINDOW)
        kroTableWindow(model, t, triangles, table, n, full->reversed, kinds, from, n - from < KRO_WINDOW ? n : from + KRO_WINDOW, window, whole);
    return n;
}

GLuint kroFaceCorners(_KROmodel* model, GLuint face, GLuint* corners, GLuint capacity, bool* whole)
{
    assert(model);
    assert(model->full);
    assert(face < model->full->facecount);
    assert(corners);
    assert(whole);

    // The kinds the triangles carry: the same test as the reversal's, which turns only those around.
    int kinds = 0;
    if (model->texcoordcount)
        kinds |= KRO_WITH_TEXCOORDS;
    if (model->normalcount)
        kinds |= KRO_WITH_NORMALS;
    return kroCorners(model, face, corners, capacity, whole, kinds);
}
