#include "kro/kro_internal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Why linked lists and not the plainer layout (corners counted per vertex, placed by a prefix sum of the
// counts, then filled into an array of their own): that layout takes an array of 12 bytes a triangle
// more, one more pass over the triangles, and on several threads an atomic operation per corner in each
// of its two passes, on vertices that neighbouring ranges share; it ran about a fifth slower on one
// thread and twice as long on all. The lists below take no memory beyond a head per vertex and a bit.
//
// The corners that name a vertex form a list, from the vertex's head through one link per corner, where
// corner number c = 4 * triangle + corner stands for corner c % 4 of triangle c / 4: a walk is a chain
// of loads, each waiting for the address the one before gives, and a shift finds the triangle sooner
// than a division by 3. The links live in the triangles' normal numbers, which the last walk overwrites
// with the normals anyway: each link is read for the last time by the walk of its own vertex, just
// before that walk sets the corner's normal. Heads and links hold 1 + the corner they point to, so that
// 0 ends a list and a fresh zeroed array of heads is all empty lists. A list runs from the vertex's
// highest-numbered corner down: the walks depend on that order, which picks the reference triangle and
// the order of the sums. The top bit of a link holds the node's "averaged" mark, the top bit of a head
// whether the vertex has a shared normal.
static const GLuint KRO_AVERAGED = 0x80000000u;

static inline GLuint kroTriangleOf(GLuint node)
{
    return (node - 1) >> 2;
}

static inline GLuint* kroLink(_KROtriangle* triangles, GLuint node)
{
    return &triangles[kroTriangleOf(node)].normalidx[(node - 1) & 3];
}

// Ranges of triangles and blocks of vertices are this many items at least: fewer would cost more in
// threads than they save.
static const size_t kroLeastItems = (size_t)1 << 14;

// A triangle whose facet normal number is out of range reads as a zero vector rather than outside the
// array.
static GLfloat kroNoFacet[3] = {0, 0, 0};

// The facet normal of the triangle of a list's node.
static inline GLfloat* kroFacetOf(_KROmodel* model, GLuint node)
{
    GLuint f = model->triangles[kroTriangleOf(node)].facetnormidx;
    if (f == 0 || f > model->facetnormcount)
        return kroNoFacet;
    return &model->facetnorms[3 * (size_t)f];
}

static inline bool kroIsZero(const GLfloat* v)
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// What the steps share. The walks over the vertices run over blocks of vertices; each touches only its
// own vertices' lists and normals, so that blocks can be walked on several threads with the same result.
struct _KROwalk
{
    _KROmodel* model;
    GLuint* heads; // vertexcount + 1, 1 + the first corner of each vertex's list
    GLuint* mixed; // a bit for each vertex whose list threads left out of order
    GLfloat* normals;
    GLfloat threshold;
    size_t size;                    // vertices in a block
    GLuint numbers[KRO_MAX_BLOCKS]; // first the normals each block gets, then the number of its first
    GLuint lonely;                  // vertices without a triangle
    size_t blocks;
    GLfloat* old; // the model's normals before, and their count + 1
    size_t oldcount;
    GLuint count; // the normals made + 1
};

// ---- The lists of corners -------------------------------------------------------------------------------

// Triangles [from, to): each corner pushed at the head of its vertex's list. A corner that names no
// vertex of the model joins no list and gets the spare normal 0. One thread pushes its corners in
// increasing order, so a list that one thread made alone runs from its highest corner down already. A
// list is out of that order exactly where a corner went on top of a higher one, which only a thread of
// a later range can have pushed: the push that sees that marks the vertex, whose list is put in order
// before its first walk.
//
// On several threads the head of a list is taken with an atomic exchange, which costs several times a
// plain store: the run table below exists only to save most of those. Most corners of a vertex lie close together in a range (the triangles of a strip, and of
// the strip beside it), so a range first gathers the corners of each vertex it meets into a run of the
// list of its own, held in a small table by vertex number, and puts the whole run on top of the
// vertex's list with one exchange when another vertex needs the run's place or the range ends. A run
// runs from its highest corner down like the list, so the list is out of order exactly where the corner
// below a run's lowest is higher than it, as for a single corner.
struct _KROrun
{
    GLuint vertex; // 0 for a place that holds no run
    GLuint head;   // the run's highest corner, whose link leads down the run
    GLuint tail;   // its lowest, whose link is set when the run joins the list
};

// Room for the runs of a strip or two of a mesh laid out in rows, and 24 KB of the caller's stack.
enum
{
    KRO_RUNS = 2048
};

// The places of the table: a power of two, few when the test seam cuts ranges small, so that runs give
// up their places all through a small model too.
static inline GLuint kroRunPlaces()
{
    return kroGeometryLeast ? 8 : KRO_RUNS;
}

static void kroJoinRun(const _KROwalk* w, const _KROrun* run)
{
    GLuint v = run->vertex;
    GLuint* link = kroLink(w->model->triangles, run->tail);
    *link = __atomic_exchange_n(&w->heads[v], run->head, __ATOMIC_RELAXED);
    if (*link > run->tail)
        __atomic_fetch_or(&w->mixed[v / 32], 1u << (v % 32), __ATOMIC_RELAXED);
}

static void kroPushRange(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    _KROtriangle* triangles = w->model->triangles;
    GLuint vertexcount = w->model->vertexcount;
    // A range of all the triangles is one that runs on the calling thread alone: no other thread pushes
    // meanwhile, so each corner goes straight onto its list.
    bool alone = from == 0 && to == w->model->trianglecount;
    _KROrun runs[KRO_RUNS];
    GLuint places = kroRunPlaces();
    if (!alone)
        memset(runs, 0, places * sizeof(_KROrun));
    for (size_t t = from; t < to; t++)
        for (GLuint k = 0; k < 3; k++)
        {
            GLuint v = triangles[t].vertexidx[k];
            GLuint* link = &triangles[t].normalidx[k];
            GLuint node = 4 * (GLuint)t + k + 1;
            if (v == 0 || v > vertexcount)
                *link = 0;
            else if (alone)
            {
                *link = w->heads[v];
                w->heads[v] = node;
            }
            else
            {
                _KROrun* run = &runs[v & (places - 1)];
                if (run->vertex != v)
                {
                    if (run->vertex)
                        kroJoinRun(w, run);
                    run->vertex = v;
                    run->tail = node;
                }
                else
                    *link = run->head;
                run->head = node;
            }
        }
    for (GLuint i = 0; !alone && i < places; i++)
        if (runs[i].vertex)
            kroJoinRun(w, &runs[i]);
}

// Two lists in order merged into one, the higher corner first.
static GLuint kroMerge(_KROtriangle* triangles, GLuint a, GLuint b)
{
    GLuint head = 0;
    GLuint* tail = &head;
    while (a && b)
    {
        GLuint* taken = a > b ? &a : &b;
        *tail = *taken;
        tail = kroLink(triangles, *taken);
        *taken = *tail;
    }
    *tail = a ? a : b;
    return head;
}

// The list of n nodes from head, sorted by halves: a vertex that thousands of triangles share still
// sorts in n log n.
static GLuint kroSort(_KROtriangle* triangles, GLuint head, size_t n)
{
    if (n < 2)
        return head;
    GLuint last = head;
    for (size_t i = 1; i < n / 2; i++)
        last = *kroLink(triangles, last);
    GLuint second = *kroLink(triangles, last);
    *kroLink(triangles, last) = 0;
    return kroMerge(triangles, kroSort(triangles, head, n / 2), kroSort(triangles, second, n - n / 2));
}

// Puts vertex v's list in order when the threads that made it left it out of order.
static void kroListOrder(const _KROwalk* w, GLuint v)
{
    if (!(w->mixed[v / 32] & (1u << (v % 32))))
        return;
    _KROtriangle* triangles = w->model->triangles;
    size_t n = 0;
    for (GLuint node = w->heads[v]; node; node = *kroLink(triangles, node))
        n++;
    w->heads[v] = kroSort(triangles, w->heads[v], n);
}

// ---- The walks over the vertices ------------------------------------------------------------------------

// First walk of vertex v: marks the corners whose facet normals lie within the angle of the reference,
// and the vertex when any is, and returns how many normals the vertex gets (one shared, one for each
// corner left unmarked).
static GLuint kroMarkVertex(const _KROwalk* w, GLuint v)
{
    _KROtriangle* triangles = w->model->triangles;
    GLuint head = w->heads[v];

    // The reference is the highest-numbered triangle at the vertex; a degenerate triangle there
    // (a zero facet normal) would leave every neighbour unsmoothed, so pass over those to the next
    // triangle that has a direction, when there is one.
    GLfloat* reference = kroFacetOf(w->model, head);
    for (GLuint node = head; kroIsZero(reference) && node; node = *kroLink(triangles, node))
        reference = kroFacetOf(w->model, node);

    GLuint shared = 0, own = 0;
    for (GLuint node = head; node; node = *kroLink(triangles, node) & ~KRO_AVERAGED)
        if (kroDot(kroFacetOf(w->model, node), reference) > w->threshold)
        {
            *kroLink(triangles, node) |= KRO_AVERAGED;
            shared = 1;
        }
        else
            own++;
    if (shared)
        w->heads[v] |= KRO_AVERAGED;
    return shared + own;
}

// Second walk of vertex v: its normals from number n on, the shared one first, which the first walk
// said there is, so that one walk numbers the corners as it goes and sums the marked facets in list
// order. Each node sets the corner it was made for, so a triangle that names the vertex at two or three
// corners gets a normal at every one of them; the link goes as the normal number takes its place.
// Returns the number after the vertex's last.
static GLuint kroWriteVertex(const _KROwalk* w, GLuint v, GLuint n)
{
    _KROtriangle* triangles = w->model->triangles;
    bool shared = w->heads[v] & KRO_AVERAGED;
    GLuint sharednumber = shared ? n++ : 0;
    GLfloat sum[3] = {0, 0, 0};
    for (GLuint node = w->heads[v] & ~KRO_AVERAGED; node;)
    {
        GLuint* link = kroLink(triangles, node);
        GLuint next = *link & ~KRO_AVERAGED;
        GLfloat* facet = kroFacetOf(w->model, node);
        if (*link & KRO_AVERAGED)
        {
            sum[0] += facet[0];
            sum[1] += facet[1];
            sum[2] += facet[2];
            *link = sharednumber;
        }
        else
        {
            GLfloat* out = &w->normals[3 * (size_t)n];
            out[0] = facet[0];
            out[1] = facet[1];
            out[2] = facet[2];
            *link = n++;
        }
        node = next;
    }
    if (shared)
    {
        kroNormalize(sum);
        GLfloat* out = &w->normals[3 * (size_t)sharednumber];
        out[0] = sum[0];
        out[1] = sum[1];
        out[2] = sum[2];
    }
    return n;
}

// The vertices of block b: 1 + [b * size, (b + 1) * size), the last block cut at the last vertex.
static void kroBlockVertices(const _KROwalk* w, size_t b, size_t* first, size_t* last)
{
    size_t count = w->model->vertexcount;
    *first = 1 + b * w->size;
    *last = *first + w->size < count + 1 ? *first + w->size : count + 1;
}

// Blocks [from, to) in order, then marked: how many normals each gets.
static void kroMarkBlocks(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    GLuint lonely = 0;
    for (size_t b = from; b < to; b++)
    {
        size_t first, last;
        kroBlockVertices(w, b, &first, &last);
        GLuint normals = 0;
        for (size_t v = first; v < last; v++)
        {
            if (w->heads[v] == 0)
            {
                lonely++;
                continue;
            }
            kroListOrder(w, (GLuint)v);
            normals += kroMarkVertex(w, (GLuint)v);
        }
        w->numbers[b] = normals;
    }
    __atomic_fetch_add(&w->lonely, lonely, __ATOMIC_RELAXED);
}

static void kroWriteBlocks(void* data, size_t from, size_t to)
{
    const _KROwalk* w = (const _KROwalk*)data;
    for (size_t b = from; b < to && w->normals; b++)
    {
        size_t first, last;
        kroBlockVertices(w, b, &first, &last);
        GLuint n = w->numbers[b];
        for (size_t v = first; v < last; v++)
            n = kroWriteVertex(w, (GLuint)v, n);
    }
}

// Numbers the normals in vertex order: each block's first normal follows the last of the block before.
// Returns the count of normals + 1.
static GLuint kroNumberBlocks(_KROwalk* w, size_t blocks)
{
    GLuint n = 1;
    for (size_t b = 0; b < blocks; b++)
    {
        GLuint count = w->numbers[b];
        w->numbers[b] = n;
        n += count;
    }
    return n;
}

// The array for n normals: the one they replace when they fit in it, since the pages of a file's normals
// need no first touch again (and moving pages the reader asked huge pages for costs more than touching
// new ones), else a new one. The array replaced is released either way; null when memory runs out.
static GLfloat* kroNormalsArray(GLfloat* old, size_t oldcount, GLuint n)
{
    GLfloat* normals = old;
    if (n > oldcount)
    {
        free(old);
        size_t capacity = kroHugeCount(3 * (size_t)n, sizeof(GLfloat));
        normals = (GLfloat*)kroTryAlloc(capacity, sizeof(GLfloat), false);
        if (!normals)
            return nullptr;
        kroAdviseHuge(normals, capacity * sizeof(GLfloat));
    }
    normals[0] = normals[1] = normals[2] = 0;
    return normals;
}

// Between the first walk and the second: the normals numbered in vertex order, the vertices without a
// triangle named, and the array that the second walk fills, which finds nothing to do without one.
static void kroBetweenWalks(void* data, int step)
{
    _KROwalk* w = (_KROwalk*)data;
    if (step == 0)
        return;
    free(w->mixed);
    w->count = kroNumberBlocks(w, w->blocks);
    for (GLuint i = 0; i < w->lonely; i++)
        fputs("kroVertexNormals(): vertex w/o a triangle\n", stderr);
    w->normals = kroNormalsArray(w->old, w->oldcount, w->count);
}

// ---- Public operation -----------------------------------------------------------------------------------

void kroVertexNormals(_KROmodel* model, GLfloat angle)
{
    assert(model);
    assert(model->facetnorms);

    // At 90 degrees the threshold is about 6e-17, not 0: keep the cosine in double.
    GLfloat threshold = (GLfloat)cos((double)angle * 3.141592653589793 / 180.0);

    size_t corners = 4 * (size_t)model->trianglecount;
    if (corners >= KRO_AVERAGED)
        kroFail(stderr, "kroVertexNormals(): too many triangles (%u)\n", model->trianglecount);

    // The model's normals are out of use from here on; their array may take the new ones.
    GLfloat* old = model->normals;
    size_t oldcount = old ? (size_t)model->normalcount + 1 : 0;
    model->normals = nullptr;
    size_t vertices = (size_t)model->vertexcount + 1;
    size_t capacity = kroHugeCount(vertices, sizeof(GLuint));
    GLuint* heads = (GLuint*)kroAllocOrRelease("kroVertexNormals", capacity, sizeof(GLuint), true, {old});
    kroAdviseHuge(heads, capacity * sizeof(GLuint));
    GLuint* mixed = (GLuint*)kroAllocOrRelease("kroVertexNormals", vertices / 32 + 1, sizeof(GLuint), true, {old, heads});
    _KROwalk walk;
    walk.model = model;
    walk.heads = heads;
    walk.mixed = mixed;
    walk.threshold = threshold;
    walk.lonely = 0;

    walk.old = old;
    walk.oldcount = oldcount;
    walk.blocks = kroBlocks(model->vertexcount, kroLeastItems, &walk.size);

    // The lists of corners, the first walk over the vertices and the second, which writes the normals.
    // Memory that runs out between the walks ends the call only here, once the threads are done.
    const _KROstep steps[3] = {{model->trianglecount, kroLeast(kroLeastItems), kroPushRange},
                               {walk.blocks, 1, kroMarkBlocks},
                               {walk.blocks, 1, kroWriteBlocks}};
    kroSteps(steps, 3, kroBetweenWalks, &walk);
    free(heads);
    GLuint n = walk.count;
    if (!walk.normals)
        kroOutOfMemory("kroVertexNormals", 3 * (size_t)n * sizeof(GLfloat));

    // Shrinking an array that had more capacity than the normals need keeps them where they are.
    model->normals = n < oldcount ? (GLfloat*)kroRealloc("kroVertexNormals", walk.normals, 3 * (size_t)n, sizeof(GLfloat)) : walk.normals;
    model->normalcount = n - 1;
}
