// normals_run: vertex normals on one model in a process of its own, for bench/normals_compare.py.
//
//     normals_run FILE THREADS REPS [floor]
//
// Reads FILE, takes its facet normals and vertex normals at 90 degrees once (which replaces the file's
// normals, as the programs' load does), then times REPS more calls on THREADS threads (0: all cores).
// Prints the triangles, the median and the least nanoseconds per triangle, and a hash of the normals and
// of every corner's normal number: two builds that print the same hash gave the same result to the bit.
//
// With floor, times instead the memory the buckets' layout moves with its arithmetic taken out, pass for
// pass in the same order, on the library's own steps and threads: the corners counted and copied into
// blocks of vertices with their facet normals; each block's entries read up twice, copying a facet
// normal into its vertex's tally and then counting it there, and down once, writing a number back; one
// normal written per vertex; the numbers taken back into the triangles. On one thread a block's three passes follow one another, on several the first two are a step
// and the third another, as in the call. No dot product, no sum, no test of the angle, no branch on
// them: what is left is the floor the layout stands on. Its hash is of the numbers, not comparable with
// the call's.
#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

static uint64_t hashbytes(uint64_t h, const void* data, size_t size)
{
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// ---- The floor ---------------------------------------------------------------------------------------

struct Entry
{
    GLuint vertex;
    GLfloat facet[3];
};

struct Tally
{
    GLfloat reference[3];
    GLfloat sum[3];
    GLuint count;
    GLuint next;
};

struct Floor
{
    _KROmodel* model;
    int shift;
    bool together;
    size_t blocks, slices, slicesize;
    Entry* entries;
    Tally* tallies; // one block's when together, else every vertex's
    GLfloat* normals;
    size_t* segments; // slices x blocks, then blocks + 1 starts
    size_t* starts;
};

static void floorslice(const Floor* f, size_t s, size_t* first, size_t* last)
{
    *first = s * f->slicesize;
    *last = std::min(*first + f->slicesize, (size_t)f->model->trianglecount);
}

static Tally* floortallies(const Floor* f, size_t b)
{
    return f->together ? f->tallies : &f->tallies[b << f->shift];
}

static size_t floorvertices(const Floor* f, size_t b)
{
    return std::min((size_t)1 << f->shift, (size_t)f->model->vertexcount - (b << f->shift));
}

static void floorcount(void* data, size_t from, size_t to)
{
    Floor* f = (Floor*)data;
    for (size_t s = from; s < to; s++)
    {
        size_t first, last;
        floorslice(f, s, &first, &last);
        size_t* counts = &f->segments[s * f->blocks];
        memset(counts, 0, f->blocks * sizeof(size_t));
        for (size_t t = first; t < last; t++)
            for (int k = 0; k < 3; k++)
                counts[(f->model->triangles[t].vertexidx[k] - 1) >> f->shift]++;
    }
}

static void floorfill(void* data, size_t from, size_t to)
{
    Floor* f = (Floor*)data;
    for (size_t s = from; s < to; s++)
    {
        size_t first, last;
        floorslice(f, s, &first, &last);
        size_t cursor[KRO_MAX_BLOCKS];
        memcpy(cursor, &f->segments[s * f->blocks], f->blocks * sizeof(size_t));
        for (size_t t = first; t < last; t++)
        {
            const GLfloat* facet = &f->model->facetnorms[3 * (size_t)f->model->triangles[t].facetnormidx];
            for (int k = 0; k < 3; k++)
            {
                GLuint v = f->model->triangles[t].vertexidx[k] - 1;
                Entry* e = &f->entries[cursor[v >> f->shift]++];
                __builtin_prefetch(e + 8, 1);
                e->vertex = v & (((GLuint)1 << f->shift) - 1);
                memcpy(e->facet, facet, sizeof e->facet);
            }
        }
    }
}

// The first two passes of block b: the facet normals copied into the tallies, then counted there.
static void floormarkblock(const Floor* f, size_t b)
{
    Tally* tallies = floortallies(f, b);
    memset(tallies, 0, floorvertices(f, b) * sizeof(Tally));
    const Entry* entries = f->entries;
    for (size_t i = f->starts[b]; i < f->starts[b + 1]; i++)
    {
        // As far ahead as the call asks.
        __builtin_prefetch(&entries[i + 1024]);
        memcpy(tallies[entries[i].vertex].reference, entries[i].facet, sizeof entries[i].facet);
    }
    for (size_t i = f->starts[b]; i < f->starts[b + 1]; i++)
        tallies[entries[i].vertex].count += 1 + (tallies[entries[i].vertex].reference[0] != 0);
}

// The third pass of block b: each entry's number written back where the gather looks for it, and a
// normal per vertex.
static void floorwriteblock(const Floor* f, size_t b)
{
    Tally* tallies = floortallies(f, b);
    size_t lo = f->starts[b], hi = f->starts[b + 1];
    GLuint n = (GLuint)(b << f->shift);
    for (size_t v = 0; v < floorvertices(f, b); v++)
    {
        tallies[v].next = n;
        n += tallies[v].count;
    }
    for (size_t i = hi; i-- > lo;)
    {
        GLuint number = tallies[f->entries[i].vertex].next++;
        memcpy((unsigned char*)&f->entries[lo] + 4 * (3 * (hi - lo) + (i - lo)), &number, sizeof number);
    }
    size_t first = b << f->shift;
    for (size_t v = 0; v < floorvertices(f, b); v++)
        memcpy(&f->normals[3 * (first + v + 1)], tallies[v].reference, 3 * sizeof(GLfloat));
}

static void floormark(void* data, size_t from, size_t to)
{
    for (size_t b = from; b < to; b++)
        floormarkblock((Floor*)data, b);
}

static void floorwrite(void* data, size_t from, size_t to)
{
    for (size_t b = from; b < to; b++)
        floorwriteblock((Floor*)data, b);
}

static void floorwalk(void* data, size_t from, size_t to)
{
    for (size_t b = from; b < to; b++)
    {
        floormarkblock((Floor*)data, b);
        floorwriteblock((Floor*)data, b);
    }
}

static void floorgather(void* data, size_t from, size_t to)
{
    Floor* f = (Floor*)data;
    for (size_t s = from; s < to; s++)
    {
        size_t first, last;
        floorslice(f, s, &first, &last);
        unsigned char* cursor[KRO_MAX_BLOCKS];
        for (size_t b = 0; b < f->blocks; b++)
        {
            size_t lo = f->starts[b], hi = f->starts[b + 1];
            cursor[b] = (unsigned char*)&f->entries[lo] + 4 * (3 * (hi - lo) + (f->segments[s * f->blocks + b] - lo));
        }
        for (size_t t = first; t < last; t++)
            for (int k = 0; k < 3; k++)
            {
                unsigned char** at = &cursor[(f->model->triangles[t].vertexidx[k] - 1) >> f->shift];
                __builtin_prefetch(*at + 128);
                memcpy(&f->model->triangles[t].normalidx[k], *at, sizeof(GLuint));
                *at += sizeof(GLuint);
            }
    }
}

static void floorbetween(void* data, int step)
{
    Floor* f = (Floor*)data;
    if (step != 0)
        return;
    size_t at = 0;
    for (size_t b = 0; b < f->blocks; b++)
    {
        f->starts[b] = at;
        for (size_t s = 0; s < f->slices; s++)
        {
            size_t n = f->segments[s * f->blocks + b];
            f->segments[s * f->blocks + b] = at;
            at += n;
        }
    }
    f->starts[f->blocks] = at;
}

// One pass of the floor, its arrays made and released as the call makes and releases its own. The
// model's corners must all name a vertex and its facet normals be those of kroFacetNormals; the
// normals array must have room for one a vertex.
static void floorpass(_KROmodel* model)
{
    Floor f;
    f.model = model;
    f.shift = 0;
    size_t even = ((size_t)model->vertexcount + KRO_MAX_BLOCKS - 1) / KRO_MAX_BLOCKS;
    while (((size_t)1 << f.shift) < ((size_t)1 << 12) || ((size_t)1 << f.shift) < even)
        f.shift++;
    f.blocks = ((size_t)model->vertexcount + ((size_t)1 << f.shift) - 1) >> f.shift;
    f.slices = kroBlocks(model->trianglecount, (size_t)1 << 14, &f.slicesize);
    f.together = kroThreadLimit() == 1;
    size_t entries = kroHugeCount(3 * (size_t)model->trianglecount + 1024, sizeof(Entry));
    f.entries = (Entry*)kroAlloc("floor", entries, sizeof(Entry));
    kroAdviseHuge(f.entries, entries * sizeof(Entry));
    size_t tallies = kroHugeCount(f.together ? (size_t)1 << f.shift : (size_t)model->vertexcount + 1, sizeof(Tally));
    f.tallies = (Tally*)kroAlloc("floor", tallies, sizeof(Tally));
    kroAdviseHuge(f.tallies, tallies * sizeof(Tally));
    f.normals = model->normals;
    f.segments = (size_t*)kroAlloc("floor", f.slices * f.blocks + f.blocks + 1, sizeof(size_t));
    f.starts = f.segments + f.slices * f.blocks;
    const _KROstep together[4] = {{f.slices, 1, floorcount},
                                  {f.slices, 1, floorfill},
                                  {f.blocks, f.blocks, floorwalk},
                                  {f.slices, 1, floorgather}};
    const _KROstep apart[5] = {{f.slices, 1, floorcount}, {f.slices, 1, floorfill}, {f.blocks, 1, floormark}, {f.blocks, 1, floorwrite}, {f.slices, 1, floorgather}};
    if (f.together)
        kroSteps(together, 4, floorbetween, &f);
    else
        kroSteps(apart, 5, floorbetween, &f);
    free(f.entries);
    free(f.tallies);
    free(f.segments);
}

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "floor") == 0))
    {
        fprintf(stderr, "usage: normals_run FILE THREADS REPS [floor]\n");
        return 2;
    }
    bool floor = argc == 5;
    int threads = atoi(argv[2]);
    int reps = atoi(argv[3]);
    if (threads < 0 || reps < 1)
    {
        fprintf(stderr, "normals_run: THREADS must be 0 or more, REPS 1 or more\n");
        return 2;
    }
    _KROmodel* model = kroReadOBJ(argv[1]);
    kroFacetNormals(model);
    kroSetThreads(threads);
    kroVertexNormals(model, 90.0f);
    if (floor && model->normalcount < model->vertexcount)
    {
        model->normals = (GLfloat*)kroRealloc("normals_run", model->normals, 3 * ((size_t)model->vertexcount + 1), sizeof(GLfloat));
        model->normalcount = model->vertexcount;
    }
    std::vector<double> ns;
    for (int i = 0; i < reps; i++)
    {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        if (floor)
            floorpass(model);
        else
            kroVertexNormals(model, 90.0f);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ns.push_back(seconds * 1e9 / (double)model->trianglecount);
    }
    std::sort(ns.begin(), ns.end());
    uint64_t h = 14695981039346656037ull;
    h = hashbytes(h, model->normals, 3 * ((size_t)model->normalcount + 1) * sizeof(GLfloat));
    for (GLuint t = 0; t < model->trianglecount; t++)
        h = hashbytes(h, model->triangles[t].normalidx, sizeof model->triangles[t].normalidx);
    printf("%u %.3f %.3f %016llx\n", model->trianglecount, ns[ns.size() / 2], ns[0], (unsigned long long)h);
    kroDelete(model);
    return 0;
}
