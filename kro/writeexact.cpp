// The exact writer: a model out as OBJ text that reads back to the same model, to the bit, fast enough
// to keep up with the reader.
//
// The text is cut into pieces of a fixed number of items (vertices, normals, texture coordinates or
// triangles), so the bytes never depend on the thread count. Threads take pieces in order, format each
// into a slot of a small ring, and whichever thread finds the next piece in file order ready writes it:
// formatting runs on every core while the file grows in order, and the ring bounds the memory held.
#include "kro/kro_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <new>

// Items a piece holds: about half a megabyte of text each, large enough that a write costs little
// against the formatting, small enough that the ring stays a few tens of megabytes.
enum
{
    KRO_PIECE_ITEMS = 8192,
    KRO_MAX_SLOTS = 32
};
static const off_t KRO_WRITEBACK_BYTES = (off_t)8 << 20;
// Turns a thread waiting for a slot stays awake for before it sleeps.
enum
{
    KRO_WAIT_SPINS = 64
};

// The longest an item's line can be: "vn " and three numbers of at most 15 characters for a vector, "f "
// and three corners of three 10-digit numbers for a triangle.
enum
{
    KRO_NUMBER_CHARS = 16,
    KRO_VECTOR_CHARS = 64,
    KRO_TRIANGLE_CHARS = 128
};

enum _KROsection
{
    KRO_VERTICES,
    KRO_NORMALS,
    KRO_TEXCOORDS,
    KRO_FACES,
    KRO_SECTIONS
};

// Where a run of triangles of one group begins in the written order, and which they are: the model's
// triangles from `start` on (list null), or the group's own list.
struct _KROsegment
{
    _KROgroup* group;
    const GLuint* list;
    size_t start, count;
    bool named; // false only for the reader's "default" group at the very start, which has no "g" line
};

// A fully read model's elements in the written order: each run is one stretch's faces, lines or points,
// after the statements that change where it begins.
enum _KROelement
{
    KRO_FACE,
    KRO_LINE,
    KRO_POINT
};
enum
{
    KRO_SETS_OBJECT = 1,
    KRO_SETS_GROUPS = 2,
    KRO_SETS_MATERIAL = 4,
    KRO_SETS_SMOOTHING = 8,
    KRO_SETS_NAMES = 16, // names of objects, group sets and materials that no stretch selects, in their places
    KRO_SETS_TABLE = 32  // "usemtl" of the default material, for a table that nothing else would make
};
struct _KROrun
{
    size_t start, count; // positions in the written order of the elements
    GLuint first;        // the run's first face, line or point
    GLuint stretch;      // whose statements come first
    unsigned char kind;
    unsigned char sets;              // the statements written before the run
    GLuint objectfrom, objectto;     // with KRO_SETS_NAMES: the objects named first, [from, to)
    GLuint groupsfrom, groupsto;     // and the group sets
    GLuint materialfrom, materialto; // and the materials no library defines
};

// How a fully read model's "v" lines carry colours and weights: not at all, each a weight, each a
// colour, or each what it needs (see kroPlanVertices).
enum _KROvertexform
{
    KRO_XYZ,
    KRO_XYZW,
    KRO_XYZRGB,
    KRO_XYZMIXED
};

struct _KROslot
{
    char* text;
    size_t used, capacity;
    GLuint* corners; // a face's corners, for the thread that formats into the slot
    size_t cornercapacity;
    std::atomic<size_t> ready; // the piece the slot holds, complete; SIZE_MAX while none
    std::atomic<size_t> free;  // the piece that may be formatted into it next
    // Counts the times the slot was freed, for a thread that sleeps until it is (a futex word), and
    // how many do.
    std::atomic<uint32_t> freed, sleepers;
};

struct _KROexact
{
    _KROmodel* model;
    GLuint mode;
    int fd;

    // What each section writes: vectors of `numbers` floats from `array`, or (faces) triangles.
    const char* keyword[KRO_SECTIONS];
    const GLfloat* array[KRO_SECTIONS];
    int numbers[KRO_SECTIONS];
    size_t count[KRO_SECTIONS];
    size_t first[KRO_SECTIONS + 1]; // the first piece of each section; first[KRO_SECTIONS] is the total

    _KROsegment* segments;
    size_t segmentcount;

    // A fully read model (null for any other): its elements, the kinds of index its faces are
    // written with, and its vertices' form, with the one vertex that gives a weight of 1 (see
    // kroPlanVertices).
    const _KROfull* full;
    _KROrun* runs;
    size_t runcount;
    int kinds;
    bool library; // a "mtllib" line is written
    _KROvertexform vertexform;
    GLuint unitweight;

    _KROslot* slots;
    size_t slotcount;
    std::atomic<size_t> next;    // the next piece to format
    std::atomic<size_t> written; // the next piece to write
    std::atomic<bool> writing;   // held by the one thread that writes
    std::atomic<int> error;      // the first failure's errno; 0 while all goes well

    // Where the text stands in the file, and how far its writes to the device are begun, as it grows;
    // offset is -1 for a pipe or anything else that cannot say. One thread at a time holds starting
    // while it begins them.
    std::atomic<off_t> offset, started;
    std::atomic<bool> starting;
};

// ---- Text --------------------------------------------------------------------------------------------------

// Makes room for bytes more in the slot; false when memory ran out.
static bool kroRoom(_KROslot* slot, size_t bytes)
{
    if (slot->capacity - slot->used >= bytes)
        return true;
    size_t capacity = slot->capacity * 2 > slot->used + bytes ? slot->capacity * 2 : slot->used + bytes;
    char* grown = (char*)kroTryRealloc(slot->text, capacity, 1);
    if (!grown)
        return false;
    slot->text = grown;
    slot->capacity = capacity;
    return true;
}

static bool kroPutText(_KROslot* slot, const char* text, size_t n)
{
    if (!kroRoom(slot, n))
        return false;
    memcpy(slot->text + slot->used, text, n);
    slot->used += n;
    return true;
}

static bool kroPutString(_KROslot* slot, const char* text)
{
    return kroPutText(slot, text, strlen(text));
}

// The fewest digits that read back to the same float: the standard's shortest form.
static inline char* kroPutFloat(char* p, GLfloat value)
{
    return std::to_chars(p, p + KRO_NUMBER_CHARS, value).ptr;
}

static inline __attribute__((always_inline)) char* kroPutIndex(char* p, GLuint value)
{
    return std::to_chars(p, p + 10, value).ptr;
}

// ---- The written order of the triangles ------------------------------------------------------------------

static bool kroAddSegment(_KROexact* exact, size_t* capacity, _KROgroup* group, const GLuint* list, size_t start,
                          size_t count, bool named)
{
    if (exact->segmentcount == *capacity)
    {
        size_t grown = *capacity ? *capacity * 2 : 64;
        _KROsegment* segments = (_KROsegment*)kroTryRealloc(exact->segments, grown, sizeof(_KROsegment));
        if (!segments)
            return false;
        exact->segments = segments;
        *capacity = grown;
    }
    exact->segments[exact->segmentcount++] = {group, list, start, count, named};
    return true;
}

// The group each triangle belongs to (its number in creation order, plus 1), when every triangle belongs
// to exactly one and each group lists its own in rising order, as the reader makes them; else null.
// *nomemory says that a null means memory ran out, not a model whose groups go out the other way.
static GLuint* kroOwners(_KROmodel* model, _KROgroup** order, bool* nomemory)
{
    GLuint* owner = (GLuint*)kroTryAlloc(model->trianglecount, sizeof(GLuint), true);
    *nomemory = !owner;
    if (!owner)
        return nullptr;
    size_t owned = 0;
    for (GLuint g = 0; g < model->groupcount; g++)
    {
        _KROgroup* group = order[g];
        for (GLuint i = 0; i < group->trianglecount; i++)
        {
            GLuint t = group->triangleidx[i];
            if (t >= model->trianglecount || owner[t] != 0 || (i > 0 && t <= group->triangleidx[i - 1]))
            {
                free(owner);
                return nullptr;
            }
            owner[t] = g + 1;
        }
        owned += group->trianglecount;
    }
    if (owned != model->trianglecount)
    {
        free(owner);
        return nullptr;
    }
    return owner;
}

// The runs of triangles to write, each under its group's lines. When every triangle has one group, the
// triangles go out in the model's order, and a group's "g" line comes where its run begins; groups are
// named first in the order they were made (the ones with no triangle yet just named), so that the reader
// makes them in the same order again. Otherwise each group's list goes out whole, in creation order.
static bool kroPlanFaces(_KROexact* exact)
{
    _KROmodel* model = exact->model;
    size_t capacity = 0;
    // Triangles of a model without groups go out under no group's lines.
    if (model->groupcount == 0 || !model->groups)
        return kroAddSegment(exact, &capacity, nullptr, nullptr, 0, model->trianglecount, false);
    _KROgroup** order = (_KROgroup**)kroTryAlloc(model->groupcount, sizeof(_KROgroup*), false);
    if (!order)
        return false;
    GLuint n = 0;
    for (_KROgroup* group = model->groups; group && n < model->groupcount; group = group->next)
        order[model->groupcount - 1 - n++] = group;
    if (n < model->groupcount)
    {
        // A list shorter than its count: write the groups there are.
        memmove(order, order + (model->groupcount - n), n * sizeof(_KROgroup*));
    }
    // The reader's own group, made before any statement, holds the triangles ahead of the first "g".
    bool implicit = n > 0 && strcmp(order[0]->name, "default") == 0;

    bool ok = true, nomemory;
    GLuint* owner = kroOwners(model, order, &nomemory);
    if (nomemory)
        ok = false;
    else if (owner && n == model->groupcount)
    {
        GLuint declared = 0, current = UINT32_MAX;
        if (implicit)
        {
            ok = kroAddSegment(exact, &capacity, order[0], nullptr, 0, 0, false);
            declared = 1;
            current = 0;
        }
        for (size_t t = 0; t < model->trianglecount && ok; t++)
        {
            GLuint g = owner[t] - 1;
            if (g != current)
            {
                // A group not named yet is named after every group made before it; the last named is g.
                if (g >= declared)
                    for (; declared <= g && ok; declared++)
                        ok = kroAddSegment(exact, &capacity, order[declared], nullptr, t, 0, true);
                else
                    ok = kroAddSegment(exact, &capacity, order[g], nullptr, t, 0, true);
                current = g;
            }
            if (ok)
                exact->segments[exact->segmentcount - 1].count++;
        }
        for (; declared < n && ok; declared++)
            ok = kroAddSegment(exact, &capacity, order[declared], nullptr, model->trianglecount, 0, true);
    }
    else
    {
        size_t start = 0;
        for (GLuint g = 0; g < n && ok; g++)
        {
            ok = kroAddSegment(exact, &capacity, order[g], order[g]->triangleidx, start, order[g]->trianglecount, g > 0 || !implicit);
            start += order[g]->trianglecount;
        }
        exact->count[KRO_FACES] = start;
    }
    free(owner);
    free(order);
    return ok;
}

// ---- A full reading's plan -------------------------------------------------------------------------------

static bool kroAddRun(_KROexact* exact, size_t* capacity, const _KROrun& run)
{
    if (exact->runcount == *capacity)
    {
        size_t grown = *capacity ? *capacity * 2 : 64;
        _KROrun* runs = (_KROrun*)kroTryRealloc(exact->runs, grown, sizeof(_KROrun));
        if (!runs)
            return false;
        exact->runs = runs;
        *capacity = grown;
    }
    exact->runs[exact->runcount++] = run;
    return true;
}

// What the file in progress has in force, as the statements written so far set it, and how many of the
// objects and group sets it has named.
struct _KROstate
{
    GLuint object, groups, material, smoothing;
    GLuint objects, groupsets, materials;
};

// The entries of a name table up to `to` that the file has not named yet, for a run to name first: a
// reading numbers names in the order first met, and a name that no stretch selects (a statement with
// nothing after it) keeps its number only if it comes before the later ones again.
static void kroNamesBefore(GLuint to, GLuint* named, GLuint* from, GLuint* upto)
{
    *from = *named + 1;
    *upto = to > *from ? to : *from;
    if (to > *named)
        *named = to;
}

// The first entry of the material table that no library defines: a full reading puts those after every
// library's, in the order they were first selected. The table's size when the record cannot say.
static GLuint kroFirstUndefined(const _KROexact* exact)
{
    const _KROmodel* model = exact->model;
    const _KROfull* full = exact->full;
    if (!(exact->mode & KRO_MATERIAL) || !full->materialtexts || full->materialtextcount != model->materialcount)
        return model->materialcount;
    GLuint m = model->materialcount;
    while (m > 1 && !full->materialtexts[m - 1])
        m--;
    return m;
}

// The statements that take the file from *state to the stretch's, with *state moved along: an "o"
// without a name returns to no object. A name the record does not hold, or a return to no group (which
// no statement gives: a "g" without names is the group "default"), is left out.
static void kroStretchSets(const _KROexact* exact, const _KROstretch* stretch, _KROstate* state, _KROrun* run)
{
    const _KROfull* full = exact->full;
    unsigned char sets = 0;
    if (stretch->object != state->object && (stretch->object == 0 || (stretch->object <= full->objectcount && full->objects[stretch->object])))
    {
        sets |= KRO_SETS_OBJECT;
        state->object = stretch->object;
        if (stretch->object > 0)
            kroNamesBefore(stretch->object, &state->objects, &run->objectfrom, &run->objectto);
    }
    if (stretch->groups != state->groups && stretch->groups >= 1 && stretch->groups <= full->groupsetcount && full->groupsets[stretch->groups])
    {
        sets |= KRO_SETS_GROUPS;
        state->groups = stretch->groups;
        kroNamesBefore(stretch->groups, &state->groupsets, &run->groupsfrom, &run->groupsto);
    }
    if ((exact->mode & KRO_MATERIAL) && stretch->material != state->material && stretch->material < exact->model->materialcount)
    {
        sets |= KRO_SETS_MATERIAL;
        state->material = stretch->material;
        if (stretch->material > state->materials)
            kroNamesBefore(stretch->material, &state->materials, &run->materialfrom, &run->materialto);
    }
    if (stretch->smoothing != state->smoothing)
    {
        sets |= KRO_SETS_SMOOTHING;
        state->smoothing = stretch->smoothing;
    }
    if (run->objectto > run->objectfrom || run->groupsto > run->groupsfrom || run->materialto > run->materialfrom)
        sets |= KRO_SETS_NAMES;
    run->sets = sets;
}

// Stretch by stretch in file order, its faces, then its lines, then its points: the record keeps no
// order among the three inside a stretch, and reading them back in this one gives the same record.
// Elements ahead of the first stretch go first, under no statement; a stretch whose ranges run
// backwards or past the end holds what lies between its neighbours.
static bool kroPlanElements(_KROexact* exact)
{
    const _KROfull* full = exact->full;
    const size_t totals[3] = {full->facecount, full->linecount, full->pointcount};
    size_t capacity = 0, position = 0, done[3] = {0, 0, 0};
    GLuint undefined = kroFirstUndefined(exact);
    _KROstate state = {0, 0, 0, 0, 0, 0, undefined > 0 ? undefined - 1 : 0};
    bool selected = false;
    // Pass s writes what lies before stretch s begins: stretch s - 1's elements, after its statements.
    for (size_t s = 0; s <= full->stretchcount; s++)
    {
        _KROrun statements = {};
        if (s > 0)
            kroStretchSets(exact, &full->stretches[s - 1], &state, &statements);
        unsigned char sets = statements.sets;
        selected = selected || (sets & KRO_SETS_MATERIAL);
        size_t ends[3] = {totals[0], totals[1], totals[2]};
        if (s < full->stretchcount)
        {
            ends[KRO_FACE] = full->stretches[s].face;
            ends[KRO_LINE] = full->stretches[s].line;
            ends[KRO_POINT] = full->stretches[s].point;
        }
        bool first = true;
        for (int kind = 0; kind < 3; kind++)
        {
            size_t end = ends[kind] < totals[kind] ? ends[kind] : totals[kind];
            size_t count = end > done[kind] ? end - done[kind] : 0;
            // An empty stretch still writes its statements, so that a reading of the file meets them.
            if (count == 0 && !(first && sets))
                continue;
            _KROrun run = statements;
            run.start = position;
            run.count = count;
            run.first = (GLuint)done[kind];
            run.stretch = (GLuint)(s == 0 ? 0 : s - 1);
            run.kind = (unsigned char)kind;
            if (!first)
                run.sets = 0;
            if (!kroAddRun(exact, &capacity, run))
                return false;
            first = false;
            position += count;
            done[kind] += count;
        }
    }
    // The names met after the last element.
    _KROrun tail = {};
    tail.start = position;
    kroNamesBefore(full->objectcount + 1, &state.objects, &tail.objectfrom, &tail.objectto);
    kroNamesBefore(full->groupsetcount + 1, &state.groupsets, &tail.groupsfrom, &tail.groupsto);
    if (exact->mode & KRO_MATERIAL)
        kroNamesBefore(exact->model->materialcount, &state.materials, &tail.materialfrom, &tail.materialto);
    if (tail.objectto > tail.objectfrom || tail.groupsto > tail.groupsfrom || tail.materialto > tail.materialfrom)
        tail.sets = KRO_SETS_NAMES;
    // A reading has a material table once the file names a library or selects a material: a model
    // whose table holds only the default, written without a library, selects it once at the end.
    if ((exact->mode & KRO_MATERIAL) && !exact->library && !selected && exact->model->materialcount > 0 && !(tail.materialto > tail.materialfrom))
        tail.sets |= KRO_SETS_TABLE;
    if (tail.sets && !kroAddRun(exact, &capacity, tail))
        return false;
    exact->count[KRO_FACES] = position;
    return true;
}

// Whether a vertex's colour is the one every vertex without its own holds.
static inline bool kroWhite(const GLfloat* c)
{
    return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f;
}

// With both colours and weights, each vertex is written with its colour or with its weight, as a line
// gives one or the other ("v x y z r g b a" is a colour with its alpha): with its weight where its colour
// is white and its weight is not 1, else with its colour, white included, so that every colour a file
// gave is given again. Where no weight then differs from 1, the first vertex that is white and weighs 1
// is written with its weight, so that the weights come back as the record holds them.
static void kroPlanVertices(_KROexact* exact)
{
    const _KROfull* full = exact->full;
    exact->vertexform = KRO_XYZ;
    exact->unitweight = 0;
    if (!full || exact->count[KRO_VERTICES] == 0 || (!full->colors && !full->weights))
        return;
    if (!full->weights)
    {
        exact->vertexform = KRO_XYZRGB;
        return;
    }
    if (!full->colors)
    {
        exact->vertexform = KRO_XYZW;
        return;
    }
    exact->vertexform = KRO_XYZMIXED;
    GLuint first = 0;
    for (size_t i = 1; i <= exact->count[KRO_VERTICES]; i++)
    {
        if (!kroWhite(&full->colors[3 * i]))
            continue;
        if (full->weights[i] != 1.0f)
            return;
        if (!first)
            first = (GLuint)i;
    }
    exact->unitweight = first;
}

// ---- Pieces ----------------------------------------------------------------------------------------------

// A segment's lines: its group's "g" line, the group's name as the reader keeps it (a name that starts
// with white space, as every name read from a file does, follows the keyword directly), and its
// material.
static bool kroPutSegment(_KROexact* exact, _KROslot* slot, const _KROsegment* segment)
{
    _KROmodel* model = exact->model;
    if (!segment->group)
        return true;
    const char* name = segment->group->name;
    bool ok = true;
    if (segment->named)
    {
        ok = kroPutString(slot, kroSpace((unsigned char)name[0]) || name[0] == '\0' ? "g" : "g ") && kroPutString(slot, name);
        // The reader drops a line's end, "\r\n" included: a name that ends in "\r" keeps it before one.
        size_t length = strlen(name);
        ok = ok && kroPutString(slot, length > 0 && name[length - 1] == '\r' ? "\r\n" : "\n");
    }
    GLuint material = segment->group->material;
    // A named group takes the material selected last unless it selects its own. A table of the default
    // material alone under a library statement has nothing else to select, and the statement gives both
    // readings the table: the selection would say what the model does not.
    bool alone = model->materialcount == 1 && exact->library;
    bool selected = (segment->named || material != 0) && !alone;
    if (ok && (exact->mode & KRO_MATERIAL) && selected && material < model->materialcount)
        ok = kroPutString(slot, "usemtl ") && kroPutString(slot, model->materials[material].name) && kroPutString(slot, "\n");
    return ok;
}

// One corner: its vertex, then its texture coordinate and normal where the triangle has them.
static inline char* kroPutCorner(char* p, GLuint v, GLuint vt, GLuint vn)
{
    *p++ = ' ';
    p = kroPutIndex(p, v);
    if (vt || vn)
    {
        *p++ = '/';
        if (vt)
            p = kroPutIndex(p, vt);
        if (vn)
        {
            *p++ = '/';
            p = kroPutIndex(p, vn);
        }
    }
    return p;
}

static inline char* kroPutTriangle(char* p, const _KROtriangle* t, GLuint mode)
{
    bool texture = (mode & KRO_TEXTURE) && t->texcoordidx[0] && t->texcoordidx[1] && t->texcoordidx[2];
    bool smooth = (mode & KRO_SMOOTH) && t->normalidx[0] && t->normalidx[1] && t->normalidx[2];
    bool flat = !smooth && (mode & KRO_FLAT) && t->facetnormidx;
    *p++ = 'f';
    for (int k = 0; k < 3; k++)
    {
        GLuint vn = smooth ? t->normalidx[k] : flat ? t->facetnormidx
                                                    : 0;
        p = kroPutCorner(p, t->vertexidx[k], texture ? t->texcoordidx[k] : 0, vn);
    }
    *p++ = '\n';
    return p;
}

// The triangles at written positions [from, to), with the lines of each segment that begins among them.
static bool kroFormatFaces(_KROexact* exact, _KROslot* slot, size_t from, size_t to, bool last)
{
    // The first segment that ends after from, or that begins at it.
    size_t lo = 0, hi = exact->segmentcount;
    while (lo < hi)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (exact->segments[mid].start + exact->segments[mid].count <= from && exact->segments[mid].start < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    const _KROtriangle* triangles = exact->model->triangles;
    for (size_t s = lo; s < exact->segmentcount; s++)
    {
        const _KROsegment* segment = &exact->segments[s];
        // Segments that begin at the end belong to the next piece, or to the last.
        if (segment->start > to || (segment->start == to && !last && to > from))
            break;
        if (segment->start >= from && !kroPutSegment(exact, slot, segment))
            return false;
        size_t begin = segment->start > from ? segment->start : from;
        size_t end = segment->start + segment->count < to ? segment->start + segment->count : to;
        if (begin >= end)
            continue;
        if (!kroRoom(slot, (end - begin) * KRO_TRIANGLE_CHARS))
            return false;
        char* p = slot->text + slot->used;
        for (size_t i = begin; i < end; i++)
        {
            size_t t = segment->list ? segment->list[i - segment->start] : i;
            p = kroPutTriangle(p, &triangles[t], exact->mode);
        }
        slot->used = (size_t)(p - slot->text);
    }
    return true;
}

static bool kroFormatVectors(_KROexact* exact, _KROslot* slot, int section, size_t from, size_t to)
{
    if (!kroRoom(slot, (to - from) * KRO_VECTOR_CHARS))
        return false;
    const char* keyword = exact->keyword[section];
    size_t length = strlen(keyword);
    int numbers = exact->numbers[section];
    // Items count from 1: item i + 1 is the ith written.
    const GLfloat* v = exact->array[section] + (size_t)numbers * (from + 1);
    char* p = slot->text + slot->used;
    for (size_t i = from; i < to; i++, v += numbers)
    {
        memcpy(p, keyword, length);
        p += length;
        for (int k = 0; k < numbers; k++)
        {
            *p++ = ' ';
            p = kroPutFloat(p, v[k]);
        }
        *p++ = '\n';
    }
    slot->used = (size_t)(p - slot->text);
    return true;
}

// ---- A full reading's pieces ----------------------------------------------------------------------------

// The longest a vertex's line can be: "v " and six numbers, with room to spare.
enum
{
    KRO_FULLVERTEX_CHARS = 128
};

// The full reading's formatting is kept out of line, so that the threads' loop, which inlines the
// formatting of every other model, stays as it was for them.
static __attribute__((noinline)) bool kroFormatFullVertices(_KROexact* exact, _KROslot* slot, size_t from, size_t to)
{
    if (!kroRoom(slot, (to - from) * KRO_FULLVERTEX_CHARS))
        return false;
    const _KROfull* full = exact->full;
    const GLfloat* vertices = exact->array[KRO_VERTICES];
    char* p = slot->text + slot->used;
    for (size_t i = from + 1; i <= to; i++)
    {
        *p++ = 'v';
        for (int k = 0; k < 3; k++)
        {
            *p++ = ' ';
            p = kroPutFloat(p, vertices[3 * i + k]);
        }
        bool weight = exact->vertexform == KRO_XYZW, colour = exact->vertexform == KRO_XYZRGB;
        if (exact->vertexform == KRO_XYZMIXED)
        {
            weight = (kroWhite(&full->colors[3 * i]) && full->weights[i] != 1.0f) || i == exact->unitweight;
            colour = !weight;
        }
        if (weight)
        {
            *p++ = ' ';
            p = kroPutFloat(p, full->weights[i]);
        }
        for (int k = 0; colour && k < 3; k++)
        {
            *p++ = ' ';
            p = kroPutFloat(p, full->colors[3 * i + k]);
        }
        *p++ = '\n';
    }
    slot->used = (size_t)(p - slot->text);
    return true;
}

// A statement with a name as the record holds it. A backslash at the end of a line joins the next line
// to it, even with blanks after it, so a name can end in one only at the end of a file: written with a
// line after it, it would take that line in. Such a name goes out without its last backslashes.
static bool kroPutNamed(_KROslot* slot, const char* keyword, const char* name)
{
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == '\\' || kroSpace((unsigned char)name[length - 1])))
        length--;
    return kroPutString(slot, keyword) && (length == 0 || (kroPutText(slot, " ", 1) && kroPutText(slot, name, length))) &&
           kroPutText(slot, "\n", 1);
}

static bool kroPutStatements(_KROexact* exact, _KROslot* slot, const _KROrun* run)
{
    const _KROfull* full = exact->full;
    bool ok = true;
    for (GLuint i = run->objectfrom; ok && (run->sets & KRO_SETS_NAMES) && i < run->objectto; i++)
        ok = !full->objects[i] || kroPutNamed(slot, "o", full->objects[i]);
    for (GLuint i = run->groupsfrom; ok && (run->sets & KRO_SETS_NAMES) && i < run->groupsto; i++)
        ok = !full->groupsets[i] || kroPutNamed(slot, "g", full->groupsets[i]);
    for (GLuint i = run->materialfrom; ok && (run->sets & KRO_SETS_NAMES) && i < run->materialto; i++)
        ok = kroPutNamed(slot, "usemtl", exact->model->materials[i].name);
    if (ok && (run->sets & KRO_SETS_TABLE))
        ok = kroPutNamed(slot, "usemtl", exact->model->materials[0].name);
    if (!(run->sets & ~(KRO_SETS_NAMES | KRO_SETS_TABLE)))
        return ok;
    const _KROstretch* stretch = &full->stretches[run->stretch];
    if (ok && (run->sets & KRO_SETS_OBJECT))
        ok = kroPutNamed(slot, "o", stretch->object ? full->objects[stretch->object] : "");
    if (ok && (run->sets & KRO_SETS_GROUPS))
        ok = kroPutNamed(slot, "g", full->groupsets[stretch->groups]);
    if (ok && (run->sets & KRO_SETS_MATERIAL))
        ok = kroPutNamed(slot, "usemtl", exact->model->materials[stretch->material].name);
    if (ok && (run->sets & KRO_SETS_SMOOTHING))
    {
        char line[32];
        if (stretch->smoothing == 0)
            snprintf(line, sizeof line, "s off\n");
        else
            snprintf(line, sizeof line, "s %u\n", stretch->smoothing);
        ok = kroPutString(slot, line);
    }
    return ok;
}

// Whether a face's triangles can share one facet normal, as a face written whole gives its corners: the
// same one, or ones of the same bits.
static bool kroOneFacet(const _KROmodel* model, const _KROtriangle* t, GLuint triangles)
{
    GLuint first = t[0].facetnormidx;
    for (GLuint k = 1; k < triangles; k++)
    {
        GLuint other = t[k].facetnormidx;
        if (other == first)
            continue;
        if (first == 0 || other == 0 || first > model->facetnormcount || other > model->facetnormcount ||
            memcmp(&model->facetnorms[3 * (size_t)first], &model->facetnorms[3 * (size_t)other], 3 * sizeof(GLfloat)) != 0)
            return false;
    }
    return true;
}

// One face: whole, each corner with the indices it has of what is written, or as its triangles where it
// cannot be whole, or where the mode asks for triangles.
static bool kroPutFace(_KROexact* exact, _KROslot* slot, GLuint face)
{
    _KROmodel* model = exact->model;
    bool whole = false;
    GLuint n = 0;
    if (!(exact->mode & KRO_TRIANGLES))
    {
        n = kroCorners(model, face, slot->corners, (GLuint)(slot->cornercapacity < UINT32_MAX ? slot->cornercapacity : UINT32_MAX), &whole, exact->kinds);
        if (whole && n > slot->cornercapacity)
        {
            GLuint* grown = (GLuint*)kroTryRealloc(slot->corners, 3 * (size_t)n, sizeof(GLuint));
            if (!grown)
                return false;
            slot->corners = grown;
            slot->cornercapacity = n;
            n = kroCorners(model, face, slot->corners, n, &whole, exact->kinds);
        }
    }
    GLuint first, triangles;
    kroFaceTriangles(model, face, &first, &triangles);
    const _KROtriangle* t = &model->triangles[first];
    bool flat = !(exact->mode & KRO_SMOOTH) && (exact->mode & KRO_FLAT);
    if (whole && flat && !kroOneFacet(model, t, triangles))
        whole = false;

    if (!whole)
    {
        if (!kroRoom(slot, (size_t)triangles * KRO_TRIANGLE_CHARS))
            return false;
        char* p = slot->text + slot->used;
        for (GLuint k = 0; k < triangles; k++)
            p = kroPutTriangle(p, &t[k], exact->mode);
        slot->used = (size_t)(p - slot->text);
        return true;
    }
    // "f", then a blank and three numbers of at most 10 digits with their slashes per corner.
    if (!kroRoom(slot, 2 + 33 * (size_t)n))
        return false;
    GLuint facet = flat ? t[0].facetnormidx : 0;
    const GLuint* c = slot->corners;
    char* p = slot->text + slot->used;
    *p++ = 'f';
    for (GLuint q = 0; q < n; q++, c += 3)
        p = kroPutCorner(p, c[0], c[1], flat ? facet : c[2]);
    *p++ = '\n';
    slot->used = (size_t)(p - slot->text);
    return true;
}

// An "l" or "p" statement of count corners, stride numbers each: a vertex and, for a line, its pair,
// written where the pairs are and the corner has one.
static bool kroPutPolyline(_KROexact* exact, _KROslot* slot, char keyword, const GLuint* corners, size_t stride, size_t count)
{
    if (count == 0)
        return true;
    if (!kroRoom(slot, 2 + 23 * count))
        return false;
    bool texture = stride == 2 && (exact->mode & KRO_TEXTURE);
    char* p = slot->text + slot->used;
    *p++ = keyword;
    for (size_t i = 0; i < count; i++, corners += stride)
        p = kroPutCorner(p, corners[0], texture ? corners[1] : 0, 0);
    *p++ = '\n';
    slot->used = (size_t)(p - slot->text);
    return true;
}

// The corners of line or point statement i in an index array of starts, checked against the last start,
// which is the array's length; an empty range for one that runs backwards or past it.
static size_t kroStatementCorners(const GLuint* starts, GLuint statements, GLuint i, size_t* first)
{
    size_t from = starts[i], to = starts[i + 1], total = starts[statements];
    *first = from;
    return from <= to && to <= total ? to - from : 0;
}

static bool kroPutElement(_KROexact* exact, _KROslot* slot, int kind, GLuint i)
{
    const _KROfull* full = exact->full;
    size_t first, count;
    switch (kind)
    {
    case KRO_FACE:
        return kroPutFace(exact, slot, i);
    case KRO_LINE:
        count = kroStatementCorners(full->linestart, full->linecount, i, &first);
        return kroPutPolyline(exact, slot, 'l', &full->linecorners[2 * first], 2, count);
    default:
        count = kroStatementCorners(full->pointstart, full->pointcount, i, &first);
        return kroPutPolyline(exact, slot, 'p', &full->points[first], 1, count);
    }
}

// The elements at written positions [from, to), with the statements of each run that begins among them.
static __attribute__((noinline)) bool kroFormatElements(_KROexact* exact, _KROslot* slot, size_t from, size_t to, bool last)
{
    size_t lo = 0, hi = exact->runcount;
    while (lo < hi)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (exact->runs[mid].start + exact->runs[mid].count <= from && exact->runs[mid].start < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t r = lo; r < exact->runcount; r++)
    {
        const _KROrun* run = &exact->runs[r];
        // Runs that begin at the end belong to the next piece, or to the last.
        if (run->start > to || (run->start == to && !last && to > from))
            break;
        if (run->start >= from && run->sets && !kroPutStatements(exact, slot, run))
            return false;
        size_t begin = run->start > from ? run->start : from;
        size_t end = run->start + run->count < to ? run->start + run->count : to;
        for (size_t i = begin; i < end; i++)
            if (!kroPutElement(exact, slot, run->kind, (GLuint)(run->first + (i - run->start))))
                return false;
    }
    return true;
}

static bool kroFormat(_KROexact* exact, _KROslot* slot, size_t piece)
{
    int section = 0;
    while (piece >= exact->first[section + 1])
        section++;
    size_t from = (piece - exact->first[section]) * KRO_PIECE_ITEMS;
    size_t to = from + KRO_PIECE_ITEMS < exact->count[section] ? from + KRO_PIECE_ITEMS : exact->count[section];
    slot->used = 0;
    // A blank line ahead of each section.
    if (from == 0 && !kroPutText(slot, "\n", 1))
        return false;
    if (section == KRO_FACES)
    {
        bool last = piece + 1 == exact->first[KRO_SECTIONS];
        return exact->full ? kroFormatElements(exact, slot, from, to, last) : kroFormatFaces(exact, slot, from, to, last);
    }
    if (section == KRO_VERTICES && exact->vertexform != KRO_XYZ)
        return kroFormatFullVertices(exact, slot, from, to);
    return kroFormatVectors(exact, slot, section, from, to);
}

// ---- Writing in order --------------------------------------------------------------------------------------

static int kroWriteAll(int fd, const char* text, size_t n)
{
    while (n > 0)
    {
        ssize_t done = write(fd, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        text += done;
        n -= (size_t)done;
    }
    return 0;
}

// A file written whole is most often synced next, as a safe replacement is: the device's writes begun
// every few megabytes as the text grows overlap the formatting, where they would all wait for the sync.
// Beginning them costs the calling thread the submission itself, and the one thread that writes is what
// bounds the whole on many cores: a thread that waits for a slot begins them, and the writer does only
// when no one has for twice as long, as where no thread waits.
static void kroStartWriteback(_KROexact* exact, off_t after)
{
    if (exact->offset.load(std::memory_order_relaxed) < 0 || exact->offset.load() - exact->started.load() < after)
        return;
    bool idle = false;
    if (exact->starting.load() || !exact->starting.compare_exchange_strong(idle, true))
        return;
    // Read again under the flag: another thread may have begun this range meanwhile.
    off_t started = exact->started.load();
    off_t offset = exact->offset.load();
    if (offset - started >= after)
    {
        sync_file_range(exact->fd, started, offset - started, SYNC_FILE_RANGE_WRITE);
        exact->started.store(offset);
    }
    exact->starting.store(false);
}

static void kroStop(_KROexact* exact, int error)
{
    int none = 0;
    exact->error.compare_exchange_strong(none, error);
}

// Writes every piece that is ready, in order, when no other thread is writing. The check after letting
// go catches a piece made ready while this thread still held the writing: its maker saw the writing held
// and left it to this one.
static void kroDrain(_KROexact* exact)
{
    while (true)
    {
        size_t piece = exact->written.load();
        if (piece >= exact->first[KRO_SECTIONS] || exact->slots[piece % exact->slotcount].ready.load() != piece)
            return;
        bool idle = false;
        if (exact->writing.load() || !exact->writing.compare_exchange_strong(idle, true))
            return;
        while (exact->error.load() == 0)
        {
            piece = exact->written.load();
            if (piece >= exact->first[KRO_SECTIONS])
                break;
            _KROslot* slot = &exact->slots[piece % exact->slotcount];
            if (slot->ready.load() != piece)
                break;
            int error = kroWriteAll(exact->fd, slot->text, slot->used);
            if (error)
                kroStop(exact, error);
            else if (exact->offset.load(std::memory_order_relaxed) >= 0)
                exact->offset.fetch_add((off_t)slot->used);
            kroStartWriteback(exact, 2 * KRO_WRITEBACK_BYTES);
            slot->ready.store(SIZE_MAX);
            slot->free.store(piece + exact->slotcount);
            slot->freed.fetch_add(1);
            if (slot->sleepers.load() > 0)
                syscall(SYS_futex, &slot->freed, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
            exact->written.store(piece + 1);
        }
        exact->writing.store(false);
        if (exact->error.load() != 0)
            return;
    }
}

// The slot is free once the piece a round before has been written; meanwhile write what is ready, since
// the thread that would has perhaps nothing else to do but wait too. A thread that finds the ring full
// waits about as long as the writer takes for a round of it, long against a wake: after a few turns it
// sleeps until the slot is freed, leaving its core to the writer and to whatever else the machine runs.
// The sleep is bounded, so that a stop is seen and a piece left ready is written in any case.
static void kroWaitForSlot(_KROexact* exact, _KROslot* slot, size_t piece)
{
    for (int spins = 0; slot->free.load() != piece && exact->error.load() == 0;)
    {
        if (!exact->writing.load())
            kroDrain(exact);
        kroStartWriteback(exact, KRO_WRITEBACK_BYTES);
        if (spins < KRO_WAIT_SPINS)
        {
            kroWait(&spins);
            continue;
        }
        // A slot freed after this read changes the word, and the sleep then ends at once.
        uint32_t seen = slot->freed.load();
        if (slot->free.load() == piece)
            break;
        slot->sleepers.fetch_add(1);
        struct timespec limit = {0, 1000000};
        syscall(SYS_futex, &slot->freed, FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
        slot->sleepers.fetch_sub(1);
    }
}

static void kroExactMember(void* data)
{
    _KROexact* exact = (_KROexact*)data;
    size_t total = exact->first[KRO_SECTIONS];
    while (exact->error.load() == 0)
    {
        size_t piece = exact->next.fetch_add(1);
        if (piece >= total)
            break;
        _KROslot* slot = &exact->slots[piece % exact->slotcount];
        kroWaitForSlot(exact, slot, piece);
        if (exact->error.load() != 0)
            break;
        if (!kroFormat(exact, slot, piece))
        {
            kroStop(exact, ENOMEM);
            break;
        }
        slot->ready.store(piece);
        kroDrain(exact);
    }
    // The pieces still being formatted are written by the threads that format them.
    kroDrain(exact);
}

// ---- The whole file ---------------------------------------------------------------------------------------

static bool kroPutHeader(_KROexact* exact, _KROslot* slot, const char* mtllib)
{
    _KROmodel* model = exact->model;
    char line[256];
    snprintf(line, sizeof line, "# Wavefront OBJ written by the kro library: %zu vertices, %zu normals, %zu texture coordinates, %zu triangles\n",
             exact->count[KRO_VERTICES], exact->count[KRO_NORMALS], exact->count[KRO_TEXCOORDS], (size_t)model->trianglecount);
    bool ok = kroPutString(slot, line);
    if (ok && (exact->mode & KRO_MATERIAL) && mtllib)
        ok = kroPutString(slot, "mtllib ") && kroPutString(slot, mtllib) && kroPutString(slot, "\n");
    return ok;
}

static void kroFreeExact(_KROexact* exact)
{
    for (size_t i = 0; exact->slots && i < exact->slotcount; i++)
    {
        free(exact->slots[i].text);
        free(exact->slots[i].corners);
    }
    delete[] exact->slots;
    free(exact->segments);
    free(exact->runs);
}

int kroWriteOBJExact(_KROmodel* model, int fd, GLuint mode, const char* mtllib)
{
    assert(model);
    assert(fd >= 0);

    _KROexact exact{};
    exact.model = model;
    exact.fd = fd;
    exact.mode = kroSupportedMode(model, mode, true);

    // The sections, with at most one kind of normals.
    const GLfloat* normals = nullptr;
    size_t normalcount = 0;
    if (exact.mode & KRO_SMOOTH)
    {
        normals = model->normals;
        normalcount = model->normalcount;
    }
    else if (exact.mode & KRO_FLAT)
    {
        normals = model->facetnorms;
        normalcount = model->facetnormcount;
    }
    const struct
    {
        const char* keyword;
        const GLfloat* array;
        int numbers;
        size_t count;
    } sections[KRO_SECTIONS] = {
        {"v", model->vertices, 3, model->vertices ? (size_t)model->vertexcount : 0},
        {"vn", normals, 3, normals ? normalcount : 0},
        {"vt", model->texcoords, 2, (exact.mode & KRO_TEXTURE) && model->texcoords ? (size_t)model->texcoordcount : 0},
        {"f", nullptr, 0, model->trianglecount},
    };
    for (int s = 0; s < KRO_SECTIONS; s++)
    {
        exact.keyword[s] = sections[s].keyword;
        exact.array[s] = sections[s].array;
        exact.numbers[s] = sections[s].numbers;
        exact.count[s] = sections[s].count;
    }

    // A fully read model is written as its file gave it: faces, lines and points under their statements.
    exact.full = model->full;
    exact.library = (exact.mode & KRO_MATERIAL) && mtllib;
    if (exact.full)
    {
        if (exact.mode & KRO_TEXTURE)
            exact.kinds |= KRO_WITH_TEXCOORDS;
        if (exact.mode & KRO_SMOOTH)
            exact.kinds |= KRO_WITH_NORMALS;
        kroPlanVertices(&exact);
    }

    int error = 0;
    if (!(exact.full ? kroPlanElements(&exact) : kroPlanFaces(&exact)))
        error = ENOMEM;
    // Each section a whole number of pieces; the faces at least one, which also names the groups.
    for (int s = 0; s < KRO_SECTIONS; s++)
    {
        size_t pieces = (exact.count[s] + KRO_PIECE_ITEMS - 1) / KRO_PIECE_ITEMS;
        if (s == KRO_FACES && pieces == 0)
            pieces = 1;
        exact.first[s + 1] = exact.first[s] + pieces;
    }

    size_t total = exact.first[KRO_SECTIONS];
    // A thread for every few pieces at most: a small model is written sooner than a team is started.
    int threads = kroThreadLimit();
    if ((size_t)threads > total / 4)
        threads = total >= 4 ? (int)(total / 4) : 1;
    exact.slotcount = 2 * (size_t)threads < (size_t)KRO_MAX_SLOTS ? 2 * (size_t)threads : (size_t)KRO_MAX_SLOTS;
    if (!error)
    {
        exact.slots = new (std::nothrow) _KROslot[exact.slotcount];
        if (!exact.slots)
            error = ENOMEM;
    }
    for (size_t i = 0; !error && i < exact.slotcount; i++)
    {
        _KROslot* slot = &exact.slots[i];
        slot->text = nullptr;
        slot->used = 0;
        slot->capacity = 0;
        slot->corners = nullptr;
        slot->cornercapacity = 0;
        slot->ready.store(SIZE_MAX);
        slot->free.store(i);
        slot->freed.store(0);
        slot->sleepers.store(0);
    }

    if (!error)
    {
        if (!kroPutHeader(&exact, &exact.slots[0], mtllib))
            error = ENOMEM;
        else
            error = kroWriteAll(fd, exact.slots[0].text, exact.slots[0].used);
        off_t offset = lseek(fd, 0, SEEK_CUR);
        exact.offset.store(offset);
        exact.started.store(offset);
    }
    if (!error)
    {
        exact.next.store(0);
        exact.written.store(0);
        exact.writing.store(false);
        exact.starting.store(false);
        exact.error.store(0);
        kroTeam(threads, kroExactMember, &exact);
        error = exact.error.load();
    }
    kroFreeExact(&exact);
    return error;
}
