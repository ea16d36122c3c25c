#include "kro/kro_internal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Welding gives the result of comparing every vector with every unique vector found before it, in
// order, and taking the first that is equal; but it finds the candidates through two hash tables:
//
// 1. Vectors that repeat an earlier vector exactly have that vector's representative, without any
//    search: they compare equal to exactly the same unique vectors. Only vectors whose components are
//    all finite are equal to themselves, so the others never take this path.
// 2. Every other finite vector looks for its unique vectors in a grid of cells 4 x epsilon wide. A
//    unique vector that is equal lies within epsilon on every axis, so it sits in the vector's own cell
//    or, on an axis where the vector lies in the outer quarter of its cell, in the neighbour on that
//    side: at most 8 cells, about 3.4 on average.
//    Where an axis is too far out for a cell number (|x| beyond 2^29 cells), floats lie more than
//    epsilon apart, so only exactly that coordinate can be equal: the cell takes the float itself.
// 3. A vector with an infinite or not-a-number component is equal to nothing, not even to itself.
//
// Each candidate is still decided by kroEqual, so the grid only narrows the search; among the equal
// candidates the lowest-numbered unique vector wins, as in the plain scan.

bool kroEqual(GLfloat* u, GLfloat* v, GLfloat epsilon)
{
    return kroAbs(u[0] - v[0]) < epsilon && kroAbs(u[1] - v[1]) < epsilon && kroAbs(u[2] - v[2]) < epsilon;
}

// Cell numbers stay within +-2^29, so that the rounding of x / size moves a number by far less than the
// margin that the cell size keeps over 4 x epsilon.
static const double KRO_GRIDLIMIT = 536870912.0;

static const GLuint KRO_NONE32 = 0xffffffffu;

struct _KROcellkey
{
    uint32_t exact; // bit a set: axis a holds the float's bits instead of a cell number
    uint32_t code[3];
};

struct _KROcell
{
    _KROcellkey key;
    GLuint first; // lowest-numbered unique vector in the cell
    GLuint last;
};

struct _KROgrid
{
    double size;
    uint64_t* slots; // cell number + 1 below, 32 bits of the key's hash above; 0 when empty
    uint64_t mask;
    _KROcell* cells;
    GLuint cellcount;
    GLuint* nextunique; // the next unique vector in the same cell, in increasing number
};

static inline uint64_t kroMix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Room for n entries at most half full.
static uint64_t kroTableSize(size_t n)
{
    uint64_t size = 16;
    while (size < 2 * (uint64_t)n)
        size *= 2;
    return size;
}

static inline uint64_t kroHashKey(const _KROcellkey* key)
{
    uint64_t a = ((uint64_t)key->code[0] << 32) | key->code[1];
    uint64_t b = ((uint64_t)key->exact << 32) | key->code[2];
    return kroMix(a ^ kroMix(b + 0x9e3779b97f4a7c15ull));
}

static bool kroSameKey(const _KROcellkey* a, const _KROcellkey* b)
{
    return a->exact == b->exact && a->code[0] == b->code[0] && a->code[1] == b->code[1] && a->code[2] == b->code[2];
}

// The slot that holds the key, or the empty slot where it would go. The hash bits kept in each slot
// turn away most other cells without a look at their key.
static uint64_t kroFindSlot(_KROgrid* grid, const _KROcellkey* key, uint64_t hash)
{
    uint64_t tag = hash >> 32 << 32;
    uint64_t slot = hash & grid->mask;
    for (;;)
    {
        uint64_t entry = grid->slots[slot];
        if (entry == 0)
            return slot;
        if ((entry & 0xffffffff00000000ull) == tag && kroSameKey(&grid->cells[(uint32_t)entry - 1].key, key))
            return slot;
        slot = (slot + 1) & grid->mask;
    }
}

// The cell key of vector p, and per axis the direction (-1, 0 or +1) of the one neighbour cell that can
// hold an equal vector.
static void kroCellOf(_KROgrid* grid, const GLfloat* p, _KROcellkey* key, int* side)
{
    key->exact = 0;
    for (int a = 0; a < 3; a++)
    {
        double q = (double)p[a] / grid->size;
        if (fabs(q) <= KRO_GRIDLIMIT)
        {
            double cell = floor(q);
            double f = q - cell;
            key->code[a] = (uint32_t)(int32_t)cell;
            side[a] = f < 0.25 ? -1 : (f > 0.75 ? 1 : 0);
        }
        else
        {
            // -0 cannot reach here (it is cell 0), so equal floats have equal bits.
            memcpy(&key->code[a], &p[a], sizeof(uint32_t));
            key->exact |= 1u << a;
            side[a] = 0;
        }
    }
}

// The lowest-numbered unique vector in the cell that is equal to p and numbered below best, or best.
static GLuint kroSearchCell(_KROgrid* grid, const _KROcellkey* key, GLfloat* p, GLfloat* unique, GLfloat epsilon, GLuint best)
{
    uint64_t entry = grid->slots[kroFindSlot(grid, key, kroHashKey(key))];
    if (!entry)
        return best;
    for (GLuint j = grid->cells[(uint32_t)entry - 1].first; j != KRO_NONE32 && j < best; j = grid->nextunique[j])
        if (kroEqual(p, &unique[3 * (size_t)j], epsilon))
            return j;
    return best;
}

static void kroAddToCell(_KROgrid* grid, const _KROcellkey* key, GLuint j)
{
    uint64_t hash = kroHashKey(key);
    uint64_t slot = kroFindSlot(grid, key, hash);
    grid->nextunique[j] = KRO_NONE32;
    if (grid->slots[slot])
    {
        _KROcell* cell = &grid->cells[(uint32_t)grid->slots[slot] - 1];
        grid->nextunique[cell->last] = j;
        cell->last = j;
        return;
    }
    _KROcell* cell = &grid->cells[grid->cellcount++];
    cell->key = *key;
    cell->first = j;
    cell->last = j;
    grid->slots[slot] = (hash >> 32 << 32) | grid->cellcount;
}

static bool kroFinite(const GLfloat* p)
{
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

// Exact repeats hash alike whatever the sign of a zero component.
static inline uint64_t kroHashVector(const GLfloat* p)
{
    uint32_t bits[3];
    for (int a = 0; a < 3; a++)
    {
        GLfloat f = p[a] == 0 ? 0.0f : p[a];
        memcpy(&bits[a], &f, sizeof f);
    }
    uint64_t h = bits[0] * 0x9e3779b97f4a7c15ull ^ bits[1] * 0xc2b2ae3d27d4eb4full ^ bits[2] * 0x165667b19e3779f9ull;
    return h ^ (h >> 29) ^ (h >> 47);
}

// Welds vectors 1 to *count into a new array and writes the representative of every input vector into
// reps[1..count] as an exact integer. The input vectors are left as they are. When memory runs out, reps
// is released with the working blocks and the failure reported in the name of function.
static GLfloat* kroWeldNumbers(const char* function, GLfloat* vectors, GLuint* count, GLfloat epsilon, GLuint* reps)
{
    size_t n = *count;
    GLfloat* unique = (GLfloat*)kroAllocOrRelease(function, 3 * (n + 1), sizeof(GLfloat), false, {reps});
    memcpy(unique, vectors, 3 * sizeof(GLfloat) * (n + 1));

    // With epsilon 0 or less, or not a number, no two vectors are equal, not even identical ones.
    if (!(epsilon > 0))
    {
        for (size_t i = 1; i <= n; i++)
            reps[i] = (GLuint)i;
        return unique;
    }

    // Step 1: reps[i] becomes the first earlier vector that vector i repeats exactly, or 0. The table
    // grows with the distinct vectors rather than starting at the size of the input, so that it stays
    // in cache when most vectors repeat.
    uint64_t size = 1024;
    uint64_t mask = size - 1;
    GLuint* table = (GLuint*)kroAllocOrRelease(function, size, sizeof(GLuint), true, {reps, unique});
    size_t distinct = 0;
    for (size_t i = 1; i <= n; i++)
    {
        GLfloat* p = &vectors[3 * i];
        reps[i] = 0;
        if (!kroFinite(p))
            continue;
        uint64_t slot = kroHashVector(p) & mask;
        for (;;)
        {
            GLuint m = table[slot];
            if (m == 0)
            {
                table[slot] = (GLuint)i;
                distinct++;
                break;
            }
            GLfloat* q = &vectors[3 * (size_t)m];
            if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2])
            {
                reps[i] = m;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (2 * distinct > size)
        {
            uint64_t grown = 2 * size;
            GLuint* wider = (GLuint*)kroAllocOrRelease(function, grown, sizeof(GLuint), true, {reps, unique, table});
            for (uint64_t s = 0; s < size; s++)
                if (table[s])
                {
                    uint64_t at = kroHashVector(&vectors[3 * (size_t)table[s]]) & (grown - 1);
                    while (wider[at])
                        at = (at + 1) & (grown - 1);
                    wider[at] = table[s];
                }
            free(table);
            table = wider;
            size = grown;
            mask = size - 1;
        }
    }
    free(table);

    // Step 2: in input order, repeats take their original's representative and every other vector
    // searches the grid of the unique vectors found so far.
    _KROgrid grid;
    grid.size = 4.0 * (double)epsilon * (1.0 + 1e-6);
    uint64_t slots = kroTableSize(distinct);
    grid.slots = (uint64_t*)kroAllocOrRelease(function, slots, sizeof(uint64_t), true, {reps, unique});
    grid.mask = slots - 1;
    grid.cells = (_KROcell*)kroAllocOrRelease(function, distinct, sizeof(_KROcell), false, {reps, unique, grid.slots});
    grid.cellcount = 0;
    grid.nextunique = (GLuint*)kroAllocOrRelease(function, n + 1, sizeof(GLuint), false, {reps, unique, grid.slots, grid.cells});

    GLuint k = 0;
    for (size_t i = 1; i <= n; i++)
    {
        if (reps[i])
        {
            reps[i] = reps[reps[i]];
            continue;
        }
        GLfloat* p = &vectors[3 * i];
        if (!kroFinite(p))
        {
            k++;
            memcpy(&unique[3 * (size_t)k], p, 3 * sizeof(GLfloat));
            reps[i] = k;
            continue;
        }

        _KROcellkey key;
        int side[3];
        kroCellOf(&grid, p, &key, side);
        GLuint best = kroSearchCell(&grid, &key, p, unique, epsilon, KRO_NONE32);
        // The other cells: every combination of staying or stepping to the neighbour on each axis.
        for (int combination = 1; combination < 8; combination++)
        {
            _KROcellkey near = key;
            bool wanted = true;
            for (int a = 0; a < 3 && wanted; a++)
                if (combination & (1 << a))
                {
                    if (side[a] == 0)
                        wanted = false;
                    else
                        near.code[a] = (uint32_t)((int32_t)near.code[a] + side[a]);
                }
            if (wanted)
                best = kroSearchCell(&grid, &near, p, unique, epsilon, best);
        }

        if (best == KRO_NONE32)
        {
            k++;
            memcpy(&unique[3 * (size_t)k], p, 3 * sizeof(GLfloat));
            kroAddToCell(&grid, &key, k);
            best = k;
        }
        reps[i] = best;
    }
    free(grid.slots);
    free(grid.cells);
    free(grid.nextunique);

    *count = k;
    return unique;
}

GLfloat* kroWeldVectors(GLfloat* vectors, GLuint* count, GLfloat epsilon)
{
    size_t n = *count;
    GLuint* reps = (GLuint*)kroAlloc("kroWeldVectors", n + 1, sizeof(GLuint));
    GLfloat* unique = kroWeldNumbers("kroWeldVectors", vectors, count, epsilon, reps);

    // The interface hands representatives back as floats, exact up to 16777216 only: rather than a
    // renumbering that is wrong, refuse and leave everything as it was. kroWeld keeps its own integers
    // and is exact at any size.
    if (*count > 16777216)
    {
        fprintf(stderr, "kroWeldVectors(): %u unique vectors: numbers above 16777216 do not fit a float; nothing welded.\n", *count);
        *count = (GLuint)n;
        free(unique);
        unique = nullptr;
    }
    else
    {
        for (size_t i = 1; i <= n; i++)
            vectors[3 * i] = (GLfloat)reps[i];
    }
    free(reps);
    return unique;
}

// What a full reading keeps of the vertices: its lines and points are renumbered as the triangles are,
// and each unique vertex takes the colour and weight of the vertex that represents its merged ones (the
// first of them, whose position it holds). The new arrays are had before anything changes, so that
// running short of memory leaves the model as it was.
struct _KROweldfull
{
    GLfloat* colors;
    GLfloat* weights;
};

static _KROweldfull kroWeldFullArrays(_KROmodel* model, GLuint count, GLuint* reps, GLfloat* unique)
{
    _KROweldfull made = {nullptr, nullptr};
    if (model->full->colors)
        made.colors = (GLfloat*)kroAllocOrRelease("kroWeld", 3 * ((size_t)count + 1), sizeof(GLfloat), false, {reps, unique});
    if (model->full->weights)
        made.weights = (GLfloat*)kroAllocOrRelease("kroWeld", (size_t)count + 1, sizeof(GLfloat), false, {reps, unique, made.colors});
    return made;
}

static void kroWeldFull(_KROmodel* model, const GLuint* reps, _KROweldfull made)
{
    _KROfull* full = model->full;
    GLuint n = model->vertexcount;
    if (full->linestart)
        for (size_t c = 0; c < full->linestart[full->linecount]; c++)
        {
            GLuint v = full->linecorners[2 * c];
            if (v >= 1 && v <= n)
                full->linecorners[2 * c] = reps[v];
        }
    if (full->pointstart)
        for (size_t c = 0; c < full->pointstart[full->pointcount]; c++)
        {
            GLuint v = full->points[c];
            if (v >= 1 && v <= n)
                full->points[c] = reps[v];
        }

    // The spare entry stays as the reading left it.
    if (made.colors)
        memcpy(made.colors, full->colors, 3 * sizeof(GLfloat));
    if (made.weights)
        made.weights[0] = full->weights[0];
    // Unique vertices are numbered in the order their first members come: a vertex whose number is
    // above every one before it is the first of its own.
    GLuint seen = 0;
    for (GLuint i = 1; i <= n; i++)
    {
        GLuint k = reps[i];
        if (k <= seen)
            continue;
        seen = k;
        if (made.colors)
            memcpy(&made.colors[3 * (size_t)k], &full->colors[3 * (size_t)i], 3 * sizeof(GLfloat));
        if (made.weights)
            made.weights[k] = full->weights[i];
    }
    if (made.colors)
    {
        free(full->colors);
        full->colors = made.colors;
    }
    if (made.weights)
    {
        free(full->weights);
        full->weights = made.weights;
    }
}

void kroWeld(_KROmodel* model, GLfloat epsilon)
{
    GLuint count = model->vertexcount;
    GLuint* reps = (GLuint*)kroAlloc("kroWeld", (size_t)count + 1, sizeof(GLuint));
    GLfloat* unique = kroWeldNumbers("kroWeld", model->vertices, &count, epsilon, reps);
    _KROweldfull made = {nullptr, nullptr};
    if (model->full)
        made = kroWeldFullArrays(model, count, reps, unique);

    // Corners that name no vertex of the model keep their number.
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
        {
            GLuint v = model->triangles[t].vertexidx[k];
            if (v >= 1 && v <= model->vertexcount)
                model->triangles[t].vertexidx[k] = reps[v];
        }
    if (model->full)
        kroWeldFull(model, reps, made);
    free(reps);

    // The old vertices stay the model's until the new block is final, so that a failure leaves nothing
    // dangling.
    unique = (GLfloat*)kroRealloc("kroWeld", unique, 3 * ((size_t)count + 1), sizeof(GLfloat));
    free(model->vertices);
    model->vertexcount = count;
    model->vertices = unique;
    model->vertices[0] = model->vertices[1] = model->vertices[2] = 0;
}
