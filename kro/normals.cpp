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

    GLuint n = 1;
    for (GLuint v = 1; v <= vertexcount; v++)
    {
        GLuint head = heads[v];
        if (head == KRO_NOCORNER)
        {
            fputs("kroVertexNormals(): vertex w/o a triangle\n", stderr);
            continue;
        }

        // The reference is the highest-numbered triangle at the vertex; a degenerate triangle there
        // (a zero facet normal) would leave every neighbour unsmoothed, so pass over those to the next
        // triangle that has a direction, when there is one.
        GLfloat* reference = kroFacetOf(model, head / 3);
        for (GLuint c = head; kroIsZero(reference) && c != KRO_NOCORNER; c = links[c])
            reference = kroFacetOf(model, c / 3);

        GLfloat sum[3] = {0, 0, 0};
        bool shared = false;
        for (GLuint c = head; c != KRO_NOCORNER; c = links[c] & ~KRO_AVERAGED)
        {
            GLfloat* facet = kroFacetOf(model, c / 3);
            if (kroDot(facet, reference) > threshold)
            {
                links[c] |= KRO_AVERAGED;
                sum[0] += facet[0];
                sum[1] += facet[1];
                sum[2] += facet[2];
                shared = true;
            }
        }

        GLuint sharednumber = 0;
        if (shared)
        {
            kroNormalize(sum);
            GLfloat* out = &normals[3 * (size_t)n];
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
            GLfloat* facet = kroFacetOf(model, c / 3);
            GLfloat* out = &normals[3 * (size_t)n];
            out[0] = facet[0];
            out[1] = facet[1];
            out[2] = facet[2];
            t->normalidx[c % 3] = n++;
        }
    }
    free(links);
    free(heads);

    // Shrinking in place keeps the normals where they are and releases the unused room.
    model->normals = (GLfloat*)kroRealloc(function, normals, 3 * (size_t)n, sizeof(GLfloat));
    model->normalcount = n - 1;
}
