#include "kro/kro_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The reader makes two passes over the text of the file (scan.cpp): the first counts the items and
// triangles, creates the groups and reads the material library; the arrays are then allocated at their
// exact sizes; the second fills them.
//
// A large file is cut into chunks that threads read at once. A chunk boundary is put only at the start
// of a line that no statement before it can reach into: a keyword letter that neither a number nor a
// corner can take, after a line that is not a lone face keyword (whose first corner, a word, could be on
// the next line). Each chunk's pass is the one-thread pass over its stretch; what must wait for the text
// before it (library reads, group creation, material selections) is recorded as events and done in
// file order once the chunks are read. Whether the cut was right is then proved, not assumed: every
// chunk must end exactly where the next begins, and the second pass must meet exactly the statements the
// first counted (words after the numbers of an item are statements of the second pass only). Anything
// else, a refused file included, is read again on one thread, which then prints what it prints.

size_t kroChunkBytes = (size_t)1 << 20;
unsigned long kroChunkedReads = 0;
unsigned long kroOnePassReads = 0;

// No count may reach a size at which 3 x (count + 1) overflows the 32-bit counts of the model.
static const GLuint kroMaxCount = (UINT32_MAX - 1) / 3;

// A pass gives back the pages of the file it has read each time it has read this much more, so that the
// file is never resident whole. (More often costs more than it saves: each time, every core that runs
// a thread of the read has its mappings flushed.)
static const size_t kroDropBytes = (size_t)1 << 20;

// ---- Records ----------------------------------------------------------------------------------------------

// A statement of a chunk's first pass that must wait for the chunks before it.
enum
{
    KRO_EVENT_LIBRARY,
    KRO_EVENT_GROUP,
    KRO_EVENT_SELECT
};

struct _KROevent
{
    const char* at; // the text after the keyword
    int kind;
    GLuint triangles; // group: the triangles counted after it, up to the next group or the chunk's end
    GLuint offset;    // group: where they go in the group's index array
    _KROgroup* group; // group: the one it names
};

// Item kinds, as the arrays of counts and slots below hold them.
enum
{
    KRO_VERTEX,
    KRO_NORMAL,
    KRO_TEXCOORD,
    KRO_TRIANGLE,
    KRO_KINDS
};

// A stretch of the file that one thread reads: the statements that begin in [from, to).
struct _KROchunk
{
    const char* from;
    const char* to;
    const char* stop[2]; // where each pass ended: to, when the boundary falls between statements
    bool fault;          // the chunk cannot stand for the one-thread read of its stretch

    // First pass: the items counted, the triangles ahead of the first group statement, the events.
    GLuint counts[KRO_KINDS];
    GLuint head;
    _KROevent* events;
    size_t eventcount, eventroom;
    GLuint groups, selections;

    // Second pass: the first slot of each kind (triangles from 0), and the group and index position of
    // the triangles ahead of the first group statement.
    GLuint base[KRO_KINDS];
    _KROgroup* group;
    GLuint offset;
};

// The state of one pass over the whole file or over one chunk, handed down to each statement's function.
struct _KROpass
{
    _KROmodel* model;
    const char* path; // as given to kroReadOBJ, for messages
    const char* text;
    const char* end;
    size_t size;
    bool file;           // the text maps the file, whose pages may be given back
    const char* dropped; // pages before this one have been given back
    char word[128];
    char* name; // a group name too long for word, while it is in use

    _KROchunk* chunk;  // null when the pass reads the whole file
    bool once;         // the one-pass read: a chunk of the whole file whose arrays grow as it goes
    _KROchunk* chunks; // the chunks of the read, released with the pass
    size_t chunkcount;

    _KROgroup* group; // the current group

    // First pass: items counted so far, and the triangles since the last group statement.
    GLuint counts[KRO_KINDS];
    GLuint run;

    // Second pass: next free slots (1-based; triangles from 0), the slot each kind stops at, the items of
    // each kind that corners may name and the highest they named, the current material, and the room the
    // first pass counted for each group (in list order) and the current one.
    GLuint slot[KRO_KINDS];
    GLuint limit[KRO_KINDS];
    GLuint bound[KRO_KINDS];
    GLuint highest[KRO_KINDS];
    GLuint material;
    GLuint* rooms;
    GLuint room;
    GLuint groups, selections; // group and selection statements met, in a chunk
    GLfloat spare[3];          // receives the numbers of items beyond what the first pass counted
};

// ---- Releasing and refusing ---------------------------------------------------------------------------------

static void kroFreeChunks(_KROpass* pass)
{
    for (size_t i = 0; i < pass->chunkcount; i++)
        free(pass->chunks[i].events);
    free(pass->chunks);
    pass->chunks = nullptr;
    pass->chunkcount = 0;
}

// Releases everything the reader holds, so that a refused file leaves nothing behind even where the
// fatal exit is caught (the fuzz harness jumps back from it).
static void kroRelease(_KROpass* pass)
{
    if (pass->model)
        kroDelete(pass->model);
    pass->model = nullptr;
    kroFreeText(pass->text, pass->size);
    pass->text = nullptr;
    pass->size = 0;
    free(pass->rooms);
    pass->rooms = nullptr;
    free(pass->name);
    pass->name = nullptr;
    kroFreeChunks(pass);
}

[[noreturn]] static void kroNoMemory(_KROpass* pass, size_t count, size_t size)
{
    kroRelease(pass);
    kroOutOfMemory("kroReadOBJ", count > SIZE_MAX / (size ? size : 1) ? SIZE_MAX : count * size);
}

// count x size bytes through the checked allocator; the failure of one ends the read. A large mesh's
// arrays are filled once from front to back, in 4 KB pages one fault per page, a good part of the
// reading time: huge pages are asked for on the whole pages of a large block (advice only). At its
// exact size, not rounded to whole huge pages as the one-pass read's growing arrays are: these are
// filled while every thread has a stretch of the file mapped, when the read's memory peaks.
static void* kroArray(_KROpass* pass, size_t count, size_t size, bool zero)
{
    void* block = kroTryAlloc(count, size, zero);
    if (!block)
        kroNoMemory(pass, count, size);
    kroAdviseHuge(block, count * size);
    return block;
}

// In a chunk a refusal only marks the chunk (the file is then read on one thread, which reports it);
// on one thread it ends the read.
static bool kroRefused(_KROpass* pass)
{
    if (!pass->chunk)
        return false;
    pass->chunk->fault = true;
    return true;
}

static void kroCount(_KROpass* pass, int kind, GLuint add, const char* what)
{
    if (pass->counts[kind] > kroMaxCount - add)
    {
        if (kroRefused(pass))
            return;
        kroRelease(pass);
        kroFail(stderr, "kroReadOBJ() failed: too many %s in \"%s\".\n", what, pass->path);
    }
    pass->counts[kind] += add;
}

// ---- Statements both passes read alike ------------------------------------------------------------------

// The kind of item the keyword names, the model's array for it and its count of numbers; -1 for a
// keyword that names none.
static inline int kroItemKind(_KROpass* pass, GLfloat*** array, int* numbers)
{
    _KROmodel* model = pass->model;
    *numbers = 3;
    switch (pass->word[1])
    {
    case '\0':
        *array = &model->vertices;
        return KRO_VERTEX;
    case 'n':
        *array = &model->normals;
        return KRO_NORMAL;
    case 't':
        *array = &model->texcoords;
        *numbers = 2;
        return KRO_TEXCOORD;
    default:
        return -1;
    }
}

// The group name: the whole rest of the line, blanks included, without its line end ("\n" or "\r\n").
// Hands it to use, which must not keep it; names longer than the word buffer get storage of their own.
static const char* kroGroupName(_KROpass* pass, const char* p, void (*use)(_KROpass*, const char*))
{
    const char* stop = kroSkipLine(p, pass->end);
    size_t n = (size_t)(stop - p);
    if (n > 0 && p[n - 1] == '\n')
    {
        n--;
        if (n > 0 && p[n - 1] == '\r')
            n--;
    }
    const char* nul = (const char*)memchr(p, '\0', n);
    if (nul)
        n = (size_t)(nul - p);
    char* name = pass->word;
    if (n >= sizeof pass->word)
    {
        name = pass->name = (char*)kroTryAlloc(n + 1, 1, false);
        if (!name)
            kroNoMemory(pass, n + 1, 1);
    }
    memcpy(name, p, n);
    name[n] = '\0';
    use(pass, name);
    free(pass->name);
    pass->name = nullptr;
    return stop;
}

// The group of that name, created at the head of the list when there is none (as kroAddGroup does, but
// through the checked allocator, so that running short releases the read first).
static void kroAddGroupName(_KROpass* pass, const char* name)
{
    _KROmodel* model = pass->model;
    _KROgroup* group = kroFindGroup(model, name);
    if (!group)
    {
        size_t n = strlen(name) + 1;
        group = (_KROgroup*)kroTryAlloc(1, sizeof(_KROgroup), true);
        char* copy = (char*)kroTryAlloc(n, 1, false);
        if (!group || !copy)
        {
            free(group);
            free(copy);
            kroNoMemory(pass, n, 1);
        }
        memcpy(copy, name, n);
        group->name = copy;
        group->next = model->groups;
        model->groups = group;
        model->groupcount++;
    }
    pass->group = group;
}

// The library, read at once; it must open before kroReadMTL takes over, whose exit could not release
// this reader's text and half-made model, so the same message comes from here, after releasing them.
static const char* kroLibrary(_KROpass* pass, const char* p)
{
    _KROmodel* model = pass->model;
    char name[128];
    p = kroScanName(p, pass->end, name);

    char* file = kroJoinPath("kroReadOBJ", model->path, name);
    size_t size;
    const char* text = kroLoadText(file, &size);
    if (!text)
    {
        bool memory = errno == ENOMEM;
        char message[PATH_MAX + 128];
        snprintf(message, sizeof message, "kroReadMTL() failed: can't open material file \"%s\".\n", file);
        free(file);
        kroRelease(pass);
        if (memory)
            kroOutOfMemory("kroReadOBJ", size);
        kroFail(stderr, "%s", message);
    }
    free(file);
    kroFreeText(text, size);

    size_t n = strlen(name) + 1;
    char* copy = (char*)kroTryAlloc(n, 1, false);
    if (!copy)
        kroNoMemory(pass, n, 1);
    memcpy(copy, name, n);
    free(model->mtllib);
    model->mtllib = copy;
    kroReadMTL(model, name);
    return p;
}

// The next statement's first character, or null where the pass's stretch ends; gives back the pages
// of the file behind it every so often.
static inline const char* kroNext(_KROpass* pass, const char* p, const char* to, int round)
{
    while (p < pass->end && kroSpace(*p))
        p++;
    // The text is read where the file is mapped, cold: asking a page ahead at each statement hides
    // part of the wait at each new page, which the hardware does not run ahead into.
    __builtin_prefetch(p + 4096);
    if (pass->file && (size_t)(p - pass->dropped) >= kroDropBytes)
    {
        kroDropText(pass->text, pass->dropped, p);
        pass->dropped = p;
    }
    if (p < to && !(pass->chunk && pass->chunk->fault))
        return p;
    if (pass->chunk)
        pass->chunk->stop[round] = p;
    if (pass->file)
        kroDropText(pass->text, pass->dropped, p);
    return nullptr;
}

// What a pass does with each statement, by the first letter of its keyword; the rest of the line of any
// other is dropped. Every pass is this one loop over its stretch with a grammar of its own: the loop is
// inlined into each pass, whose grammar is a constant, so that its statements are direct calls.
typedef const char* (*_KROstatement)(_KROpass* pass, const char* p);

struct _KROgrammar
{
    int round; // which stop a chunk records the pass's end in: 0 the first pass, 1 the second
    _KROstatement item, library, selection, group, face;
};

static const char* kroDropLine(_KROpass* pass, const char* p)
{
    return kroSkipLine(p, pass->end);
}

static inline __attribute__((always_inline)) void kroStatements(_KROpass* pass, const char* from, const char* to,
                                                                const _KROgrammar* grammar)
{
    const char* p = from;
    while ((p = kroNext(pass, p, to, grammar->round)))
    {
        p = kroScanWord(p, pass->end, pass->word);
        switch (pass->word[0])
        {
        case 'v':
            p = grammar->item(pass, p);
            break;
        case 'm':
            p = grammar->library(pass, p);
            break;
        case 'u':
            p = grammar->selection(pass, p);
            break;
        case 'g':
            p = grammar->group(pass, p);
            break;
        case 'f':
            p = grammar->face(pass, p);
            break;
        default:
            p = kroSkipLine(p, pass->end);
            break;
        }
    }
}

// ---- First pass -------------------------------------------------------------------------------------------

// Corners of a face read at once, before they are counted or stored.
enum
{
    KRO_BATCH = 16
};

// A face's triangles: one for its first three corners (the second and third read whatever they
// yield) and one for each further corner that a read yields at least one number of.
static const char* kroCountFace(_KROpass* pass, const char* p)
{
    int form, index[3] = {0, 0, 0}, count, must = 2;
    GLuint seen = 1;
    p = kroScanFirstCorner(p, pass->end, &form, index);
    do
    {
        p = kroScanCorners(p, pass->end, form, index, nullptr, KRO_BATCH, must, &count);
        seen += (GLuint)count;
        must = 0;
    } while (count == KRO_BATCH && seen < kroMaxCount);
    kroCount(pass, KRO_TRIANGLE, seen - 2, "triangles");
    pass->run += seen - 2;
    return p;
}

// The triangles since the last group statement go to the current group: on one thread at once, in a
// chunk to the stretch they make (ahead of the first group statement, or after the last event's group).
static void kroCloseStretch(_KROpass* pass)
{
    _KROchunk* chunk = pass->chunk;
    if (!chunk)
        pass->group->trianglecount += pass->run;
    else
    {
        GLuint* to = &chunk->head;
        for (size_t i = chunk->eventcount; i-- > 0;)
            if (chunk->events[i].kind == KRO_EVENT_GROUP)
            {
                to = &chunk->events[i].triangles;
                break;
            }
        *to += pass->run;
    }
    pass->run = 0;
}

static bool kroRecord(_KROpass* pass, int kind, const char* at)
{
    _KROchunk* chunk = pass->chunk;
    if (chunk->eventcount == chunk->eventroom)
    {
        size_t room = chunk->eventroom ? 2 * chunk->eventroom : 16;
        _KROevent* grown = (_KROevent*)kroTryAlloc(room, sizeof(_KROevent), false);
        if (!grown)
            return kroRefused(pass);
        if (chunk->eventcount)
            memcpy(grown, chunk->events, chunk->eventcount * sizeof(_KROevent));
        free(chunk->events);
        chunk->events = grown;
        chunk->eventroom = room;
    }
    _KROevent* event = &chunk->events[chunk->eventcount++];
    memset(event, 0, sizeof *event);
    event->kind = kind;
    event->at = at;
    return true;
}

// "g": on one thread the group is made current at once; in a chunk it is recorded.
static const char* kroCountGroup(_KROpass* pass, const char* p)
{
    kroCloseStretch(pass);
    if (!pass->chunk)
        return kroGroupName(pass, p, kroAddGroupName);
    kroRecord(pass, KRO_EVENT_GROUP, p);
    pass->chunk->groups++;
    return kroSkipLine(p, pass->end);
}

static const char* kroCountLibrary(_KROpass* pass, const char* p)
{
    if (!pass->chunk)
        return kroLibrary(pass, p);
    kroRecord(pass, KRO_EVENT_LIBRARY, p);
    return kroSkipLine(p, pass->end);
}

static const char* kroCountSelection(_KROpass* pass, const char* p)
{
    if (pass->chunk)
    {
        kroRecord(pass, KRO_EVENT_SELECT, p);
        pass->chunk->selections++;
    }
    return kroSkipLine(p, pass->end);
}

static const char* kroCountItem(_KROpass* pass, const char* p)
{
    static const char* const what[KRO_TRIANGLE] = {"vertices", "normals", "texture coordinates"};
    GLfloat** array;
    int numbers, kind = kroItemKind(pass, &array, &numbers);
    if (kind >= 0)
        kroCount(pass, kind, 1, what[kind]);
    else if (!kroRefused(pass))
    {
        kroRelease(pass);
        kroFail(stdout, "kroFirstPass(): Unknown token \"%s\".\n", pass->word);
    }
    return kroSkipLine(p, pass->end);
}

static const _KROgrammar kroCounting = {0, kroCountItem, kroCountLibrary, kroCountSelection, kroCountGroup, kroCountFace};

static void kroFirstPass(_KROpass* pass, const char* from, const char* to)
{
    kroStatements(pass, from, to, &kroCounting);
    kroCloseStretch(pass);
}

// ---- Second pass ------------------------------------------------------------------------------------------

// "v", "vn" and "vt": numbers into the next slot of the kind, or into the spare when the first pass
// counted fewer items of the kind. A number that cannot be read ends the statement; it and those after
// it keep their values, and the text that stopped the read is read as statements.
static const char* kroReadItem(_KROpass* pass, const char* p)
{
    GLfloat** array;
    int numbers, kind = kroItemKind(pass, &array, &numbers);
    // Only a word after the numbers of an item can bring an unknown keyword this far.
    if (kind < 0)
        return kroSkipLine(p, pass->end);
    GLfloat* target = pass->spare;
    if (pass->slot[kind] < pass->limit[kind])
        target = *array + (size_t)numbers * pass->slot[kind]++;
    else if (pass->chunk)
        pass->chunk->fault = true;
    return kroScanFloats(p, pass->end, target, numbers);
}

// Resolves an index as written in the file against the items read so far (negative ones) and checks it
// against the count of its kind: an index outside refuses the file, so that nothing later reads outside
// an array.
static inline GLuint kroResolve(_KROpass* pass, int index, int kind, const char* what)
{
    int64_t resolved = index < 0 ? (int64_t)pass->slot[kind] + index : index;
    if (resolved < 1 || resolved > (int64_t)pass->bound[kind])
    {
        if (kroRefused(pass))
            return 1;
        kroRelease(pass);
        kroFail(stderr, "kroReadOBJ() failed: %s index %d out of range in \"%s\".\n", what, index, pass->path);
    }
    if ((GLuint)resolved > pass->highest[kind])
        pass->highest[kind] = (GLuint)resolved;
    return (GLuint)resolved;
}

struct _KROcorner
{
    GLuint v, t, n;
};

static inline _KROcorner kroCorner(_KROpass* pass, int form, const int* index)
{
    _KROcorner c = {0, 0, 0};
    c.v = kroResolve(pass, index[0], KRO_VERTEX, "vertex");
    if (form == KRO_CORNER_VT || form == KRO_CORNER_VTN)
        c.t = kroResolve(pass, index[1], KRO_TEXCOORD, "texture coordinate");
    if (form == KRO_CORNER_VN || form == KRO_CORNER_VTN)
        c.n = kroResolve(pass, index[2], KRO_NORMAL, "normal");
    return c;
}

static bool kroGrow(_KROpass* pass, void** array, int kind, size_t size);

// Stores one triangle of a fan, unless the first pass counted no room for it (a file the passes read
// differently): neither the triangle array nor a group's index array ever grows past its count, except
// in the one-pass read, whose array grows. In a chunk the group index arrays are filled from the
// stretches of triangles between group statements instead. The corners come by value, so that the fan's
// three stay in registers from one triangle to the next.
static inline void kroStoreTriangle(_KROpass* pass, _KROcorner a, _KROcorner b, _KROcorner c)
{
    _KROgroup* group = pass->group;
    bool full = pass->slot[KRO_TRIANGLE] >= pass->limit[KRO_TRIANGLE] &&
                !(pass->once && kroGrow(pass, (void**)&pass->model->triangles, KRO_TRIANGLE, sizeof(_KROtriangle)));
    if (full || (!pass->chunk && group->trianglecount >= pass->room))
    {
        if (pass->chunk)
            pass->chunk->fault = true;
        return;
    }
    _KROtriangle* triangle = &pass->model->triangles[pass->slot[KRO_TRIANGLE]];
    triangle->vertexidx[0] = a.v;
    triangle->vertexidx[1] = b.v;
    triangle->vertexidx[2] = c.v;
    triangle->normalidx[0] = a.n;
    triangle->normalidx[1] = b.n;
    triangle->normalidx[2] = c.n;
    triangle->texcoordidx[0] = a.t;
    triangle->texcoordidx[1] = b.t;
    triangle->texcoordidx[2] = c.t;
    triangle->facetnormidx = 0;
    if (!pass->chunk)
        group->triangleidx[group->trianglecount++] = pass->slot[KRO_TRIANGLE];
    pass->slot[KRO_TRIANGLE]++;
}

// "f": the face as a fan of triangles around its first corner, in the order the corners come: the
// first corner, the last triangle's third corner, the new one.
static const char* kroReadFace(_KROpass* pass, const char* p)
{
    int form, index[3] = {0, 0, 0}, corners[3 * KRO_BATCH], count, must = 2;
    GLuint seen = 1;
    p = kroScanFirstCorner(p, pass->end, &form, index);
    _KROcorner first = kroCorner(pass, form, index), previous = first, next = first;
    do
    {
        p = kroScanCorners(p, pass->end, form, index, corners, KRO_BATCH, must, &count);
        for (int i = 0; i < count; i++, seen++)
        {
            _KROcorner corner = kroCorner(pass, form, &corners[3 * i]);
            if (seen == 1)
                previous = corner;
            else if (seen == 2)
                next = corner;
            else
            {
                kroStoreTriangle(pass, first, previous, next);
                previous = next;
                next = corner;
            }
        }
        must = 0;
    } while (count == KRO_BATCH && seen < kroMaxCount);
    kroStoreTriangle(pass, first, previous, next);
    return p;
}

// Makes the group of that name current, with its room; a name the first pass never met (possible only
// in a file the passes read differently) leaves the current group as it is.
static void kroEnterGroup(_KROpass* pass, const char* name)
{
    GLuint i = 0;
    for (_KROgroup* group = pass->model->groups; group; group = group->next, i++)
        if (strcmp(group->name, name) == 0)
        {
            pass->group = group;
            pass->room = pass->rooms[i];
            group->material = pass->material;
            return;
        }
}

// "g" and "usemtl": on one thread the group and the material change at once; a chunk counts them, and
// the events of the first pass set the materials once every chunk is read.
static const char* kroReadGroup(_KROpass* pass, const char* p)
{
    if (!pass->chunk)
        return kroGroupName(pass, p, kroEnterGroup);
    pass->groups++;
    return kroSkipLine(p, pass->end);
}

static const char* kroReadSelection(_KROpass* pass, const char* p)
{
    if (pass->chunk)
    {
        pass->selections++;
        return kroSkipLine(p, pass->end);
    }
    char name[128];
    p = kroScanName(p, pass->end, name);
    pass->material = kroFindMaterial(pass->model, name);
    pass->group->material = pass->material;
    return p;
}

// Libraries are the first pass's alone.
static const _KROgrammar kroReading = {1, kroReadItem, kroDropLine, kroReadSelection, kroReadGroup, kroReadFace};

static void kroSecondPass(_KROpass* pass, const char* from, const char* to)
{
    kroStatements(pass, from, to, &kroReading);
}

// ---- Between the passes -------------------------------------------------------------------------------------

// Every array at its exact size, allocated once; zeroed, so that numbers a short line does not give,
// and the spare slots, read as 0. Each group's index array holds exactly the triangles the first pass
// counted for it.
static void kroAllocateArrays(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    model->vertexcount = pass->counts[KRO_VERTEX];
    model->normalcount = pass->counts[KRO_NORMAL];
    model->texcoordcount = pass->counts[KRO_TEXCOORD];
    model->trianglecount = pass->counts[KRO_TRIANGLE];
    model->vertices = (GLfloat*)kroArray(pass, 3 * ((size_t)model->vertexcount + 1), sizeof(GLfloat), true);
    model->triangles = (_KROtriangle*)kroArray(pass, model->trianglecount, sizeof(_KROtriangle), false);
    if (model->normalcount > 0)
        model->normals = (GLfloat*)kroArray(pass, 3 * ((size_t)model->normalcount + 1), sizeof(GLfloat), true);
    if (model->texcoordcount > 0)
        model->texcoords = (GLfloat*)kroArray(pass, 2 * ((size_t)model->texcoordcount + 1), sizeof(GLfloat), true);
    for (_KROgroup* group = model->groups; group; group = group->next)
        group->triangleidx = (GLuint*)kroArray(pass, group->trianglecount, sizeof(GLuint), false);
    pass->bound[KRO_VERTEX] = model->vertexcount;
    pass->bound[KRO_NORMAL] = model->normalcount;
    pass->bound[KRO_TEXCOORD] = model->texcoordcount;
}

// The second pass on one thread counts each group's triangles again as it fills the group's array, and
// never beyond the room the first pass counted.
static void kroMakeRooms(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    pass->rooms = (GLuint*)kroArray(pass, model->groupcount, sizeof(GLuint), false);
    GLuint i = 0;
    for (_KROgroup* group = model->groups; group; group = group->next, i++)
    {
        pass->rooms[i] = group->trianglecount;
        group->trianglecount = 0;
    }
}

// ---- The read on one thread -----------------------------------------------------------------------------

static void kroReadWhole(_KROpass* pass)
{
    pass->dropped = pass->text;
    kroAddGroupName(pass, "default");
    kroFirstPass(pass, pass->text, pass->end);

    kroAllocateArrays(pass);
    kroMakeRooms(pass);

    _KROmodel* model = pass->model;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
        pass->slot[kind] = 1;
    pass->limit[KRO_VERTEX] = model->vertexcount + 1;
    pass->limit[KRO_NORMAL] = model->normalcount + 1;
    pass->limit[KRO_TEXCOORD] = model->texcoordcount + 1;
    pass->limit[KRO_TRIANGLE] = model->trianglecount;
    pass->material = 0;
    pass->dropped = pass->text;
    kroEnterGroup(pass, "default");
    kroSecondPass(pass, pass->text, pass->end);

    // Triangles the second pass did not meet again leave no gap: the count is what was stored.
    model->trianglecount = pass->slot[KRO_TRIANGLE];
    free(pass->rooms);
    pass->rooms = nullptr;
}

// ---- The read over chunks -------------------------------------------------------------------------------

// How many threads read a file of that size: one for a small file.
static int kroThreadCount(size_t size)
{
    return size / 4 < kroChunkBytes ? 1 : kroThreadLimit();
}

// Whether the line that starts after the line end at eol is one that no statement before it reaches
// into, and where its first word begins.
static const char* kroBoundary(_KROpass* pass, const char* p, const char* stop)
{
    while (p < stop)
    {
        const char* eol = (const char*)memchr(p, '\n', (size_t)(stop - p));
        if (!eol)
            return nullptr;
        const char* q = eol + 1;
        while (q < stop && kroSpace(*q))
            q++;
        if (q >= stop)
            return nullptr;
        // A keyword letter, which no number ("inf", "nan" aside) or corner can begin with...
        unsigned char c = (unsigned char)(*q | 0x20);
        bool keyword = *q == '#' || (c >= 'a' && c <= 'z' && c != 'i' && c != 'n');
        // ... after a line that does not end with a face keyword as its only word.
        const char* last = eol;
        while (last > pass->text && kroSpace(last[-1]))
            last--;
        const char* start = last;
        while (start > pass->text && !kroSpace(start[-1]))
            start--;
        const char* line = start;
        while (line > pass->text && line[-1] != '\n' && kroSpace(line[-1]))
            line--;
        bool loneface = start < last && *start == 'f' && (line == pass->text || line[-1] == '\n');
        if (keyword && !loneface)
            return q;
        p = q;
    }
    return nullptr;
}

// The chunks: about four for each thread, each at least kroChunkBytes long.
static bool kroCutChunks(_KROpass* pass, int threads)
{
    size_t count = pass->size / kroChunkBytes;
    if (count > (size_t)threads * 4)
        count = (size_t)threads * 4;
    pass->chunks = (_KROchunk*)kroTryAlloc(count, sizeof(_KROchunk), true);
    if (!pass->chunks)
        return false;
    const char* from = pass->text;
    size_t n = 0;
    for (size_t i = 1; i <= count; i++)
    {
        const char* to = pass->end;
        if (i < count)
        {
            to = kroBoundary(pass, pass->text + pass->size / count * i, pass->text + pass->size / count * (i + 1));
            if (!to || to <= from)
                continue;
        }
        pass->chunks[n].from = from;
        pass->chunks[n].to = to;
        n++;
        from = to;
    }
    pass->chunkcount = n;
    // Looking for the boundaries touched the file at each one, which maps the block of the page cache
    // around it: given back before the threads start.
    if (pass->file)
        kroDropText(pass->text, pass->text, pass->end);
    return n > 1;
}

// The group index arrays, from the chunk's stretches of triangles as the join placed them.
static void kroFillGroups(_KROchunk* chunk)
{
    GLuint t = chunk->base[KRO_TRIANGLE];
    for (GLuint i = 0; i < chunk->head; i++)
        chunk->group->triangleidx[chunk->offset + i] = t++;
    for (size_t e = 0; e < chunk->eventcount; e++)
    {
        _KROevent* event = &chunk->events[e];
        for (GLuint i = 0; event->kind == KRO_EVENT_GROUP && i < event->triangles; i++)
            event->group->triangleidx[event->offset + i] = t++;
    }
}

// What the threads share: the read's pass, as each chunk's pass starts from it, and the next chunk.
struct _KROwork
{
    const _KROpass* pass;
    int round;
    size_t next;
};

static void kroReadChunk(const _KROpass* read, _KROchunk* chunk, int round)
{
    _KROpass pass;
    memcpy(&pass, read, sizeof pass);
    pass.chunk = chunk;
    pass.dropped = chunk->from;
    pass.run = 0;
    if (round == 0)
    {
        memset(pass.counts, 0, sizeof pass.counts);
        kroFirstPass(&pass, chunk->from, chunk->to);
        memcpy(chunk->counts, pass.counts, sizeof pass.counts);
        return;
    }
    for (int kind = 0; kind < KRO_KINDS; kind++)
    {
        pass.slot[kind] = chunk->base[kind];
        pass.limit[kind] = chunk->base[kind] + chunk->counts[kind];
    }
    pass.groups = pass.selections = 0;
    kroSecondPass(&pass, chunk->from, chunk->to);
    bool whole = pass.groups == chunk->groups && pass.selections == chunk->selections;
    for (int kind = 0; kind < KRO_KINDS; kind++)
        whole = whole && pass.slot[kind] == pass.limit[kind];
    if (!whole)
        chunk->fault = true;
    kroFillGroups(chunk);
}

static void kroWorker(void* data)
{
    _KROwork* work = (_KROwork*)data;
    const _KROpass* pass = work->pass;
    for (;;)
    {
        size_t i = __atomic_fetch_add(&work->next, 1, __ATOMIC_RELAXED);
        if (i >= pass->chunkcount)
            break;
        kroReadChunk(pass, &pass->chunks[i], work->round);
    }
}

// One round over every chunk, on the calling thread and up to threads - 1 more, all joined before it
// returns. True when every chunk's stretch ended exactly where the next begins and none could not stand
// for the one-thread read.
static bool kroRound(_KROpass* pass, int threads, int round)
{
    _KROwork work = {pass, round, 0};
    kroTeam(threads < (int)pass->chunkcount ? threads : (int)pass->chunkcount, kroWorker, &work);
    for (size_t i = 0; i < pass->chunkcount; i++)
        if (pass->chunks[i].fault || pass->chunks[i].stop[round] != pass->chunks[i].to)
            return false;
    return true;
}

// The joins go back to the text of each event, and a touch of the file may map much more than the page
// touched (the page cache holds it in large blocks): that part of the file is given back at once.
static void kroForget(_KROpass* pass, const char* at)
{
    const size_t around = (size_t)4 << 20;
    if (pass->file)
        kroDropText(pass->text, (size_t)(at - pass->text) > around ? at - around : pass->text,
                    (size_t)(pass->end - at) > around ? at + around : pass->end);
}

// After the first round, in file order: the slots each chunk starts at, the libraries, the groups, and
// where each stretch of triangles goes in its group's index array. False when a total passes what the
// model can count.
static bool kroJoinCounts(_KROpass* pass)
{
    GLuint totals[KRO_KINDS] = {0, 0, 0, 0};
    kroAddGroupName(pass, "default");
    for (size_t i = 0; i < pass->chunkcount; i++)
    {
        _KROchunk* chunk = &pass->chunks[i];
        for (int kind = 0; kind < KRO_KINDS; kind++)
        {
            chunk->base[kind] = totals[kind] + (kind == KRO_TRIANGLE ? 0 : 1);
            if (chunk->counts[kind] > kroMaxCount - totals[kind])
                return false;
            totals[kind] += chunk->counts[kind];
        }
        chunk->group = pass->group;
        chunk->offset = pass->group->trianglecount;
        pass->group->trianglecount += chunk->head;
        for (size_t e = 0; e < chunk->eventcount; e++)
        {
            _KROevent* event = &chunk->events[e];
            if (event->kind == KRO_EVENT_LIBRARY)
                kroLibrary(pass, event->at);
            else if (event->kind == KRO_EVENT_GROUP)
            {
                kroGroupName(pass, event->at, kroAddGroupName);
                event->group = pass->group;
                event->offset = pass->group->trianglecount;
                pass->group->trianglecount += event->triangles;
            }
            kroForget(pass, event->at);
        }
    }
    memcpy(pass->counts, totals, sizeof totals);
    return true;
}

// After the second round, in file order: each group's material, as the one-thread read sets it each
// time the group becomes current and at each selection while it is, with the same messages.
static void kroJoinMaterials(_KROpass* pass)
{
    _KROgroup* group = kroFindGroup(pass->model, "default");
    GLuint material = 0;
    group->material = material;
    for (size_t i = 0; i < pass->chunkcount; i++)
        for (size_t e = 0; e < pass->chunks[i].eventcount; e++)
        {
            _KROevent* event = &pass->chunks[i].events[e];
            if (event->kind == KRO_EVENT_LIBRARY)
                continue;
            if (event->kind == KRO_EVENT_GROUP)
                group = event->group;
            else
            {
                char name[128];
                kroScanName(event->at, pass->end, name);
                kroForget(pass, event->at);
                material = kroFindMaterial(pass->model, name);
            }
            group->material = material;
        }
}

// Reads the file over chunks; false, with the model as it was made, when it must be read on one thread.
static bool kroReadChunks(_KROpass* pass, int threads)
{
    if (!kroCutChunks(pass, threads) || !kroRound(pass, threads, 0) || !kroJoinCounts(pass))
        return false;
    kroAllocateArrays(pass);
    if (!kroRound(pass, threads, 1))
        return false;
    kroJoinMaterials(pass);
    kroFreeChunks(pass);
    __atomic_fetch_add(&kroChunkedReads, 1, __ATOMIC_RELAXED);
    return true;
}

// ---- The read in one pass ----------------------------------------------------------------------------------

// Most files read alike in both passes, and then one pass does: the second pass's reading, with arrays
// that double as they fill, while the statements that must wait for the whole file (libraries, groups,
// selections) are recorded as a chunk's first pass records them and joined at the end, as the chunks'
// are. The passes can part only at an item whose numbers do not end its line, and a corner can be
// checked against the count of its kind only once the whole file is read: the one-pass read gives up at
// the first such item, at any refusal, and at a corner past the final count, and the file is then read
// in two passes, which print what they print. So a file that reads in one pass reads to the very model
// the two passes make, and a file that does not costs one try more.

// Room for the next item of a kind in the one-pass read; false, the read given up, when memory or the
// model's counts run out. Entry 0 of the vertex, normal and texture-coordinate arrays is the spare one,
// zero.
static bool kroGrow(_KROpass* pass, void** array, int kind, size_t size)
{
    // An array starts at an eighth of the file's bytes, about what a large file's arrays come to, so
    // that it is made of whole huge pages from its first item on and seldom moves.
    size_t room = pass->limit[kind] ? 2 * (size_t)pass->limit[kind] : pass->size / 8 / size;
    room = kroHugeCount(room > 1024 ? room : 1024, size);
    if (room > (size_t)kroMaxCount)
        room = kroMaxCount;
    void* grown = room > pass->slot[kind] ? kroTryRealloc(*array, room, size) : nullptr;
    if (!grown)
        return !kroRefused(pass);
    if (!pass->limit[kind] && kind != KRO_TRIANGLE)
        memset(grown, 0, size);
    kroAdviseHuge(grown, room * size);
    *array = grown;
    pass->limit[kind] = (GLuint)room;
    return true;
}

// "v", "vn" and "vt" with all their numbers on their own line, after which the line holds only blanks or
// words that begin no statement of the second pass; anything else gives up.
static const char* kroTakeItem(_KROpass* pass, const char* p)
{
    GLfloat** array;
    int numbers, kind = kroItemKind(pass, &array, &numbers);
    if (kind < 0 || (pass->slot[kind] >= pass->limit[kind] && !kroGrow(pass, (void**)array, kind, numbers * sizeof(GLfloat))))
    {
        kroRefused(pass);
        return p;
    }
    p = kroScanLineFloats(p, pass->end, *array + (size_t)numbers * pass->slot[kind]++, numbers);
    if (!p || (p < pass->end && (*p == 'v' || *p == 'u' || *p == 'g' || *p == 'f')))
    {
        kroRefused(pass);
        return pass->end;
    }
    return p < pass->end && *p == '\n' ? p + 1 : kroSkipLine(p, pass->end);
}

// A face as the second pass reads it, its triangles counted into the stretch as the first pass counts
// them.
static const char* kroTakeFace(_KROpass* pass, const char* p)
{
    GLuint before = pass->slot[KRO_TRIANGLE];
    p = kroReadFace(pass, p);
    pass->run += pass->slot[KRO_TRIANGLE] - before;
    return p;
}

// The second pass's numbers and faces, the first pass's records of what waits for the whole file.
static const _KROgrammar kroTaking = {1, kroTakeItem, kroCountLibrary, kroCountSelection, kroCountGroup, kroTakeFace};

static void kroOnePass(_KROpass* pass)
{
    kroStatements(pass, pass->text, pass->end, &kroTaking);
    kroCloseStretch(pass);
}

// An array of the one-pass read cut to its exact size (count + 1 entries of numbers floats), or
// released when it has no items.
static GLfloat* kroFit(GLfloat* array, GLuint count, int numbers, bool keep)
{
    if (!array || (!keep && count == 0))
    {
        free(array);
        return keep ? (GLfloat*)kroTryAlloc(numbers, sizeof(GLfloat), true) : nullptr;
    }
    GLfloat* fitted = (GLfloat*)realloc(array, ((size_t)count + 1) * numbers * sizeof(GLfloat));
    return fitted ? fitted : array;
}

// False when the file must be read in two passes.
static bool kroReadOnce(_KROpass* pass)
{
    pass->chunks = (_KROchunk*)kroTryAlloc(1, sizeof(_KROchunk), true);
    if (!pass->chunks)
        return false;
    _KROchunk* chunk = pass->chunk = pass->chunks;
    pass->chunkcount = 1;
    chunk->from = pass->text;
    chunk->to = pass->end;
    pass->once = true;
    pass->dropped = pass->text;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
    {
        pass->slot[kind] = 1;
        pass->bound[kind] = kroMaxCount;
    }
    kroOnePass(pass);
    pass->chunk = nullptr;
    pass->once = false;
    if (chunk->fault)
        return false;

    _KROmodel* model = pass->model;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
        chunk->counts[kind] = pass->slot[kind] - 1;
    chunk->counts[KRO_TRIANGLE] = pass->slot[KRO_TRIANGLE];
    if (!kroJoinCounts(pass))
        return false;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
        if (pass->highest[kind] > pass->counts[kind])
            return false;

    model->vertexcount = pass->counts[KRO_VERTEX];
    model->normalcount = pass->counts[KRO_NORMAL];
    model->texcoordcount = pass->counts[KRO_TEXCOORD];
    model->trianglecount = pass->counts[KRO_TRIANGLE];
    model->vertices = kroFit(model->vertices, model->vertexcount, 3, true);
    model->normals = kroFit(model->normals, model->normalcount, 3, false);
    model->texcoords = kroFit(model->texcoords, model->texcoordcount, 2, false);
    if (!model->triangles)
        model->triangles = (_KROtriangle*)kroTryAlloc(0, sizeof(_KROtriangle), false);
    else if (model->trianglecount > 0)
    {
        void* fitted = realloc(model->triangles, (size_t)model->trianglecount * sizeof(_KROtriangle));
        model->triangles = fitted ? (_KROtriangle*)fitted : model->triangles;
    }
    if (!model->vertices || !model->triangles)
        return false;
    for (_KROgroup* group = model->groups; group; group = group->next)
    {
        size_t room = kroHugeCount(group->trianglecount, sizeof(GLuint));
        if (!(group->triangleidx = (GLuint*)kroTryAlloc(room, sizeof(GLuint), false)))
            return false;
        kroAdviseHuge(group->triangleidx, room * sizeof(GLuint));
    }
    kroFillGroups(chunk);
    kroJoinMaterials(pass);
    kroFreeChunks(pass);
    __atomic_fetch_add(&kroOnePassReads, 1, __ATOMIC_RELAXED);
    return true;
}

// ---- The read -----------------------------------------------------------------------------------------------

// A new model with its own copy of the path and nothing else.
static void kroNewModel(_KROpass* pass)
{
    size_t n = strlen(pass->path) + 1;
    pass->model = (_KROmodel*)kroTryAlloc(1, sizeof(_KROmodel), true);
    if (!pass->model)
        kroNoMemory(pass, 1, sizeof(_KROmodel));
    pass->model->path = (char*)kroTryAlloc(n, 1, false);
    if (!pass->model->path)
        kroNoMemory(pass, n, 1);
    memcpy(pass->model->path, pass->path, n);
}

_KROmodel* kroReadOBJ(const char* path)
{
    _KROpass pass;
    memset(&pass, 0, sizeof pass);
    pass.path = path;
    pass.text = kroOpenText(path, &pass.size, &pass.file);
    if (!pass.text)
    {
        if (errno == ENOMEM)
            kroOutOfMemory("kroReadOBJ", pass.size);
        kroFail(stderr, "kroReadOBJ() failed: can't open data file \"%s\".\n", path);
    }
    pass.end = pass.text + pass.size;
    kroNewModel(&pass);

    int threads = kroThreadCount(pass.size);
    if (threads > 1 ? !kroReadChunks(&pass, threads) : !kroReadOnce(&pass))
    {
        // Read again from the start in two passes on one thread, as if the first try had never been.
        kroFreeChunks(&pass);
        kroDelete(pass.model);
        pass.model = nullptr;
        kroNewModel(&pass);
        memset(pass.counts, 0, sizeof pass.counts);
        memset(pass.slot, 0, sizeof pass.slot);
        memset(pass.limit, 0, sizeof pass.limit);
        memset(pass.highest, 0, sizeof pass.highest);
        pass.run = 0;
        pass.group = nullptr;
        kroReadWhole(&pass);
    }

    _KROmodel* model = pass.model;
    kroFreeText(pass.text, pass.size);
    return model;
}
