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
#include <stdlib.h>
#include <string.h>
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

struct _KROslot
{
    char* text;
    size_t used, capacity;
    std::atomic<size_t> ready; // the piece the slot holds, complete; SIZE_MAX while none
    std::atomic<size_t> free;  // the piece that may be formatted into it next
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

    _KROslot* slots;
    size_t slotcount;
    std::atomic<size_t> next;    // the next piece to format
    std::atomic<size_t> written; // the next piece to write
    std::atomic<bool> writing;   // held by the one thread that writes
    std::atomic<int> error;      // the first failure's errno; 0 while all goes well

    // Where the text stands in the file, for the writes to the device started as it grows; offset is
    // -1 for a pipe or anything else that cannot say.
    off_t offset, started;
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

static inline char* kroPutIndex(char* p, GLuint value)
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
static GLuint* kroOwners(_KROmodel* model, _KROgroup** order)
{
    GLuint* owner = (GLuint*)kroTryAlloc(model->trianglecount, sizeof(GLuint), true);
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

    bool ok = true;
    GLuint* owner = kroOwners(model, order);
    if (owner && n == model->groupcount)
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
    bool selected = segment->named || material != 0;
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
        return kroFormatFaces(exact, slot, from, to, piece + 1 == exact->first[KRO_SECTIONS]);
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
static void kroStartWriteback(_KROexact* exact, size_t written)
{
    if (exact->offset < 0)
        return;
    exact->offset += (off_t)written;
    if (exact->offset - exact->started >= KRO_WRITEBACK_BYTES)
    {
        sync_file_range(exact->fd, exact->started, exact->offset - exact->started, SYNC_FILE_RANGE_WRITE);
        exact->started = exact->offset;
    }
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
            kroStartWriteback(exact, slot->used);
            slot->ready.store(SIZE_MAX);
            slot->free.store(piece + exact->slotcount);
            exact->written.store(piece + 1);
        }
        exact->writing.store(false);
        if (exact->error.load() != 0)
            return;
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
        // The slot is free once the piece a round before has been written; meanwhile write what is ready,
        // since the thread that would has perhaps nothing else to do but wait too.
        for (int spins = 0; slot->free.load() != piece && exact->error.load() == 0;)
        {
            if (!exact->writing.load())
                kroDrain(exact);
            kroWait(&spins);
        }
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
        free(exact->slots[i].text);
    delete[] exact->slots;
    free(exact->segments);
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

    int error = 0;
    if (!kroPlanFaces(&exact))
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
        slot->ready.store(SIZE_MAX);
        slot->free.store(i);
    }

    if (!error)
    {
        if (!kroPutHeader(&exact, &exact.slots[0], mtllib))
            error = ENOMEM;
        else
            error = kroWriteAll(fd, exact.slots[0].text, exact.slots[0].used);
        exact.offset = exact.started = lseek(fd, 0, SEEK_CUR);
    }
    if (!error)
    {
        exact.next.store(0);
        exact.written.store(0);
        exact.writing.store(false);
        exact.error.store(0);
        kroTeam(threads, kroExactMember, &exact);
        error = exact.error.load();
    }
    kroFreeExact(&exact);
    return error;
}
