#include "kro/kro_internal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

// The corners that name a vertex form a list through one block of links, one per corner, indexed by
// corner number c = 3 * triangle + corner: c / 3 is the triangle and c % 3 the corner that a node stands
// for. The top bit of a link holds the node's "averaged" mark, so a node is four bytes.
static const GLuint KRO_NOCORNER = 0x7fffffffu;
static const GLuint KRO_AVERAGED = 0x80000000u;

// A triangle whose facet normal number is out of range reads as a zero vector rather than outside the
// array.
static GLfloat kroNoFacet[3] = {0, 0, 0};

static inline GLfloat* kroFacetOf(_KROmodel* model, GLuint triangle)
{
    GLuint f = model->triangles[triangle].facetnormidx;
    if (f == 0 || f > model->facetnormcount)
        return kroNoFacet;
    return &model->facetnorms[3 * (size_t)f];
}

static inline bool kroIsZero(const GLfloat* v)
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// What the walks over the vertices share; each walk touches only its own vertex's corners and normals,
// so that vertices can be walked on several threads with the same result.
struct _KROwalk
{
    _KROmodel* model;
    GLuint* heads;
    GLuint* links;
    GLuint* firsts; // first the number of normals each vertex gets, then the number of its first
    GLfloat* normals;
    GLfloat threshold;
};

// First walk of vertex v: marks the corners whose facet normals lie within the angle of the reference
// and returns how many normals the vertex gets (one shared, one for each corner left unmarked).
static GLuint kroMarkVertex(const _KROwalk* w, GLuint v)
{
    GLuint* links = w->links;
    GLuint head = w->heads[v];
    if (head == KRO_NOCORNER)
        return 0;

    // The reference is the highest-numbered triangle at the vertex; a degenerate triangle there
    // (a zero facet normal) would leave every neighbour unsmoothed, so pass over those to the next
    // triangle that has a direction, when there is one.
    GLfloat* reference = kroFacetOf(w->model, head / 3);
    for (GLuint c = head; kroIsZero(reference) && c != KRO_NOCORNER; c = links[c])
        reference = kroFacetOf(w->model, c / 3);

    GLuint shared = 0, own = 0;
    for (GLuint c = head; c != KRO_NOCORNER; c = links[c] & ~KRO_AVERAGED)
        if (kroDot(kroFacetOf(w->model, c / 3), reference) > w->threshold)
        {
            links[c] |= KRO_AVERAGED;
            shared = 1;
        }
        else
            own++;
    return shared + own;
}

// Second walk of vertex v: its normals from number w->firsts[v] on, the shared one (the marked facets
// summed in list order) first.
static void kroWriteVertex(const _KROwalk* w, GLuint v)
{
    GLuint* links = w->links;
    GLuint head = w->heads[v];
    GLuint n = w->firsts[v];
    _KROtriangle* triangles = w->model->triangles;

    GLfloat sum[3] = {0, 0, 0};
    bool shared = false;
    for (GLuint c = head; c != KRO_NOCORNER; c = links[c] & ~KRO_AVERAGED)
        if (links[c] & KRO_AVERAGED)
        {
            GLfloat* facet = kroFacetOf(w->model, c / 3);
            sum[0] += facet[0];
            sum[1] += facet[1];
            sum[2] += facet[2];
            shared = true;
        }

    GLuint sharednumber = 0;
    if (shared)
    {
        kroNormalize(sum);
        GLfloat* out = &w->normals[3 * (size_t)n];
        out[0] = sum[0];
        out[1] = sum[1];
        out[2] = sum[2];
        sharednumber = n++;
    }

    // Each node sets the corner it was made for, so a triangle that names the vertex at two or
    // three corners gets a normal at every one of them.
    for (GLuint c = head; c != KRO_NOCORNER; c = links[c] & ~KRO_AVERAGED)
    {
        _KROtriangle* t = &triangles[c / 3];
        if (links[c] & KRO_AVERAGED)
        {
            t->normalidx[c % 3] = sharednumber;
            continue;
        }
        GLfloat* facet = kroFacetOf(w->model, c / 3);
        GLfloat* out = &w->normals[3 * (size_t)n];
        out[0] = facet[0];
        out[1] = facet[1];
        out[2] = facet[2];
        t->normalidx[c % 3] = n++;
    }
}

// Vertices 1 + [from, to).
static void kroMarkRange(void* data, size_t from, size_t to)
{
    const _KROwalk* w = (const _KROwalk*)data;
    for (size_t v = from + 1; v <= to; v++)
        w->firsts[v] = kroMarkVertex(w, (GLuint)v);
}

static void kroWriteRange(void* data, size_t from, size_t to)
{
    const _KROwalk* w = (const _KROwalk*)data;
    for (size_t v = from + 1; v <= to; v++)
        kroWriteVertex(w, (GLuint)v);
}

void kroVertexNormals(_KROmodel* model, GLfloat angle)
{
    assert(model);
    assert(model->facetnorms);

    // At 90 degrees the threshold is about 6e-17, not 0: keep the cosine in double.
    GLfloat threshold = (GLfloat)cos((double)angle * 3.141592653589793 / 180.0);

    size_t corners = 3 * (size_t)model->trianglecount;
    if (corners >= KRO_NOCORNER)
        kroFail(stderr, "kroVertexNormals(): too many triangles (%u)\n", model->trianglecount);

    // The working array has room for one normal per corner, the most the walks below can make; only
    // the part that is written is ever touched.
    free(model->normals);
    model->normals = nullptr;
    const char* function = "kroVertexNormals";
    GLfloat* normals = (GLfloat*)kroAlloc(function, 3 * (corners + 1), sizeof(GLfloat));
    normals[0] = normals[1] = normals[2] = 0;

    GLuint vertexcount = model->vertexcount;
    GLuint* heads = (GLuint*)kroAllocOrRelease(function, (size_t)vertexcount + 1, sizeof(GLuint), false, {normals});
    for (GLuint v = 0; v <= vertexcount; v++)
        heads[v] = KRO_NOCORNER;
    GLuint* links = (GLuint*)kroAllocOrRelease(function, corners, sizeof(GLuint), false, {normals, heads});

    // Corners are pushed at the head in increasing order, so a vertex's list runs from its
    // highest-numbered triangle down. A corner that names no vertex of the model joins no list and
    // gets the spare normal 0.
    _KROtriangle* triangles = model->triangles;
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (GLuint k = 0; k < 3; k++)
        {
            GLuint v = triangles[t].vertexidx[k];
            GLuint c = 3 * t + k;
            if (v == 0 || v > vertexcount)
            {
                triangles[t].normalidx[k] = 0;
                continue;
            }
            links[c] = heads[v];
            heads[v] = c;
        }

    // Both walks over the vertices run on several threads for a large model; between them the normals
    // are numbered in vertex order, and the vertices without a triangle named in that order.
    GLuint* firsts = (GLuint*)kroAllocOrRelease(function, (size_t)vertexcount + 1, sizeof(GLuint), false, {normals, heads, links});
    _KROwalk walk = {model, heads, links, firsts, normals, threshold};
    const size_t least = (size_t)1 << 14;
    kroParallel(vertexcount, least, kroMarkRange, &walk);
    GLuint n = 1;
    for (GLuint v = 1; v <= vertexcount; v++)
    {
        if (heads[v] == KRO_NOCORNER)
            fputs("kroVertexNormals(): vertex w/o a triangle\n", stderr);
        GLuint count = firsts[v];
        firsts[v] = n;
        n += count;
    }
    kroParallel(vertexcount, least, kroWriteRange, &walk);
    free(firsts);
    free(links);
    free(heads);

    // Shrinking in place keeps the normals where they are and releases the unused room.
    model->normals = (GLfloat*)kroRealloc(function, normals, 3 * (size_t)n, sizeof(GLfloat));
    model->normalcount = n - 1;
}
