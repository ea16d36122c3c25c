#include "kro/kro_internal.h"

#include <stdint.h>
#include <string.h>

// How a full reading cuts a face of more than three corners into triangles. Everything is computed in
// double from the vertices' floats, in one fixed order, so that a face is cut the same way on any thread
// and by any read of the same file.

// (b - a) x (c - a).
static inline void kroFullCross(const GLfloat* a, const GLfloat* b, const GLfloat* c, double* n)
{
    double u0 = (double)b[0] - a[0], u1 = (double)b[1] - a[1], u2 = (double)b[2] - a[2];
    double v0 = (double)c[0] - a[0], v1 = (double)c[1] - a[1], v2 = (double)c[2] - a[2];
    n[0] = u1 * v2 - u2 * v1;
    n[1] = u2 * v0 - u0 * v2;
    n[2] = u0 * v1 - u1 * v0;
}

bool kroFanCovers(const GLfloat* vertices, const GLuint* corners, GLuint count, size_t stride, double* normal)
{
    assert(count >= 3);

    // The fan's triangles sum to the face's area vector whatever the face's shape, so they cover the face
    // exactly when none of them turns against that sum: then their areas add up to the face's. A face
    // whose vertices are not all finite keeps its fan: only a triangle that plainly turns against the
    // sum counts. A quadrilateral, the usual case, takes its two triangles at once. The sums are held in
    // registers and written once: summed through *normal, each addition would wait on the store before.
    const GLfloat* first = vertices + 3 * (size_t)corners[0];
    double a0 = first[0], a1 = first[1], a2 = first[2];
    if (count == 4)
    {
        const GLfloat* b = vertices + 3 * (size_t)corners[stride];
        const GLfloat* c = vertices + 3 * (size_t)corners[2 * stride];
        const GLfloat* d = vertices + 3 * (size_t)corners[3 * stride];
        double u0 = (double)b[0] - a0, u1 = (double)b[1] - a1, u2 = (double)b[2] - a2;
        double v0 = (double)c[0] - a0, v1 = (double)c[1] - a1, v2 = (double)c[2] - a2;
        double w0 = (double)d[0] - a0, w1 = (double)d[1] - a1, w2 = (double)d[2] - a2;
        double p0 = u1 * v2 - u2 * v1, p1 = u2 * v0 - u0 * v2, p2 = u0 * v1 - u1 * v0;
        double q0 = v1 * w2 - v2 * w1, q1 = v2 * w0 - v0 * w2, q2 = v0 * w1 - v1 * w0;
        double s0 = p0 + q0, s1 = p1 + q1, s2 = p2 + q2;
        normal[0] = s0;
        normal[1] = s1;
        normal[2] = s2;
        return !(p0 * s0 + p1 * s1 + p2 * s2 < 0) && !(q0 * s0 + q1 * s1 + q2 * s2 < 0);
    }
    // The triangles' normals are kept for the test, up to a few; a larger face works them out again.
    enum
    {
        KRO_KEPT = 14
    };
    double kept[KRO_KEPT][3];
    double s0 = 0, s1 = 0, s2 = 0;
    GLuint made = count - 2 < (GLuint)KRO_KEPT ? count - 2 : (GLuint)KRO_KEPT;
    for (GLuint i = 1; i + 1 < count; i++)
    {
        double n[3];
        kroFullCross(first, vertices + 3 * (size_t)corners[i * stride], vertices + 3 * (size_t)corners[(i + 1) * stride], n);
        s0 += n[0];
        s1 += n[1];
        s2 += n[2];
        if (i <= KRO_KEPT)
        {
            kept[i - 1][0] = n[0];
            kept[i - 1][1] = n[1];
            kept[i - 1][2] = n[2];
        }
    }
    normal[0] = s0;
    normal[1] = s1;
    normal[2] = s2;
    for (GLuint i = 0; i < made; i++)
        if (kept[i][0] * s0 + kept[i][1] * s1 + kept[i][2] * s2 < 0)
            return false;
    for (GLuint i = KRO_KEPT + 1; i + 1 < count; i++)
    {
        double n[3];
        kroFullCross(first, vertices + 3 * (size_t)corners[i * stride], vertices + 3 * (size_t)corners[(i + 1) * stride], n);
        if (n[0] * s0 + n[1] * s1 + n[2] * s2 < 0)
            return false;
    }
    return true;
}

// The room of the ear clipping: the face's corners projected (two doubles each), the ring's links and
// whether each corner is convex.
struct _KROear
{
    double u, v;
    GLuint prev, next;
    bool convex;
};

size_t kroEarBytes(GLuint count)
{
    return (size_t)count * sizeof(_KROear);
}

// Twice the signed area of the triangle (a, b, c) in the plane of projection.
static inline double kroFullTurn(const _KROear* a, const _KROear* b, const _KROear* c)
{
    return (b->u - a->u) * (c->v - a->v) - (b->v - a->v) * (c->u - a->u);
}

static inline bool kroFullSamePlace(const _KROear* a, const _KROear* b)
{
    return a->u == b->u && a->v == b->v;
}

// Whether corner i of the ring is an ear: convex, and no corner that is not convex lies in the triangle
// of it and its neighbours (on its edges included), other than corners at the very places of the three.
// A corner that is convex cannot lie in an ear of a simple polygon unless one that is not lies there too.
static bool kroFullEar(const _KROear* ring, GLuint i)
{
    const _KROear* a = &ring[ring[i].prev];
    const _KROear* b = &ring[i];
    const _KROear* c = &ring[ring[i].next];
    if (!b->convex)
        return false;
    for (GLuint j = c->next; j != b->prev; j = ring[j].next)
    {
        const _KROear* q = &ring[j];
        if (q->convex)
            continue;
        // Few corners lie at the very place of the triangle's, so that test waits for one found inside.
        if (kroFullTurn(a, b, q) >= 0 && kroFullTurn(b, c, q) >= 0 && kroFullTurn(c, a, q) >= 0 && !kroFullSamePlace(q, a) &&
            !kroFullSamePlace(q, b) && !kroFullSamePlace(q, c))
            return false;
    }
    return true;
}

int kroEarPlane(const double* normal)
{
    // Projected along the normal's largest axis, onto the two that follow it in turn, so that a face
    // turning the normal's way runs counterclockwise; a negative normal swaps the two. The first of equal
    // axes wins, and a normal that is not a number keeps the first axis unswapped. The sizes are taken
    // without branches: the signs of a mesh's normals are a coin toss to the processor.
    double x = __builtin_fabs(normal[0]), y = __builtin_fabs(normal[1]), z = __builtin_fabs(normal[2]);
    int axis = y > x ? 1 : 0;
    double largest = y > x ? y : x;
    axis = z > largest ? 2 : axis;
    return 1 + 2 * axis + (normal[axis] < 0);
}

bool kroClipEars(const GLfloat* vertices, const GLuint* corners, GLuint count, size_t stride, int plane, GLuint* triangles,
                 void* space)
{
    assert(count >= 3);
    assert(plane >= 1 && plane <= 6);

    // The two axes of each plane, the second pair of each axis swapped (by table: the swap is a coin toss).
    static const int firsts[7] = {0, 1, 2, 2, 0, 0, 1}, seconds[7] = {0, 2, 1, 0, 2, 1, 0};
    int first = firsts[plane], second = seconds[plane];
    _KROear* ring = (_KROear*)space;
    for (GLuint i = 0; i < count; i++)
    {
        const GLfloat* p = vertices + 3 * (size_t)corners[i * stride];
        ring[i].u = p[first];
        ring[i].v = p[second];
        ring[i].prev = i - 1;
        ring[i].next = i + 1;
    }
    ring[0].prev = count - 1;
    ring[count - 1].next = 0;
    // The neighbours taken by place, not through the links just stored: each load would wait on its store.
    ring[0].convex = kroFullTurn(&ring[count - 1], &ring[0], &ring[1]) > 0;
    for (GLuint i = 1; i + 1 < count; i++)
        ring[i].convex = kroFullTurn(&ring[i - 1], &ring[i], &ring[i + 1]) > 0;
    ring[count - 1].convex = kroFullTurn(&ring[count - 2], &ring[count - 1], &ring[0]) > 0;

    // Each step cuts the first ear met going round from the corner after the last one cut; a whole round
    // without one gives up.
    GLuint left = count, i = 0, tried = 0, made = 0;
    while (left > 3)
    {
        if (!kroFullEar(ring, i))
        {
            i = ring[i].next;
            if (++tried >= left)
                return false;
            continue;
        }
        GLuint a = ring[i].prev, c = ring[i].next;
        triangles[3 * made] = a;
        triangles[3 * made + 1] = i;
        triangles[3 * made + 2] = c;
        made++;
        ring[a].next = c;
        ring[c].prev = a;
        left--;
        ring[a].convex = kroFullTurn(&ring[ring[a].prev], &ring[a], &ring[c]) > 0;
        ring[c].convex = kroFullTurn(&ring[a], &ring[c], &ring[ring[c].next]) > 0;
        i = c;
        tried = 0;
    }
    triangles[3 * made] = ring[i].prev;
    triangles[3 * made + 1] = i;
    triangles[3 * made + 2] = ring[i].next;
    return true;
}
