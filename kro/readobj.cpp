#include "kro/kro_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reader maps the file (scan.cpp) and reads it in one of three ways, met in this order:
//
// - One pass, for a file too small to share among threads (under four chunks of kroChunkBytes): the
//   arrays grow as they fill, and the statements that need the whole file before them (libraries,
//   groups, material selections) are deferred and done in file order at the end. It gives up, and the
//   file is read in two passes, wherever the two passes would part: an item whose numbers do not end its
//   line, a corner past the final count of its kind, any refusal, memory that runs out.
// - Over chunks, for a large file on several threads: the file is cut into chunks that threads read at
//   once, each with the two passes over its range; between the rounds the counts are joined in file
//   order, the deferred statements done and the arrays allocated at their exact sizes. A chunk boundary
//   is put only at the start of a line that no statement before it can reach into (kroBoundary), and
//   whether the cut was right is proved, not assumed: every chunk must end exactly where the next
//   begins, and its second pass must meet exactly the statements its first counted. Anything else,
//   a refused file included, is read again in two passes.
// - Two passes on one thread, which every other way falls back on and which prints what it prints: the
//   first counts the items and triangles, creates the groups and reads the material library; the arrays
//   are then allocated at their exact sizes; the second fills them.
//
// A counting pass over the usual item and face lines, most of a large file, takes them through a quick
// count (kroQuickCount) that gives for each what its statement gives, and hands every other line to
// the statements.
//
// Each statement has one function, which all three share; where the passes differ, it says so. Every
// way makes the very model that the two passes make. kroTraceOBJ runs the two passes with a visitor:
// each pass then has a copy of its own that tells of its statements, so that the reads above carry no
// trace at all.

size_t kroChunkBytes = (size_t)1 << 20;
unsigned long kroChunkedReads = 0;
unsigned long kroOnePassReads = 0;

// No count may reach a size at which 3 x (count + 1) overflows the 32-bit counts of the model.
static const GLuint kroMaxCount = (UINT32_MAX - 1) / 3;

// A pass releases the pages of the file it has read (madvise) each time it enters a new block of this
// many bytes of the mapping, the pages before the block, so that the file is never resident whole. The
// page cache holds a large file in huge pages, which a mapping maps whole where the block is aligned: a
// release that ended inside one would split its mapping into small pages first, which cost a read of a
// large file on all cores five times the system time it now takes. Each release also flushes the
// mappings of every core that runs a thread of the read, so more often costs more than it saves.
static const size_t kroDropBytes = (size_t)2 << 20;

// ---- Records ----------------------------------------------------------------------------------------------

// Which pass: the first counts, the second fills the arrays the first sized, and the one-pass read does
// both at once; a traced pass is one of the two with KRO_TRACE. Each pass runs its own copy of the
// statements with this a constant, so that each statement's choice among the passes is made where it is
// compiled.
enum
{
    KRO_COUNT = 1,
    KRO_FILL = 2,
    KRO_ONCE = KRO_COUNT | KRO_FILL,
    KRO_TRACE = 4
};

// A statement of a chunk's first pass (or of the one-pass read) that must wait for the text before it.
enum
{
    KRO_DEFER_LIBRARY,
    KRO_DEFER_GROUP,
    KRO_DEFER_SELECT
};

struct _KROdeferred
{
    const char* at; // the text after the keyword
    int kind;
    size_t name;      // group, selection: where the name begins in the chunk's pool
    size_t hash;      // group: the name's hash (kroNameHash)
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

// A range of the file that one thread reads: the statements that begin in [from, to).
struct _KROchunk
{
    const char* from;
    const char* to;
    const char* stop[2]; // where each pass ended: to, when the boundary falls between statements
    bool fault;          // the chunk cannot stand for the two-pass read of its range

    // First pass: the items counted, the triangles ahead of the first group statement, the deferred
    // statements, and how many of them were groups and selections.
    GLuint counts[KRO_KINDS];
    GLuint head;
    _KROdeferred* deferred;
    size_t deferredcount, deferredcapacity;
    GLuint groups, selections;
    // The names of the deferred groups and selections, each ended by a NUL, taken while the chunk's text
    // is at hand: a join that went back to the text for each would wait for a page of the file each time.
    char* pool;
    size_t poolsize, poolcapacity;

    // Second pass: the first slot of each kind (triangles from 0), and the group and index position of
    // the triangles ahead of the first group statement.
    GLuint base[KRO_KINDS];
    _KROgroup* group;
    GLuint offset;
};

// What the first pass adds: the items counted so far, and the triangles since the last group statement.
struct _KROcounting
{
    GLuint counts[KRO_KINDS];
    GLuint run;
};

// What the second pass adds: the next free slots (1-based; triangles from 0), the slot each kind stops
// at (the capacity of a growing array in the one-pass read), the items of each kind that corners may
// name and the highest they named, the current material, the capacity the first pass counted for each
// group (by its number in the order the groups were made) and for the current one, and in a chunk the
// group and selection statements met.
struct _KROfilling
{
    GLuint slot[KRO_KINDS];
    GLuint limit[KRO_KINDS];
    GLuint bound[KRO_KINDS];
    GLuint highest[KRO_KINDS];
    GLuint material;
    GLuint* capacities;
    GLuint capacity;
    GLuint groups, selections;
    GLfloat spare[3]; // receives the numbers of items beyond what the first pass counted
};

// A group found by its name, with its number in the order the groups were made (the model's list runs
// from the newest down).
struct _KROnamed
{
    _KROgroup* group;
    GLuint number;
};

// What a traced read adds: the visitor and the statement it is told of, where lines were counted up to,
// the counting pass's statements for the filling pass to tell apart from its own, and the refusal.
struct _KROtracing
{
    const _KROtrace* visitor;
    _KROstatement statement;
    const char* counted; // lines are counted up to here
    size_t line;

    // The counting pass's statements, each the distance from the one before (7 bits a byte, the last
    // byte's top bit clear) and its kind; the filling pass reads them back in order.
    unsigned char* starts;
    size_t used, capacity, taken;
    const char* last;      // the start the next distance counts from
    const char* nextstart; // the next of them the filling pass has not passed, or null
    int nextkind;

    // Names and spans that outlive the calls that made them, until the statement is told of.
    char* name;
    size_t namecapacity;
    char* path;
    const char* cornerat[16];
    const char* cornerstop[16];
    int corneryield[16];

    char* error;
    size_t errorsize;
    bool refused;
};

// The state of one pass over the whole file or over one chunk, handed down to each statement.
struct _KROpass
{
    // What every pass shares.
    _KROmodel* model;
    const char* path; // as given to kroReadOBJ, for messages
    const char* text;
    const char* end;
    size_t size;
    bool file;           // the text maps the file, whose pages may be released
    const char* dropped; // pages before this one have been released
    const char* window;  // in a join, the statement whose part of the file is still mapped (kroForget)
    char word[128];
    char* name;           // a group name too long for word, while it is in use
    _KROgroup* group;     // the current group
    _KROchunk* chunk;     // the chunk the pass reads; null for the two passes on one thread
    _KROtracing* tracing; // a traced read's; null otherwise. Its text is the caller's
    // The groups by name: a file may hold thousands, and walking the list for each of their statements
    // takes time in their square. Open addressing in a power-of-two table, at most half full.
    _KROnamed* names;
    size_t namecapacity;

    // The chunks of the read (the one-pass read's one, or the chunked read's), released with the pass.
    _KROchunk* chunks;
    size_t chunkcount;

    _KROcounting first;
    _KROfilling second;
};

// ---- Releasing and refusing ---------------------------------------------------------------------------------

static void kroFreeChunks(_KROpass* pass)
{
    for (size_t i = 0; i < pass->chunkcount; i++)
    {
        free(pass->chunks[i].deferred);
        free(pass->chunks[i].pool);
    }
    free(pass->chunks);
    pass->chunks = nullptr;
    pass->chunkcount = 0;
}

// Releases everything the reader holds but the text, so that a refused file leaves nothing behind even
// where the fatal exit is caught (the fuzz harness jumps back from it).
static void kroReleaseRead(_KROpass* pass)
{
    if (pass->model)
        kroDelete(pass->model);
    pass->model = nullptr;
    free(pass->second.capacities);
    pass->second.capacities = nullptr;
    free(pass->names);
    pass->names = nullptr;
    pass->namecapacity = 0;
    free(pass->name);
    pass->name = nullptr;
    kroFreeChunks(pass);
}

static void kroRelease(_KROpass* pass)
{
    kroReleaseRead(pass);
    if (!pass->tracing)
        kroFreeText(pass->text, pass->size);
    pass->text = nullptr;
    pass->size = 0;
}

[[noreturn]] static void kroNoMemory(_KROpass* pass, size_t count, size_t size)
{
    kroRelease(pass);
    kroOutOfMemory("kroReadOBJ", count > SIZE_MAX / (size ? size : 1) ? SIZE_MAX : count * size);
}

// count x size bytes through the checked allocator; the failure of one ends the read. A large mesh's
// arrays are filled once from front to back, one page fault per 4 KB page, a good part of the reading
// time: huge pages are asked for on the whole pages of a large block (advice only). At its exact size,
// not rounded to whole huge pages as the one-pass read's growing arrays are: these are filled while
// every thread has a range of the file mapped, when the read's memory peaks.
static void* kroArray(_KROpass* pass, size_t count, size_t size, bool zero)
{
    void* block = kroTryAlloc(count, size, zero);
    if (!block)
        kroNoMemory(pass, count, size);
    kroAdviseHuge(block, count * size);
    return block;
}

// In a chunk a refusal only marks the chunk (the file is then read in two passes, which report it);
// on one thread it ends the read.
static bool kroRefused(_KROpass* pass)
{
    if (!pass->chunk)
        return false;
    pass->chunk->fault = true;
    return true;
}

static void kroTraceRefusal(_KROpass* pass, const char* format, va_list args);

// A refusal with the reader's message: in a chunk it marks the chunk, in a trace it ends the trace with
// the message (true: the caller goes on to where the pass stops); on one thread it ends the read.
static bool kroRefuse(_KROpass* pass, FILE* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
static bool kroRefuse(_KROpass* pass, FILE* stream, const char* format, ...)
{
    if (kroRefused(pass))
        return true;
    va_list args;
    va_start(args, format);
    if (pass->tracing)
    {
        kroTraceRefusal(pass, format, args);
        va_end(args);
        return true;
    }
    // Formatted before the release: the message may name what the read holds.
    char message[PATH_MAX + 256];
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    kroRelease(pass);
    kroFail(stream, "%s", message);
}

static void kroCount(_KROpass* pass, int kind, GLuint add, const char* what)
{
    if (pass->first.counts[kind] > kroMaxCount - add)
    {
        if (kroRefuse(pass, stderr, "kroReadOBJ() failed: too many %s in \"%s\".\n", what, pass->path))
            return;
    }
    pass->first.counts[kind] += add;
}

// ---- Names, groups and libraries ------------------------------------------------------------------------

// The group name: the whole rest of the line, blanks included, without its line end ("\n" or "\r\n");
// its length from p, and where the line ends in *stop.
static size_t kroGroupNameLength(_KROpass* pass, const char* p, const char** stop)
{
    *stop = kroSkipLine(p, pass->end);
    size_t n = (size_t)(*stop - p);
    if (n > 0 && p[n - 1] == '\n')
    {
        n--;
        if (n > 0 && p[n - 1] == '\r')
            n--;
    }
    const char* nul = (const char*)memchr(p, '\0', n);
    return nul ? (size_t)(nul - p) : n;
}

// The group name, handed to use, which must not keep it; names longer than the word buffer get storage
// of their own.
static const char* kroGroupName(_KROpass* pass, const char* p, void (*use)(_KROpass*, const char*))
{
    const char* stop;
    size_t n = kroGroupNameLength(pass, p, &stop);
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

static size_t kroNameHash(const char* name)
{
    uint64_t h = 14695981039346656037u;
    for (const unsigned char* c = (const unsigned char*)name; *c; c++)
        h = (h ^ *c) * 1099511628211u;
    return (size_t)h;
}

// The entry of the group of that name, whose hash is hash, or the free one where it would go.
static _KROnamed* kroNamedHashed(_KROpass* pass, const char* name, size_t hash)
{
    size_t mask = pass->namecapacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        _KROnamed* named = &pass->names[i];
        if (!named->group || strcmp(named->group->name, name) == 0)
            return named;
    }
}

static _KROnamed* kroNamed(_KROpass* pass, const char* name)
{
    return kroNamedHashed(pass, name, kroNameHash(name));
}

// A table of twice the capacity (64 at first) holding the groups of the one it replaces.
static void kroGrowNames(_KROpass* pass)
{
    size_t capacity = pass->namecapacity ? 2 * pass->namecapacity : 64;
    _KROnamed* names = (_KROnamed*)kroTryAlloc(capacity, sizeof(_KROnamed), true);
    if (!names)
        kroNoMemory(pass, capacity, sizeof(_KROnamed));
    _KROnamed* old = pass->names;
    size_t oldcapacity = pass->namecapacity;
    pass->names = names;
    pass->namecapacity = capacity;
    for (size_t i = 0; i < oldcapacity; i++)
        if (old[i].group)
            *kroNamed(pass, old[i].group->name) = old[i];
    free(old);
}

// The group of that name, whose hash is hash, made current, created at the head of the list when there
// is none (as kroAddGroup does, but through the checked allocator, so that running short releases the
// read first).
static void kroAddGroupHashed(_KROpass* pass, const char* name, size_t hash)
{
    _KROmodel* model = pass->model;
    if (2 * ((size_t)model->groupcount + 1) > pass->namecapacity)
        kroGrowNames(pass);
    _KROnamed* named = kroNamedHashed(pass, name, hash);
    if (!named->group)
    {
        size_t n = strlen(name) + 1;
        _KROgroup* group = (_KROgroup*)kroTryAlloc(1, sizeof(_KROgroup), true);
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
        named->group = group;
        named->number = model->groupcount++;
    }
    pass->group = named->group;
}

static void kroAddGroupName(_KROpass* pass, const char* name)
{
    kroAddGroupHashed(pass, name, kroNameHash(name));
}

// Makes the group of that name current, with its capacity; a name the first pass never met (possible
// only in a file the passes read differently) leaves the current group as it is.
static void kroEnterGroup(_KROpass* pass, const char* name)
{
    _KROnamed* named = kroNamed(pass, name);
    if (!named->group)
        return;
    pass->group = named->group;
    pass->second.capacity = pass->second.capacities[named->number];
    named->group->material = pass->second.material;
}

// The library, opened here and read once: a failure to open it must release this reader's text and
// half-made model before the message, which kroReadMTL would give without them.
static const char* kroLibrary(_KROpass* pass, const char* p)
{
    _KROmodel* model = pass->model;
    char name[128];
    p = kroScanName(p, pass->end, name);

    char* file = kroJoinPath("kroReadOBJ", model->path, name);
    size_t size;
    const char* text = kroLoadText(file, &size);
    if (!text && pass->tracing && errno != ENOMEM)
    {
        kroRefuse(pass, stderr, "kroReadMTL() failed: can't open material file \"%s\".\n", file);
        free(file);
        return p;
    }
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

    size_t n = strlen(name) + 1;
    char* copy = (char*)kroTryAlloc(n, 1, false);
    if (!copy)
    {
        free(file);
        kroFreeText(text, size);
        kroNoMemory(pass, n, 1);
    }
    memcpy(copy, name, n);
    free(model->mtllib);
    model->mtllib = copy;
    kroReadMaterials(model, text, size, pass->tracing ? pass->tracing->visitor : nullptr, file);
    free(file);
    return p;
}

// A statement deferred until the chunks before it are read; false, the chunk marked, when memory ran
// out for the record.
static bool kroDefer(_KROpass* pass, int kind, const char* at)
{
    _KROchunk* chunk = pass->chunk;
    if (chunk->deferredcount == chunk->deferredcapacity)
    {
        size_t capacity = chunk->deferredcapacity ? 2 * chunk->deferredcapacity : 16;
        _KROdeferred* grown = (_KROdeferred*)kroTryRealloc(chunk->deferred, capacity, sizeof(_KROdeferred));
        if (!grown)
        {
            kroRefused(pass);
            return false;
        }
        chunk->deferred = grown;
        chunk->deferredcapacity = capacity;
    }
    chunk->deferred[chunk->deferredcount++] = {at, kind, 0, 0, 0, 0, nullptr};
    return true;
}

// A group or selection deferred with its name, the n bytes at name, kept in the chunk's pool.
static void kroDeferName(_KROpass* pass, int kind, const char* at, const char* name, size_t n)
{
    _KROchunk* chunk = pass->chunk;
    if (!kroDefer(pass, kind, at))
        return;
    if (n >= chunk->poolcapacity - chunk->poolsize)
    {
        size_t capacity = chunk->poolcapacity ? chunk->poolcapacity : 1024;
        while (n >= capacity - chunk->poolsize)
            capacity *= 2;
        char* grown = (char*)kroTryRealloc(chunk->pool, capacity, 1);
        if (!grown)
        {
            kroRefused(pass);
            return;
        }
        chunk->pool = grown;
        chunk->poolcapacity = capacity;
    }
    _KROdeferred* deferred = &chunk->deferred[chunk->deferredcount - 1];
    deferred->name = chunk->poolsize;
    char* copy = chunk->pool + chunk->poolsize;
    memcpy(copy, name, n);
    copy[n] = '\0';
    chunk->poolsize += n + 1;
    if (kind == KRO_DEFER_GROUP)
        deferred->hash = kroNameHash(copy);
}

// The triangles since the last group statement go to the current group: on one thread at once, in a
// chunk to the run they make (ahead of the first group statement, or after the last deferred group).
static void kroCloseRun(_KROpass* pass)
{
    _KROchunk* chunk = pass->chunk;
    if (!chunk)
        pass->group->trianglecount += pass->first.run;
    else
    {
        GLuint* to = &chunk->head;
        for (size_t i = chunk->deferredcount; i-- > 0;)
            if (chunk->deferred[i].kind == KRO_DEFER_GROUP)
            {
                to = &chunk->deferred[i].triangles;
                break;
            }
        *to += pass->first.run;
    }
    pass->first.run = 0;
}

// Room for the next item of a kind in the one-pass read; false, the read given up, when memory or the
// model's counts run out. Entry 0 of the vertex, normal and texture-coordinate arrays is the spare one,
// zero.
static bool kroGrow(_KROpass* pass, void** array, int kind, size_t size)
{
    // An array starts at an eighth of the file's bytes, about what a large file's arrays come to, so
    // that it is made of whole huge pages from its first item on and seldom moves.
    GLuint limit = pass->second.limit[kind];
    size_t capacity = limit ? 2 * (size_t)limit : pass->size / 8 / size;
    capacity = kroHugeCount(capacity > 1024 ? capacity : 1024, size);
    if (capacity > (size_t)kroMaxCount)
        capacity = kroMaxCount;
    void* grown = capacity > pass->second.slot[kind] ? kroTryRealloc(*array, capacity, size) : nullptr;
    if (!grown)
        return !kroRefused(pass);
    if (!limit && kind != KRO_TRIANGLE)
        memset(grown, 0, size);
    kroAdviseHuge(grown, capacity * size);
    *array = grown;
    pass->second.limit[kind] = (GLuint)capacity;
    return true;
}

// ---- The trace ----------------------------------------------------------------------------------------------
// Only the traced passes' copies of the statements call these.

// The line of at, counted on from where the last count stopped: a traced pass tells of its statements in
// file order.
static __attribute__((cold)) size_t kroTraceLine(_KROtracing* t, const char* at)
{
    for (const char* q = t->counted; q < at && (q = (const char*)memchr(q, '\n', (size_t)(at - q))); q++)
        t->line++;
    t->counted = at;
    return t->line;
}

static __attribute__((cold)) void kroTraceRefusal(_KROpass* pass, const char* format, va_list args)
{
    _KROtracing* t = pass->tracing;
    if (t->refused)
        return;
    t->refused = true;
    size_t line = t->statement.at ? kroTraceLine(t, t->statement.at) : 1;
    int n = snprintf(t->error, t->errorsize, "%s:%zu: ", pass->path, line);
    if (n >= 0 && (size_t)n < t->errorsize)
        vsnprintf(t->error + n, t->errorsize - (size_t)n, format, args);
    size_t length = strlen(t->error);
    if (length > 0 && t->error[length - 1] == '\n')
        t->error[length - 1] = '\0';
}

// Room for n characters of a name that must outlive the call that read it.
static __attribute__((cold)) char* kroTraceRoom(_KROpass* pass, size_t n)
{
    _KROtracing* t = pass->tracing;
    if (n > t->namecapacity)
    {
        size_t capacity = n > 128 ? n : 128;
        char* grown = (char*)kroTryRealloc(t->name, capacity, 1);
        if (!grown)
            kroNoMemory(pass, capacity, 1);
        t->name = grown;
        t->namecapacity = capacity;
    }
    return t->name;
}

// The counting pass keeps each statement's start and kind for the filling pass.
static __attribute__((cold)) void kroTracePut(_KROpass* pass, const char* at, int kind)
{
    _KROtracing* t = pass->tracing;
    if (t->capacity - t->used < 12)
    {
        size_t capacity = t->capacity ? 2 * t->capacity : 4096;
        unsigned char* grown = (unsigned char*)kroTryRealloc(t->starts, capacity, 1);
        if (!grown)
            kroNoMemory(pass, capacity, 1);
        t->starts = grown;
        t->capacity = capacity;
    }
    uint64_t distance = (uint64_t)(at - t->last);
    for (; distance >= 0x80; distance >>= 7)
        t->starts[t->used++] = (unsigned char)(distance | 0x80);
    t->starts[t->used++] = (unsigned char)distance;
    t->starts[t->used++] = (unsigned char)kind;
    t->last = at;
}

// The next of the counting pass's statements, or none.
static __attribute__((cold)) void kroTraceTake(_KROtracing* t)
{
    if (t->taken == t->used)
    {
        t->nextstart = nullptr;
        return;
    }
    uint64_t distance = 0;
    unsigned char byte;
    int shift = 0;
    do
    {
        byte = t->starts[t->taken++];
        distance |= (uint64_t)(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    t->nextkind = t->starts[t->taken++];
    t->last += distance;
    t->nextstart = t->last;
}

// Between the passes: the filling pass counts lines from the top and meets the counting pass's
// statements from the first. False when the counting pass refused the file.
static __attribute__((cold)) bool kroTraceTurn(_KROpass* pass)
{
    _KROtracing* t = pass->tracing;
    if (t->refused)
        return false;
    t->counted = t->last = pass->text;
    t->line = 1;
    t->taken = 0;
    kroTraceTake(t);
    return true;
}

// A statement that only the counting pass met.
static __attribute__((cold)) void kroTraceCountOnly(_KROpass* pass)
{
    _KROtracing* t = pass->tracing;
    _KROstatement* s = &t->statement;
    memset(s, 0, sizeof *s);
    s->kind = t->nextkind;
    s->passes = KRO_PASS_COUNT;
    s->file = pass->path;
    s->at = t->nextstart;
    s->rest = kroScanWord(s->at, pass->end, s->keyword);
    s->line = kroTraceLine(t, s->at);
    t->visitor->statement(t->visitor->data, s);
}

// Each statement of the filling pass is told of once the pass leaves it, after the counting pass's
// statements before it.
static __attribute__((cold)) void kroTraceStart(_KROpass* pass, const char* at, const char* rest, int round)
{
    _KROtracing* t = pass->tracing;
    _KROstatement* s = &t->statement;
    if (round & KRO_COUNT)
    {
        s->at = at;
        s->kind = KRO_STATEMENT_PASSED;
        return;
    }
    for (; t->nextstart && t->nextstart < at; kroTraceTake(t))
        kroTraceCountOnly(pass);
    memset(s, 0, sizeof *s);
    s->passes = KRO_PASS_FILL;
    if (t->nextstart == at)
    {
        s->passes |= KRO_PASS_COUNT;
        kroTraceTake(t);
    }
    s->file = pass->path;
    s->at = at;
    s->rest = rest;
    s->line = kroTraceLine(t, at);
    strcpy(s->keyword, pass->word);
}

static __attribute__((cold)) void kroTraceEnd(_KROpass* pass, const char* stop, int round)
{
    _KROtracing* t = pass->tracing;
    if (t->refused)
        return;
    if (round & KRO_COUNT)
        kroTracePut(pass, t->statement.at, t->statement.kind);
    else
    {
        t->statement.stop = stop;
        t->visitor->statement(t->visitor->data, &t->statement);
    }
}

// The item's numbers one by one, as kroScanFloats reads them, each where it begins and ends.
static __attribute__((cold)) const char* kroTraceNumbers(_KROpass* pass, const char* p, int kind, GLfloat* target, int numbers)
{
    _KROstatement* s = &pass->tracing->statement;
    s->kind = KRO_STATEMENT_VERTEX + kind;
    s->item = target == pass->second.spare ? 0 : pass->second.slot[kind] - 1;
    s->numbers = numbers;
    bool got = true;
    for (int i = 0; i < numbers && got; i++)
    {
        while (p < pass->end && kroSpace(*p))
            p++;
        s->numberat[i] = p;
        p = kroScanFloat(p, pass->end, &target[i], &got);
        s->numberstop[i] = p;
        s->read += got;
    }
    memcpy(s->values, target, (size_t)numbers * sizeof(GLfloat));
    return p;
}

// The corners of a batch one by one, as kroScanCorners reads them, each where it begins and ends and
// with what its read yields.
static __attribute__((cold)) const char* kroTraceCorners(_KROpass* pass, const char* p, int form, int* index, int* corners, int capacity, int must, int* count)
{
    _KROtracing* t = pass->tracing;
    int n = 0;
    while (n < capacity)
    {
        const char* at = p;
        while (at < pass->end && kroSpace(*at))
            at++;
        int yielded;
        p = kroScanCorner(p, pass->end, form, index, &yielded);
        if (yielded == 0 && n >= must)
            break;
        memcpy(&corners[3 * n], index, 3 * sizeof(int));
        t->cornerat[n] = at;
        t->cornerstop[n] = p;
        t->corneryield[n] = yielded;
        n++;
    }
    *count = n;
    return p;
}

static __attribute__((cold)) void kroTraceCorner(_KROpass* pass, GLuint k, const char* at, const char* stop, const char* next, int yielded, const int* index,
                                                 GLuint vertex, GLuint texcoord, GLuint normal)
{
    _KROtracing* t = pass->tracing;
    if (t->refused || !t->visitor->corner)
        return;
    _KROtracecorner corner = {at, stop, next, yielded, {index[0], index[1], index[2]}, vertex, texcoord, normal};
    t->visitor->corner(t->visitor->data, &t->statement, k, &corner);
}

// The first corner is read as a word: where the form's pattern stops inside it is read again.
static __attribute__((cold)) void kroTraceFirstCorner(_KROpass* pass, const char* from, const char* next, int form, const int* index, GLuint vertex,
                                                      GLuint texcoord, GLuint normal)
{
    while (from < next && kroSpace(*from))
        from++;
    int again[3] = {0, 0, 0}, yielded;
    const char* stop = kroScanCorner(from, next, form, again, &yielded);
    kroTraceCorner(pass, 0, from, stop, next, yielded, index, vertex, texcoord, normal);
}

// Whether a corner names an item outside its kind, as kroResolve tests it: the trace ends there with the
// reader's message, where kroResolve would end the program. Kept out of kroResolve, where even a test
// that is never taken costs the untraced reads time.
static __attribute__((cold)) bool kroTraceOutside(_KROpass* pass, int form, const int* index)
{
    static const char* const what[KRO_TRIANGLE] = {"vertex", "normal", "texture coordinate"};
    static const int slot[KRO_TRIANGLE] = {0, 2, 1};
    bool carries[KRO_TRIANGLE] = {true, form == KRO_CORNER_VN || form == KRO_CORNER_VTN, form == KRO_CORNER_VT || form == KRO_CORNER_VTN};
    for (int kind : {KRO_VERTEX, KRO_TEXCOORD, KRO_NORMAL})
    {
        int i = index[slot[kind]];
        int64_t resolved = i < 0 ? (int64_t)pass->second.slot[kind] + i : i;
        if (carries[kind] && (resolved < 1 || resolved > (int64_t)pass->second.bound[kind]))
            return kroRefuse(pass, stderr, "kroReadOBJ() failed: %s index %d out of range in \"%s\".\n", what[kind], i, pass->path);
    }
    return false;
}

// "mtllib" in the filling pass: the name the counting pass read, and the file it looked for.
static __attribute__((cold)) void kroTraceLibrary(_KROpass* pass, const char* p)
{
    _KROtracing* t = pass->tracing;
    char* name = kroTraceRoom(pass, 128);
    kroScanName(p, pass->end, name);
    free(t->path);
    t->path = kroJoinPath("kroReadOBJ", pass->model->path, name);
    t->statement.name = name;
    t->statement.path = t->path;
}

// "usemtl": the lowest entry of the name, as kroFindMaterial finds it, without its message.
static __attribute__((cold)) GLuint kroTraceSelect(_KROpass* pass, const char* name)
{
    _KROstatement* s = &pass->tracing->statement;
    s->name = strcpy(kroTraceRoom(pass, strlen(name) + 1), name);
    GLuint found = kroLookupMaterial(pass->model, name);
    s->found = found < pass->model->materialcount;
    s->material = s->found ? found : 0;
    return s->material;
}

// "g": the group name, and whether the counting pass made the group.
static __attribute__((cold)) void kroTraceEnterGroup(_KROpass* pass, const char* name)
{
    _KROstatement* s = &pass->tracing->statement;
    s->name = strcpy(kroTraceRoom(pass, strlen(name) + 1), name);
    s->found = kroNamed(pass, name)->group != nullptr;
    kroEnterGroup(pass, name);
}

// ---- Statements ---------------------------------------------------------------------------------------------

// Corners of a face read at once, before they are counted or stored.
enum
{
    KRO_BATCH = 16
};
static_assert(sizeof(((_KROtracing*)nullptr)->cornerat) / sizeof(const char*) == KRO_BATCH, "a trace keeps a batch of corners");

// The item and face statements, the most of any file, are called from the pass's loop rather than
// inlined into it: with them inlined the loop keeps too little in registers, about a third slower on
// one thread. The compiler still makes a copy of each for each kind of pass it is called from.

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

// "v", "vn" and "vt". The first pass counts the item and drops the rest of its line. The second reads
// its numbers into the next slot of the kind (into the spare when the first pass counted fewer items of
// the kind) and reads on: a number that cannot be read ends the statement, it and those after it keep
// their values, and the text that stopped the read is read as statements. The one-pass read takes only
// an item that both passes read alike, all its numbers on its own line and after them only blanks or
// words that begin no statement of the second pass; any other gives the read up.
static inline __attribute__((always_inline)) const char* kroItemIn(_KROpass* pass, const char* p, int round)
{
    static const char* const what[KRO_TRIANGLE] = {"vertices", "normals", "texture coordinates"};
    _KROfilling* second = &pass->second;
    GLfloat** array;
    int numbers, kind = kroItemKind(pass, &array, &numbers);
    if ((round & KRO_ONCE) == KRO_COUNT)
    {
        if (kind >= 0)
            kroCount(pass, kind, 1, what[kind]);
        else
            kroRefuse(pass, stdout, "kroFirstPass(): Unknown token \"%s\".\n", pass->word);
        if ((round & KRO_TRACE) && kind >= 0)
            pass->tracing->statement.kind = KRO_STATEMENT_VERTEX + kind;
        return kroSkipLine(p, pass->end);
    }
    if (round == KRO_ONCE)
    {
        if (kind < 0 || (second->slot[kind] >= second->limit[kind] && !kroGrow(pass, (void**)array, kind, numbers * sizeof(GLfloat))))
        {
            kroRefused(pass);
            return p;
        }
        p = kroScanLineFloats(p, pass->end, *array + (size_t)numbers * second->slot[kind]++, numbers);
        if (!p || (p < pass->end && (*p == 'v' || *p == 'u' || *p == 'g' || *p == 'f')))
        {
            kroRefused(pass);
            return pass->end;
        }
        return p < pass->end && *p == '\n' ? p + 1 : kroSkipLine(p, pass->end);
    }
    // Only a word after the numbers of an item can bring an unknown keyword to the second pass.
    if (kind < 0)
        return kroSkipLine(p, pass->end);
    GLfloat* target = second->spare;
    if (second->slot[kind] < second->limit[kind])
        target = *array + (size_t)numbers * second->slot[kind]++;
    else if (pass->chunk)
        pass->chunk->fault = true;
    if (round & KRO_TRACE)
        return kroTraceNumbers(pass, p, kind, target, numbers);
    return kroScanFloats(p, pass->end, target, numbers);
}

// The untraced passes' copies apart from the traced ones, so that these never change how the others
// are compiled (the traced one's body differs, so that the two are never folded into one).
static __attribute__((noinline)) const char* kroItem(_KROpass* pass, const char* p, int round)
{
    return kroItemIn(pass, p, round);
}

static __attribute__((noinline, cold)) const char* kroItemTraced(_KROpass* pass, const char* p, int round)
{
    return kroItemIn(pass, p, round | KRO_TRACE);
}

// Resolves an index as written in the file against the items read so far (negative ones) and checks it
// against the count of its kind: an index outside refuses the file, so that nothing later reads outside
// an array.
static inline GLuint kroResolve(_KROpass* pass, int index, int kind, const char* what)
{
    int64_t resolved = index < 0 ? (int64_t)pass->second.slot[kind] + index : index;
    if (resolved < 1 || resolved > (int64_t)pass->second.bound[kind])
    {
        if (kroRefused(pass))
            return 1;
        kroRelease(pass);
        kroFail(stderr, "kroReadOBJ() failed: %s index %d out of range in \"%s\".\n", what, index, pass->path);
    }
    if ((GLuint)resolved > pass->second.highest[kind])
        pass->second.highest[kind] = (GLuint)resolved;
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

// Stores one triangle of a fan, unless the first pass counted no room for it (a file the passes read
// differently): neither the triangle array nor a group's index array ever grows past its count, except
// in the one-pass read, whose array grows. In a chunk the group index arrays are filled from the runs
// of triangles between group statements instead. The corners come by value, so that the fan's three
// stay in registers from one triangle to the next.
static inline void kroStoreTriangle(_KROpass* pass, int round, _KROcorner a, _KROcorner b, _KROcorner c)
{
    _KROfilling* second = &pass->second;
    _KROgroup* group = pass->group;
    bool full = second->slot[KRO_TRIANGLE] >= second->limit[KRO_TRIANGLE] &&
                !(round == KRO_ONCE && kroGrow(pass, (void**)&pass->model->triangles, KRO_TRIANGLE, sizeof(_KROtriangle)));
    if (full || (!pass->chunk && group->trianglecount >= second->capacity))
    {
        if (pass->chunk)
            pass->chunk->fault = true;
        return;
    }
    _KROtriangle* triangle = &pass->model->triangles[second->slot[KRO_TRIANGLE]];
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
        group->triangleidx[group->trianglecount++] = second->slot[KRO_TRIANGLE];
    second->slot[KRO_TRIANGLE]++;
}

// A number of a plain corner: a sign or none, then digits; null where there is none. Eight characters
// are tested at once, where the text has them: a loop that tested one digit at a time would guess wrong
// at the end of nearly every number.
static inline const char* kroPlainNumber(const char* p, const char* end)
{
    if (p < end && (*p == '-' || *p == '+'))
        p++;
    const char* digits = p;
    while (end - p >= 8)
    {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
            word = __builtin_bswap64(word);
        // A byte's top bit is set where it is not a digit: a digit is '0' to '9', which the exclusive or
        // takes to 0 to 9, and adding 118 to the low seven bits carries into the top bit from 10 up.
        uint64_t x = word ^ 0x3030303030303030u;
        uint64_t other = ((x & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | x;
        other &= 0x8080808080808080u;
        if (other)
        {
            p += __builtin_ctzll(other) / 8;
            return p > digits ? p : nullptr;
        }
        p += 8;
    }
    while (p < end && (unsigned char)(*p - '0') < 10)
        p++;
    return p > digits ? p : nullptr;
}

// A plain corner of the form that starts at p: its numbers joined by exactly the form's slashes ("1",
// "1/2", "1/2/3", "1//3"), ended by a blank or the end of the text; null for any other word.
static inline const char* kroPlainCorner(const char* p, const char* end, int form)
{
    p = kroPlainNumber(p, end);
    if (p && form != KRO_CORNER_V)
    {
        p = p < end && *p == '/' ? p + 1 : nullptr;
        if (p && form == KRO_CORNER_VN)
            p = p < end && *p == '/' ? p + 1 : nullptr;
        if (p)
            p = kroPlainNumber(p, end);
        if (p && form == KRO_CORNER_VTN)
            p = p < end && *p == '/' ? kroPlainNumber(p + 1, end) : nullptr;
    }
    return p && (p == end || kroSpace(*p)) ? p : nullptr;
}

// The first pass only counts the corners of a face, and most faces are a line of plain corners of one
// form, followed by no number: the corner scanner would read each corner's word whole as one corner that
// yields a number, find the form the first word has, and try the next line and find none there. Returns
// how many corners the face has, with *after at the line's end, without converting a number; -1 for any
// other face (at least three corners are read whatever they yield, and may be on the lines after; a
// first word of a form that only the scanner's general way tells), which takes the scanner's way.
static int kroPlainFace(const char* p, const char* end, const char** after)
{
    while (p < end && *p != '\n' && kroSpace(*p))
        p++;
    const char* start = p;
    // The first corner's form from its slashes: none, one, two apart or two together.
    int form = KRO_CORNER_V;
    const char* q = kroPlainNumber(p, end);
    if (q && q < end && *q == '/')
        form = q + 1 < end && q[1] == '/' ? KRO_CORNER_VN : KRO_CORNER_VT;
    if (q && form == KRO_CORNER_VT && (q = kroPlainNumber(q + 1, end)) && q < end && *q == '/')
        form = KRO_CORNER_VTN;
    p = kroPlainCorner(start, end, form);
    // The scanner reads a first word as a string of at most 127 characters.
    if (!p || p - start >= 127)
        return -1;
    size_t n = 1;
    for (;;)
    {
        while (p < end && *p != '\n' && kroSpace(*p))
            p++;
        if (p == end || *p == '\n')
            break;
        p = kroPlainCorner(p, end, form);
        if (!p || ++n >= kroMaxCount)
            return -1;
    }
    *after = p;
    while (p < end && kroSpace(*p))
        p++;
    if (n < 3 || (p < end && (*p == '-' || *p == '+' || (unsigned char)(*p - '0') < 10)))
        return -1;
    return (int)n;
}

// "f": a fan of triangles around the first corner, one for the first three corners (the second and
// third read whatever they yield) and one for each further corner that a read yields at least one
// number of, each made of the first corner, the last triangle's third corner and the new one. The first
// pass counts them; the second resolves the corners and stores the triangles.
static inline __attribute__((always_inline)) const char* kroFaceIn(_KROpass* pass, const char* p, int round)
{
    const char* after;
    int plain = round == KRO_COUNT ? kroPlainFace(p, pass->end, &after) : -1;
    if (plain >= 0)
    {
        kroCount(pass, KRO_TRIANGLE, (GLuint)plain - 2, "triangles");
        pass->first.run += (GLuint)plain - 2;
        return after;
    }
    int form, index[3] = {0, 0, 0}, corners[3 * KRO_BATCH], count, must = 2;
    bool fill = round & KRO_FILL;
    bool trace = (round & KRO_TRACE) && fill;
    GLuint seen = 1;
    const char* from = p;
    p = kroScanFirstCorner(p, pass->end, &form, index);
    if (trace && kroTraceOutside(pass, form, index))
        return p;
    _KROcorner first = {0, 0, 0};
    if (fill)
        first = kroCorner(pass, form, index);
    if (round & KRO_TRACE)
    {
        pass->tracing->statement.kind = KRO_STATEMENT_FACE;
        pass->tracing->statement.form = form;
    }
    if (trace)
        kroTraceFirstCorner(pass, from, p, form, index, first.v, first.t, first.n);
    _KROcorner previous = first, next = first;
    do
    {
        if (trace)
            p = kroTraceCorners(pass, p, form, index, corners, KRO_BATCH, must, &count);
        else
            p = kroScanCorners(p, pass->end, form, index, fill ? corners : nullptr, KRO_BATCH, must, &count);
        for (int i = 0; fill && i < count; i++)
        {
            if (trace && kroTraceOutside(pass, form, &corners[3 * i]))
                return p;
            _KROcorner corner = kroCorner(pass, form, &corners[3 * i]);
            if (trace)
                kroTraceCorner(pass, seen + i, pass->tracing->cornerat[i], pass->tracing->cornerstop[i], pass->tracing->cornerstop[i],
                               pass->tracing->corneryield[i], &corners[3 * i], corner.v, corner.t, corner.n);
            if (seen + i == 1)
                previous = corner;
            else if (seen + i == 2)
                next = corner;
            else
            {
                kroStoreTriangle(pass, round, first, previous, next);
                previous = next;
                next = corner;
            }
        }
        seen += (GLuint)count;
        must = 0;
    } while (count == KRO_BATCH && seen < kroMaxCount);
    if (fill)
        kroStoreTriangle(pass, round, first, previous, next);
    if ((round & KRO_ONCE) == KRO_COUNT)
        kroCount(pass, KRO_TRIANGLE, seen - 2, "triangles");
    if (round & KRO_COUNT)
        pass->first.run += seen - 2;
    if (round & KRO_TRACE)
        pass->tracing->statement.corners = seen;
    return p;
}

// A copy for each kind of pass, made here rather than left to the compiler, which weighs the traced
// passes' code in the body when it decides whether to make one.
static __attribute__((noinline)) const char* kroFaceCount(_KROpass* pass, const char* p)
{
    return kroFaceIn(pass, p, KRO_COUNT);
}

static __attribute__((noinline)) const char* kroFaceFill(_KROpass* pass, const char* p)
{
    return kroFaceIn(pass, p, KRO_FILL);
}

static __attribute__((noinline)) const char* kroFaceOnce(_KROpass* pass, const char* p)
{
    return kroFaceIn(pass, p, KRO_ONCE);
}

static __attribute__((noinline, cold)) const char* kroFaceTraced(_KROpass* pass, const char* p, int round)
{
    return kroFaceIn(pass, p, round | KRO_TRACE);
}

static inline const char* kroFace(_KROpass* pass, const char* p, int round)
{
    switch (round)
    {
    case KRO_COUNT:
        return kroFaceCount(pass, p);
    case KRO_FILL:
        return kroFaceFill(pass, p);
    case KRO_ONCE:
        return kroFaceOnce(pass, p);
    default:
        return kroFaceTraced(pass, p, round);
    }
}

// "g". The first pass closes the run of triangles before it and creates the group; the second makes it
// current, with the capacity the first counted for it. In a chunk, and in the one-pass read, where the
// groups must be created in file order, the first pass defers it and the second only counts it.
static inline const char* kroGroup(_KROpass* pass, const char* p, int round)
{
    if (round & KRO_TRACE)
        pass->tracing->statement.kind = KRO_STATEMENT_GROUP;
    if (round & KRO_COUNT)
    {
        kroCloseRun(pass);
        if (!pass->chunk)
            return kroGroupName(pass, p, kroAddGroupName);
        const char* stop;
        size_t n = kroGroupNameLength(pass, p, &stop);
        kroDeferName(pass, KRO_DEFER_GROUP, p, p, n);
        pass->chunk->groups++;
        return stop;
    }
    else if (!pass->chunk)
        return kroGroupName(pass, p, (round & KRO_TRACE) ? kroTraceEnterGroup : kroEnterGroup);
    else
        pass->second.groups++;
    return kroSkipLine(p, pass->end);
}

// "mtllib": read in the first pass (deferred in a chunk and in the one-pass read); the second passes it
// over, so that a library named after the numbers of an item is never read.
static inline const char* kroLibraryStatement(_KROpass* pass, const char* p, int round)
{
    if (round & KRO_TRACE)
        pass->tracing->statement.kind = KRO_STATEMENT_LIBRARY;
    if (round == (KRO_FILL | KRO_TRACE))
        kroTraceLibrary(pass, p);
    if (round & KRO_COUNT)
    {
        if (!pass->chunk)
            return kroLibrary(pass, p);
        kroDefer(pass, KRO_DEFER_LIBRARY, p);
    }
    return kroSkipLine(p, pass->end);
}

// "usemtl": taken in the second pass, once every library before it is read; the first passes it over.
// In a chunk, and in the one-pass read, the first pass defers it and the second only counts it: the
// materials are set in file order once the chunks are read.
static inline const char* kroSelection(_KROpass* pass, const char* p, int round)
{
    if (round & KRO_TRACE)
        pass->tracing->statement.kind = KRO_STATEMENT_SELECTION;
    if (pass->chunk)
    {
        if (round & KRO_COUNT)
        {
            char name[128];
            kroScanName(p, pass->end, name);
            kroDeferName(pass, KRO_DEFER_SELECT, p, name, strlen(name));
            pass->chunk->selections++;
        }
        else
            pass->second.selections++;
        return kroSkipLine(p, pass->end);
    }
    if ((round & KRO_ONCE) == KRO_COUNT)
        return kroSkipLine(p, pass->end);
    char name[128];
    p = kroScanName(p, pass->end, name);
    if (round & KRO_TRACE)
        pass->second.material = kroTraceSelect(pass, name);
    else
        pass->second.material = kroFindMaterial(pass->model, name);
    pass->group->material = pass->second.material;
    return p;
}

// ---- The quick count ----------------------------------------------------------------------------------------

// Most lines of a large file are items and faces of plain corners, of which the first pass needs only
// the kind and, for a face, how many corners it has. These read such lines 64 bytes at a time, as masks
// of the bytes that matter, and give exactly what the statements above give for them; any line they do
// not prove they read alike goes to the statements.
#if defined(__SSE2__)
static inline uint64_t kroMask(const __m128i* m)
{
    return (uint64_t)(uint16_t)_mm_movemask_epi8(m[0]) | (uint64_t)(uint16_t)_mm_movemask_epi8(m[1]) << 16 |
           (uint64_t)(uint16_t)_mm_movemask_epi8(m[2]) << 32 | (uint64_t)(uint16_t)_mm_movemask_epi8(m[3]) << 48;
}

static inline void kroLoad(const char* p, __m128i* v)
{
    for (int i = 0; i < 4; i++)
        v[i] = _mm_loadu_si128((const __m128i*)(const void*)(p + 16 * i));
}

// The line ends among the 64 bytes at v.
static inline uint64_t kroNewlines(const __m128i* v)
{
    __m128i m[4];
    for (int i = 0; i < 4; i++)
        m[i] = _mm_cmpeq_epi8(v[i], _mm_set1_epi8('\n'));
    return kroMask(m);
}

// The corners of the face whose line is the first len bytes (fewer than 64) of v ("f", a blank, and
// then only digits, signs, slashes and blanks), where kroPlainFace would take it: words that are all
// plain corners of one form. 0 for any other line. A blank is white space other than the line end, as
// kroSpace and kroPlainFace see it. A number is a sign or none and digits; a plain corner has at most
// two slashes, each between two numbers or two together between them; its form is then told by how many
// it has and whether two are together.
static inline GLuint kroQuickCorners(const __m128i* v, int len)
{
    __m128i m[4][4];
    for (int i = 0; i < 4; i++)
    {
        // A digit is a byte that less '0' is at most 9, unsigned; a control blank one that less '\t' is
        // at most 4 (the line end is past the line).
        __m128i x = _mm_sub_epi8(v[i], _mm_set1_epi8('\t'));
        m[0][i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], _mm_set1_epi8(' ')), _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(4)), x));
        m[1][i] = _mm_cmpeq_epi8(v[i], _mm_set1_epi8('/'));
        x = _mm_sub_epi8(v[i], _mm_set1_epi8('0'));
        m[2][i] = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
        m[3][i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], _mm_set1_epi8('-')), _mm_cmpeq_epi8(v[i], _mm_set1_epi8('+')));
    }
    uint64_t line = (((uint64_t)1 << len) - 1) & ~(uint64_t)3;
    uint64_t blank = kroMask(m[0]) & line, slash = kroMask(m[1]) & line;
    uint64_t digit = kroMask(m[2]) & line, sign = kroMask(m[3]) & line;
    uint64_t word = digit | slash | sign;
    if ((line & ~(blank | word)) != 0)
        return 0;
    uint64_t starts = word & ~(word << 1), ends = word & ~(word >> 1);
    // A sign begins a number and a digit follows it; a slash stands between numbers, never three
    // together.
    if ((sign & ~(starts | slash << 1)) != 0 || (sign & ~(digit >> 1)) != 0)
        return 0;
    if ((slash & (starts | ends)) != 0 || (slash & slash << 1 & slash << 2) != 0)
        return 0;
    uint64_t together = slash & slash << 1;
    GLuint n = 0;
    int form = -1;
    while (starts)
    {
        uint64_t s = starts & (0 - starts), e = ends & (0 - ends);
        uint64_t in = (e << 1) - s;
        // The word's slashes: none, one, two, or more (x then keeps some). Without a popcount
        // instruction in the build, __builtin_popcountll is a call.
        uint64_t x = slash & in;
        int slashes = x != 0;
        x &= x - 1;
        slashes += x != 0;
        x &= x - 1;
        if (x != 0)
            return 0;
        int key = slashes * 2 + ((together & in) != 0);
        if (form >= 0 && key != form)
            return 0;
        form = key;
        starts &= starts - 1;
        ends &= ends - 1;
        n++;
    }
    return n >= 3 ? n : 0;
}
#endif

// The first pass over the statements from p, which begins one, up to the first that the quick count does
// not take, to, or the end of p's block of kroDropBytes (so that kroNext releases the pages as it does
// for every statement); returns where it stopped, p when it took none.
static const char* kroQuickCount(_KROpass* pass, const char* p, const char* to)
{
#if defined(__SSE2__)
    const char* end = pass->end;
    const char* limit = (const char*)(((uintptr_t)p | (kroDropBytes - 1)) + 1);
    if (limit > to || limit < p)
        limit = to;
    GLuint* counts = pass->first.counts;
    GLuint run = pass->first.run;
    // The line ends of the 64 bytes at base, kept for the lines that follow within them.
    const char* base = p;
    uint64_t newlines = 0;
    while (p < limit)
    {
        size_t at = (size_t)(p - base);
        uint64_t ahead = at < 64 ? newlines >> at : 0;
        if (!ahead)
        {
            if (end - p < 64)
                break;
            __builtin_prefetch(p + 4096);
            __m128i v[4];
            kroLoad(p, v);
            base = p;
            ahead = newlines = kroNewlines(v);
        }
        int len = ahead ? __builtin_ctzll(ahead) : 64;
        const char* next = p + len + 1;
        if (p[0] == 'v')
        {
            // The rest of an item's line is dropped, whatever it holds.
            int kind = -1;
            if (kroSpace(p[1]))
                kind = KRO_VERTEX;
            else if (kroSpace(p[2]) && p[1] == 'n')
                kind = KRO_NORMAL;
            else if (kroSpace(p[2]) && p[1] == 't')
                kind = KRO_TEXCOORD;
            if (kind < 0 || counts[kind] >= kroMaxCount)
                break;
            if (!ahead)
            {
                const char* eol = (const char*)memchr(p + 64, '\n', (size_t)(end - p - 64));
                next = eol ? eol + 1 : end;
            }
            counts[kind]++;
        }
        else if (p[0] == 'f' && kroSpace(p[1]) && ahead && end - p >= 64)
        {
            // kroPlainFace takes a face only where no number begins the text after its line.
            if (next < end && (kroSpace(*next) || *next == '-' || *next == '+' || (unsigned char)(*next - '0') < 10))
                break;
            __m128i v[4];
            kroLoad(p, v);
            GLuint n = kroQuickCorners(v, len);
            if (n == 0 || counts[KRO_TRIANGLE] > kroMaxCount - (n - 2))
                break;
            counts[KRO_TRIANGLE] += n - 2;
            run += n - 2;
        }
        else
            break;
        p = next;
    }
    pass->first.run = run;
#else
    (void)pass;
    (void)to;
#endif
    return p;
}

// ---- The pass --------------------------------------------------------------------------------------------

// The next statement's first character, or null where the pass's range ends; releases the pages of the
// file behind it every so often.
static inline const char* kroNext(_KROpass* pass, const char* p, const char* to, int round)
{
    while (p < pass->end && kroSpace(*p))
        p++;
    // The text is read where the file is mapped, cold: asking a page ahead at each statement hides
    // part of the wait at each new page, which the hardware does not run ahead into.
    __builtin_prefetch(p + 4096);
    uintptr_t block = (uintptr_t)p & ~(uintptr_t)(kroDropBytes - 1);
    if (pass->file && block > (uintptr_t)pass->dropped)
    {
        kroDropText(pass->text, pass->dropped, (const char*)block);
        pass->dropped = (const char*)block;
    }
    if (p < to && !(pass->chunk && pass->chunk->fault) && !((round & KRO_TRACE) && pass->tracing->refused))
        return p;
    if (pass->chunk)
        pass->chunk->stop[round == KRO_COUNT ? 0 : 1] = p;
    if (pass->file)
        kroDropText(pass->text, pass->dropped, p);
    return nullptr;
}

// The statements that begin in [from, to), by the first letter of their keyword; the rest of the line
// of any other is dropped.
static inline __attribute__((always_inline)) void kroStatements(_KROpass* pass, const char* from, const char* to, int round)
{
    const char* p = from;
    while ((p = kroNext(pass, p, to, round)))
    {
        if (round == KRO_COUNT)
        {
            const char* quick = kroQuickCount(pass, p, to);
            if (quick != p)
            {
                p = quick;
                continue;
            }
        }
        const char* at = p;
        p = kroScanWord(p, pass->end, pass->word);
        if (round & KRO_TRACE)
            kroTraceStart(pass, at, p, round);
        switch (pass->word[0])
        {
        case 'v':
            p = (round & KRO_TRACE) ? kroItemTraced(pass, p, round) : kroItem(pass, p, round);
            break;
        case 'm':
            p = kroLibraryStatement(pass, p, round);
            break;
        case 'u':
            p = kroSelection(pass, p, round);
            break;
        case 'g':
            p = kroGroup(pass, p, round);
            break;
        case 'f':
            p = kroFace(pass, p, round);
            break;
        default:
            p = kroSkipLine(p, pass->end);
            break;
        }
        if (round & KRO_TRACE)
            kroTraceEnd(pass, p, round);
    }
    if (round & KRO_COUNT)
        kroCloseRun(pass);
}

// One pass over [from, to): the loop inlined for each kind of pass, so that each statement's choices
// among the passes are made where it is compiled.
// The traced passes apart from the others.
static __attribute__((noinline, cold)) void kroTracedPass(_KROpass* pass, int round)
{
    if (round & KRO_COUNT)
        kroStatements(pass, pass->text, pass->end, KRO_COUNT | KRO_TRACE);
    else
        kroStatements(pass, pass->text, pass->end, KRO_FILL | KRO_TRACE);
}

static void kroPass(_KROpass* pass, const char* from, const char* to, int round)
{
    switch (round)
    {
    case KRO_COUNT:
        kroStatements(pass, from, to, KRO_COUNT);
        break;
    case KRO_FILL:
        kroStatements(pass, from, to, KRO_FILL);
        break;
    default:
        kroStatements(pass, from, to, KRO_ONCE);
        break;
    }
}

// ---- Between the passes -------------------------------------------------------------------------------------

// The model's counts, from the totals of the first pass or of the join.
static _KROmodel* kroTakeCounts(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    model->vertexcount = pass->first.counts[KRO_VERTEX];
    model->normalcount = pass->first.counts[KRO_NORMAL];
    model->texcoordcount = pass->first.counts[KRO_TEXCOORD];
    model->trianglecount = pass->first.counts[KRO_TRIANGLE];
    return model;
}

// Every array at its exact size, allocated once; zeroed, so that numbers a short line does not give,
// and the spare slots, read as 0. Each group's index array holds exactly the triangles the first pass
// counted for it; the read over chunks allocates those on its threads (kroGroupArrays) and passes
// groups as false.
static void kroAllocateArrays(_KROpass* pass, bool groups)
{
    _KROmodel* model = kroTakeCounts(pass);
    model->vertices = (GLfloat*)kroArray(pass, 3 * ((size_t)model->vertexcount + 1), sizeof(GLfloat), true);
    model->triangles = (_KROtriangle*)kroArray(pass, model->trianglecount, sizeof(_KROtriangle), false);
    if (model->normalcount > 0)
        model->normals = (GLfloat*)kroArray(pass, 3 * ((size_t)model->normalcount + 1), sizeof(GLfloat), true);
    if (model->texcoordcount > 0)
        model->texcoords = (GLfloat*)kroArray(pass, 2 * ((size_t)model->texcoordcount + 1), sizeof(GLfloat), true);
    for (_KROgroup* group = groups ? model->groups : nullptr; group; group = group->next)
        group->triangleidx = (GLuint*)kroArray(pass, group->trianglecount, sizeof(GLuint), false);
    pass->second.bound[KRO_VERTEX] = model->vertexcount;
    pass->second.bound[KRO_NORMAL] = model->normalcount;
    pass->second.bound[KRO_TEXCOORD] = model->texcoordcount;
}

// ---- Two passes on one thread ---------------------------------------------------------------------------

static void kroReadTwice(_KROpass* pass)
{
    int trace = pass->tracing ? KRO_TRACE : 0;
    pass->dropped = pass->text;
    kroAddGroupName(pass, "default");
    if (trace)
        kroTracedPass(pass, KRO_COUNT);
    else
        kroPass(pass, pass->text, pass->end, KRO_COUNT);
    if (trace && !kroTraceTurn(pass))
        return;

    // The second pass counts each group's triangles again as it fills the group's array, and never
    // beyond the capacity the first pass counted.
    kroAllocateArrays(pass, true);
    _KROmodel* model = pass->model;
    _KROfilling* second = &pass->second;
    second->capacities = (GLuint*)kroArray(pass, model->groupcount, sizeof(GLuint), false);
    GLuint number = model->groupcount;
    for (_KROgroup* group = model->groups; group; group = group->next)
    {
        second->capacities[--number] = group->trianglecount;
        group->trianglecount = 0;
    }
    for (int kind = 0; kind < KRO_KINDS; kind++)
    {
        second->slot[kind] = kind != KRO_TRIANGLE;
        second->limit[kind] = pass->first.counts[kind] + (kind != KRO_TRIANGLE);
    }
    pass->dropped = pass->text;
    kroEnterGroup(pass, "default");
    if (trace)
        kroTracedPass(pass, KRO_FILL);
    else
        kroPass(pass, pass->text, pass->end, KRO_FILL);

    // Triangles the second pass did not meet again leave no gap: the count is what was stored.
    model->trianglecount = second->slot[KRO_TRIANGLE];
    free(second->capacities);
    second->capacities = nullptr;
}

// ---- Joining chunks ---------------------------------------------------------------------------------------

// The group index arrays, from the chunk's runs of triangles as the join placed them.
static void kroFillGroups(_KROchunk* chunk)
{
    GLuint t = chunk->base[KRO_TRIANGLE];
    for (GLuint i = 0; i < chunk->head; i++)
        chunk->group->triangleidx[chunk->offset + i] = t++;
    for (size_t e = 0; e < chunk->deferredcount; e++)
    {
        _KROdeferred* deferred = &chunk->deferred[e];
        for (GLuint i = 0; deferred->kind == KRO_DEFER_GROUP && i < deferred->triangles; i++)
            deferred->group->triangleidx[deferred->offset + i] = t++;
    }
}

// The join goes back to the text of each library statement (the names of groups and selections are in
// the chunks' pools), and a touch of the file may map much more than the page touched (the page cache
// holds it in large blocks): that part of the file is released once the join has moved a window's
// length past the statement that opened the window. One release for each statement would cost a system
// call and a flush of the mappings for each of them.
static const size_t kroWindowBytes = (size_t)4 << 20;

// A null at is the join's end, which releases the last window.
static void kroForget(_KROpass* pass, const char* at)
{
    const char* w = pass->window;
    if (!pass->file || (w && at && at >= w && (size_t)(at - w) < kroWindowBytes))
        return;
    if (w)
        kroDropText(pass->text, (size_t)(w - pass->text) > kroWindowBytes ? w - kroWindowBytes : pass->text,
                    (size_t)(pass->end - w) > 2 * kroWindowBytes ? w + 2 * kroWindowBytes : pass->end);
    pass->window = at;
}

// After the first pass, in file order: the slots each chunk starts at, the libraries, the groups, and
// where each run of triangles goes in its group's index array. False when a total passes what the model
// can count.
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
        for (size_t e = 0; e < chunk->deferredcount; e++)
        {
            _KROdeferred* deferred = &chunk->deferred[e];
            if (deferred->kind == KRO_DEFER_LIBRARY)
            {
                kroLibrary(pass, deferred->at);
                kroForget(pass, deferred->at);
            }
            else if (deferred->kind == KRO_DEFER_GROUP)
            {
                kroAddGroupHashed(pass, chunk->pool + deferred->name, deferred->hash);
                deferred->group = pass->group;
                deferred->offset = pass->group->trianglecount;
                pass->group->trianglecount += deferred->triangles;
            }
        }
    }
    kroForget(pass, nullptr);
    memcpy(pass->first.counts, totals, sizeof totals);
    return true;
}

// After the second pass, in file order: each group's material, as the two passes set it each time the
// group becomes current and at each selection while it is, with the same messages.
static void kroJoinMaterials(_KROpass* pass)
{
    _KROgroup* group = kroFindGroup(pass->model, "default");
    GLuint material = 0;
    group->material = material;
    for (size_t i = 0; i < pass->chunkcount; i++)
        for (size_t e = 0; e < pass->chunks[i].deferredcount; e++)
        {
            _KROdeferred* deferred = &pass->chunks[i].deferred[e];
            if (deferred->kind == KRO_DEFER_LIBRARY)
                continue;
            if (deferred->kind == KRO_DEFER_GROUP)
                group = deferred->group;
            else
                material = kroFindMaterial(pass->model, pass->chunks[i].pool + deferred->name);
            group->material = material;
        }
}

// ---- Over chunks ------------------------------------------------------------------------------------------

// How many threads read a file of that size: one for a small file.
static int kroThreadCount(size_t size)
{
    return size / 4 < kroChunkBytes ? 1 : kroThreadLimit();
}

// A character that a keyword may begin with but no number ("inf" and "nan" aside) nor corner can.
static inline bool kroKeywordOnly(unsigned char c)
{
    unsigned char lower = (unsigned char)(c | 0x20);
    return c == '#' || (lower >= 'a' && lower <= 'z' && lower != 'i' && lower != 'n');
}

// Where the first line in [p, stop) that no statement before it reaches into begins its first word:
// a keyword that no number or corner can take, after a line that does not end with a face keyword as
// its only word (whose first corner, a word, could be on the next line). Null when there is none.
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
        if (kroKeywordOnly(*q) && !loneface)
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
    // around it: released before the threads start.
    if (pass->file)
        kroDropText(pass->text, pass->text, pass->end);
    return n > 1;
}

// One chunk's pass, on a copy of the read's record that starts where the chunk does. After the second,
// the chunk stands for the two-pass read of its range only when that pass met exactly the items and
// statements the first counted.
static void kroReadChunk(const _KROpass* read, _KROchunk* chunk, int round)
{
    _KROpass pass;
    memcpy(&pass, read, sizeof pass);
    pass.chunk = chunk;
    pass.dropped = chunk->from;
    if (round == KRO_COUNT)
    {
        memset(&pass.first, 0, sizeof pass.first);
        kroPass(&pass, chunk->from, chunk->to, KRO_COUNT);
        memcpy(chunk->counts, pass.first.counts, sizeof chunk->counts);
        return;
    }
    for (int kind = 0; kind < KRO_KINDS; kind++)
    {
        pass.second.slot[kind] = chunk->base[kind];
        pass.second.limit[kind] = chunk->base[kind] + chunk->counts[kind];
    }
    pass.second.groups = pass.second.selections = 0;
    kroPass(&pass, chunk->from, chunk->to, KRO_FILL);
    bool whole = pass.second.groups == chunk->groups && pass.second.selections == chunk->selections;
    for (int kind = 0; kind < KRO_KINDS; kind++)
        whole = whole && pass.second.slot[kind] == pass.second.limit[kind];
    if (!whole)
        chunk->fault = true;
    kroFillGroups(chunk);
}

// What the threads share: the read's record, as each chunk's pass starts from it, and the next chunk;
// in the second round also the next entry of the table of group names whose group's index array is
// yet to be allocated, the entries done, and the bytes of an array that could not be had (0 while all
// could).
struct _KROwork
{
    const _KROpass* pass;
    int round;
    size_t next;
    size_t nextname, namesdone;
    size_t failed;
};

// The entries of the names table that one take of kroGroupArrays allocates for.
static const size_t kroNamesTaken = 64;

// The groups' index arrays, before any chunk fills them. A file of thousands of groups has thousands of
// small arrays, and the allocator's first touch of each one's page is a page fault: on the calling
// thread alone, between the rounds, that was a tenth of such a read on all cores. Each member takes
// entries of the names table (every group is in it once) until none is left, then waits for the
// others' to be done.
static void kroGroupArrays(_KROwork* work)
{
    const _KROpass* pass = work->pass;
    for (;;)
    {
        size_t from = __atomic_fetch_add(&work->nextname, kroNamesTaken, __ATOMIC_RELAXED);
        if (from >= pass->namecapacity)
            break;
        size_t to = from + kroNamesTaken < pass->namecapacity ? from + kroNamesTaken : pass->namecapacity;
        for (size_t i = from; i < to; i++)
        {
            _KROgroup* group = pass->names[i].group;
            if (!group)
                continue;
            group->triangleidx = (GLuint*)kroTryAlloc(group->trianglecount, sizeof(GLuint), false);
            if (group->triangleidx)
                kroAdviseHuge(group->triangleidx, (size_t)group->trianglecount * sizeof(GLuint));
            else
                __atomic_store_n(&work->failed, group->trianglecount ? (size_t)group->trianglecount * sizeof(GLuint) : 1, __ATOMIC_RELAXED);
        }
        __atomic_fetch_add(&work->namesdone, to - from, __ATOMIC_RELEASE);
    }
    int spins = 0;
    while (__atomic_load_n(&work->namesdone, __ATOMIC_ACQUIRE) < pass->namecapacity)
        kroWait(&spins);
}

static void kroWorker(void* data)
{
    _KROwork* work = (_KROwork*)data;
    const _KROpass* pass = work->pass;
    if (work->round == KRO_FILL)
    {
        kroGroupArrays(work);
        if (__atomic_load_n(&work->failed, __ATOMIC_RELAXED))
            return;
    }
    for (;;)
    {
        size_t i = __atomic_fetch_add(&work->next, 1, __ATOMIC_RELAXED);
        if (i >= pass->chunkcount)
            break;
        kroReadChunk(pass, &pass->chunks[i], work->round);
    }
}

// One pass over every chunk, on the calling thread and up to threads - 1 more, all joined before it
// returns. True when every chunk's range ended exactly where the next begins and none could not stand
// for the two-pass read. The second round first allocates the groups' index arrays; one that cannot be
// had ends the read, once the team is joined.
static bool kroRound(_KROpass* pass, int threads, int round)
{
    _KROwork work = {pass, round, 0, 0, 0, 0};
    kroTeam(threads < (int)pass->chunkcount ? threads : (int)pass->chunkcount, kroWorker, &work);
    if (work.failed)
        kroNoMemory(pass, work.failed, 1);
    int stop = round == KRO_COUNT ? 0 : 1;
    for (size_t i = 0; i < pass->chunkcount; i++)
        if (pass->chunks[i].fault || pass->chunks[i].stop[stop] != pass->chunks[i].to)
            return false;
    return true;
}

// False, with the model as it was made, when the file must be read in two passes.
static bool kroReadChunks(_KROpass* pass, int threads)
{
    if (!kroCutChunks(pass, threads) || !kroRound(pass, threads, KRO_COUNT) || !kroJoinCounts(pass))
        return false;
    kroAllocateArrays(pass, false);
    if (!kroRound(pass, threads, KRO_FILL))
        return false;
    kroJoinMaterials(pass);
    kroFreeChunks(pass);
    __atomic_fetch_add(&kroChunkedReads, 1, __ATOMIC_RELAXED);
    return true;
}

// ---- One pass ------------------------------------------------------------------------------------------------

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

// The file as one chunk read with the second pass's reading and the first pass's deferred statements,
// then joined as the chunks are. Corners are checked against the final counts only at the end. False
// when the file must be read in two passes.
static bool kroReadOnce(_KROpass* pass)
{
    pass->chunks = (_KROchunk*)kroTryAlloc(1, sizeof(_KROchunk), true);
    if (!pass->chunks)
        return false;
    _KROchunk* chunk = pass->chunk = pass->chunks;
    pass->chunkcount = 1;
    chunk->from = pass->text;
    chunk->to = pass->end;
    pass->dropped = pass->text;
    _KROfilling* second = &pass->second;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
    {
        second->slot[kind] = 1;
        second->bound[kind] = kroMaxCount;
    }
    kroPass(pass, pass->text, pass->end, KRO_ONCE);
    pass->chunk = nullptr;
    if (chunk->fault)
        return false;

    for (int kind = 0; kind < KRO_KINDS; kind++)
        chunk->counts[kind] = second->slot[kind] - (kind != KRO_TRIANGLE);
    if (!kroJoinCounts(pass))
        return false;
    for (int kind = 0; kind < KRO_TRIANGLE; kind++)
        if (second->highest[kind] > pass->first.counts[kind])
            return false;

    _KROmodel* model = kroTakeCounts(pass);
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
        size_t capacity = kroHugeCount(group->trianglecount, sizeof(GLuint));
        if (!(group->triangleidx = (GLuint*)kroTryAlloc(capacity, sizeof(GLuint), false)))
            return false;
        kroAdviseHuge(group->triangleidx, capacity * sizeof(GLuint));
    }
    kroFillGroups(chunk);
    kroJoinMaterials(pass);
    kroFreeChunks(pass);
    __atomic_fetch_add(&kroOnePassReads, 1, __ATOMIC_RELAXED);
    return true;
}

// ---- The read -----------------------------------------------------------------------------------------------

// A fresh record for a read of the text from its start, with a new model that holds its own copy of the
// path and nothing else; what an earlier try made is released first.
static void kroStart(_KROpass* pass)
{
    _KROpass fresh;
    memset(&fresh, 0, sizeof fresh);
    fresh.path = pass->path;
    fresh.text = pass->text;
    fresh.end = pass->end;
    fresh.size = pass->size;
    fresh.file = pass->file;
    fresh.tracing = pass->tracing;
    kroReleaseRead(pass);
    *pass = fresh;

    size_t n = strlen(pass->path) + 1;
    pass->model = (_KROmodel*)kroTryAlloc(1, sizeof(_KROmodel), true);
    if (!pass->model)
        kroNoMemory(pass, 1, sizeof(_KROmodel));
    pass->model->path = (char*)kroTryAlloc(n, 1, false);
    if (!pass->model->path)
        kroNoMemory(pass, n, 1);
    memcpy(pass->model->path, pass->path, n);
}

// Reads the file at `file` as the model named `path`: messages and the material library go by the name.
static _KROmodel* kroReadAs(const char* file, const char* path)
{
    _KROpass pass;
    memset(&pass, 0, sizeof pass);
    pass.path = path;
    pass.text = kroOpenText(file, &pass.size, &pass.file);
    if (!pass.text)
    {
        if (errno == ENOMEM)
            kroOutOfMemory("kroReadOBJ", pass.size);
        kroFail(stderr, "kroReadOBJ() failed: can't open data file \"%s\".\n", path);
    }
    pass.end = pass.text + pass.size;

    kroStart(&pass);
    int threads = kroThreadCount(pass.size);
    bool read = threads > 1 ? kroReadChunks(&pass, threads) : kroReadOnce(&pass);
    if (!read)
    {
        kroStart(&pass);
        kroReadTwice(&pass);
    }

    // The text and what the read kept beside the model go; the model is the caller's.
    _KROmodel* model = pass.model;
    pass.model = nullptr;
    kroRelease(&pass);
    return model;
}

_KROmodel* kroReadOBJ(const char* path)
{
    return kroReadAs(path, path);
}

_KROmodel* kroReadOBJNamed(const char* file, const char* path)
{
    assert(file && path);
    return kroReadAs(file, path);
}

// The two passes, traced: the text is the caller's, so the read borrows it (kroRelease leaves it alone).
_KROmodel* kroTraceOBJ(const char* text, size_t size, const char* path, const _KROtrace* trace, char* error, size_t errorsize)
{
    assert(text || size == 0);
    assert(path);
    assert(trace && trace->statement);
    assert(error && errorsize > 0);

    static const char none[1] = "";
    _KROtracing tracing;
    memset(&tracing, 0, sizeof tracing);
    tracing.visitor = trace;
    tracing.error = error;
    tracing.errorsize = errorsize;
    error[0] = '\0';
    _KROpass pass;
    memset(&pass, 0, sizeof pass);
    pass.path = path;
    pass.text = size ? text : none;
    pass.end = pass.text + size;
    pass.size = size;
    pass.tracing = &tracing;
    tracing.counted = tracing.last = pass.text;
    tracing.line = 1;

    kroStart(&pass);
    kroReadTwice(&pass);

    // The counting pass's statements after the filling pass's last.
    for (; !tracing.refused && tracing.nextstart; kroTraceTake(&tracing))
        kroTraceCountOnly(&pass);
    free(tracing.starts);
    free(tracing.name);
    free(tracing.path);
    _KROmodel* model = nullptr;
    if (!tracing.refused)
    {
        model = pass.model;
        pass.model = nullptr;
    }
    kroReleaseRead(&pass);
    return model;
}
