#include "kro/kro_internal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Each vertex's corners are walked twice from its highest-numbered corner down (corner number 3 x
// triangle + corner): that order picks the reference triangle and the order of the sums. Two layouts
// give a walk its corners, with the same result to the bit; which one a model takes depends only on how
// near together the corners of a vertex lie among its triangles (kroScattered).
//
// - Lists, where they lie near together, as in a mesh written in rows or strips: the corners of a vertex
//   form a list linked through the triangles themselves. They take no memory beyond a head per vertex,
//   but a walk is a chain of loads, each waiting for the address the one before gives: where the faces
//   come in no order, every one of those loads misses the caches, and the walks took five to nine times
//   a grid's time per triangle.
// - Buckets, where they lie far apart: the corners are sorted by block of vertices into an array of
//   entries of their own, each with a copy of its triangle's facet normal, so that the walks read
//   memory in order. They take 16 bytes a corner while the call runs, and a tally per vertex on
//   several threads (on one, a block's: there a block's two walks follow one another while its entries
//   are in the caches), and three passes over the triangles besides the walks: on a grid, a third as
//   long again as lists on one thread and about twice as long on all. Where the faces come in no order,
//   they took 1.8 times a grid's time per triangle on one thread, a quarter above the same passes with
//   the arithmetic taken out (bench/normals_compare.py --floor), and two to three times on all cores.

// The first walk marks a corner whose facet normal joins the vertex's shared normal.
static const GLuint KRO_AVERAGED = 0x80000000u;

// A triangle whose facet normal number is out of range reads as a zero vector rather than outside the
// array.
static GLfloat kroNoFacet[3] = {0, 0, 0};

static inline GLfloat* kroFacetOfTriangle(const _KROmodel* model, size_t t)
{
    GLuint f = model->triangles[t].facetnormidx;
    if (f == 0 || f > model->facetnormcount)
        return kroNoFacet;
    return &model->facetnorms[3 * (size_t)f];
}

static inline bool kroIsZero(const GLfloat* v)
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// Vertex blocks hold a power of two vertices, at least this many (as kroLeast gives it), and slices of
// triangles (buckets only) at least this many triangles: fewer would cost more in threads than they
// save.
static const size_t kroLeastVertices = (size_t)1 << 12;
static const size_t kroLeastTriangles = (size_t)1 << 14;

// A corner in its vertex's bucket: the vertex, counted from its block's first, and a copy of its
// triangle's facet normal.
struct _KROentry
{
    GLuint vertex;
    GLfloat facet[3];
};

// What the bucket walks of one vertex find. The first: the reference facet normal, and how many normals
// the vertex gets, with whether one of them is shared (KRO_AVERAGED). The second: the sum of the
// averaged facet normals, the shared normal's number (0 for none), and the number its next own normal
// takes. Two to a cache line.
struct _KROtally
{
    GLfloat reference[3];
    GLfloat sum[3];
    GLuint count;
    GLuint next;
};

// What the steps share. The walks over the vertices run over blocks of vertices; each touches only its
// own vertices' corners, tallies and normals, so that blocks can be walked on several threads with the
// same result.
struct _KROwalk
{
    _KROmodel* model;
    GLfloat threshold;
    size_t blocks;
    int shift;                      // a block holds 1 << shift vertices: vertex v lies in block (v - 1) >> shift
    GLuint numbers[KRO_MAX_BLOCKS]; // first the normals each block gets, then the number of its first
    GLuint lonely;                  // vertices without a triangle
    int marked;                     // the step after which the normals are numbered
    GLfloat* normals;
    size_t capacity; // the normals the array has room for
    GLfloat* old;    // the model's normals before, and their count + 1
    size_t oldcount;
    GLuint count; // the normals made + 1

    // Lists.
    GLuint* heads; // vertexcount + 1, 1 + the first corner of each vertex's list
    GLuint* mixed; // a bit for each vertex whose list threads left out of order

    // Buckets.
    _KROentry* entries; // block by block, and in a block slice by slice
    _KROtally* tallies; // vertexcount, or one block's when both walks of a block go together
    size_t* segments;   // slices x blocks: first how many corners of each slice name a vertex of each
                        // block, then where the slice's segment of the block begins
    size_t* starts;     // blocks + 1: where each block's entries begin, then their end
    size_t slices, slicesize;
    bool together; // both walks of a block one after the other, on one thread
};

// The vertices of block b: [first, last), the last block cut at the last vertex.
static void kroBlockVertices(const _KROwalk* w, size_t b, size_t* first, size_t* last)
{
    size_t count = w->model->vertexcount;
    *first = 1 + (b << w->shift);
    *last = *first + ((size_t)1 << w->shift) < count + 1 ? *first + ((size_t)1 << w->shift) : count + 1;
}

// ---- Lists ------------------------------------------------------------------------------------------------
//
// The corners that name a vertex form a list, from the vertex's head through one link per corner, where
// node c = 4 * triangle + corner stands for corner c % 4 of triangle c / 4: a shift finds the triangle
// sooner than a division by 3. The links live in the triangles' normal numbers, which the last walk
// overwrites with the normals anyway: each link is read for the last time by the walk of its own vertex,
// just before that walk sets the corner's normal. Heads and links hold 1 + the node they point to, so
// that 0 ends a list and a fresh zeroed array of heads is all empty lists. A list runs from the vertex's
// highest-numbered node down. The top bit of a link holds the node's "averaged" mark, the top bit of a
// head whether the vertex has a shared normal.

static inline GLuint kroTriangleOf(GLuint node)
{
    return (node - 1) >> 2;
}

static inline GLuint* kroLink(_KROtriangle* triangles, GLuint node)
{
    return &triangles[kroTriangleOf(node)].normalidx[(node - 1) & 3];
}

// The facet normal of the triangle of a list's node.
static inline GLfloat* kroFacetOf(_KROmodel* model, GLuint node)
{
    return kroFacetOfTriangle(model, kroTriangleOf(node));
}

// Triangles [from, to): each corner pushed at the head of its vertex's list. A corner that names no
// vertex of the model joins no list and gets the spare normal 0. One thread pushes its corners in
// increasing order, so a list that one thread made alone runs from its highest corner down already. A
// list is out of that order exactly where a corner went on top of a higher one, which only a thread of
// a later range can have pushed: the push that sees that marks the vertex, whose list is put in order
// before its first walk.
//
// On several threads the head of a list is taken with an atomic exchange, which costs several times a
// plain store: the run table below exists only to save most of those. Most corners of a vertex lie close
// together in a range (the triangles of a strip, and of the strip beside it), so a range first gathers
// the corners of each vertex it meets into a run of the list of its own, held in a small table by vertex
// number, and puts the whole run on top of the vertex's list with one exchange when another vertex needs
// the run's place or the range ends. A run runs from its highest corner down like the list, so the list
// is out of order exactly where the corner below a run's lowest is higher than it, as for a single
// corner.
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

// Blocks [from, to) in order, then marked: how many normals each gets.
static void kroMarkLists(void* data, size_t from, size_t to)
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

static void kroWriteLists(void* data, size_t from, size_t to)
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

// ---- Buckets ------------------------------------------------------------------------------------------------
//
// The triangles are cut into slices, and the corners of each slice that name a vertex of a block go to
// the block's segment of that slice, in corner order: the entries run block by block, and within a block
// slice by slice, so that a block's entries are its corners from the lowest up. Each block's walks then
// run over its entries, the walks of all its vertices at once, each vertex's in its own tally; the
// second goes down from the last entry, which meets every vertex's corners in its list's order. Last,
// each slice takes its corners' normal numbers back in the order it placed them.

static inline void kroSliceTriangles(const _KROwalk* w, size_t s, size_t* first, size_t* last)
{
    size_t count = w->model->trianglecount;
    *first = s * w->slicesize;
    *last = *first + w->slicesize < count ? *first + w->slicesize : count;
}

// Slices [from, to): how many corners of each name a vertex of each block.
static void kroCountSlices(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    const _KROtriangle* triangles = w->model->triangles;
    GLuint vertexcount = w->model->vertexcount;
    for (size_t s = from; s < to; s++)
    {
        size_t first, last;
        kroSliceTriangles(w, s, &first, &last);
        size_t* counts = &w->segments[s * w->blocks];
        memset(counts, 0, w->blocks * sizeof(size_t));
        for (size_t t = first; t < last; t++)
            for (int k = 0; k < 3; k++)
            {
                GLuint v = triangles[t].vertexidx[k];
                if (v != 0 && v <= vertexcount)
                    counts[(v - 1) >> w->shift]++;
            }
    }
}

// Where each segment begins, from the counts.
static void kroPlaceSegments(_KROwalk* w)
{
    size_t at = 0;
    for (size_t b = 0; b < w->blocks; b++)
    {
        w->starts[b] = at;
        for (size_t s = 0; s < w->slices; s++)
        {
            size_t* segment = &w->segments[s * w->blocks + b];
            size_t n = *segment;
            *segment = at;
            at += n;
        }
    }
    w->starts[w->blocks] = at;
}

// Entries ahead of the one written that are asked for: the segments of one slice are written at once
// at as many places as there are blocks, too many for the hardware to foresee.
static const size_t kroAheadEntries = 8;

// Slices [from, to): each corner's entry in its block's segment of the slice, a corner that names no
// vertex of the model nowhere.
static void kroFillSlices(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    const _KROmodel* model = w->model;
    const _KROtriangle* triangles = model->triangles;
    GLuint vertexcount = model->vertexcount;
    for (size_t s = from; s < to; s++)
    {
        size_t first, last;
        kroSliceTriangles(w, s, &first, &last);
        size_t cursor[KRO_MAX_BLOCKS];
        memcpy(cursor, &w->segments[s * w->blocks], w->blocks * sizeof(size_t));
        for (size_t t = first; t < last; t++)
        {
            const GLfloat* facet = kroFacetOfTriangle(model, t);
            for (int k = 0; k < 3; k++)
            {
                GLuint v = triangles[t].vertexidx[k];
                if (v == 0 || v > vertexcount)
                    continue;
                GLuint b = (v - 1) >> w->shift;
                _KROentry* e = &w->entries[cursor[b]++];
                __builtin_prefetch(e + kroAheadEntries, 1);
                e->vertex = (v - 1) - (b << w->shift);
                e->facet[0] = facet[0];
                e->facet[1] = facet[1];
                e->facet[2] = facet[2];
            }
        }
    }
}

// Entries ahead of the one read that the first walk asks for: its first pass meets a block's entries
// fresh from memory, where the hardware alone, which looks ahead less far, left the pass waiting for
// them a third of its time on one thread. Near a block's end it asks for the next block's first ones.
static const size_t kroWalkAhead = 1024;

// First walk of the vertices of block b: each vertex's reference is the facet normal of its
// highest-numbered triangle, or, where that is degenerate (a zero vector, which would leave every
// neighbour unsmoothed), of the next that has a direction (a vertex with none keeps a zero vector, which
// any of its facet normals meets as a degenerate one does); then the vertex gets one shared normal if any
// corner's facet normal lies within the angle of the reference, and one of its own for each other
// corner. Both passes go up the entries: the last facet normal with a direction met going up is the
// first going down, and there the test for one is all but always the same, where a test for the first
// would fail at every vertex anew. How many normals a vertex gets does not depend on the order. Returns
// how many normals the block gets; adds its vertices without a triangle to lonely.
static GLuint kroMarkBucket(const _KROwalk* w, size_t b, _KROtally* tallies, GLuint* lonely)
{
    const _KROentry* entries = w->entries;
    GLfloat threshold = w->threshold;
    size_t first, last;
    kroBlockVertices(w, b, &first, &last);
    memset(tallies, 0, (last - first) * sizeof(_KROtally));
    size_t lo = w->starts[b], hi = w->starts[b + 1];
    for (size_t i = lo; i < hi; i++)
    {
        __builtin_prefetch(&entries[i + kroWalkAhead]);
        if (!kroIsZero(entries[i].facet))
        {
            _KROtally* tally = &tallies[entries[i].vertex];
            tally->reference[0] = entries[i].facet[0];
            tally->reference[1] = entries[i].facet[1];
            tally->reference[2] = entries[i].facet[2];
        }
    }
    for (size_t i = lo; i < hi; i++)
    {
        _KROtally* tally = &tallies[entries[i].vertex];
        bool averaged = kroDot(entries[i].facet, tally->reference) > threshold;
        tally->count = averaged ? tally->count | KRO_AVERAGED : tally->count + 1;
    }
    GLuint normals = 0;
    for (size_t v = 0; v < last - first; v++)
    {
        GLuint count = tallies[v].count;
        *lonely += count == 0;
        normals += (count & ~KRO_AVERAGED) + (count >> 31);
    }
    return normals;
}

// Where the second walk puts the normal number of entry i of a block whose entries are [lo, hi): packed
// into the last quarter of the block's entries, in the entries' order. The walk goes down from the last
// entry, so that each number lands on entries it has read already (or on its own, once read).
static inline unsigned char* kroNumberAt(const _KROentry* entries, size_t lo, size_t hi, size_t i)
{
    return (unsigned char*)&entries[lo] + 4 * (3 * (hi - lo) + (i - lo));
}

// Second walk of the vertices of block b: the normals numbered from n on, vertex by vertex, each
// vertex's shared one first and then one for each corner outside the angle in its list's order; the
// averaged facet normals summed in that order.
static void kroWriteBucket(const _KROwalk* w, size_t b, _KROtally* tallies, GLuint n)
{
    _KROentry* entries = w->entries;
    GLfloat* normals = w->normals;
    GLfloat threshold = w->threshold;
    size_t first, last;
    kroBlockVertices(w, b, &first, &last);
    for (size_t v = 0; v < last - first; v++)
    {
        _KROtally* tally = &tallies[v];
        GLuint shared = tally->count >> 31;
        GLuint own = tally->count & ~KRO_AVERAGED;
        tally->sum[0] = tally->sum[1] = tally->sum[2] = 0;
        tally->count = shared ? n : 0;
        tally->next = n + shared;
        n += shared + own;
    }
    size_t lo = w->starts[b], hi = w->starts[b + 1];
    for (size_t i = hi; i-- > lo;)
    {
        const _KROentry* e = &entries[i];
        _KROtally* tally = &tallies[e->vertex];
        GLuint number;
        if (kroDot(e->facet, tally->reference) > threshold)
        {
            tally->sum[0] += e->facet[0];
            tally->sum[1] += e->facet[1];
            tally->sum[2] += e->facet[2];
            number = tally->count;
        }
        else
        {
            number = tally->next++;
            GLfloat* out = &normals[3 * (size_t)number];
            out[0] = e->facet[0];
            out[1] = e->facet[1];
            out[2] = e->facet[2];
        }
        // Through memcpy: the number takes the place of a facet normal's float.
        memcpy(kroNumberAt(entries, lo, hi, i), &number, sizeof number);
    }
    for (size_t v = 0; v < last - first; v++)
    {
        _KROtally* tally = &tallies[v];
        if (!tally->count)
            continue;
        kroNormalize(tally->sum);
        GLfloat* out = &normals[3 * (size_t)tally->count];
        out[0] = tally->sum[0];
        out[1] = tally->sum[1];
        out[2] = tally->sum[2];
    }
}

// The tallies of block b's vertices.
static inline _KROtally* kroBlockTallies(const _KROwalk* w, size_t b)
{
    return w->together ? w->tallies : &w->tallies[b << w->shift];
}

// First walk of blocks [from, to): how many normals each gets.
static void kroMarkBuckets(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    GLuint lonely = 0;
    for (size_t b = from; b < to; b++)
        w->numbers[b] = kroMarkBucket(w, b, kroBlockTallies(w, b), &lonely);
    __atomic_fetch_add(&w->lonely, lonely, __ATOMIC_RELAXED);
}

// Second walk of blocks [from, to), numbered.
static void kroWriteBuckets(void* data, size_t from, size_t to)
{
    const _KROwalk* w = (const _KROwalk*)data;
    for (size_t b = from; b < to && w->normals; b++)
        kroWriteBucket(w, b, kroBlockTallies(w, b), w->numbers[b]);
}

// Room in the normals array for n normals, where the walks go together: at least twice the room before,
// at most a normal for every entry (the most there can be). False, with the array released, when that
// cannot be had.
static bool kroNormalsRoom(_KROwalk* w, size_t n)
{
    if (n <= w->capacity)
        return true;
    size_t most = 1 + w->starts[w->blocks];
    size_t room = 2 * w->capacity > n ? 2 * w->capacity : n;
    room = room < most ? room : most;
    GLfloat* normals = (GLfloat*)kroTryRealloc(w->normals, 3 * room, sizeof(GLfloat));
    if (!normals)
    {
        free(w->normals);
        w->normals = nullptr;
        return false;
    }
    kroAdviseHuge(normals, 3 * room * sizeof(GLfloat));
    w->normals = normals;
    w->capacity = room;
    return true;
}

// Both walks of every block, on one thread: a block's second walk needs the number of its first normal,
// which follows from how many normals every block before it gets, and one thread that takes the blocks
// in order knows it at once. Each block's entries and tallies are then still in the caches from its
// first walk, and one block's tallies serve all. The normals array, which the second walks fill, starts
// as the one replaced, whose pages need no first touch, and grows when a block's normals do not fit:
// without one there is nothing to do (the count is then that of the normals asked room for). On several
// threads, the blocks before are walked elsewhere, and a thread that waited for them would stall all
// after it whenever it lost its core: there the walks are steps of their own.
static void kroWalkBuckets(void* data, size_t from, size_t to)
{
    _KROwalk* w = (_KROwalk*)data;
    assert(from == 0 && to == w->blocks);
    if (!w->normals)
        return;
    GLuint lonely = 0;
    GLuint n = 1;
    for (size_t b = from; b < to; b++)
    {
        GLuint first = n;
        n += kroMarkBucket(w, b, w->tallies, &lonely);
        if (!kroNormalsRoom(w, n))
            break;
        kroWriteBucket(w, b, w->tallies, first);
    }
    w->count = n;
    w->lonely = lonely;
}

// Slices [from, to): each corner's normal number taken from where its entry's went, the entries found
// again in the order the slice placed them; a corner that names no vertex of the model gets the spare
// normal 0.
static void kroGatherSlices(void* data, size_t from, size_t to)
{
    const _KROwalk* w = (const _KROwalk*)data;
    _KROtriangle* triangles = w->model->triangles;
    GLuint vertexcount = w->model->vertexcount;
    for (size_t s = from; s < to && w->normals; s++)
    {
        size_t first, last;
        kroSliceTriangles(w, s, &first, &last);
        unsigned char* cursor[KRO_MAX_BLOCKS];
        for (size_t b = 0; b < w->blocks; b++)
            cursor[b] = kroNumberAt(w->entries, w->starts[b], w->starts[b + 1], w->segments[s * w->blocks + b]);
        for (size_t t = first; t < last; t++)
            for (int k = 0; k < 3; k++)
            {
                GLuint v = triangles[t].vertexidx[k], number = 0;
                if (v != 0 && v <= vertexcount)
                {
                    unsigned char** at = &cursor[(v - 1) >> w->shift];
                    __builtin_prefetch(*at + 4 * 4 * kroAheadEntries);
                    memcpy(&number, *at, sizeof number);
                    *at += sizeof number;
                }
                triangles[t].normalidx[k] = number;
            }
    }
}

// ---- Between the walks ----------------------------------------------------------------------------------

// Numbers the normals in vertex order: each block's first normal follows the last of the block before.
// Returns the count of normals + 1.
static GLuint kroNumberBlocks(_KROwalk* w)
{
    GLuint n = 1;
    for (size_t b = 0; b < w->blocks; b++)
    {
        GLuint count = w->numbers[b];
        w->numbers[b] = n;
        n += count;
    }
    return n;
}

// The array for n normals, with the normals it has room for in w->capacity: the one they replace when
// they fit in it, since the pages of a file's normals need no first touch again (and moving pages the
// reader asked huge pages for costs more than touching new ones), else a new one. The array replaced is
// released either way; null when memory runs out. Only the pages of the normals written are touched, so
// room for more than are made costs address space, not memory.
static GLfloat* kroNormalsArray(_KROwalk* w, size_t n)
{
    GLfloat* normals = w->old;
    w->capacity = w->oldcount;
    if (n > w->oldcount)
    {
        free(w->old);
        size_t capacity = kroHugeCount(3 * n, sizeof(GLfloat));
        normals = (GLfloat*)kroTryAlloc(capacity, sizeof(GLfloat), false);
        if (!normals)
            return nullptr;
        kroAdviseHuge(normals, capacity * sizeof(GLfloat));
        w->capacity = n;
    }
    normals[0] = normals[1] = normals[2] = 0;
    return normals;
}

// The vertices without a triangle, named once the walks have found them.
static void kroNameLonely(const _KROwalk* w)
{
    for (GLuint i = 0; i < w->lonely; i++)
        fputs("kroVertexNormals(): vertex w/o a triangle\n", stderr);
}

// Between the steps of lists: between the first walk and the second, the normals numbered in vertex
// order, the vertices without a triangle named, and the array that the second walk fills, which finds
// nothing to do without one.
static void kroBetweenLists(void* data, int step)
{
    _KROwalk* w = (_KROwalk*)data;
    if (step != w->marked)
        return;
    free(w->mixed);
    w->mixed = nullptr;
    w->count = kroNumberBlocks(w);
    kroNameLonely(w);
    w->normals = kroNormalsArray(w, w->count);
}

// Between the steps of buckets: once counted, the segments placed, and when the walks go together the
// array they start to fill: the one replaced, else one with room for a normal a vertex, the most a
// smooth surface takes (when it cannot be had, the count of normals is that room, so that the failure
// names the bytes asked for); after the first walk (or both), the normals numbered and the vertices
// without a triangle named, and for the second walk its array.
static void kroBetweenBuckets(void* data, int step)
{
    _KROwalk* w = (_KROwalk*)data;
    if (step == 0)
    {
        kroPlaceSegments(w);
        if (w->together)
        {
            size_t start = w->oldcount ? w->oldcount : (size_t)w->model->vertexcount + 1;
            w->count = (GLuint)(start < 1 + w->starts[w->blocks] ? start : 1 + w->starts[w->blocks]);
            w->normals = kroNormalsArray(w, w->count);
        }
    }
    if (step != w->marked)
        return;
    if (w->together)
    {
        kroNameLonely(w);
        return;
    }
    w->count = kroNumberBlocks(w);
    kroNameLonely(w);
    w->normals = kroNormalsArray(w, w->count);
}

// ---- Which layout ------------------------------------------------------------------------------------------

int kroCornerLayout = 0;

// Windows of consecutive triangles looked at, and their length.
enum
{
    KRO_WINDOWS = 16,
    KRO_WINDOW = 512
};

// Whether the corners of a vertex lie far apart among the triangles, judged from a few windows of
// consecutive triangles spread over the model: how many runs of 64 vertex numbers the corners of each
// window name. Where faces come in rows or strips and the vertices are numbered along them, a window's
// corners name a few such runs (two rows of a grid) and a walk over the vertices in order sweeps through
// the triangles; where faces come in no order, or the vertices' numbers follow another order than the
// faces', almost every corner names a run of its own. A model small enough for one window is judged
// whole; its corners fit in the caches either way.
static bool kroScattered(const _KROmodel* model)
{
    if (kroCornerLayout)
        return kroCornerLayout == 2;
    size_t count = model->trianglecount;
    size_t windows = count / KRO_WINDOW < (size_t)KRO_WINDOWS ? count / KRO_WINDOW : (size_t)KRO_WINDOWS;
    if (windows < 2)
        return false;
    size_t corners = 0, runs = 0;
    for (size_t i = 0; i < windows; i++)
    {
        // The runs named in the window, by open addressing in a table at most 3/8 full; each held as its
        // number + 1, so that 0 marks a free place.
        GLuint seen[4096];
        memset(seen, 0, sizeof seen);
        size_t first = (count - KRO_WINDOW) / (windows - 1) * i;
        for (size_t t = first; t < first + KRO_WINDOW; t++)
            for (int k = 0; k < 3; k++)
            {
                GLuint run = (model->triangles[t].vertexidx[k] >> 6) + 1;
                size_t h = (run * 2654435761u) >> 20;
                while (seen[h] && seen[h] != run)
                    h = (h + 1) & 4095;
                runs += seen[h] == 0;
                seen[h] = run;
                corners++;
            }
    }
    return runs > corners / 16;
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

    _KROwalk walk;
    memset(&walk, 0, sizeof walk);
    walk.model = model;
    walk.threshold = threshold;
    size_t least = kroLeast(kroLeastVertices);
    size_t even = ((size_t)model->vertexcount + KRO_MAX_BLOCKS - 1) / KRO_MAX_BLOCKS;
    while (((size_t)1 << walk.shift) < least || ((size_t)1 << walk.shift) < even)
        walk.shift++;
    walk.blocks = ((size_t)model->vertexcount + ((size_t)1 << walk.shift) - 1) >> walk.shift;

    // The model's normals are out of use from here on; their array may take the new ones.
    walk.old = model->normals;
    walk.oldcount = walk.old ? (size_t)model->normalcount + 1 : 0;
    model->normals = nullptr;

    // The corners in their layout, the first walk over the vertices and the second, which writes the
    // normals (and in buckets, the numbers taken back). Memory that runs out between the walks ends the
    // call only here, once the threads are done.
    void* tallyblock = nullptr;
    if (!kroScattered(model))
    {
        size_t vertices = (size_t)model->vertexcount + 1;
        size_t capacity = kroHugeCount(vertices, sizeof(GLuint));
        walk.heads = (GLuint*)kroAllocOrRelease("kroVertexNormals", capacity, sizeof(GLuint), true, {walk.old});
        kroAdviseHuge(walk.heads, capacity * sizeof(GLuint));
        walk.mixed = (GLuint*)kroAllocOrRelease("kroVertexNormals", vertices / 32 + 1, sizeof(GLuint), true, {walk.old, walk.heads});
        walk.marked = 1;
        const _KROstep steps[3] = {{model->trianglecount, kroLeast(kroLeastTriangles), kroPushRange},
                                   {walk.blocks, 1, kroMarkLists},
                                   {walk.blocks, 1, kroWriteLists}};
        kroSteps(steps, 3, kroBetweenLists, &walk);
        free(walk.heads);
    }
    else
    {
        walk.slices = kroBlocks(model->trianglecount, kroLeastTriangles, &walk.slicesize);
        // Room past the last entry for what the fill and the first walk ask for ahead.
        size_t entries = kroHugeCount(3 * (size_t)model->trianglecount + kroWalkAhead, sizeof(_KROentry));
        walk.entries = (_KROentry*)kroAllocOrRelease("kroVertexNormals", entries, sizeof(_KROentry), false, {walk.old});
        kroAdviseHuge(walk.entries, entries * sizeof(_KROentry));
        walk.together = kroThreadLimit() == 1;
        // Tallies start on a cache line: one that straddled two would miss the cache twice.
        size_t tallies = walk.together && ((size_t)1 << walk.shift) < model->vertexcount ? (size_t)1 << walk.shift : model->vertexcount;
        tallies = kroHugeCount(tallies + 3, sizeof(_KROtally));
        tallyblock = kroAllocOrRelease("kroVertexNormals", tallies, sizeof(_KROtally), false, {walk.old, walk.entries});
        kroAdviseHuge(tallyblock, tallies * sizeof(_KROtally));
        walk.tallies = (_KROtally*)(((uintptr_t)tallyblock + 63) & ~(uintptr_t)63);
        walk.segments = (size_t*)kroAllocOrRelease("kroVertexNormals", walk.slices * walk.blocks + walk.blocks + 1, sizeof(size_t),
                                                   false, {walk.old, walk.entries, tallyblock});
        walk.starts = walk.segments + walk.slices * walk.blocks;
        walk.marked = 2;
        const _KROstep together[4] = {{walk.slices, 1, kroCountSlices},
                                      {walk.slices, 1, kroFillSlices},
                                      {walk.blocks, walk.blocks, kroWalkBuckets},
                                      {walk.slices, 1, kroGatherSlices}};
        const _KROstep apart[5] = {{walk.slices, 1, kroCountSlices},
                                   {walk.slices, 1, kroFillSlices},
                                   {walk.blocks, 1, kroMarkBuckets},
                                   {walk.blocks, 1, kroWriteBuckets},
                                   {walk.slices, 1, kroGatherSlices}};
        if (walk.together)
            kroSteps(together, 4, kroBetweenBuckets, &walk);
        else
            kroSteps(apart, 5, kroBetweenBuckets, &walk);
        free(walk.entries);
        free(tallyblock);
        free(walk.segments);
    }
    GLuint n = walk.count;
    if (!walk.normals)
        kroOutOfMemory("kroVertexNormals", 3 * (size_t)n * sizeof(GLfloat));

    // Shrinking an array that had more capacity than the normals need keeps them where they are.
    model->normals = n < walk.capacity ? (GLfloat*)kroRealloc("kroVertexNormals", walk.normals, 3 * (size_t)n, sizeof(GLfloat)) : walk.normals;
    model->normalcount = n - 1;
}
