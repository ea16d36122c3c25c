#include "kro/kro_internal.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// The full reading: everything a model file says about geometry and grouping, kept beside the model.
//
// The file is mapped (scan.cpp) and read statement by statement, a statement being a line with the
// lines that a backslash at their end joins to it. It is read in one of two ways:
//
// - One pass, for a file too small to share among threads: the arrays grow as they fill, each face is
//   cut into triangles soon after it is read (its vertices asked for ahead, so that they are in the
//   cache by then), and what needs the whole file (names, libraries, materials, the stretches and the
//   model's groups) is put together at the end from what the pass noted. An index ahead of what was
//   read is checked at the end. A face that names a vertex ahead of it, an index ahead that names no
//   item, and a refusal met after any index ahead leave the file to the two rounds, which count every
//   item before they read one.
// - Two rounds over chunks, for a large file on several threads (and for any file the one pass gave
//   up): the file is cut into chunks at statement starts, and threads read the chunks at once, first
//   counting the items and noting the statements that name things, then, once the counts are joined in
//   file order and the arrays allocated at their exact sizes, filling the arrays. The faces are cut
//   after that, over blocks of faces, and the record is put together as in the one pass.
//
// Both ways make the same record to the bit, and refuse a file with the same message: a refusal is
// noted where it is met, and the one that comes first in the file is the one reported. Nothing is
// printed and nothing ends the program: every failure releases what the read holds and returns null
// with its message.

size_t kroFullChunkBytes = (size_t)1 << 20;
size_t kroFullFaceBlock = 16384;
unsigned long kroFullChunkedReads = 0;
unsigned long kroFullOnePassReads = 0;

// No count may reach a size at which 3 x (count + 1) overflows the 32-bit counts of the model.
static const GLuint kroFullMax = (UINT32_MAX - 1) / 3;

// A pass releases the pages of the file it has read each time it enters a new block of this many bytes
// of the mapping, the pages before the block: on the block's boundary, as the tutors' reader does, so
// that the page cache's huge pages are unmapped whole rather than split first.
static const size_t kroFullDropBytes = (size_t)2 << 20;

// A file that names more different unknown statements than this is not read as a model file: it is
// some other text, and its words would only make notices.
static const GLuint kroFullUnknownKinds = 64;

// Ear clipping takes time in the square of the corners: a face with more is left as its fan.
static const GLuint kroFullClipCorners = 4096;

// A face of up to this many corners is read into room on the stack; in the one pass, as many faces wait
// to be cut while their vertices come into the cache.
enum
{
    KRO_FULL_SMALL = 64,
    KRO_FULL_PENDING = 16,
    KRO_FULL_KEPT = 8,
    KRO_FULL_NEAR = 4096 // vertices either side of the last face's first one that count as in the cache
};

// ---- Records ----------------------------------------------------------------------------------------------

// What the rounds count. Items are numbered from 1, everything else from 0.
enum
{
    KRO_FULL_VERTEX,
    KRO_FULL_TEXCOORD,
    KRO_FULL_NORMAL,
    KRO_FULL_FACE,
    KRO_FULL_TRIANGLE,
    KRO_FULL_POLYGON, // faces of more than three corners
    KRO_FULL_LINE,
    KRO_FULL_LINECORNER,
    KRO_FULL_POINTS, // "p" statements
    KRO_FULL_POINT,
    KRO_FULL_KINDS
};

static const char* const kroFullKindNames[KRO_FULL_KINDS] = {"vertices", "texture coordinates", "normals", "faces",
                                                             "triangles", "faces", "lines", "line corners",
                                                             "point statements", "points"};

static inline GLuint kroFullOrigin(int kind)
{
    return kind <= KRO_FULL_NORMAL ? 1 : 0;
}

// Which round: the first counts and notes the naming statements, the second fills the arrays the
// first sized, and the one pass does both. Each runs its own copy of the statements with this a
// constant.
enum
{
    KRO_FULL_COUNT = 1,
    KRO_FULL_FILL = 2,
    KRO_FULL_ONCE = KRO_FULL_COUNT | KRO_FULL_FILL
};

// Strings met by a chunk or by the whole read, each once, numbered from 1 in the order first met, with
// the line of the first meeting and how many times they were met. The text of each ends with a NUL
// byte; open addressing in a power-of-two table, at most half full.
struct _KROfullentry
{
    size_t at;
    size_t length;
    GLuint line;
    GLuint count;
};

struct _KROfulltable
{
    char* text;
    size_t used, room;
    _KROfullentry* entries;
    GLuint count, capacity;
    GLuint* slots; // entry number + 1, 0 where free
    size_t slotcount;
};

// A change of the object, group, material or smoothing statements in force, before the elements of a
// chunk counted so far: the fields set (a bit each, in their order) and their values. Names are the
// chunk's numbers.
struct _KROfullmark
{
    GLuint face, line, point;
    GLuint fields[4];
    unsigned set;
};

// What a notice is about: a statement the reading does not keep (what: its place in kroFullUnkept), an
// unknown one (what: its number among the chunk's unknown keywords), a third texture coordinate, a
// vertex colour's alpha, a face too large to cut.
enum
{
    KRO_NOTE_STATEMENT,
    KRO_NOTE_UNKNOWN,
    KRO_NOTE_WEIGHT,
    KRO_NOTE_ALPHA,
    KRO_NOTE_LARGE
};

struct _KROfullnote
{
    int kind;
    GLuint what;
    GLuint line;
    GLuint count;
};

// A face too large to cut, which the rounds can judge only once every vertex is read.
struct _KROfulllarge
{
    GLuint face, line;
};

// A range of the file that one thread reads: the statements that begin in [from, to). Lines are
// counted from the chunk's start; the join knows where the chunk's lines begin.
struct _KROfullchunk
{
    const char* from;
    const char* to;
    const char* stop;     // where the fill round stops: to, or the statement the count refused
    const char* ended[2]; // where each round's last statement ended

    GLuint counts[KRO_FULL_KINDS];
    GLuint base[KRO_FULL_KINDS];
    GLuint lines;     // the line ends the count round passed
    GLuint firstline; // the lines before from

    _KROfullmark* marks;
    size_t markcount, markroom;
    _KROfulltable objects, groupsets, materials, libraries, unknowns;
    _KROfullnote* notes;
    size_t notecount, noteroom;
    _KROfulllarge* large;
    size_t largecount, largeroom;

    // The first refusal met, its line from the chunk's start and its text; whether it is the chunk's
    // one unknown statement too many (which the join weighs against the whole file's).
    bool refused, toomany;
    GLuint refusedline;
    char refusal[224];
    size_t memory; // bytes that could not be had, 0 when none ran short
    bool fault;    // the rounds did not meet the same statements: read again as one chunk

    bool colours, weights; // the fill met a vertex with colours, with a weight
    bool ahead;            // the one pass met an index ahead of what it had read
    GLuint highest[3];     // the one pass: the highest item index named, by kind
};

// The read: the text, the chunks and the arrays they fill. In the one pass the arrays grow (room
// holds their capacity by kind); over chunks they are allocated once at their exact sizes.
struct _KROfullread
{
    const char* path;
    const char* text;
    const char* end;
    size_t size;
    bool file; // the text maps the file, whose pages may be released

    _KROfullchunk* chunks;
    size_t chunkcount;
    bool once;
    GLuint totals[KRO_FULL_KINDS]; // from each kind's origin: the next slot after the last
    GLuint room[KRO_FULL_KINDS];

    GLfloat* vertices;
    GLfloat* texcoords;
    GLfloat* normals;
    GLfloat* colours;
    GLfloat* weights;
    uint64_t* colourbits; // over chunks: the vertices that gave colours, and weights
    uint64_t* weightbits;
    _KROtriangle* triangles;
    GLuint* facetriangles;
    GLuint* linestart;
    GLuint* linecorners;
    GLuint* pointstart;
    GLuint* points;

    // The faces cut by ear clipping, in the one pass as they are met, over chunks by the cutting steps.
    GLuint polygoncount, polygonroom;
    GLuint* polygonfaces;
    GLuint* polygonstart;
    GLuint* polygoncorners;
    size_t cornercount, cornerroom;

    // A failure outside the chunks: memory (the bytes), or a refusal with its line (0: none).
    size_t memory;
    bool refused;
    GLuint refusedline;
    char refusal[224];
};

// One thread's pass over one chunk, handed down to each statement.
struct _KROfullpass
{
    _KROfullread* read;
    _KROfullchunk* chunk;
    const char* end; // the text's end
    GLuint slot[KRO_FULL_KINDS];
    GLuint limit[KRO_FULL_KINDS]; // over chunks: where the chunk's slots end
    GLuint bound[3];              // over chunks: the items of each kind in the file
    GLuint line;                  // the line ends passed
    GLuint at;                    // the line of the statement being read (from 1)
    const char* statement;        // where it begins
    const char* dropped;          // pages before this have been released
    bool stop;
    bool counting; // the count round
    bool joined;   // the statement being read is one of joined lines, in the pass's buffer

    char* join; // a statement whose lines a backslash joins, joined
    size_t joinroom;
    char* name; // a name being put together
    size_t nameroom;
    GLuint* corners; // a large face's corners, three numbers each
    size_t cornerroom;
    void* ears; // a large face's ear clipping
    size_t earroom;

    // The one pass's faces waiting to be cut, oldest first from head: their vertices were asked for when
    // they were read, so that each is in the cache by the time it is judged.
    GLuint pendingface[KRO_FULL_PENDING], pendingfirst[KRO_FULL_PENDING], pendingcorners[KRO_FULL_PENDING];
    GLuint pendingvertices[KRO_FULL_PENDING][KRO_FULL_KEPT]; // a small face's vertices
    GLuint pendinghead, pendingcount;
    GLuint lastvertex; // the first vertex of the face of more than three corners read last
};

// What a statement returns when it goes on past a line end (a backslash ends the line): the caller
// joins its lines and reads it again.
static const char kroFullGoesOnMark[1] = "";
static const char* const kroFullGoesOn = kroFullGoesOnMark;

// ---- Refusals and memory ----------------------------------------------------------------------------------

// The first refusal of the chunk. The fill and the one pass stop there; the count round goes on
// counting the items to the chunk's end (an index before the refusal may name one after it), but notes
// no more names. A later line never replaces an earlier one.
static void kroFullRefuse(_KROfullpass* pass, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void kroFullRefuse(_KROfullpass* pass, const char* format, ...)
{
    _KROfullchunk* chunk = pass->chunk;
    if (!pass->counting)
        pass->stop = true;
    if (chunk->refused && chunk->refusedline <= pass->at)
        return;
    if (pass->counting)
        chunk->stop = pass->statement;
    chunk->refused = true;
    chunk->toomany = false;
    chunk->refusedline = pass->at;
    va_list args;
    va_start(args, format);
    vsnprintf(chunk->refusal, sizeof chunk->refusal, format, args);
    va_end(args);
}

static void kroFullShort(_KROfullpass* pass, size_t count, size_t size)
{
    pass->chunk->memory = count > SIZE_MAX / (size ? size : 1) ? SIZE_MAX : count * size > 0 ? count * size
                                                                                             : 1;
    pass->stop = true;
}

// A block for the pass, or null with the pass stopped for want of memory.
static void* kroFullAlloc(_KROfullpass* pass, size_t count, size_t size, bool zero)
{
    void* block = kroTryAlloc(count, size, zero);
    if (!block)
        kroFullShort(pass, count, size);
    return block;
}

// Room for count bytes in a buffer of the pass that keeps growing; false with the pass stopped.
static bool kroFullBuffer(_KROfullpass* pass, void** buffer, size_t* room, size_t count)
{
    if (count <= *room)
        return true;
    size_t want = *room ? 2 * *room : 256;
    while (want < count)
        want *= 2;
    void* grown = kroTryRealloc(*buffer, want, 1);
    if (!grown)
    {
        kroFullShort(pass, want, 1);
        return false;
    }
    *buffer = grown;
    *room = want;
    return true;
}

// An array of records of a chunk or the read, grown by doubling; false when memory ran out.
static bool kroFullGrowList(void** list, size_t* room, size_t count, size_t size)
{
    if (count < *room)
        return true;
    size_t want = *room ? 2 * *room : 16;
    void* grown = kroTryRealloc(*list, want, size);
    if (!grown)
        return false;
    *list = grown;
    *room = want;
    return true;
}

// ---- Tables of strings ------------------------------------------------------------------------------------

static size_t kroFullHash(const char* s, size_t n)
{
    uint64_t h = 14695981039346656037u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ (unsigned char)s[i]) * 1099511628211u;
    return (size_t)h;
}

static void kroFullFreeTable(_KROfulltable* table)
{
    free(table->text);
    free(table->entries);
    free(table->slots);
    memset(table, 0, sizeof *table);
}

static inline const char* kroFullText(const _KROfulltable* table, GLuint number)
{
    return table->text + table->entries[number - 1].at;
}

static inline size_t kroFullLength(const _KROfulltable* table, GLuint number)
{
    return table->entries[number - 1].length;
}

// The slot where the string is, or the free one where it would go.
static GLuint* kroFullSlot(const _KROfulltable* table, const char* s, size_t n)
{
    size_t mask = table->slotcount - 1;
    for (size_t i = kroFullHash(s, n) & mask;; i = (i + 1) & mask)
    {
        GLuint* slot = &table->slots[i];
        if (!*slot)
            return slot;
        const _KROfullentry* e = &table->entries[*slot - 1];
        if (e->length == n && memcmp(table->text + e->at, s, n) == 0)
            return slot;
    }
}

// The string's number (from 1), or 0 when the table does not hold it.
static GLuint kroFullFind(const _KROfulltable* table, const char* s, size_t n)
{
    return table->slotcount ? *kroFullSlot(table, s, n) : 0;
}

// The string's number, added when new (met on line, counted once more either way); 0 when memory ran
// out, with *bytes what was asked.
static GLuint kroFullAdd(_KROfulltable* table, const char* s, size_t n, GLuint line, size_t* bytes)
{
    if (table->slotcount)
    {
        GLuint* slot = kroFullSlot(table, s, n);
        if (*slot)
        {
            table->entries[*slot - 1].count++;
            return *slot;
        }
    }
    if (2 * ((size_t)table->count + 1) > table->slotcount)
    {
        size_t slotcount = table->slotcount ? 2 * table->slotcount : 16;
        GLuint* slots = (GLuint*)kroTryAlloc(slotcount, sizeof(GLuint), true);
        if (!slots)
        {
            *bytes = slotcount * sizeof(GLuint);
            return 0;
        }
        free(table->slots);
        table->slots = slots;
        table->slotcount = slotcount;
        for (GLuint i = 0; i < table->count; i++)
            *kroFullSlot(table, table->text + table->entries[i].at, table->entries[i].length) = i + 1;
    }
    size_t room = table->capacity;
    if (!kroFullGrowList((void**)&table->entries, &room, table->count, sizeof(_KROfullentry)))
    {
        *bytes = 2 * room * sizeof(_KROfullentry);
        return 0;
    }
    table->capacity = (GLuint)room;
    if (table->used + n + 1 > table->room)
    {
        size_t want = table->room ? 2 * table->room : 256;
        while (want < table->used + n + 1)
            want *= 2;
        char* grown = (char*)kroTryRealloc(table->text, want, 1);
        if (!grown)
        {
            *bytes = want;
            return 0;
        }
        table->text = grown;
        table->room = want;
    }
    memcpy(table->text + table->used, s, n);
    table->text[table->used + n] = '\0';
    table->entries[table->count] = {table->used, n, line, 1};
    table->used += n + 1;
    table->count++;
    *kroFullSlot(table, s, n) = table->count;
    return table->count;
}

// The same in a pass: a failure stops it for want of memory.
static GLuint kroFullAddName(_KROfullpass* pass, _KROfulltable* table, const char* s, size_t n)
{
    size_t bytes = 0;
    GLuint number = kroFullAdd(table, s, n, pass->at, &bytes);
    if (!number)
        kroFullShort(pass, bytes, 1);
    return number;
}

// ---- Text ---------------------------------------------------------------------------------------------------

// A blank other than the line end.
static inline bool kroFullBlank(unsigned char c)
{
    return c != '\n' && kroSpace(c);
}

// A byte that no text holds: a control character other than a blank, or DEL.
static inline bool kroFullBinary(unsigned char c)
{
    return (c < ' ' && !kroSpace(c)) || c == 0x7f;
}

static bool kroFullHasBinary(const char* p, const char* q)
{
    for (; p < q; p++)
        if (kroFullBinary(*p))
            return true;
    return false;
}

// The end of the word that begins at p.
static inline const char* kroFullWordEnd(const char* p, const char* end)
{
    while (p < end && !kroSpace(*p))
        p++;
    return p;
}

// Whether the backslash at p ends its line, so that the next line goes on with the statement: only
// blanks follow it up to the line end (or the text's end). In a statement whose lines are joined
// already, a backslash that the blanks of a join now follow is one of its characters.
static inline bool kroFullContinues(const _KROfullpass* pass, const char* p, const char* end)
{
    if (pass->joined)
        return false;
    for (p++; p < end && *p != '\n'; p++)
        if (!kroFullBlank(*p))
            return false;
    return true;
}

// Whether the word [p, q) ends with a backslash that ends its line.
static inline bool kroFullWordGoesOn(const _KROfullpass* pass, const char* p, const char* q, const char* end)
{
    return q > p && q[-1] == '\\' && kroFullContinues(pass, q - 1, end);
}

// Past the rest of the statement: its line and every line a backslash at the end of the one before
// joins to it.
static const char* kroFullSkip(_KROfullpass* pass, const char* p, const char* end)
{
    for (;;)
    {
        const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
        if (!eol)
            return end;
        const char* q = eol;
        while (q > p && kroFullBlank(q[-1]))
            q--;
        pass->line++;
        if (!(q > p && q[-1] == '\\') || pass->joined)
            return eol + 1;
        p = eol + 1;
    }
}

// Past a comment line: a comment ends at its line end, whatever ends the line.
static inline const char* kroFullSkipComment(_KROfullpass* pass, const char* p, const char* end)
{
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    if (!eol)
        return end;
    pass->line++;
    return eol + 1;
}

// The statement from p with its lines joined into the pass's buffer: each backslash that ends a line,
// the blanks after it and the line end become blanks, and the buffer ends with the statement's own line
// end (when it has one). *bufend receives the buffer's end and *after where the text goes on. Null when
// memory ran out.
static const char* kroFullJoin(_KROfullpass* pass, const char* p, const char* end, const char** bufend, const char** after)
{
    size_t n = 0;
    for (;;)
    {
        if (n + 2 > pass->joinroom && !kroFullBuffer(pass, (void**)&pass->join, &pass->joinroom, n + 2))
            return nullptr;
        if (p == end)
            break;
        char c = *p;
        if (c == '\\' && kroFullContinues(pass, p, end))
        {
            for (; p < end && *p != '\n'; p++)
            {
                if (n + 2 > pass->joinroom && !kroFullBuffer(pass, (void**)&pass->join, &pass->joinroom, n + 2))
                    return nullptr;
                pass->join[n++] = ' ';
            }
            if (p < end)
            {
                pass->join[n++] = ' ';
                p++;
                pass->line++;
            }
            continue;
        }
        pass->join[n++] = c;
        p++;
        if (c == '\n')
            break;
    }
    *bufend = pass->join + n;
    *after = p;
    return pass->join;
}

// A word of the file for a message: at most 40 characters, anything but printable ones as "?".
static const char* kroFullShow(const char* p, const char* q, char* shown)
{
    size_t n = (size_t)(q - p) > 40 ? 40 : (size_t)(q - p);
    for (size_t i = 0; i < n; i++)
        shown[i] = (unsigned char)p[i] < ' ' || (unsigned char)p[i] >= 0x7f ? '?' : p[i];
    strcpy(shown + n, (size_t)(q - p) > 40 ? "..." : "");
    return shown;
}

// The next word of a statement that reads word by word, past the blanks before it; null at the
// statement's end (the line end, a comment or the text's end), with *after then the cursor past it.
static inline const char* kroFullNextWord(_KROfullpass* pass, const char* p, const char* end, const char** after)
{
    while (p < end && kroFullBlank(*p))
        p++;
    if (p == end)
    {
        *after = p;
        return nullptr;
    }
    if (*p == '\n')
    {
        pass->line++;
        *after = p + 1;
        return nullptr;
    }
    if (*p == '#')
    {
        *after = kroFullSkip(pass, p, end);
        return nullptr;
    }
    return p;
}

// ---- Numbers and indices ------------------------------------------------------------------------------------

// One number, the word at p (not a blank): as the readers' scanner reads it, and only when the scanner
// and strtof both take the whole word, so that "1.5.5", "3.1+e2" and "1e" are not numbers. Returns the
// word's end, or null.
static inline const char* kroFullNumber(const char* p, const char* end, GLfloat* value)
{
    bool got;
    const char* q = kroScanFloat(p, end, value, &got);
    if (!got || (q < end && !kroSpace(*q)))
        return nullptr;
    unsigned char last = (unsigned char)q[-1];
    if ((last >= '0' && last <= '9') || last == '.')
        return q;
    // Ending in a letter or a sign, a word may be one the scanner takes as "%f" does (an exponent
    // without digits) but strtof does not.
    char copy[256];
    size_t n = (size_t)(q - p);
    if (n >= sizeof copy)
        return nullptr;
    memcpy(copy, p, n);
    copy[n] = '\0';
    char* after;
    strtof(copy, &after);
    return after == copy + n ? q : nullptr;
}

// The value of a run of more than ten digits: only leading zeros let it fit in 32 bits; anything larger
// is 2^32, which no index fits.
static __attribute__((noinline)) uint64_t kroFullLongIndex(const char* p, const char* q)
{
    while (q - p > 1 && *p == '0')
        p++;
    if (q - p > 10)
        return (uint64_t)UINT32_MAX + 1;
    uint64_t m = 0;
    for (; p < q; p++)
        m = m * 10 + (uint64_t)(*p - '0');
    return m > UINT32_MAX ? (uint64_t)UINT32_MAX + 1 : m;
}

// An index as written: an optional sign and decimal digits. *magnitude is 2^32 for a value past 32 bits,
// which no index fits. Null when there is no digit. The digits of a corner index are the most of any
// file's bytes: where eight bytes are left, up to eight are read with a test of their own for each
// position and no end test, which the branch predictor learns for a file's usual index lengths, so that
// the next corner's read begins at once (bit masks over a word of the text made each read wait on their
// arithmetic instead).
static inline const char* kroFullIndex(const char* p, const char* end, bool* negative, uint64_t* magnitude)
{
    *negative = false;
    if (p < end && (*p == '-' || *p == '+'))
    {
        *negative = *p == '-';
        p++;
    }
    const char* digits = p;
    uint64_t m = 0, d;
    if (end - p >= 8)
    {
        unsigned n = 0;
#pragma GCC unroll 8
        for (; n < 8; n++)
        {
            d = (uint64_t)(unsigned char)p[n] - '0';
            if (d > 9)
                break;
            m = m * 10 + d;
        }
        if (n < 8)
        {
            *magnitude = m;
            return n ? p + n : nullptr;
        }
        p += 8;
    }
    while (p < end && (d = (uint64_t)(unsigned char)*p - '0') <= 9)
    {
        m = m * 10 + d;
        p++;
    }
    if (p - digits > 10)
        m = kroFullLongIndex(digits, p);
    *magnitude = m;
    return p == digits ? nullptr : p;
}

static const char* const kroFullItemNames[3] = {"vertex", "texture coordinate", "normal"};
static const char* const kroFullItemPlurals[3] = {"vertices", "texture coordinates", "normals"};

// The item an index names: negative ones count back from the last item read. Over chunks every count is
// known and a positive index is checked against it; in the one pass one ahead of what was read is taken
// and checked at the end. 0 after a refusal.
static __attribute__((noinline)) GLuint kroFullResolveSlow(_KROfullpass* pass, int kind, const char* written, const char* end, bool negative, uint64_t magnitude, int round)
{
    GLuint slot = pass->slot[kind];
    if (magnitude > UINT32_MAX)
    {
        // The index as written: its sign and digits.
        const char* q = written + (*written == '-' || *written == '+');
        while (q < end && *q >= '0' && *q <= '9')
            q++;
        char shown[48];
        kroFullRefuse(pass, "%s index %s does not fit in 32 bits", kroFullItemNames[kind], kroFullShow(written, q, shown));
    }
    else if (magnitude == 0)
        kroFullRefuse(pass, "%s index 0 names no %s (indices count from 1)", kroFullItemNames[kind], kroFullItemNames[kind]);
    else if (negative)
    {
        if (magnitude < slot)
            return slot - (GLuint)magnitude;
        kroFullRefuse(pass, "%s index -%llu reaches no %s (%u before this line)", kroFullItemNames[kind],
                      (unsigned long long)magnitude, kroFullItemNames[kind], slot - 1);
    }
    else if (round == KRO_FULL_FILL)
    {
        GLuint total = pass->bound[kind];
        if (magnitude <= total)
            return (GLuint)magnitude;
        kroFullRefuse(pass, "%s index %llu reaches no %s (the file has %u)", kroFullItemNames[kind],
                      (unsigned long long)magnitude, kroFullItemNames[kind], total);
    }
    else
    {
        if (magnitude >= slot)
        {
            if (magnitude > kroFullMax)
            {
                // No file can hold so many: the two rounds give the message with the count.
                pass->chunk->ahead = true;
                pass->chunk->fault = true;
                pass->stop = true;
                return 0;
            }
            pass->chunk->ahead = true;
            if ((GLuint)magnitude > pass->chunk->highest[kind])
                pass->chunk->highest[kind] = (GLuint)magnitude;
        }
        return (GLuint)magnitude;
    }
    return 0;
}

// The usual index, in range, at once: one comparison each way; the rest go to the slow way.
static inline GLuint kroFullResolve(_KROfullpass* pass, int kind, const char* written, const char* end, bool negative, uint64_t magnitude, int round)
{
    GLuint slot = pass->slot[kind];
    if (negative)
    {
        if (magnitude - 1 < (uint64_t)slot - 1)
            return slot - (GLuint)magnitude;
    }
    else if (magnitude - 1 < (round == KRO_FULL_FILL ? (uint64_t)pass->bound[kind] : (uint64_t)slot - 1))
        return (GLuint)magnitude;
    return kroFullResolveSlow(pass, kind, written, end, negative, magnitude, round);
}

// Why the word at p is not what the statement takes: it goes on to the next line (kroFullGoesOn), it
// holds bytes no text holds, or it is malformed. Returns null after the refusal.
static const char* kroFullBadWord(_KROfullpass* pass, const char* p, const char* end, const char* what)
{
    const char* q = kroFullWordEnd(p, end);
    if (kroFullWordGoesOn(pass, p, q, end))
        return kroFullGoesOn;
    char shown[48];
    if (kroFullHasBinary(p, q))
        kroFullRefuse(pass, "not an OBJ text file (binary data)");
    else
        kroFullRefuse(pass, "malformed %s \"%s\"", what, kroFullShow(p, q, shown));
    return nullptr;
}

// ---- Growing arrays of the one pass -------------------------------------------------------------------------

// An array of the one pass grown to capacity items of size bytes from old items; the spare entry 0 of
// an item array is zeroed when it is first made.
static void* kroFullGrowArray(_KROfullpass* pass, void* array, size_t old, size_t capacity, size_t size, bool spare)
{
    void* grown = kroTryRealloc(array, capacity, size);
    if (!grown)
    {
        kroFullShort(pass, capacity, size);
        return nullptr;
    }
    if (spare && old == 0)
        memset(grown, 0, size);
    kroAdviseHuge(grown, capacity * size);
    return grown;
}

// Room for need more items of the kind from its next slot. Over chunks the arrays have their exact
// sizes: going past the chunk's count is a fault (the rounds read the chunk differently). In the one
// pass the kind's arrays grow, starting at an eighth of the file's bytes, about what a large file's
// arrays come to, so that they seldom move.
static __attribute__((noinline)) bool kroFullGrowRoom(_KROfullpass* pass, int kind, GLuint need, int round)
{
    GLuint slot = pass->slot[kind];
    if (round == KRO_FULL_FILL)
    {
        pass->chunk->fault = true;
        pass->stop = true;
        return false;
    }
    if ((uint64_t)slot + need > kroFullMax)
    {
        kroFullRefuse(pass, "too many %s", kroFullKindNames[kind]);
        return false;
    }
    _KROfullread* read = pass->read;
    GLuint room = read->room[kind];
    if ((uint64_t)slot + need < room)
        return true;
    // The largest item of each kind, which sizes its first block.
    static const size_t sizes[KRO_FULL_KINDS] = {12, 8, 12, 4, sizeof(_KROtriangle), 4, 4, 8, 4, 4};
    size_t capacity = room ? 2 * (size_t)room : read->size / 8 / sizes[kind];
    capacity = kroHugeCount(capacity > 1024 ? capacity : 1024, sizes[kind]);
    while (capacity < (size_t)slot + need + 1)
        capacity *= 2;
    if (capacity > (size_t)kroFullMax + 1)
        capacity = (size_t)kroFullMax + 1;
    bool ok = true;
    switch (kind)
    {
    case KRO_FULL_VERTEX:
        ok = (read->vertices = (GLfloat*)kroFullGrowArray(pass, read->vertices, room, capacity, 3 * sizeof(GLfloat), true));
        if (ok && read->colours)
            ok = (read->colours = (GLfloat*)kroFullGrowArray(pass, read->colours, room, capacity, 3 * sizeof(GLfloat), true));
        if (ok && read->weights)
            ok = (read->weights = (GLfloat*)kroFullGrowArray(pass, read->weights, room, capacity, sizeof(GLfloat), true));
        break;
    case KRO_FULL_TEXCOORD:
        ok = (read->texcoords = (GLfloat*)kroFullGrowArray(pass, read->texcoords, room, capacity, 2 * sizeof(GLfloat), true));
        break;
    case KRO_FULL_NORMAL:
        ok = (read->normals = (GLfloat*)kroFullGrowArray(pass, read->normals, room, capacity, 3 * sizeof(GLfloat), true));
        break;
    case KRO_FULL_FACE:
        if (read->facetriangles)
            ok = (read->facetriangles = (GLuint*)kroFullGrowArray(pass, read->facetriangles, room, capacity, sizeof(GLuint), false));
        break;
    case KRO_FULL_TRIANGLE:
        ok = (read->triangles = (_KROtriangle*)kroFullGrowArray(pass, read->triangles, room, capacity, sizeof(_KROtriangle), false));
        break;
    case KRO_FULL_LINE:
        ok = (read->linestart = (GLuint*)kroFullGrowArray(pass, read->linestart, room, capacity, sizeof(GLuint), false));
        break;
    case KRO_FULL_LINECORNER:
        ok = (read->linecorners = (GLuint*)kroFullGrowArray(pass, read->linecorners, room, capacity, 2 * sizeof(GLuint), false));
        break;
    case KRO_FULL_POINTS:
        ok = (read->pointstart = (GLuint*)kroFullGrowArray(pass, read->pointstart, room, capacity, sizeof(GLuint), false));
        break;
    case KRO_FULL_POINT:
        ok = (read->points = (GLuint*)kroFullGrowArray(pass, read->points, room, capacity, sizeof(GLuint), false));
        break;
    default:
        break;
    }
    if (!ok)
        return false;
    read->room[kind] = (GLuint)capacity;
    return true;
}

// The usual case at once: room left (in the one pass, with one entry to spare for the arrays that end
// with one more).
static inline bool kroFullRoom(_KROfullpass* pass, int kind, GLuint need, int round)
{
    GLuint slot = pass->slot[kind];
    if (round == KRO_FULL_FILL ? need <= pass->limit[kind] - slot && slot <= pass->limit[kind]
                               : (uint64_t)slot + need < pass->read->room[kind])
        return true;
    return kroFullGrowRoom(pass, kind, need, round);
}

// ---- Items ----------------------------------------------------------------------------------------------------

// The numbers of an item's statement, at most max of them, up to its line end or a comment; returns the
// cursor after the statement, kroFullGoesOn, or null after a refusal.
static inline const char* kroFullNumbers(_KROfullpass* pass, const char* p, const char* end, GLfloat* values, int max, int* count, int kind)
{
    const char* after;
    int n = 0;
    while ((p = kroFullNextWord(pass, p, end, &after)))
    {
        const char* q = n < max ? kroFullNumber(p, end, &values[n]) : nullptr;
        if (!q)
        {
            const char* w = kroFullWordEnd(p, end);
            if (kroFullWordGoesOn(pass, p, w, end))
                return kroFullGoesOn;
            if (n == max && !kroFullHasBinary(p, w))
            {
                kroFullRefuse(pass, "too many numbers for a %s (at most %d)", kroFullItemNames[kind], max);
                return nullptr;
            }
            return kroFullBadWord(pass, p, end, "number");
        }
        n++;
        p = q;
    }
    *count = n;
    return after;
}

// Marks vertex slot in one of the bitmaps over chunks, whose words neighbouring chunks may share.
static inline void kroFullSetBit(uint64_t* bits, GLuint slot)
{
    __atomic_fetch_or(&bits[slot >> 6], (uint64_t)1 << (slot & 63), __ATOMIC_RELAXED);
}

static void kroFullNote(_KROfullpass* pass, int kind, GLuint what);

// The one pass's first vertex with colours or a weight: the array, with every vertex before it holding 1.
static GLfloat* kroFullExtra(_KROfullpass* pass, GLfloat** array, int numbers)
{
    _KROfullread* read = pass->read;
    size_t room = read->room[KRO_FULL_VERTEX];
    GLfloat* made = (GLfloat*)kroFullAlloc(pass, room, numbers * sizeof(GLfloat), false);
    if (!made)
        return nullptr;
    kroAdviseHuge(made, room * numbers * sizeof(GLfloat));
    for (int k = 0; k < numbers; k++)
        made[k] = 0;
    for (size_t i = numbers; i < (size_t)pass->slot[KRO_FULL_VERTEX] * numbers; i++)
        made[i] = 1;
    *array = made;
    return made;
}

// "v", "vt", "vn": the count round counts the item; the fill reads its numbers into its slot.
static __attribute__((noinline)) const char* kroFullItem(_KROfullpass* pass, const char* p, const char* end, int kind, int round)
{
    if (round == KRO_FULL_COUNT)
    {
        if (pass->slot[kind] >= kroFullMax)
        {
            kroFullRefuse(pass, "too many %s", kroFullItemPlurals[kind]);
            pass->stop = true;
            return nullptr;
        }
        pass->slot[kind]++;
        return kroFullSkip(pass, p, end);
    }
    _KROfullread* read = pass->read;
    GLfloat x[7];
    int n = kind == KRO_FULL_TEXCOORD ? 2 : 3;
    // The usual line at once: its numbers, each a word that ends in a digit (which strtof takes whole
    // too), then its end. Any other is read again the careful way.
    const char* q = kroScanLineWords(p, end, x, n);
    if (q)
    {
        pass->line++;
        p = q + 1;
    }
    else
    {
        static const int most[3] = {7, 3, 3};
        p = kroFullNumbers(pass, p, end, x, most[kind], &n, kind);
        if (!p || p == kroFullGoesOn)
            return p;
    }
    if (kind == KRO_FULL_VERTEX && n != 3 && n != 4 && n != 6 && n != 7)
    {
        kroFullRefuse(pass, "a vertex takes 3, 4, 6 or 7 numbers, not %d", n);
        return nullptr;
    }
    if (kind == KRO_FULL_TEXCOORD && n == 0)
    {
        kroFullRefuse(pass, "a texture coordinate takes 1 to 3 numbers, not 0");
        return nullptr;
    }
    if (kind == KRO_FULL_NORMAL && n != 3)
    {
        kroFullRefuse(pass, "a normal takes 3 numbers, not %d", n);
        return nullptr;
    }
    if (!kroFullRoom(pass, kind, 1, round))
        return nullptr;
    GLuint slot = pass->slot[kind]++;
    if (kind == KRO_FULL_VERTEX)
    {
        GLfloat* v = read->vertices + 3 * (size_t)slot;
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
        if (n == 4)
        {
            if (round == KRO_FULL_ONCE && !read->weights && !kroFullExtra(pass, &read->weights, 1))
                return nullptr;
            read->weights[slot] = x[3];
            pass->chunk->weights = true;
            if (round == KRO_FULL_FILL)
                kroFullSetBit(read->weightbits, slot);
        }
        else if (round == KRO_FULL_ONCE && read->weights)
            read->weights[slot] = 1;
        if (n >= 6)
        {
            if (round == KRO_FULL_ONCE && !read->colours && !kroFullExtra(pass, &read->colours, 3))
                return nullptr;
            GLfloat* c = read->colours + 3 * (size_t)slot;
            c[0] = x[3];
            c[1] = x[4];
            c[2] = x[5];
            pass->chunk->colours = true;
            if (round == KRO_FULL_FILL)
                kroFullSetBit(read->colourbits, slot);
            if (n == 7 && x[6] != 1)
                kroFullNote(pass, KRO_NOTE_ALPHA, 0);
        }
        else if (round == KRO_FULL_ONCE && read->colours)
        {
            GLfloat* c = read->colours + 3 * (size_t)slot;
            c[0] = c[1] = c[2] = 1;
        }
    }
    else if (kind == KRO_FULL_TEXCOORD)
    {
        GLfloat* t = read->texcoords + 2 * (size_t)slot;
        t[0] = x[0];
        t[1] = n >= 2 ? x[1] : 0;
        if (n == 3 && x[2] != 0)
            kroFullNote(pass, KRO_NOTE_WEIGHT, 0);
    }
    else
    {
        GLfloat* v = read->normals + 3 * (size_t)slot;
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
    }
    return p;
}

// ---- Faces, lines and points ----------------------------------------------------------------------------------

// The words of the line from p, eight bytes at a time, when the line holds no comment, no backslash and
// no control character but blanks: *count receives them and the result is the cursor after the line
// end. Null for any other line, or where eight bytes are not left: the careful way then counts. A byte
// above the space is part of a word; a word begins where the byte before it is not.
static inline const char* kroFullCountPlain(const char* p, const char* end, GLuint* count)
{
    const uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    GLuint words = 0;
    uint64_t before = highs; // as if a word ran up to p: the keyword does
    for (; end - p >= 8; p += 8)
    {
        uint64_t w;
        memcpy(&w, p, 8);
        // Bytes equal to '\n', '#' or '\\', or below the space other than '\t' and '\r'.
        uint64_t newline = w ^ (ones * '\n'), hash = w ^ (ones * '#'), slash = w ^ (ones * '\\');
        uint64_t special = ((newline - ones) & ~newline) | ((hash - ones) & ~hash) | ((slash - ones) & ~slash);
        uint64_t in = (((w & 0x7f7f7f7f7f7f7f7fu) + 0x5f5f5f5f5f5f5f5fu) | w) & highs;
        uint64_t tab = w ^ (ones * '\t'), cr = w ^ (ones * '\r'), space = w ^ (ones * ' ');
        uint64_t blank = ((tab - ones) & ~tab) | ((cr - ones) & ~cr) | ((space - ones) & ~space);
        uint64_t stop = special & highs;
        if (stop)
        {
            // The first such byte ends the line here when it is its end and nothing odd came before.
            int at = __builtin_ctzll(stop) >> 3;
            uint64_t below = at ? ~(uint64_t)0 >> (64 - 8 * at) : 0;
            if (p[at] != '\n' || ((~in & ~blank & highs) & below))
                return nullptr;
            in &= below;
            words += (GLuint)((((in & ~((in << 8) | (before >> 56))) >> 7) * ones) >> 56);
            *count = words;
            return p + at + 1;
        }
        if (~in & ~blank & highs)
            return nullptr;
        words += (GLuint)((((in & ~((in << 8) | (before >> 56))) >> 7) * ones) >> 56);
        before = in;
    }
    return nullptr;
}

// How the count round takes an element's statement: its words, up to its end or a comment, and the
// lines a backslash joins. A backslash word that ends a line is not a corner.
static const char* kroFullCountWords(_KROfullpass* pass, const char* p, const char* end, GLuint* count)
{
    const char* plain = kroFullCountPlain(p, end, count);
    if (plain)
    {
        pass->line++;
        return plain;
    }
    GLuint n = 0;
    bool comment = false;
    for (;;)
    {
        while (p < end && kroFullBlank(*p))
            p++;
        if (p == end)
            break;
        if (*p == '\n')
        {
            const char* q = p;
            while (q > pass->statement && kroFullBlank(q[-1]))
                q--;
            pass->line++;
            p++;
            if (q > pass->statement && q[-1] == '\\' && !pass->joined)
                continue;
            break;
        }
        if (*p == '#')
            comment = true;
        const char* w = kroFullWordEnd(p, end);
        if (!comment && !(w - p == 1 && *p == '\\' && kroFullContinues(pass, p, end)))
            n++;
        p = w;
    }
    *count = n;
    return p;
}

// What kroFullCorner returns for a word that is no corner of the shape asked for.
static const char kroFullBadMark[1] = "";
static const char* const kroFullBad = kroFullBadMark;

// One corner of a face, line or point: "v", "v/vt", "v/vt/vn" or "v//vn", as far as shape allows (1:
// vertex only, 2: with a texture coordinate, 3: any). Returns the word's end, kroFullBad where the word
// is no such corner, or null after a refusal of an index.
static inline const char* kroFullCorner(_KROfullpass* pass, const char* p, const char* end, int shape, GLuint* corner, int round)
{
    bool negative;
    uint64_t magnitude;
    const char* q = kroFullIndex(p, end, &negative, &magnitude);
    if (!q)
        return kroFullBad;
    if (q == end || kroSpace(*q))
    {
        corner[1] = corner[2] = 0;
        return (corner[0] = kroFullResolve(pass, KRO_FULL_VERTEX, p, end, negative, magnitude, round)) ? q : nullptr;
    }
    if (*q != '/' || shape == 1)
        return kroFullBad;
    bool tnegative = false, nnegative = false;
    uint64_t tmagnitude = 0, nmagnitude = 0;
    const char* tat = nullptr;
    const char* nat = nullptr;
    q++;
    if (q < end && *q == '/')
    {
        nat = q + 1;
        if (shape == 2 || !(q = kroFullIndex(nat, end, &nnegative, &nmagnitude)))
            return kroFullBad;
    }
    else
    {
        tat = q;
        if (!(q = kroFullIndex(tat, end, &tnegative, &tmagnitude)))
            return kroFullBad;
        if (q < end && *q == '/')
        {
            nat = q + 1;
            if (shape == 2 || !(q = kroFullIndex(nat, end, &nnegative, &nmagnitude)))
                return kroFullBad;
        }
    }
    if (q < end && !kroSpace(*q))
        return kroFullBad;
    if (!(corner[0] = kroFullResolve(pass, KRO_FULL_VERTEX, p, end, negative, magnitude, round)))
        return nullptr;
    corner[1] = tat ? kroFullResolve(pass, KRO_FULL_TEXCOORD, tat, end, tnegative, tmagnitude, round) : 0;
    corner[2] = nat ? kroFullResolve(pass, KRO_FULL_NORMAL, nat, end, nnegative, nmagnitude, round) : 0;
    if ((tat && !corner[1]) || (nat && !corner[2]))
        return nullptr;
    return q;
}

// The corners of a face, line or point statement into *corners (three numbers each: the room on the
// stack, or the pass's own for more); returns the cursor after the statement, kroFullGoesOn, or null
// after a refusal.
static inline const char* kroFullCorners(_KROfullpass* pass, const char* p, const char* end, int shape, const char* what,
                                         GLuint** corners, GLuint* count, int round)
{
    GLuint n = 0;
    GLuint* to = *corners;
    const char* after;
    while ((p = kroFullNextWord(pass, p, end, &after)))
    {
        // Past the room on the stack the corners go to the pass's buffer, which grows (and may move).
        bool stack = to != pass->corners;
        if (n >= KRO_FULL_SMALL && (stack || (size_t)(n + 1) * 3 * sizeof(GLuint) > pass->cornerroom))
        {
            if (n >= kroFullMax || !kroFullBuffer(pass, (void**)&pass->corners, &pass->cornerroom, (size_t)(n + 1) * 3 * sizeof(GLuint) * 2))
            {
                if (!pass->stop)
                    kroFullRefuse(pass, "too many corners");
                return nullptr;
            }
            if (stack)
                memcpy(pass->corners, to, (size_t)n * 3 * sizeof(GLuint));
            to = *corners = pass->corners;
        }
        const char* q = kroFullCorner(pass, p, end, shape, to + 3 * (size_t)n, round);
        if (q == kroFullBad)
            return kroFullBadWord(pass, p, end, what);
        if (!q)
            return nullptr;
        n++;
        p = q;
    }
    *count = n;
    return after;
}

// A face of more than three corners read in the one pass: cut by ear clipping where its fan does not
// cover it, the cut noted with the face.
static bool kroFullClipOnce(_KROfullpass* pass, const GLuint* corners, GLuint n, GLuint face, GLuint first, const double* normal);

static bool kroFullCutOnce(_KROfullpass* pass, const GLuint* corners, GLuint n, GLuint face, GLuint first)
{
    double normal[3];
    if (kroFanCovers(pass->read->vertices, corners, n, 3, normal))
        return true;
    return kroFullClipOnce(pass, corners, n, face, first, normal);
}

// The one pass's arrays of cut faces grown to hold need numbers: at first to a size guessed from the file,
// so that a file of many concave faces seldom grows them (room they never use is never touched, and the
// read fits them at its end), then twice as large each time. A guess the system will not give falls
// back to the least start. *got is the new room, or the room that could not be had (null returned).
static void* kroFullCutArray(void* array, size_t room, size_t guess, size_t least, size_t need, size_t* got)
{
    size_t want = room ? 2 * room : least;
    if (!room && guess > least)
        want = guess;
    while (want < need)
        want *= 2;
    void* grown = kroTryRealloc(array, want, sizeof(GLuint));
    if (!grown && !room && want > least)
    {
        for (want = least; want < need;)
            want *= 2;
        grown = kroTryRealloc(array, want, sizeof(GLuint));
    }
    *got = want;
    if (grown)
        kroAdviseHuge(grown, want * sizeof(GLuint));
    return grown;
}

// The same for a face whose fan does not cover it, with the face's normal.
static bool kroFullClipOnce(_KROfullpass* pass, const GLuint* corners, GLuint n, GLuint face, GLuint first, const double* normal)
{
    _KROfullread* read = pass->read;
    if (n > kroFullClipCorners)
    {
        kroFullNote(pass, KRO_NOTE_LARGE, 0);
        return true;
    }
    // A small face's ears go on the stack. Its triangles go straight to the end of the cut faces'
    // corners when there is room; on the stack only when the array must grow first, so that a face
    // the clipping gives up on never grows it.
    double ears[KRO_FULL_SMALL * 4];
    GLuint cut[3 * (KRO_FULL_SMALL - 2)];
    size_t need = read->cornercount + 3 * (size_t)(n - 2);
    bool inplace = need <= read->cornerroom;
    GLuint* positions = inplace ? read->polygoncorners + read->cornercount : cut;
    void* space = ears;
    if (n > KRO_FULL_SMALL || kroEarBytes(n) > sizeof ears)
    {
        // The ears and then the positions, in the pass's buffer.
        size_t bytes = kroEarBytes(n);
        size_t at = (bytes + sizeof(GLuint) - 1) / sizeof(GLuint) * sizeof(GLuint);
        if (!kroFullBuffer(pass, &pass->ears, &pass->earroom, at + 3 * (size_t)(n - 2) * sizeof(GLuint)))
            return false;
        space = pass->ears;
        if (!inplace)
            positions = (GLuint*)((char*)pass->ears + at);
    }
    if (!kroClipEars(read->vertices, corners, n, 3, kroEarPlane(normal), positions, space))
        return true;

    GLuint count = read->polygoncount;
    size_t room = read->polygonroom;
    if (count + 2 > room)
    {
        GLuint* faces = (GLuint*)kroFullCutArray(read->polygonfaces, room, read->size / 256, 64, count + 2, &room);
        if (faces)
            read->polygonfaces = faces;
        GLuint* starts = faces ? (GLuint*)kroTryRealloc(read->polygonstart, room, sizeof(GLuint)) : nullptr;
        if (!starts)
        {
            kroFullShort(pass, room, sizeof(GLuint));
            return false;
        }
        kroAdviseHuge(starts, room * sizeof(GLuint));
        read->polygonstart = starts;
        read->polygonroom = (GLuint)room;
    }
    if (!inplace)
    {
        size_t got;
        GLuint* grown = (GLuint*)kroFullCutArray(read->polygoncorners, read->cornerroom, read->size / 16, 256, need, &got);
        if (!grown)
        {
            kroFullShort(pass, got, sizeof(GLuint));
            return false;
        }
        read->polygoncorners = grown;
        read->cornerroom = got;
        memcpy(read->polygoncorners + read->cornercount, positions, 3 * (size_t)(n - 2) * sizeof(GLuint));
        positions = read->polygoncorners + read->cornercount;
    }
    read->polygonfaces[count] = face;
    read->polygonstart[count] = (GLuint)read->cornercount;
    read->cornercount = need;
    read->polygoncount = count + 1;
    _KROtriangle* t = read->triangles + first;
    for (GLuint k = 0; k < n - 2; k++, t++)
        for (int c = 0; c < 3; c++)
        {
            const GLuint* corner = corners + 3 * (size_t)positions[3 * k + c];
            t->vertexidx[c] = corner[0];
            t->texcoordidx[c] = corner[1];
            t->normalidx[c] = corner[2];
        }
    return true;
}

static void kroFullFanCorners(const _KROtriangle* t, GLuint n, GLuint* corners);

// The oldest face waiting, cut where its fan does not cover it. A small face's fan is judged from the
// vertices kept with it; only one to cut takes its corners from its triangles.
static bool kroFullCutOldest(_KROfullpass* pass)
{
    GLuint i = pass->pendinghead;
    GLuint n = pass->pendingcorners[i], face = pass->pendingface[i], first = pass->pendingfirst[i];
    pass->pendinghead = (i + 1) % KRO_FULL_PENDING;
    pass->pendingcount--;
    double normal[3];
    if (n <= KRO_FULL_KEPT && kroFanCovers(pass->read->vertices, pass->pendingvertices[i], n, 1, normal))
        return true;
    GLuint corners[3 * KRO_FULL_SMALL];
    kroFullFanCorners(pass->read->triangles + first, n, corners);
    if (n <= KRO_FULL_KEPT)
        return kroFullClipOnce(pass, corners, n, face, first, normal);
    return kroFullCutOnce(pass, corners, n, face, first);
}

// Every face waiting, cut in the order read; false when memory ran out.
static bool kroFullCutPending(_KROfullpass* pass)
{
    while (pass->pendingcount)
        if (!kroFullCutOldest(pass))
            return false;
    return true;
}

// Asks for a vertex to be brought into the cache: both ends, as its three floats may straddle two lines.
static inline void kroFullPrefetchVertex(const GLfloat* vertices, GLuint v)
{
    __builtin_prefetch(vertices + 3 * (size_t)v);
    __builtin_prefetch(vertices + 3 * (size_t)v + 2);
}

// A face of the one pass to be cut once its vertices are in the cache: it waits behind the faces before
// it, so that faces are cut in file order. A large face is cut at once, after those waiting.
static bool kroFullCutLater(_KROfullpass* pass, const GLuint* corners, GLuint n, GLuint face, GLuint first)
{
    if (n > KRO_FULL_SMALL)
        return kroFullCutPending(pass) && kroFullCutOnce(pass, corners, n, face, first);
    // A face whose vertices all lie near those of the face before it, as in a file whose faces go along
    // its mesh, finds them in the cache: with none waiting ahead of it, it is cut at once, from its corners
    // as read. Which way a face is cut makes no difference to its triangles, only to how soon.
    GLuint last = pass->lastvertex;
    pass->lastvertex = corners[0];
    if (!pass->pendingcount)
    {
        bool near = true;
        for (GLuint k = 0; k < n; k++)
            near &= corners[3 * k] - last + KRO_FULL_NEAR <= 2 * KRO_FULL_NEAR;
        if (near)
            return kroFullCutOnce(pass, corners, n, face, first);
    }
    for (GLuint k = 0; k < n; k++)
        kroFullPrefetchVertex(pass->read->vertices, corners[3 * k]);
    if (pass->pendingcount == KRO_FULL_PENDING && !kroFullCutOldest(pass))
        return false;
    GLuint i = (pass->pendinghead + pass->pendingcount) % KRO_FULL_PENDING;
    pass->pendingface[i] = face;
    pass->pendingfirst[i] = first;
    pass->pendingcorners[i] = n;
    for (GLuint k = 0; k < n && k < KRO_FULL_KEPT; k++)
        pass->pendingvertices[i][k] = corners[3 * k];
    pass->pendingcount++;
    return true;
}

// "f": the count round counts its corners; the fill reads them and stores the face's fan, which the one
// pass cuts soon after where the fan does not cover the face.
static __attribute__((noinline)) const char* kroFullFace(_KROfullpass* pass, const char* p, const char* end, int round)
{
    _KROfullread* read = pass->read;
    GLuint n;
    if (round == KRO_FULL_COUNT)
    {
        p = kroFullCountWords(pass, p, end, &n);
        GLuint triangles = n >= 2 ? n - 2 : 0;
        if (pass->slot[KRO_FULL_FACE] >= kroFullMax || triangles > kroFullMax - pass->slot[KRO_FULL_TRIANGLE])
        {
            kroFullRefuse(pass, "too many %s", pass->slot[KRO_FULL_FACE] >= kroFullMax ? "faces" : "triangles");
            pass->stop = true;
            return nullptr;
        }
        pass->slot[KRO_FULL_FACE]++;
        pass->slot[KRO_FULL_TRIANGLE] += triangles;
        pass->slot[KRO_FULL_POLYGON] += n > 3;
        return p;
    }
    GLuint small[3 * KRO_FULL_SMALL];
    GLuint* corners = small;
    p = kroFullCorners(pass, p, end, 3, "corner", &corners, &n, round);
    if (!p || p == kroFullGoesOn)
        return p;
    if (n < 3)
    {
        kroFullRefuse(pass, "a face takes at least 3 corners, not %u", n);
        return nullptr;
    }
    if (!kroFullRoom(pass, KRO_FULL_FACE, 1, round) || !kroFullRoom(pass, KRO_FULL_TRIANGLE, n - 2, round))
        return nullptr;
    GLuint face = pass->slot[KRO_FULL_FACE], first = pass->slot[KRO_FULL_TRIANGLE];
    if (round == KRO_FULL_ONCE && n > 3 && !read->facetriangles)
    {
        // The first face that is not a triangle: every face before it was one.
        size_t room = read->room[KRO_FULL_FACE];
        if (!(read->facetriangles = (GLuint*)kroFullAlloc(pass, room, sizeof(GLuint), false)))
            return nullptr;
        kroAdviseHuge(read->facetriangles, room * sizeof(GLuint));
        for (GLuint f = 0; f < face; f++)
            read->facetriangles[f] = f;
    }
    if (read->facetriangles)
        read->facetriangles[face] = first;

    // The fan, with the corners held by value from one triangle to the next.
    _KROtriangle* t = read->triangles + first;
    GLuint a0 = corners[0], a1 = corners[1], a2 = corners[2];
    GLuint b0 = corners[3], b1 = corners[4], b2 = corners[5];
    for (GLuint k = 2; k < n; k++, t++)
    {
        const GLuint* c = corners + 3 * (size_t)k;
        t->vertexidx[0] = a0;
        t->vertexidx[1] = b0;
        t->vertexidx[2] = c[0];
        t->texcoordidx[0] = a1;
        t->texcoordidx[1] = b1;
        t->texcoordidx[2] = c[1];
        t->normalidx[0] = a2;
        t->normalidx[1] = b2;
        t->normalidx[2] = c[2];
        t->facetnormidx = 0;
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
    }
    pass->slot[KRO_FULL_FACE]++;
    pass->slot[KRO_FULL_TRIANGLE] += n - 2;
    if (n > 3)
    {
        pass->slot[KRO_FULL_POLYGON]++;
        if (round == KRO_FULL_ONCE)
        {
            // A face whose vertices are not all read yet is cut in the two rounds.
            bool ahead = false;
            for (GLuint k = 0; k < n; k++)
                ahead = ahead || corners[3 * k] >= pass->slot[KRO_FULL_VERTEX];
            if (ahead)
            {
                pass->chunk->fault = true;
                pass->stop = true;
                return nullptr;
            }
            if (!kroFullCutLater(pass, corners, n, face, first))
                return nullptr;
        }
        else if (n > kroFullClipCorners)
        {
            _KROfullchunk* chunk = pass->chunk;
            if (!kroFullGrowList((void**)&chunk->large, &chunk->largeroom, chunk->largecount, sizeof(_KROfulllarge)))
            {
                kroFullShort(pass, 2 * chunk->largeroom, sizeof(_KROfulllarge));
                return nullptr;
            }
            chunk->large[chunk->largecount++] = {face, pass->at};
        }
    }
    return p;
}

// "l" and "p": the count round counts the corners; the fill stores them.
static __attribute__((noinline)) const char* kroFullElement(_KROfullpass* pass, const char* p, const char* end, bool line, int round)
{
    _KROfullread* read = pass->read;
    int statements = line ? KRO_FULL_LINE : KRO_FULL_POINTS, items = line ? KRO_FULL_LINECORNER : KRO_FULL_POINT;
    GLuint n;
    if (round == KRO_FULL_COUNT)
    {
        p = kroFullCountWords(pass, p, end, &n);
        if (pass->slot[statements] >= kroFullMax || n > kroFullMax - pass->slot[items])
        {
            kroFullRefuse(pass, "too many %s", kroFullKindNames[pass->slot[statements] >= kroFullMax ? statements : items]);
            pass->stop = true;
            return nullptr;
        }
        pass->slot[statements]++;
        pass->slot[items] += n;
        return p;
    }
    GLuint small[3 * KRO_FULL_SMALL];
    GLuint* corners = small;
    p = kroFullCorners(pass, p, end, line ? 2 : 1, line ? "line corner" : "point", &corners, &n, round);
    if (!p || p == kroFullGoesOn)
        return p;
    if (n < (line ? 2u : 1u))
    {
        if (line)
            kroFullRefuse(pass, "a line takes at least 2 corners, not %u", n);
        else
            kroFullRefuse(pass, "a point statement takes at least 1 vertex");
        return nullptr;
    }
    if (!kroFullRoom(pass, statements, 1, round) || !kroFullRoom(pass, items, n, round))
        return nullptr;
    GLuint at = pass->slot[items];
    if (line)
    {
        read->linestart[pass->slot[statements]] = at;
        GLuint* to = read->linecorners + 2 * (size_t)at;
        for (GLuint k = 0; k < n; k++)
        {
            to[2 * k] = corners[3 * k];
            to[2 * k + 1] = corners[3 * k + 1];
        }
    }
    else
    {
        read->pointstart[pass->slot[statements]] = at;
        for (GLuint k = 0; k < n; k++)
            read->points[at + k] = corners[3 * k];
    }
    pass->slot[statements]++;
    pass->slot[items] += n;
    return p;
}

// ---- Naming statements ------------------------------------------------------------------------------------

// The statements the reading does not keep, by kind, for the notices.
static const struct
{
    const char* keyword;
    const char* kind;
} kroFullUnkept[] = {
    {"vp", "free-form geometry"},
    {"cstype", "free-form geometry"},
    {"deg", "free-form geometry"},
    {"bmat", "free-form geometry"},
    {"step", "free-form geometry"},
    {"curv", "free-form geometry"},
    {"curv2", "free-form geometry"},
    {"surf", "free-form geometry"},
    {"parm", "free-form geometry"},
    {"trim", "free-form geometry"},
    {"hole", "free-form geometry"},
    {"scrv", "free-form geometry"},
    {"sp", "free-form geometry"},
    {"end", "free-form geometry"},
    {"con", "free-form geometry"},
    {"mg", "merging group"},
    {"bevel", "render attribute"},
    {"c_interp", "render attribute"},
    {"d_interp", "render attribute"},
    {"lod", "render attribute"},
    {"usemap", "render attribute"},
    {"maplib", "render attribute"},
    {"shadow_obj", "render attribute"},
    {"trace_obj", "render attribute"},
    {"ctech", "render attribute"},
    {"stech", "render attribute"},
};
static const GLuint kroFullUnkeptCount = sizeof kroFullUnkept / sizeof kroFullUnkept[0];

static void kroFullNote(_KROfullpass* pass, int kind, GLuint what)
{
    _KROfullchunk* chunk = pass->chunk;
    for (size_t i = 0; i < chunk->notecount; i++)
        if (chunk->notes[i].kind == kind && chunk->notes[i].what == what)
        {
            chunk->notes[i].count++;
            return;
        }
    if (!kroFullGrowList((void**)&chunk->notes, &chunk->noteroom, chunk->notecount, sizeof(_KROfullnote)))
    {
        kroFullShort(pass, 2 * chunk->noteroom, sizeof(_KROfullnote));
        return;
    }
    chunk->notes[chunk->notecount++] = {kind, what, pass->at, 1};
}

// An unknown statement's keyword (at most 127 characters of it): a notice, and the chunk's refusal when
// it is one kind too many.
static void kroFullUnknown(_KROfullpass* pass, const char* p, const char* q)
{
    _KROfullchunk* chunk = pass->chunk;
    size_t n = (size_t)(q - p) > 127 ? 127 : (size_t)(q - p);
    GLuint known = chunk->unknowns.count;
    GLuint number = kroFullAddName(pass, &chunk->unknowns, p, n);
    if (!number)
        return;
    kroFullNote(pass, KRO_NOTE_UNKNOWN, number);
    if (number > known && number > kroFullUnknownKinds)
    {
        kroFullRefuse(pass, "not an OBJ file (more than %u different unknown statements)", kroFullUnknownKinds);
        chunk->toomany = true;
    }
}

// The change of a field before the elements counted so far: one mark for each place where fields change.
static void kroFullMark(_KROfullpass* pass, int field, GLuint value)
{
    _KROfullchunk* chunk = pass->chunk;
    GLuint face = pass->slot[KRO_FULL_FACE], line = pass->slot[KRO_FULL_LINE], point = pass->slot[KRO_FULL_POINTS];
    _KROfullmark* mark = chunk->markcount ? &chunk->marks[chunk->markcount - 1] : nullptr;
    if (!mark || mark->face != face || mark->line != line || mark->point != point)
    {
        if (!kroFullGrowList((void**)&chunk->marks, &chunk->markroom, chunk->markcount, sizeof(_KROfullmark)))
        {
            kroFullShort(pass, 2 * chunk->markroom, sizeof(_KROfullmark));
            return;
        }
        mark = &chunk->marks[chunk->markcount++];
        *mark = {face, line, point, {0, 0, 0, 0}, 0};
    }
    mark->fields[field] = value;
    mark->set |= 1u << field;
}

enum
{
    KRO_FULL_OBJECT_FIELD,
    KRO_FULL_GROUPS_FIELD,
    KRO_FULL_MATERIAL_FIELD,
    KRO_FULL_SMOOTHING_FIELD
};

// Kinds of statement, as the keyword names them.
enum
{
    KRO_FULL_IS_VERTEX,
    KRO_FULL_IS_TEXCOORD,
    KRO_FULL_IS_NORMAL,
    KRO_FULL_IS_FACE,
    KRO_FULL_IS_LINE,
    KRO_FULL_IS_POINT,
    KRO_FULL_IS_OBJECT,
    KRO_FULL_IS_GROUP,
    KRO_FULL_IS_SMOOTHING,
    KRO_FULL_IS_SELECTION,
    KRO_FULL_IS_LIBRARY,
    KRO_FULL_IS_COMMENT,
    KRO_FULL_IS_UNKEPT,
    KRO_FULL_IS_UNKNOWN,
    KRO_FULL_IS_BINARY,
    KRO_FULL_IS_JOINED
};

// "o", "g", "s", "usemtl" and "mtllib", read in the count round (the fill passes them over): the words
// of the line up to a comment, from p to eol (the statement's lines joined, when it has several).
static const char* kroFullNames(_KROfullpass* pass, const char* p, const char* end, int keyword)
{
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* stop = eol ? eol : end;
    const char* last = stop;
    while (last > p && kroFullBlank(last[-1]))
        last--;
    if (last > p && last[-1] == '\\' && stop < end && !pass->joined)
        return kroFullGoesOn;
    const char* after = eol ? eol + 1 : end;
    if (eol)
        pass->line++;

    // The words before a comment, as [first, last).
    const char* first = p;
    while (first < stop && kroFullBlank(*first))
        first++;
    last = first;
    for (const char* q = first; q < stop;)
    {
        while (q < stop && kroFullBlank(*q))
            q++;
        if (q == stop || *q == '#')
            break;
        q = kroFullWordEnd(q, stop);
        last = q;
    }
    if (kroFullHasBinary(first, last))
    {
        kroFullRefuse(pass, "not an OBJ text file (binary data)");
        return pass->stop ? nullptr : after;
    }
    _KROfullchunk* chunk = pass->chunk;
    switch (keyword)
    {
    case KRO_FULL_IS_OBJECT:
    {
        // The name as written, trimmed; "o" alone ends the object.
        GLuint number = 0;
        if (last > first && !(number = kroFullAddName(pass, &chunk->objects, first, (size_t)(last - first))))
            return nullptr;
        kroFullMark(pass, KRO_FULL_OBJECT_FIELD, number);
        break;
    }
    case KRO_FULL_IS_GROUP:
    {
        // The names joined by single blanks; "g" alone is the group "default".
        size_t n = 0;
        if (!kroFullBuffer(pass, (void**)&pass->name, &pass->nameroom, (size_t)(last - first) + 8))
            return nullptr;
        for (const char* q = first; q < last;)
        {
            while (q < last && kroFullBlank(*q))
                q++;
            const char* w = kroFullWordEnd(q, last);
            if (n)
                pass->name[n++] = ' ';
            memcpy(pass->name + n, q, (size_t)(w - q));
            n += (size_t)(w - q);
            q = w;
        }
        if (n == 0)
        {
            memcpy(pass->name, "default", 7);
            n = 7;
        }
        GLuint number = kroFullAddName(pass, &chunk->groupsets, pass->name, n);
        if (!number)
            return nullptr;
        kroFullMark(pass, KRO_FULL_GROUPS_FIELD, number);
        break;
    }
    case KRO_FULL_IS_SELECTION:
    {
        // "usemtl" alone selects the default material.
        GLuint number = last > first ? kroFullAddName(pass, &chunk->materials, first, (size_t)(last - first))
                                     : kroFullAddName(pass, &chunk->materials, "default", 7);
        if (!number)
            return nullptr;
        kroFullMark(pass, KRO_FULL_MATERIAL_FIELD, number);
        break;
    }
    case KRO_FULL_IS_SMOOTHING:
    {
        char shown[48];
        const char* w = kroFullWordEnd(first, last);
        bool negative;
        uint64_t value = 0;
        const char* q = w - first == 3 && memcmp(first, "off", 3) == 0 ? w : kroFullIndex(first, w, &negative, &value);
        if (q != w || w != last || first == last || (q != w) || (first < w && (*first == '-' || *first == '+')) || value > UINT32_MAX)
        {
            kroFullRefuse(pass, "malformed smoothing group \"%s\" (a number or off)", kroFullShow(first, last, shown));
            return pass->stop ? nullptr : after;
        }
        kroFullMark(pass, KRO_FULL_SMOOTHING_FIELD, (GLuint)value);
        break;
    }
    default:
        // Every name of the line, each a library.
        for (const char* q = first; q < last;)
        {
            while (q < last && kroFullBlank(*q))
                q++;
            const char* w = kroFullWordEnd(q, last);
            if (!kroFullAddName(pass, &chunk->libraries, q, (size_t)(w - q)))
                return nullptr;
            q = w;
        }
        break;
    }
    return after;
}

// ---- Keywords and the pass ---------------------------------------------------------------------------------

// The statement kind that the word at p names; *after receives the word's end and *which an unkept
// statement's place.
static inline int kroFullKeyword(const _KROfullpass* pass, const char* p, const char* end, const char** after, GLuint* which)
{
    // The usual keywords, of one or two characters, at once.
    if (end - p >= 2 && kroSpace(p[1]))
    {
        *after = p + 1;
        switch (p[0])
        {
        case 'v':
            return KRO_FULL_IS_VERTEX;
        case 'f':
            return KRO_FULL_IS_FACE;
        case 'l':
            return KRO_FULL_IS_LINE;
        case 'p':
            return KRO_FULL_IS_POINT;
        case 'o':
            return KRO_FULL_IS_OBJECT;
        case 'g':
            return KRO_FULL_IS_GROUP;
        case 's':
            return KRO_FULL_IS_SMOOTHING;
        case '#':
            return KRO_FULL_IS_COMMENT;
        default:
            break;
        }
    }
    else if (end - p >= 3 && kroSpace(p[2]) && p[0] == 'v' && (p[1] == 't' || p[1] == 'n'))
    {
        *after = p + 2;
        return p[1] == 't' ? KRO_FULL_IS_TEXCOORD : KRO_FULL_IS_NORMAL;
    }
    const char* q = kroFullWordEnd(p, end);
    *after = q;
    size_t n = (size_t)(q - p);
    if (*p == '#')
        return KRO_FULL_IS_COMMENT;
    static const struct
    {
        const char* word;
        int kind;
    } kept[] = {{"v", KRO_FULL_IS_VERTEX}, {"vt", KRO_FULL_IS_TEXCOORD}, {"vn", KRO_FULL_IS_NORMAL}, {"f", KRO_FULL_IS_FACE}, {"l", KRO_FULL_IS_LINE}, {"p", KRO_FULL_IS_POINT}, {"o", KRO_FULL_IS_OBJECT}, {"g", KRO_FULL_IS_GROUP}, {"s", KRO_FULL_IS_SMOOTHING}, {"usemtl", KRO_FULL_IS_SELECTION}, {"mtllib", KRO_FULL_IS_LIBRARY}};
    for (const auto& k : kept)
        if (strlen(k.word) == n && memcmp(k.word, p, n) == 0)
            return k.kind;
    if (kroFullWordGoesOn(pass, p, q, end))
        return KRO_FULL_IS_JOINED;
    if (kroFullHasBinary(p, q))
        return KRO_FULL_IS_BINARY;
    for (GLuint i = 0; i < kroFullUnkeptCount; i++)
        if (strlen(kroFullUnkept[i].keyword) == n && memcmp(kroFullUnkept[i].keyword, p, n) == 0)
        {
            *which = i;
            return KRO_FULL_IS_UNKEPT;
        }
    return KRO_FULL_IS_UNKNOWN;
}

// One statement from p (its keyword) up to end (the text's, or a joined statement's buffer): the cursor
// after it, kroFullGoesOn, or null where the pass stops.
static inline __attribute__((always_inline)) const char* kroFullStatement(_KROfullpass* pass, const char* p, const char* end, int round)
{
    const char* after;
    GLuint which = 0;
    int keyword = kroFullKeyword(pass, p, end, &after, &which);
    switch (keyword)
    {
    case KRO_FULL_IS_VERTEX:
    case KRO_FULL_IS_TEXCOORD:
    case KRO_FULL_IS_NORMAL:
        return kroFullItem(pass, after, end, keyword - KRO_FULL_IS_VERTEX, round);
    case KRO_FULL_IS_FACE:
        return kroFullFace(pass, after, end, round);
    case KRO_FULL_IS_LINE:
    case KRO_FULL_IS_POINT:
        return kroFullElement(pass, after, end, keyword == KRO_FULL_IS_LINE, round);
    case KRO_FULL_IS_OBJECT:
    case KRO_FULL_IS_GROUP:
    case KRO_FULL_IS_SMOOTHING:
    case KRO_FULL_IS_SELECTION:
    case KRO_FULL_IS_LIBRARY:
        if ((round & KRO_FULL_COUNT) && !pass->chunk->refused)
            return kroFullNames(pass, after, end, keyword);
        return kroFullSkip(pass, after, end);
    case KRO_FULL_IS_COMMENT:
        return kroFullSkipComment(pass, after, end);
    case KRO_FULL_IS_UNKEPT:
    case KRO_FULL_IS_UNKNOWN:
        if ((round & KRO_FULL_COUNT) && !pass->chunk->refused)
        {
            if (keyword == KRO_FULL_IS_UNKEPT)
                kroFullNote(pass, KRO_NOTE_STATEMENT, which);
            else
                kroFullUnknown(pass, p, after);
            if (pass->stop)
                return nullptr;
        }
        return kroFullSkip(pass, after, end);
    case KRO_FULL_IS_BINARY:
        if (round & KRO_FULL_COUNT)
        {
            kroFullRefuse(pass, "not an OBJ text file (binary data)");
            if (pass->stop)
                return nullptr;
        }
        return kroFullSkip(pass, after, end);
    default:
        return kroFullGoesOn;
    }
}

// A statement that goes on past a line end, read again from its lines joined.
static const char* kroFullJoined(_KROfullpass* pass, const char* p, int round)
{
    const char* bufend;
    const char* after;
    const char* buffer = kroFullJoin(pass, p, pass->end, &bufend, &after);
    if (!buffer)
        return nullptr;
    // The first word may have been the backslash: the statement then begins later, or not at all.
    const char* q = buffer;
    while (q < bufend && kroFullBlank(*q))
        q++;
    if (q == bufend)
        return after;
    if (*q == '\n')
    {
        pass->line++;
        return after;
    }
    pass->joined = true;
    const char* r = kroFullStatement(pass, q, bufend, round);
    pass->joined = false;
    if (!r)
        return nullptr;
    if (r != bufend)
    {
        // A statement of joined lines always reads to its end; anything else is a fault of the pass.
        pass->chunk->fault = true;
        pass->stop = true;
        return nullptr;
    }
    return after;
}

// The statements that begin in [from, to), by their keywords as whole words.
static inline __attribute__((always_inline)) void kroFullStatements(_KROfullpass* pass, const char* from, const char* to, int round)
{
    _KROfullread* read = pass->read;
    const char* end = pass->end;
    const char* p = from;
    for (;;)
    {
        while (p < end && kroSpace(*p))
        {
            pass->line += *p == '\n';
            p++;
        }
        // The text is read where the file is mapped, cold: asking a page ahead at each statement hides
        // part of the wait at each new page.
        __builtin_prefetch(p + 4096);
        uintptr_t block = (uintptr_t)p & ~(uintptr_t)(kroFullDropBytes - 1);
        if (read->file && block > (uintptr_t)pass->dropped)
        {
            kroDropText(read->text, pass->dropped, (const char*)block);
            pass->dropped = (const char*)block;
        }
        if (p >= to || pass->stop)
            break;
        pass->statement = p;
        pass->at = pass->line + 1;
        const char* q = kroFullStatement(pass, p, end, round);
        if (q == kroFullGoesOn)
            q = kroFullJoined(pass, p, round);
        if (!q)
            break;
        p = q;
    }
    if (read->file)
        kroDropText(read->text, pass->dropped, p);
    pass->chunk->ended[round == KRO_FULL_COUNT ? 0 : 1] = p;
}

static void kroFullPass(_KROfullpass* pass, const char* from, const char* to, int round)
{
    switch (round)
    {
    case KRO_FULL_COUNT:
        kroFullStatements(pass, from, to, KRO_FULL_COUNT);
        break;
    case KRO_FULL_FILL:
        kroFullStatements(pass, from, to, KRO_FULL_FILL);
        break;
    default:
        kroFullStatements(pass, from, to, KRO_FULL_ONCE);
        break;
    }
}

static void kroFullFreePass(_KROfullpass* pass)
{
    free(pass->join);
    free(pass->name);
    free(pass->corners);
    free(pass->ears);
}

// ---- Chunks ----------------------------------------------------------------------------------------------------

static void kroFullFreeChunk(_KROfullchunk* chunk)
{
    free(chunk->marks);
    kroFullFreeTable(&chunk->objects);
    kroFullFreeTable(&chunk->groupsets);
    kroFullFreeTable(&chunk->materials);
    kroFullFreeTable(&chunk->libraries);
    kroFullFreeTable(&chunk->unknowns);
    free(chunk->notes);
    free(chunk->large);
}

// Releases every array of the read and its chunks (the text stays).
static void kroFullFreeRead(_KROfullread* read)
{
    for (size_t i = 0; i < read->chunkcount; i++)
        kroFullFreeChunk(&read->chunks[i]);
    free(read->chunks);
    read->chunks = nullptr;
    read->chunkcount = 0;
    void* arrays[] = {read->vertices, read->texcoords, read->normals, read->colours, read->weights, read->colourbits,
                      read->weightbits, read->triangles, read->facetriangles, read->linestart, read->linecorners,
                      read->pointstart, read->points, read->polygonfaces, read->polygonstart, read->polygoncorners};
    for (void* array : arrays)
        free(array);
    const char* path = read->path;
    const char* text = read->text;
    const char* end = read->end;
    size_t size = read->size;
    bool file = read->file;
    memset(read, 0, sizeof *read);
    read->path = path;
    read->text = text;
    read->end = end;
    read->size = size;
    read->file = file;
}

// How many threads read a file of that size: one for a small file.
static int kroFullThreads(size_t size)
{
    return size / 4 < kroFullChunkBytes ? 1 : kroThreadLimit();
}

// The first line in [p, stop) that can begin a chunk: it begins with a word, and the line before it does
// not end with a backslash. Null when there is none.
static const char* kroFullBoundary(const char* text, const char* p, const char* stop)
{
    while (p < stop)
    {
        const char* eol = (const char*)memchr(p, '\n', (size_t)(stop - p));
        if (!eol || eol + 1 >= stop)
            return nullptr;
        const char* q = eol + 1;
        const char* last = eol;
        while (last > text && kroFullBlank(last[-1]))
            last--;
        if (!(last > text && last[-1] == '\\') && !kroSpace(*q))
            return q;
        p = q;
    }
    return nullptr;
}

// The chunks: about four for each thread, each at least kroFullChunkBytes long; one for a single thread.
static bool kroFullCutChunks(_KROfullread* read, int threads)
{
    size_t count = threads > 1 ? read->size / kroFullChunkBytes : 1;
    if (count > (size_t)threads * 4)
        count = (size_t)threads * 4;
    if (count < 1)
        count = 1;
    read->chunks = (_KROfullchunk*)kroTryAlloc(count, sizeof(_KROfullchunk), true);
    if (!read->chunks)
    {
        read->memory = count * sizeof(_KROfullchunk) + 1;
        return false;
    }
    const char* from = read->text;
    size_t n = 0;
    for (size_t i = 1; i <= count; i++)
    {
        const char* to = read->end;
        if (i < count)
        {
            to = kroFullBoundary(read->text, read->text + read->size / count * i, read->text + read->size / count * (i + 1));
            if (!to || to <= from)
                continue;
        }
        read->chunks[n].from = from;
        read->chunks[n].to = to;
        read->chunks[n].stop = to;
        n++;
        from = to;
    }
    read->chunkcount = n;
    // Looking for the boundaries touched the file at each one: released before the threads start.
    if (read->file && n > 1)
        kroDropText(read->text, read->text, read->end);
    return true;
}

// One round of one chunk, on a pass of its own.
static void kroFullReadChunk(_KROfullread* read, _KROfullchunk* chunk, int round)
{
    _KROfullpass pass;
    memset(&pass, 0, sizeof pass);
    pass.read = read;
    pass.chunk = chunk;
    pass.end = read->end;
    pass.dropped = chunk->from;
    if (round == KRO_FULL_COUNT)
    {
        for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
            pass.slot[kind] = kroFullOrigin(kind);
        pass.counting = true;
        kroFullPass(&pass, chunk->from, chunk->to, KRO_FULL_COUNT);
        for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
            chunk->counts[kind] = pass.slot[kind] - kroFullOrigin(kind);
        chunk->lines = pass.line;
        // A round that ended elsewhere than the chunk's end read the chunk differently than the
        // boundaries assumed; one stopped for want of memory ends the read.
        if (chunk->memory)
            chunk->stop = pass.statement;
        else if (chunk->ended[0] != chunk->to && !pass.stop)
            chunk->fault = true;
    }
    else
    {
        for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
        {
            pass.slot[kind] = chunk->base[kind];
            pass.limit[kind] = chunk->base[kind] + chunk->counts[kind];
        }
        for (int kind = 0; kind < 3; kind++)
            pass.bound[kind] = read->totals[kind] - 1;
        bool counted = !chunk->refused && !chunk->memory;
        kroFullPass(&pass, chunk->from, chunk->stop, KRO_FULL_FILL);
        if (counted && !chunk->refused && !chunk->memory)
            for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
                if (pass.slot[kind] != pass.limit[kind] && kind != KRO_FULL_POLYGON)
                    chunk->fault = true;
    }
    kroFullFreePass(&pass);
}

// After the count round, in file order: where each chunk's slots and lines begin, and the totals.
// False when a total passes what the model can count.
static bool kroFullJoinCounts(_KROfullread* read)
{
    GLuint lines = 0;
    for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
        read->totals[kind] = kroFullOrigin(kind);
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        _KROfullchunk* chunk = &read->chunks[i];
        chunk->firstline = lines;
        lines += chunk->lines;
        for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
        {
            chunk->base[kind] = read->totals[kind];
            if (chunk->counts[kind] > kroFullMax - read->totals[kind])
            {
                read->refused = true;
                read->refusedline = 0;
                snprintf(read->refusal, sizeof read->refusal, "too many %s", kroFullKindNames[kind]);
                return false;
            }
            read->totals[kind] += chunk->counts[kind];
        }
    }
    return true;
}

// The arrays of the read at their exact sizes, from the totals. Colours and weights, and the bitmaps of
// the vertices that give them, are zeroed blocks whose pages stay untouched unless the fill writes
// them. False when memory ran out.
static bool kroFullAllocate(_KROfullread* read)
{
    const GLuint* totals = read->totals;
    size_t vertices = totals[KRO_FULL_VERTEX], words = (vertices + 63) / 64;
    struct
    {
        void** array;
        size_t count, size;
        bool zero, wanted;
    } arrays[] = {
        {(void**)&read->vertices, vertices, 3 * sizeof(GLfloat), true, true},
        {(void**)&read->texcoords, totals[KRO_FULL_TEXCOORD], 2 * sizeof(GLfloat), true, totals[KRO_FULL_TEXCOORD] > 1},
        {(void**)&read->normals, totals[KRO_FULL_NORMAL], 3 * sizeof(GLfloat), true, totals[KRO_FULL_NORMAL] > 1},
        {(void**)&read->colours, vertices, 3 * sizeof(GLfloat), true, true},
        {(void**)&read->weights, vertices, sizeof(GLfloat), true, true},
        {(void**)&read->colourbits, words, sizeof(uint64_t), true, true},
        {(void**)&read->weightbits, words, sizeof(uint64_t), true, true},
        {(void**)&read->triangles, totals[KRO_FULL_TRIANGLE], sizeof(_KROtriangle), false, true},
        {(void**)&read->facetriangles, (size_t)totals[KRO_FULL_FACE] + 1, sizeof(GLuint), false, totals[KRO_FULL_POLYGON] > 0},
        {(void**)&read->linestart, (size_t)totals[KRO_FULL_LINE] + 1, sizeof(GLuint), false, totals[KRO_FULL_LINE] > 0},
        {(void**)&read->linecorners, totals[KRO_FULL_LINECORNER], 2 * sizeof(GLuint), false, totals[KRO_FULL_LINE] > 0},
        {(void**)&read->pointstart, (size_t)totals[KRO_FULL_POINTS] + 1, sizeof(GLuint), false, totals[KRO_FULL_POINTS] > 0},
        {(void**)&read->points, totals[KRO_FULL_POINT], sizeof(GLuint), false, totals[KRO_FULL_POINTS] > 0},
    };
    for (const auto& a : arrays)
    {
        if (!a.wanted)
            continue;
        *a.array = kroTryAlloc(a.count, a.size, a.zero);
        if (!*a.array)
        {
            read->memory = a.count > SIZE_MAX / a.size ? SIZE_MAX : a.count * a.size + (a.count == 0);
            return false;
        }
        if (a.array != (void**)&read->colours && a.array != (void**)&read->weights)
            kroAdviseHuge(*a.array, a.count * a.size);
    }
    return true;
}

// ---- After the fill over chunks -------------------------------------------------------------------------------

// Vertices that gave no colour (or weight) hold 1, as the one pass writes them.
struct _KROfullextras
{
    _KROfullread* read;
    bool colours, weights;
};

static void kroFullExtrasWork(void* data, size_t from, size_t to)
{
    _KROfullextras* extras = (_KROfullextras*)data;
    _KROfullread* read = extras->read;
    for (size_t w = from; w < to; w++)
    {
        uint64_t colours = read->colourbits[w], weights = read->weightbits[w];
        for (size_t b = 0; b < 64; b++)
        {
            size_t v = 64 * w + b;
            if (v == 0 || v >= read->totals[KRO_FULL_VERTEX])
                continue;
            if (extras->colours && !(colours >> b & 1))
                read->colours[3 * v] = read->colours[3 * v + 1] = read->colours[3 * v + 2] = 1;
            if (extras->weights && !(weights >> b & 1))
                read->weights[v] = 1;
        }
    }
}

// Which of colours and weights some chunk gave, before the fill's steps go on.
static void kroFullExtrasStart(_KROfullread* read, _KROfullextras* extras)
{
    extras->read = read;
    extras->colours = extras->weights = false;
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        extras->colours = extras->colours || read->chunks[i].colours;
        extras->weights = extras->weights || read->chunks[i].weights;
    }
}

// The arrays no chunk gave go, and the bitmaps with them.
static void kroFullExtrasEnd(_KROfullread* read, const _KROfullextras* extras)
{
    if (!extras->colours)
    {
        free(read->colours);
        read->colours = nullptr;
    }
    if (!extras->weights)
    {
        free(read->weights);
        read->weights = nullptr;
    }
    free(read->colourbits);
    free(read->weightbits);
    read->colourbits = read->weightbits = nullptr;
}

// Cutting the faces over blocks: the first step marks each face whose fan does not cover it and counts,
// by block, the room its corner map would take; between the steps the blocks' places in the polygon
// arrays are summed and the arrays allocated at those sizes; the second cuts the marked faces there,
// in place. A face that ear clipping cannot cut leaves its room unused: the arrays are closed up after
// the steps (rare: a face that crosses itself).
struct _KROfullblock
{
    GLuint faces; // the first step: faces marked; after the join, the block's first place
    size_t corners;
    GLuint cut; // the second step: faces cut
    size_t used;
};

struct _KROfullcutting
{
    _KROfullread* read;
    size_t blocks, faces;
    _KROfullblock* lists;
    uint64_t* marks;       // per face, four bits: the plane it is cut in (kroEarPlane), 0 where its fan stands
    size_t reserved, room; // the faces and corner positions the first step counted
    size_t memory;         // bytes a step could not have
};

// The corners of face f as its fan stores them, three numbers each, into corners.
static void kroFullFanCorners(const _KROtriangle* t, GLuint n, GLuint* corners)
{
    for (int k = 0; k < 2; k++)
    {
        corners[3 * k] = t->vertexidx[k];
        corners[3 * k + 1] = t->texcoordidx[k];
        corners[3 * k + 2] = t->normalidx[k];
    }
    for (GLuint k = 2; k < n; k++, t++)
    {
        corners[3 * k] = t->vertexidx[2];
        corners[3 * k + 1] = t->texcoordidx[2];
        corners[3 * k + 2] = t->normalidx[2];
    }
}

// Room for cutting a face of n corners: its ears, its corners (three numbers each) and the positions
// of its triangles, on the stack for a small face.
struct _KROfullroom
{
    double ears[KRO_FULL_SMALL * 4];
    GLuint corners[3 * KRO_FULL_SMALL];
    GLuint positions[3 * KRO_FULL_SMALL];
    void* heap;
    size_t heaproom;
};

// Sets *ears, *corners and *positions for a face of n corners; false when memory ran out.
static bool kroFullCutRoom(_KROfullroom* room, GLuint n, void** ears, GLuint** corners, GLuint** positions)
{
    if (n <= KRO_FULL_SMALL && kroEarBytes(n) <= sizeof room->ears)
    {
        *ears = room->ears;
        *corners = room->corners;
        *positions = room->positions;
        return true;
    }
    size_t at = (kroEarBytes(n) + 7) / 8 * 8;
    size_t need = at + 6 * (size_t)n * sizeof(GLuint);
    if (need > room->heaproom)
    {
        free(room->heap);
        room->heap = kroTryAlloc(need, 1, false);
        room->heaproom = room->heap ? need : 0;
        if (!room->heap)
            return false;
    }
    *ears = room->heap;
    *corners = (GLuint*)((char*)room->heap + at);
    *positions = *corners + 3 * (size_t)n;
    return true;
}

// The plane face f is cut in, 0 for a face whose fan stands: four bits a face.
static inline int kroFullCutPlane(const _KROfullcutting* cutting, size_t f)
{
    return (int)(__atomic_load_n(&cutting->marks[f >> 4], __ATOMIC_RELAXED) >> (4 * (f & 15)) & 15);
}

static void kroFullCutWork(_KROfullcutting* cutting, size_t from, size_t to, bool second)
{
    _KROfullread* read = cutting->read;
    size_t block = kroFullFaceBlock;
    _KROfullroom room;
    room.heap = nullptr;
    room.heaproom = 0;
    for (size_t b = from; b < to; b++)
    {
        _KROfullblock* list = &cutting->lists[b];
        size_t first = b * block, last = first + block < cutting->faces ? first + block : cutting->faces;
        GLuint faces = 0;
        size_t corners = 0;
        for (size_t f = first; f < last; f++)
        {
            // The vertices of a face some way ahead are asked for, so that they are in the cache by the
            // time it is judged: the faces of a file may name vertices anywhere. Both ends of each, which
            // may straddle two cache lines.
            if (!second && f + KRO_FULL_PENDING < last)
            {
                const GLuint* ft = read->facetriangles + f + KRO_FULL_PENDING;
                const _KROtriangle* t = read->triangles + ft[0];
                if (ft[1] - ft[0] >= 2)
                {
                    kroFullPrefetchVertex(read->vertices, t->vertexidx[0]);
                    kroFullPrefetchVertex(read->vertices, t->vertexidx[1]);
                }
                for (; ft[1] - ft[0] >= 2 && t < read->triangles + ft[1]; t++)
                    kroFullPrefetchVertex(read->vertices, t->vertexidx[2]);
            }
            GLuint n = read->facetriangles[f + 1] - read->facetriangles[f] + 2;
            if (n < 4 || n > kroFullClipCorners)
                continue;
            _KROtriangle* t = read->triangles + read->facetriangles[f];
            if (!second)
            {
                // Judged from the vertex numbers alone; the plane is kept for the second step.
                GLuint small[KRO_FULL_SMALL];
                GLuint* v = small;
                if (n > KRO_FULL_SMALL)
                {
                    void* ears;
                    GLuint* cut;
                    if (!kroFullCutRoom(&room, n, &ears, &v, &cut))
                    {
                        __atomic_store_n(&cutting->memory, (size_t)n * 64, __ATOMIC_RELAXED);
                        break;
                    }
                }
                v[0] = t->vertexidx[0];
                v[1] = t->vertexidx[1];
                for (GLuint k = 2; k < n; k++)
                    v[k] = t[k - 2].vertexidx[2];
                double normal[3];
                if (!kroFanCovers(read->vertices, v, n, 1, normal))
                {
                    __atomic_fetch_or(&cutting->marks[f >> 4], (uint64_t)kroEarPlane(normal) << (4 * (f & 15)), __ATOMIC_RELAXED);
                    faces++;
                    corners += 3 * (size_t)(n - 2);
                }
                continue;
            }
            int plane = kroFullCutPlane(cutting, f);
            if (!plane)
                continue;
            void* ears;
            GLuint* c;
            GLuint* cut;
            if (!kroFullCutRoom(&room, n, &ears, &c, &cut))
            {
                __atomic_store_n(&cutting->memory, (size_t)n * 64, __ATOMIC_RELAXED);
                break;
            }
            kroFullFanCorners(t, n, c);
            if (!kroClipEars(read->vertices, c, n, 3, plane, cut, ears))
                continue;
            GLuint at = list->faces + faces++;
            read->polygonfaces[at] = (GLuint)f;
            read->polygonstart[at] = (GLuint)(list->corners + corners);
            memcpy(read->polygoncorners + list->corners + corners, cut, 3 * (size_t)(n - 2) * sizeof(GLuint));
            corners += 3 * (size_t)(n - 2);
            for (GLuint k = 0; k < n - 2; k++, t++)
                for (int j = 0; j < 3; j++)
                {
                    const GLuint* corner = c + 3 * (size_t)cut[3 * k + j];
                    t->vertexidx[j] = corner[0];
                    t->texcoordidx[j] = corner[1];
                    t->normalidx[j] = corner[2];
                }
        }
        if (second)
        {
            list->cut = faces;
            list->used = corners;
        }
        else
        {
            list->faces = faces;
            list->corners = corners;
        }
    }
    free(room.heap);
}

static void kroFullCutCount(void* data, size_t from, size_t to)
{
    kroFullCutWork((_KROfullcutting*)data, from, to, false);
}

static void kroFullCutFill(void* data, size_t from, size_t to)
{
    _KROfullcutting* cutting = (_KROfullcutting*)data;
    if (!cutting->memory && cutting->read->polygonfaces)
        kroFullCutWork(cutting, from, to, true);
}

static void kroFullCutBetween(void* data, int)
{
    _KROfullcutting* cutting = (_KROfullcutting*)data;
    _KROfullread* read = cutting->read;
    size_t faces = 0, corners = 0;
    for (size_t b = 0; b < cutting->blocks; b++)
    {
        GLuint f = cutting->lists[b].faces;
        size_t c = cutting->lists[b].corners;
        cutting->lists[b].faces = (GLuint)faces;
        cutting->lists[b].corners = corners;
        faces += f;
        corners += c;
    }
    cutting->reserved = faces;
    cutting->room = corners;
    if (cutting->memory || faces == 0)
        return;
    read->polygonfaces = (GLuint*)kroTryAlloc(faces, sizeof(GLuint), false);
    read->polygonstart = (GLuint*)kroTryAlloc(faces + 1, sizeof(GLuint), false);
    read->polygoncorners = (GLuint*)kroTryAlloc(corners, sizeof(GLuint), false);
    if (!read->polygonfaces || !read->polygonstart || !read->polygoncorners)
    {
        cutting->memory = corners * sizeof(GLuint) + sizeof(GLuint);
        return;
    }
    kroAdviseHuge(read->polygonfaces, faces * sizeof(GLuint));
    kroAdviseHuge(read->polygonstart, (faces + 1) * sizeof(GLuint));
    kroAdviseHuge(read->polygoncorners, corners * sizeof(GLuint));
}

// The blocks' cut faces closed up in order, where some of them could not be cut: returns how many were.
static GLuint kroFullCloseUp(_KROfullcutting* cutting)
{
    _KROfullread* read = cutting->read;
    GLuint faces = 0;
    size_t corners = 0;
    for (size_t b = 0; b < cutting->blocks; b++)
    {
        faces += cutting->lists[b].cut;
        corners += cutting->lists[b].used;
    }
    read->cornercount = corners;
    if (faces == cutting->reserved && corners == cutting->room)
        return faces;
    faces = 0;
    corners = 0;
    for (size_t b = 0; b < cutting->blocks; b++)
    {
        const _KROfullblock* list = &cutting->lists[b];
        for (GLuint i = 0; i < list->cut; i++)
        {
            read->polygonfaces[faces + i] = read->polygonfaces[list->faces + i];
            read->polygonstart[faces + i] = read->polygonstart[list->faces + i] - (GLuint)(list->corners - corners);
        }
        memmove(read->polygoncorners + corners, read->polygoncorners + list->corners, list->used * sizeof(GLuint));
        faces += list->cut;
        corners += list->used;
    }
    read->cornercount = corners;
    return faces;
}

// The cutting's own arrays, before its steps; a failure is kept in cutting->memory.
static void kroFullCutStart(_KROfullread* read, _KROfullcutting* cutting)
{
    memset(cutting, 0, sizeof *cutting);
    cutting->read = read;
    cutting->faces = read->totals[KRO_FULL_FACE];
    cutting->blocks = (cutting->faces + kroFullFaceBlock - 1) / kroFullFaceBlock;
    cutting->lists = (_KROfullblock*)kroTryAlloc(cutting->blocks, sizeof(_KROfullblock), true);
    cutting->marks = (uint64_t*)kroTryAlloc((cutting->faces + 15) / 16, sizeof(uint64_t), true);
    if (!cutting->lists || !cutting->marks)
        cutting->memory = cutting->blocks * sizeof(_KROfullblock) + 1;
}

// After the steps: the cut faces closed up. False when memory ran out.
static bool kroFullCutEnd(_KROfullread* read, _KROfullcutting* cutting)
{
    if (!cutting->memory && read->polygonfaces)
    {
        read->polygoncount = kroFullCloseUp(cutting);
        read->polygonstart[read->polygoncount] = (GLuint)read->cornercount;
        if (read->polygoncount == 0)
        {
            free(read->polygonfaces);
            free(read->polygonstart);
            free(read->polygoncorners);
            read->polygonfaces = read->polygonstart = read->polygoncorners = nullptr;
        }
    }
    free(cutting->lists);
    free(cutting->marks);
    if (cutting->memory)
    {
        read->memory = cutting->memory;
        return false;
    }
    return true;
}

// The faces too large to cut: a notice for each whose fan does not cover it.
static bool kroFullLargeFaces(_KROfullread* read)
{
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        _KROfullchunk* chunk = &read->chunks[i];
        for (size_t k = 0; k < chunk->largecount; k++)
        {
            GLuint f = chunk->large[k].face;
            GLuint n = read->facetriangles[f + 1] - read->facetriangles[f] + 2;
            GLuint* c = (GLuint*)kroTryAlloc(n, 3 * sizeof(GLuint), false);
            if (!c)
            {
                read->memory = (size_t)n * 3 * sizeof(GLuint);
                return false;
            }
            kroFullFanCorners(read->triangles + read->facetriangles[f], n, c);
            double normal[3];
            bool covers = kroFanCovers(read->vertices, c, n, 3, normal);
            free(c);
            if (covers)
                continue;
            _KROfullpass pass;
            memset(&pass, 0, sizeof pass);
            pass.chunk = chunk;
            pass.at = chunk->large[k].line;
            kroFullNote(&pass, KRO_NOTE_LARGE, 0);
            if (chunk->memory)
            {
                read->memory = chunk->memory;
                return false;
            }
        }
    }
    return true;
}

// ---- The record ---------------------------------------------------------------------------------------------

// What the record is put together from: the whole file's names, each chunk's numbers for them, the
// material table as it grows, and the notices.
struct _KROfullbuild
{
    _KROfullread* read;
    _KROmodel* model;
    _KROfull* full;
    _KROfulltable objects, groupsets, selections, libraries, unknowns, notices;
    GLuint** maps; // per chunk: objects, group sets, selections, each by the chunk's number

    _KROmaterial* table;
    char** texts;
    size_t materials, materialroom;
    _KROfulltable names; // material names, each with its lowest index in first
    GLuint* first;
    size_t firstroom;
    GLuint* selected; // per selection name: its material
};

// Notes that bytes could not be had (a request for none asks for one).
static void kroFullShortOf(_KROfullread* read, size_t bytes)
{
    read->memory = bytes ? bytes : 1;
}

// A malloc'd copy of n bytes of s as a string; null with the build's memory noted.
static char* kroFullCopy(_KROfullbuild* build, const char* s, size_t n)
{
    char* copy = (char*)kroTryAlloc(n + 1, 1, false);
    if (!copy)
    {
        kroFullShortOf(build->read, n + 1);
        return nullptr;
    }
    memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

// Adds to a table of the build, noting a failure; the entry's number, or 0.
static GLuint kroFullBuildAdd(_KROfullbuild* build, _KROfulltable* table, const char* s, size_t n, GLuint line)
{
    size_t bytes = 0;
    GLuint number = kroFullAdd(table, s, n, line, &bytes);
    if (!number)
        kroFullShortOf(build->read, bytes);
    return number;
}

// A notice of the build, or a count more of one already made; false when memory ran out.
static bool kroFullBuildNote(_KROfullbuild* build, const char* text, GLuint line, GLuint count)
{
    GLuint known = build->notices.count;
    GLuint number = kroFullBuildAdd(build, &build->notices, text, strlen(text), line);
    if (!number)
        return false;
    _KROfullentry* e = &build->notices.entries[number - 1];
    e->count = number > known ? count : e->count - 1 + count;
    return true;
}

// The chunks' tables joined into the whole file's, in file order, with each chunk's numbers mapped;
// unknown keywords too, whose count the refusal weighs. False when memory ran out.
static bool kroFullJoinNames(_KROfullbuild* build)
{
    _KROfullread* read = build->read;
    build->maps = (GLuint**)kroTryAlloc(read->chunkcount * 3, sizeof(GLuint*), true);
    if (!build->maps)
    {
        kroFullShortOf(read, read->chunkcount * 3 * sizeof(GLuint*));
        return false;
    }
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        _KROfullchunk* chunk = &read->chunks[i];
        _KROfulltable* from[5] = {&chunk->objects, &chunk->groupsets, &chunk->materials, &chunk->libraries, &chunk->unknowns};
        _KROfulltable* to[5] = {&build->objects, &build->groupsets, &build->selections, &build->libraries, &build->unknowns};
        for (int k = 0; k < 5; k++)
        {
            GLuint* map = nullptr;
            if (k < 3)
            {
                map = build->maps[3 * i + k] = (GLuint*)kroTryAlloc((size_t)from[k]->count + 1, sizeof(GLuint), false);
                if (!map)
                {
                    kroFullShortOf(read, ((size_t)from[k]->count + 1) * sizeof(GLuint));
                    return false;
                }
                map[0] = 0;
            }
            for (GLuint n = 1; n <= from[k]->count; n++)
            {
                const _KROfullentry* e = &from[k]->entries[n - 1];
                GLuint known = to[k]->count;
                GLuint number = kroFullBuildAdd(build, to[k], from[k]->text + e->at, e->length, chunk->firstline + e->line);
                if (!number)
                    return false;
                _KROfullentry* g = &to[k]->entries[number - 1];
                g->count = number > known ? e->count : g->count - 1 + e->count;
                if (map)
                    map[n] = number;
            }
        }
    }
    return true;
}

// The refusal that comes first in the file, if any: the chunks' own, and one unknown statement too many
// of the whole file. True when there is one; its line and text go to the read.
static bool kroFullRefusal(_KROfullread* read, const _KROfullbuild* build)
{
    GLuint best = 0;
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        const _KROfullchunk* chunk = &read->chunks[i];
        GLuint line = chunk->firstline + chunk->refusedline;
        if (chunk->refused && !chunk->toomany && (!best || line < best))
        {
            best = line;
            memcpy(read->refusal, chunk->refusal, sizeof read->refusal);
        }
    }
    if (build->unknowns.count > kroFullUnknownKinds)
    {
        GLuint line = build->unknowns.entries[kroFullUnknownKinds].line;
        if (!best || line < best)
        {
            best = line;
            snprintf(read->refusal, sizeof read->refusal, "not an OBJ file (more than %u different unknown statements)", kroFullUnknownKinds);
        }
    }
    if (best)
    {
        read->refused = true;
        read->refusedline = best;
    }
    return read->refused;
}

// ---- Libraries and materials --------------------------------------------------------------------------------

// A new entry of the material table: the default values, named n bytes of name, with no text yet.
static GLuint kroFullAddMaterial(_KROfullbuild* build, const char* name, size_t n)
{
    if (build->materials == build->materialroom)
    {
        size_t want = build->materialroom ? 2 * build->materialroom : 16;
        _KROmaterial* table = (_KROmaterial*)kroTryRealloc(build->table, want, sizeof(_KROmaterial));
        if (table)
            build->table = table;
        char** texts = table ? (char**)kroTryRealloc(build->texts, want, sizeof(char*)) : nullptr;
        if (!texts)
        {
            kroFullShortOf(build->read, want * sizeof(_KROmaterial));
            return UINT32_MAX;
        }
        build->texts = texts;
        build->materialroom = want;
    }
    char* copy = kroFullCopy(build, name, n);
    if (!copy || build->materials >= kroFullMax)
    {
        free(copy);
        if (!build->read->memory)
            kroFullShortOf(build->read, SIZE_MAX);
        return UINT32_MAX;
    }
    GLuint index = (GLuint)build->materials++;
    build->table[index] = kroDefaultMaterial;
    build->table[index].name = copy;
    build->texts[index] = nullptr;
    // The lowest index of each name is the one a selection takes.
    GLuint known = build->names.count;
    GLuint number = kroFullBuildAdd(build, &build->names, name, n, 0);
    if (!number)
        return UINT32_MAX;
    if (number > known)
    {
        if (!kroFullGrowList((void**)&build->first, &build->firstroom, number - 1, sizeof(GLuint)))
        {
            kroFullShortOf(build->read, 2 * build->firstroom * sizeof(GLuint));
            return UINT32_MAX;
        }
        build->first[number - 1] = index;
    }
    return index;
}

// Up to three numbers of a library statement, on its line: a colour "r g b", or one number for all three.
static int kroFullLibraryNumbers(const char* p, const char* stop, GLfloat* values, int max)
{
    int n = 0;
    while (n < max)
    {
        while (p < stop && kroFullBlank(*p))
            p++;
        if (p == stop || *p == '#' || !(p = kroFullNumber(p, stop, &values[n])))
            break;
        n++;
    }
    return n;
}

// One library's text, whole: its blocks join the table, each with the text of its statements; the
// statements before its first "newmtl" go to the default material, entry 0. Values are what the
// specified reading takes from a block: the colours "Ka", "Kd" and "Ks" and the shininess "Ns".
static bool kroFullLibraryText(_KROfullbuild* build, const char* text, size_t size)
{
    const char* end = text + size;
    GLuint current = 0;
    const char* block = nullptr;
    for (const char* p = text; p < end;)
    {
        const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
        const char* stop = eol ? eol : end;
        const char* next = eol ? eol + 1 : end;
        const char* w = p;
        while (w < stop && kroFullBlank(*w))
            w++;
        const char* q = kroFullWordEnd(w, stop);
        size_t n = (size_t)(q - w);
        if (n == 6 && memcmp(w, "newmtl", 6) == 0)
        {
            if (block && !(build->texts[current] = kroFullCopy(build, block, (size_t)(p - block))))
                return false;
            const char* first = q;
            while (first < stop && kroFullBlank(*first))
                first++;
            const char* last = first;
            for (const char* r = first; r < stop;)
            {
                while (r < stop && kroFullBlank(*r))
                    r++;
                if (r == stop || *r == '#')
                    break;
                r = kroFullWordEnd(r, stop);
                last = r;
            }
            if ((current = kroFullAddMaterial(build, first, (size_t)(last - first))) == UINT32_MAX)
                return false;
            block = next;
        }
        else if (n == 2 && w[0] == 'K' && (w[1] == 'a' || w[1] == 'd' || w[1] == 's'))
        {
            _KROmaterial* m = &build->table[current];
            GLfloat* colour = w[1] == 'a' ? m->ambient : w[1] == 'd' ? m->diffuse
                                                                     : m->specular;
            GLfloat values[3];
            int got = kroFullLibraryNumbers(q, stop, values, 3);
            for (int k = 0; k < 3 && got > 0; k++)
                if (got == 1 || k < got)
                    colour[k] = values[got == 1 ? 0 : k];
        }
        else if (n == 2 && w[0] == 'N' && w[1] == 's')
        {
            GLfloat value;
            if (kroFullLibraryNumbers(q, stop, &value, 1) == 1)
                build->table[current].shininess = kroShininess(value);
        }
        p = next;
    }
    if (block && !(build->texts[current] = kroFullCopy(build, block, (size_t)(end - block))))
        return false;
    return true;
}

// Where a library named name lies: as it is when absolute, else in the model's folder.
static char* kroFullLibraryFile(_KROfullbuild* build, const char* name)
{
    const char* path = build->read->path;
    const char* slash = strrchr(path, '/');
    size_t folder = name[0] == '/' || !slash ? 0 : (size_t)(slash - path) + 1;
    size_t n = strlen(name);
    char* file = (char*)kroTryAlloc(folder + n + 1, 1, false);
    if (!file)
    {
        kroFullShortOf(build->read, folder + n + 1);
        return nullptr;
    }
    memcpy(file, path, folder);
    memcpy(file + folder, name, n + 1);
    return file;
}

// Every library in file order: its whole text, its blocks, or a notice with the system's reason.
static bool kroFullLibraries(_KROfullbuild* build)
{
    _KROfull* full = build->full;
    GLuint count = build->libraries.count;
    if (count == 0)
        return true;
    full->libraries = (char**)kroTryAlloc(count, sizeof(char*), true);
    full->librarytexts = (char**)kroTryAlloc(count, sizeof(char*), true);
    if (!full->libraries || !full->librarytexts)
    {
        free(full->libraries);
        free(full->librarytexts);
        full->libraries = full->librarytexts = nullptr;
        kroFullShortOf(build->read, count * sizeof(char*));
        return false;
    }
    full->librarycount = count;
    for (GLuint i = 0; i < count; i++)
    {
        const char* name = kroFullText(&build->libraries, i + 1);
        if (!(full->libraries[i] = kroFullCopy(build, name, kroFullLength(&build->libraries, i + 1))))
            return false;
        char* file = kroFullLibraryFile(build, name);
        if (!file)
            return false;
        size_t size = 0;
        const char* text = kroLoadText(file, &size);
        int reason = errno;
        if (!text && reason == EACCES)
        {
            // The text loader refuses what is not a plain file or a pipe: say what it is.
            struct stat st;
            if (stat(file, &st) == 0 && S_ISDIR(st.st_mode))
                reason = EISDIR;
        }
        free(file);
        if (!text && reason == ENOMEM)
        {
            kroFullShortOf(build->read, size);
            return false;
        }
        const char* why = text ? nullptr : strerror(reason);
        if (text && memchr(text, '\0', size))
            why = "not a text file";
        if (why)
        {
            if (text)
                kroFreeText(text, size);
            char note[512];
            snprintf(note, sizeof note, "can't open material library \"%.300s\": %s", name, why);
            if (!kroFullBuildNote(build, note, build->libraries.entries[i].line, build->libraries.entries[i].count))
                return false;
            continue;
        }
        full->librarytexts[i] = kroFullCopy(build, text, size);
        bool read = full->librarytexts[i] && kroFullLibraryText(build, text, size);
        kroFreeText(text, size);
        if (!read)
            return false;
    }
    return true;
}

// The material table: entry 0 the default material, then every block of every library in order, then
// each selected name that no library defines (with a notice). The table is null when the file names
// neither a library nor a material.
static bool kroFullMaterials(_KROfullbuild* build)
{
    _KROmodel* model = build->model;
    _KROfull* full = build->full;
    if (build->libraries.count == 0 && build->selections.count == 0)
        return true;
    if (kroFullAddMaterial(build, "default", 7) == UINT32_MAX || !kroFullLibraries(build))
        return false;
    GLuint count = build->selections.count;
    build->selected = (GLuint*)kroTryAlloc((size_t)count + 1, sizeof(GLuint), false);
    if (!build->selected)
    {
        kroFullShortOf(build->read, ((size_t)count + 1) * sizeof(GLuint));
        return false;
    }
    build->selected[0] = 0;
    for (GLuint i = 1; i <= count; i++)
    {
        const char* name = kroFullText(&build->selections, i);
        size_t n = kroFullLength(&build->selections, i);
        GLuint number = kroFullFind(&build->names, name, n);
        if (number)
        {
            build->selected[i] = build->first[number - 1];
            continue;
        }
        GLuint index = kroFullAddMaterial(build, name, n);
        if (index == UINT32_MAX)
            return false;
        build->selected[i] = index;
        char note[512];
        snprintf(note, sizeof note, "no library defines material \"%.300s\"", name);
        if (!kroFullBuildNote(build, note, build->selections.entries[i - 1].line, build->selections.entries[i - 1].count))
            return false;
    }
    model->materials = build->table;
    model->materialcount = (GLuint)build->materials;
    full->materialtexts = build->texts;
    full->materialtextcount = (GLuint)build->materials;
    build->table = nullptr;
    build->texts = nullptr;
    return true;
}

// ---- Stretches and groups -----------------------------------------------------------------------------------

// Appends a stretch from (face, line, point) with the statements in force, unless they are those of the
// stretch before it.
static bool kroFullStretch(_KROfullbuild* build, size_t* room, const GLuint* at, const GLuint* state)
{
    _KROfull* full = build->full;
    if (full->stretchcount)
    {
        const _KROstretch* last = &full->stretches[full->stretchcount - 1];
        if (last->object == state[0] && last->groups == state[1] && last->material == state[2] && last->smoothing == state[3])
            return true;
    }
    if (!kroFullGrowList((void**)&full->stretches, room, full->stretchcount, sizeof(_KROstretch)))
    {
        kroFullShortOf(build->read, 2 * *room * sizeof(_KROstretch));
        return false;
    }
    full->stretches[full->stretchcount++] = {at[0], at[1], at[2], state[0], state[1], state[2], state[3], nullptr};
    return true;
}

// The stretches, from every chunk's marks in file order: a new one wherever the statements in force
// change and an element follows.
static bool kroFullStretches(_KROfullbuild* build)
{
    _KROfullread* read = build->read;
    GLuint state[4] = {0, 0, 0, 0}, at[3] = {0, 0, 0};
    size_t room = 0;
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        const _KROfullchunk* chunk = &read->chunks[i];
        GLuint** maps = build->maps + 3 * i;
        for (size_t k = 0; k < chunk->markcount; k++)
        {
            const _KROfullmark* m = &chunk->marks[k];
            GLuint place[3] = {m->face + chunk->base[KRO_FULL_FACE], m->line + chunk->base[KRO_FULL_LINE],
                               m->point + chunk->base[KRO_FULL_POINTS]};
            if (memcmp(place, at, sizeof at) != 0)
            {
                if (!kroFullStretch(build, &room, at, state))
                    return false;
                memcpy(at, place, sizeof at);
            }
            if (m->set & 1)
                state[0] = maps[0][m->fields[0]];
            if (m->set & 2)
                state[1] = maps[1][m->fields[1]];
            if (m->set & 4)
                state[2] = build->selected[maps[2][m->fields[2]]];
            if (m->set & 8)
                state[3] = m->fields[3];
        }
    }
    GLuint end[3] = {read->totals[KRO_FULL_FACE], read->totals[KRO_FULL_LINE], read->totals[KRO_FULL_POINTS]};
    if (memcmp(end, at, sizeof at) != 0 && !kroFullStretch(build, &room, at, state))
        return false;
    return true;
}

// A new group at the head of the model's list, with no triangles yet.
static _KROgroup* kroFullGroup(_KROfullbuild* build, const char* name, size_t n, GLuint material)
{
    _KROgroup* group = (_KROgroup*)kroTryAlloc(1, sizeof(_KROgroup), true);
    char* copy = group ? kroFullCopy(build, name, n) : nullptr;
    if (!copy)
    {
        free(group);
        if (!build->read->memory)
            kroFullShortOf(build->read, sizeof(_KROgroup));
        return nullptr;
    }
    group->name = copy;
    group->material = material;
    group->next = build->model->groups;
    build->model->groups = group;
    build->model->groupcount++;
    return group;
}

// The model's groups: one for each group set (its text, or "default" before the first "g") and material
// met together, "default" made first so that it ends the list. A set's first material gives the group
// the set's own name; each further one "SET:MATERIAL", and a name taken already gets ":2", ":3" ... until
// it is free.
static bool kroFullGroups(_KROfullbuild* build, _KROgroup*** bystretch)
{
    _KROfull* full = build->full;
    _KROmodel* model = build->model;
    _KROfulltable pairs, bases, names;
    memset(&pairs, 0, sizeof pairs);
    memset(&bases, 0, sizeof bases);
    memset(&names, 0, sizeof names);
    _KROgroup** groups = nullptr; // by pair number
    size_t groupsroom = 0;
    char* key = nullptr;
    size_t keyroom = 0;
    bool ok = false;
    _KROgroup* fallback = kroFullGroup(build, "default", 7, 0);
    *bystretch = (_KROgroup**)kroTryAlloc(full->stretchcount, sizeof(_KROgroup*), false);
    if (!fallback || !*bystretch || !kroFullBuildAdd(build, &names, "default", 7, 0))
    {
        if (!build->read->memory)
            kroFullShortOf(build->read, full->stretchcount * sizeof(_KROgroup*));
        goto done;
    }
    for (GLuint s = 0; s < full->stretchcount; s++)
    {
        _KROstretch* stretch = &full->stretches[s];
        const char* base = stretch->groups ? kroFullText(&build->groupsets, stretch->groups) : "default";
        size_t n = stretch->groups ? kroFullLength(&build->groupsets, stretch->groups) : 7;
        const char* material = model->materials ? model->materials[stretch->material].name : "default";
        size_t m = strlen(material);
        // The pair's key: the base, a byte no name holds, the material's index.
        size_t need = n + 16 + m + 16;
        if (need > keyroom)
        {
            free(key);
            keyroom = 2 * need;
            if (!(key = (char*)kroTryAlloc(keyroom, 1, false)))
            {
                kroFullShortOf(build->read, keyroom);
                goto done;
            }
        }
        memcpy(key, base, n);
        int k = snprintf(key + n, 16, "\x1f%u", stretch->material);
        GLuint known = pairs.count;
        GLuint pair = kroFullBuildAdd(build, &pairs, key, n + (size_t)k, 0);
        if (!pair)
            goto done;
        if (pair <= known)
        {
            stretch->group = groups[pair - 1];
            continue;
        }
        if (!kroFullGrowList((void**)&groups, &groupsroom, pair - 1, sizeof(_KROgroup*)))
        {
            kroFullShortOf(build->read, 2 * groupsroom * sizeof(_KROgroup*));
            goto done;
        }
        GLuint basesknown = bases.count;
        if (!kroFullBuildAdd(build, &bases, base, n, 0))
            goto done;
        bool firstofbase = bases.count > basesknown;
        _KROgroup* group;
        if (firstofbase && n == 7 && memcmp(base, "default", 7) == 0)
        {
            group = fallback;
            group->material = stretch->material;
        }
        else
        {
            // The name: the base, or "base:material", made free of every name taken.
            memcpy(key, base, n);
            size_t length = n;
            if (!firstofbase)
            {
                key[length++] = ':';
                memcpy(key + length, material, m);
                length += m;
            }
            size_t stem = length;
            for (GLuint suffix = 2; kroFullFind(&names, key, length); suffix++)
                length = stem + (size_t)snprintf(key + stem, 16, ":%u", suffix);
            if (!kroFullBuildAdd(build, &names, key, length, 0) || !(group = kroFullGroup(build, key, length, stretch->material)))
                goto done;
        }
        groups[pair - 1] = group;
        stretch->group = group;
    }
    ok = true;
done:
    for (GLuint s = 0; ok && s < full->stretchcount; s++)
        (*bystretch)[s] = full->stretches[s].group;
    kroFullFreeTable(&pairs);
    kroFullFreeTable(&bases);
    kroFullFreeTable(&names);
    free(groups);
    free(key);
    return ok;
}

// Filling the groups' lists of triangles: each stretch's triangles go to its group, after those of the
// group's stretches before it.
struct _KROfulllists
{
    const _KROfull* full;
    const GLuint* first;  // each stretch's first triangle, and the total at the end
    const GLuint* offset; // where each stretch's triangles go in its group's list
    _KROgroup* const* groups;
};

static void kroFullListsWork(void* data, size_t from, size_t to)
{
    const _KROfulllists* lists = (const _KROfulllists*)data;
    GLuint count = lists->full->stretchcount;
    // The stretch that holds triangle from: the last whose first triangle is not past it.
    GLuint low = 0, high = count;
    while (high - low > 1)
    {
        GLuint mid = low + (high - low) / 2;
        if (lists->first[mid] <= from)
            low = mid;
        else
            high = mid;
    }
    for (GLuint s = low; s < count && lists->first[s] < to; s++)
    {
        size_t a = lists->first[s] > from ? lists->first[s] : from;
        size_t b = lists->first[s + 1] < to ? lists->first[s + 1] : to;
        GLuint* list = lists->groups[s]->triangleidx + lists->offset[s] - lists->first[s];
        for (size_t t = a; t < b; t++)
            list[t] = (GLuint)t;
    }
}

static bool kroFullLists(_KROfullbuild* build, _KROgroup** bystretch)
{
    _KROfull* full = build->full;
    _KROmodel* model = build->model;
    GLuint count = full->stretchcount;
    GLuint* first = (GLuint*)kroTryAlloc((size_t)count + 1, sizeof(GLuint), false);
    GLuint* offset = (GLuint*)kroTryAlloc((size_t)count + 1, sizeof(GLuint), false);
    bool ok = first && offset;
    for (GLuint s = 0; ok && s <= count; s++)
    {
        GLuint face = s < count ? full->stretches[s].face : full->facecount;
        first[s] = full->facetriangles ? full->facetriangles[face] : face;
    }
    for (GLuint s = 0; ok && s < count; s++)
    {
        offset[s] = bystretch[s]->trianglecount;
        bystretch[s]->trianglecount += first[s + 1] - first[s];
    }
    for (_KROgroup* g = model->groups; ok && g; g = g->next)
    {
        g->triangleidx = (GLuint*)kroTryAlloc(g->trianglecount, sizeof(GLuint), false);
        ok = g->triangleidx != nullptr;
        if (ok)
            kroAdviseHuge(g->triangleidx, (size_t)g->trianglecount * sizeof(GLuint));
        else
            kroFullShortOf(build->read, (size_t)g->trianglecount * sizeof(GLuint));
    }
    if (ok && count > 0)
    {
        // Writing the lists is one store per triangle, to pages not touched before: about a millisecond
        // and a half for two million on one thread, where a team of threads takes about a quarter of
        // one to start.
        _KROfulllists lists = {full, first, offset, bystretch};
        kroParallel(model->trianglecount, kroLeast((size_t)1 << 18), kroFullListsWork, &lists);
    }
    if (!first || !offset)
        kroFullShortOf(build->read, ((size_t)count + 1) * sizeof(GLuint));
    free(first);
    free(offset);
    return ok;
}

// ---- Notices -------------------------------------------------------------------------------------------------

// The chunks' notices in their words, joined with the build's own, ordered by the line of their first
// occurrence.
static bool kroFullNotices(_KROfullbuild* build)
{
    _KROfullread* read = build->read;
    for (size_t i = 0; i < read->chunkcount; i++)
    {
        const _KROfullchunk* chunk = &read->chunks[i];
        for (size_t k = 0; k < chunk->notecount; k++)
        {
            const _KROfullnote* note = &chunk->notes[k];
            char text[256];
            switch (note->kind)
            {
            case KRO_NOTE_STATEMENT:
                snprintf(text, sizeof text, "%s (%s)", kroFullUnkept[note->what].kind, kroFullUnkept[note->what].keyword);
                break;
            case KRO_NOTE_UNKNOWN:
                snprintf(text, sizeof text, "unknown statement (%s)", kroFullText(&chunk->unknowns, note->what));
                break;
            case KRO_NOTE_WEIGHT:
                snprintf(text, sizeof text, "third texture coordinate (vt u v w: w not kept)");
                break;
            case KRO_NOTE_ALPHA:
                snprintf(text, sizeof text, "vertex colour alpha (v x y z r g b a: a not kept)");
                break;
            default:
                snprintf(text, sizeof text, "concave face of more than %u corners (kept as its fan)", kroFullClipCorners);
                break;
            }
            if (!kroFullBuildNote(build, text, chunk->firstline + note->line, note->count))
                return false;
        }
    }
    _KROfull* full = build->full;
    GLuint count = build->notices.count;
    if (count == 0)
        return true;
    full->notices = (_KROnotice*)kroTryAlloc(count, sizeof(_KROnotice), true);
    if (!full->notices)
    {
        kroFullShortOf(read, count * sizeof(_KROnotice));
        return false;
    }
    // In order of line, and of making where lines are equal: an insertion sort, the notices being few
    // and mostly in order already.
    for (GLuint i = 0; i < count; i++)
    {
        const _KROfullentry* e = &build->notices.entries[i];
        char* text = kroFullCopy(build, build->notices.text + e->at, e->length);
        if (!text)
            return false;
        GLuint k = full->noticecount++;
        while (k > 0 && full->notices[k - 1].line > e->line)
        {
            full->notices[k] = full->notices[k - 1];
            k--;
        }
        full->notices[k] = {text, e->line, e->count};
    }
    return true;
}

// ---- Putting the record together ----------------------------------------------------------------------------

static void kroFullFreeBuild(_KROfullbuild* build)
{
    _KROfulltable* tables[] = {&build->objects, &build->groupsets, &build->selections, &build->libraries,
                               &build->unknowns, &build->notices, &build->names};
    for (_KROfulltable* t : tables)
        kroFullFreeTable(t);
    if (build->maps)
        for (size_t i = 0; i < 3 * build->read->chunkcount; i++)
            free(build->maps[i]);
    free(build->maps);
    for (size_t i = 0; build->table && i < build->materials; i++)
        free(build->table[i].name);
    for (size_t i = 0; build->texts && i < build->materials; i++)
        free(build->texts[i]);
    free(build->table);
    free(build->texts);
    free(build->first);
    free(build->selected);
}

// A table's names as the record keeps them: entry 0 null, then each in order.
static bool kroFullNameList(_KROfullbuild* build, const _KROfulltable* table, char*** names, GLuint* count)
{
    *names = (char**)kroTryAlloc((size_t)table->count + 1, sizeof(char*), true);
    if (!*names)
    {
        kroFullShortOf(build->read, ((size_t)table->count + 1) * sizeof(char*));
        return false;
    }
    *count = table->count;
    for (GLuint i = 1; i <= table->count; i++)
        if (!((*names)[i] = kroFullCopy(build, kroFullText(table, i), kroFullLength(table, i))))
            return false;
    return true;
}

// The arrays of the read handed to the model and its record, each once (the read keeps none after).
static void kroFullHandOver(_KROfullread* read, _KROmodel* model, _KROfull* full)
{
    const GLuint* totals = read->totals;
    model->vertexcount = totals[KRO_FULL_VERTEX] - 1;
    model->vertices = read->vertices;
    model->texcoordcount = totals[KRO_FULL_TEXCOORD] - 1;
    model->texcoords = model->texcoordcount ? read->texcoords : nullptr;
    if (!model->texcoordcount)
        free(read->texcoords);
    model->normalcount = totals[KRO_FULL_NORMAL] - 1;
    model->normals = model->normalcount ? read->normals : nullptr;
    if (!model->normalcount)
        free(read->normals);
    model->trianglecount = totals[KRO_FULL_TRIANGLE];
    model->triangles = read->triangles;
    full->facecount = totals[KRO_FULL_FACE];
    full->facetriangles = totals[KRO_FULL_POLYGON] ? read->facetriangles : nullptr;
    if (full->facetriangles)
        full->facetriangles[full->facecount] = model->trianglecount;
    else
        free(read->facetriangles);
    full->polygoncount = read->polygoncount;
    full->polygonfaces = read->polygonfaces;
    full->polygonstart = read->polygonstart;
    full->polygoncorners = read->polygoncorners;
    full->linecount = totals[KRO_FULL_LINE];
    full->linestart = read->linestart;
    full->linecorners = read->linecorners;
    if (full->linecount)
        full->linestart[full->linecount] = totals[KRO_FULL_LINECORNER];
    full->pointcount = totals[KRO_FULL_POINTS];
    full->pointstart = read->pointstart;
    full->points = read->points;
    if (full->pointcount)
        full->pointstart[full->pointcount] = totals[KRO_FULL_POINT];
    full->colors = read->colours;
    full->weights = read->weights;
    void** handed[] = {(void**)&read->vertices, (void**)&read->texcoords, (void**)&read->normals, (void**)&read->triangles,
                       (void**)&read->facetriangles, (void**)&read->polygonfaces, (void**)&read->polygonstart,
                       (void**)&read->polygoncorners, (void**)&read->linestart, (void**)&read->linecorners,
                       (void**)&read->pointstart, (void**)&read->points, (void**)&read->colours, (void**)&read->weights};
    for (void** h : handed)
        *h = nullptr;
    read->polygoncount = 0;
}

// The model and its record from a read whose chunks are all read, or null with the refusal or the
// memory that ran out noted in the read.
static _KROmodel* kroFullBuildModel(_KROfullread* read)
{
    _KROfullbuild build;
    memset(&build, 0, sizeof build);
    build.read = read;
    _KROmodel* model = nullptr;
    _KROgroup** bystretch = nullptr;
    bool ok = kroFullJoinNames(&build) && !kroFullRefusal(read, &build);
    if (ok)
    {
        model = build.model = (_KROmodel*)kroTryAlloc(1, sizeof(_KROmodel), true);
        _KROfull* full = build.full = model ? (_KROfull*)kroTryAlloc(1, sizeof(_KROfull), true) : nullptr;
        ok = full && (model->path = kroFullCopy(&build, read->path, strlen(read->path)));
        if (model)
            model->full = full;
        if (!full && !read->memory)
            kroFullShortOf(read, sizeof(_KROmodel) + sizeof(_KROfull));
        if (ok)
            kroFullHandOver(read, model, full);
        ok = ok && kroFullNameList(&build, &build.objects, &full->objects, &full->objectcount) &&
             kroFullNameList(&build, &build.groupsets, &full->groupsets, &full->groupsetcount) &&
             kroFullMaterials(&build) && kroFullStretches(&build) && kroFullGroups(&build, &bystretch) &&
             kroFullLists(&build, bystretch) && kroFullNotices(&build);
        if (ok && full->librarycount && !(model->mtllib = kroFullCopy(&build, full->libraries[0], strlen(full->libraries[0]))))
            ok = false;
    }
    free(bystretch);
    kroFullFreeBuild(&build);
    if (!ok && model)
    {
        kroDelete(model);
        model = nullptr;
    }
    return model;
}

// ---- The two ways ----------------------------------------------------------------------------------------------

// An array of the one pass cut to count items of size bytes.
static void* kroFullFit(void* array, size_t count, size_t size)
{
    if (!array)
        return nullptr;
    void* fitted = realloc(array, count * size > 0 ? count * size : 1);
    return fitted ? fitted : array;
}

// The one pass. False when it gives the file up for the two rounds; otherwise the model, or null with
// the refusal in the read.
static bool kroFullOnce(_KROfullread* read, _KROmodel** model)
{
    *model = nullptr;
    read->once = true;
    read->chunks = (_KROfullchunk*)kroTryAlloc(1, sizeof(_KROfullchunk), true);
    if (!read->chunks)
    {
        kroFullShortOf(read, sizeof(_KROfullchunk));
        return true;
    }
    read->chunkcount = 1;
    _KROfullchunk* chunk = read->chunks;
    chunk->from = read->text;
    chunk->to = chunk->stop = read->end;
    _KROfullpass pass;
    memset(&pass, 0, sizeof pass);
    pass.read = read;
    pass.chunk = chunk;
    pass.end = read->end;
    pass.dropped = read->text;
    for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
        pass.slot[kind] = kroFullOrigin(kind);
    kroFullPass(&pass, read->text, read->end, KRO_FULL_ONCE);
    if (!chunk->fault && !chunk->refused && !chunk->memory)
        kroFullCutPending(&pass);
    kroFullFreePass(&pass);
    for (int kind = 0; kind < KRO_FULL_KINDS; kind++)
    {
        read->totals[kind] = pass.slot[kind];
        chunk->counts[kind] = pass.slot[kind] - kroFullOrigin(kind);
        chunk->base[kind] = kroFullOrigin(kind);
    }
    chunk->lines = pass.line;

    // An index ahead of what was read stands only when the whole file was read and it names an item the
    // file has; a refusal or a face that could not be cut leaves the file to the two rounds.
    if (chunk->fault)
        return false;
    if (chunk->ahead)
    {
        if (chunk->refused || chunk->memory)
            return false;
        for (int kind = 0; kind < 3; kind++)
            if (chunk->highest[kind] >= read->totals[kind])
                return false;
    }
    if (chunk->memory)
    {
        kroFullShortOf(read, chunk->memory);
        return true;
    }
    if (!chunk->refused)
    {
        const GLuint* t = read->totals;
        size_t v = t[KRO_FULL_VERTEX];
        if (!read->vertices && !(read->vertices = (GLfloat*)kroTryAlloc(3, sizeof(GLfloat), true)))
        {
            kroFullShortOf(read, 3 * sizeof(GLfloat));
            return true;
        }
        read->vertices = (GLfloat*)kroFullFit(read->vertices, v, 3 * sizeof(GLfloat));
        read->texcoords = (GLfloat*)kroFullFit(read->texcoords, t[KRO_FULL_TEXCOORD], 2 * sizeof(GLfloat));
        read->normals = (GLfloat*)kroFullFit(read->normals, t[KRO_FULL_NORMAL], 3 * sizeof(GLfloat));
        read->colours = (GLfloat*)kroFullFit(read->colours, v, 3 * sizeof(GLfloat));
        read->weights = (GLfloat*)kroFullFit(read->weights, v, sizeof(GLfloat));
        if (!read->triangles && !(read->triangles = (_KROtriangle*)kroTryAlloc(0, sizeof(_KROtriangle), false)))
        {
            kroFullShortOf(read, 1);
            return true;
        }
        read->triangles = (_KROtriangle*)kroFullFit(read->triangles, t[KRO_FULL_TRIANGLE], sizeof(_KROtriangle));
        read->facetriangles = (GLuint*)kroFullFit(read->facetriangles, (size_t)t[KRO_FULL_FACE] + 1, sizeof(GLuint));
        read->linestart = (GLuint*)kroFullFit(read->linestart, (size_t)t[KRO_FULL_LINE] + 1, sizeof(GLuint));
        read->linecorners = (GLuint*)kroFullFit(read->linecorners, t[KRO_FULL_LINECORNER], 2 * sizeof(GLuint));
        read->pointstart = (GLuint*)kroFullFit(read->pointstart, (size_t)t[KRO_FULL_POINTS] + 1, sizeof(GLuint));
        read->points = (GLuint*)kroFullFit(read->points, t[KRO_FULL_POINT], sizeof(GLuint));
        if (read->polygoncount)
        {
            read->polygonstart[read->polygoncount] = (GLuint)read->cornercount;
            read->polygonfaces = (GLuint*)kroFullFit(read->polygonfaces, read->polygoncount, sizeof(GLuint));
            read->polygonstart = (GLuint*)kroFullFit(read->polygonstart, (size_t)read->polygoncount + 1, sizeof(GLuint));
            read->polygoncorners = (GLuint*)kroFullFit(read->polygoncorners, read->cornercount, sizeof(GLuint));
        }
    }
    *model = kroFullBuildModel(read);
    if (*model)
        __atomic_fetch_add(&kroFullOnePassReads, 1, __ATOMIC_RELAXED);
    return true;
}

// The two rounds and what follows them on the same threads: the colours and weights no vertex gave,
// then the faces judged and cut. A team of threads costs about as much to start as the steps after the
// fill take: one team for them all. Between the steps, on the calling thread, what the last one found
// decides whether the next do anything, and how many items they have.
struct _KROfullsteps
{
    _KROfullread* read;
    _KROstep steps[5];
    bool fault;  // the count round read a chunk differently than the boundaries assumed
    bool failed; // the totals were refused or their arrays could not be had
    bool stop;   // nothing more: a fault, a failure, or a fill that ran out of memory or was refused
    bool cut;    // the faces are cut
    _KROfullextras extras;
    _KROfullcutting cutting;
};

static void kroFullCountStep(void* data, size_t from, size_t to)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    for (size_t i = from; i < to; i++)
        kroFullReadChunk(run->read, &run->read->chunks[i], KRO_FULL_COUNT);
}

static void kroFullFillStep(void* data, size_t from, size_t to)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    if (run->stop)
        return;
    for (size_t i = from; i < to; i++)
        kroFullReadChunk(run->read, &run->read->chunks[i], KRO_FULL_FILL);
}

static void kroFullExtrasStep(void* data, size_t from, size_t to)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    if (!run->stop && (run->extras.colours || run->extras.weights))
        kroFullExtrasWork(&run->extras, from, to);
}

static void kroFullJudgeStep(void* data, size_t from, size_t to)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    if (run->cut && !run->cutting.memory)
        kroFullCutCount(&run->cutting, from, to);
}

static void kroFullClipStep(void* data, size_t from, size_t to)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    if (run->cut)
        kroFullCutFill(&run->cutting, from, to);
}

static void kroFullStepsBetween(void* data, int step)
{
    _KROfullsteps* run = (_KROfullsteps*)data;
    _KROfullread* read = run->read;
    if (run->stop)
        return;
    if (step == 0)
    {
        for (size_t i = 0; i < read->chunkcount; i++)
            run->fault = run->fault || read->chunks[i].fault;
        run->failed = !run->fault && (!kroFullJoinCounts(read) || !kroFullAllocate(read));
        run->stop = run->fault || run->failed;
        if (run->stop)
            return;
        size_t blocks = ((size_t)read->totals[KRO_FULL_FACE] + kroFullFaceBlock - 1) / kroFullFaceBlock;
        run->steps[2].count = ((size_t)read->totals[KRO_FULL_VERTEX] + 63) / 64;
        run->steps[3].count = run->steps[4].count = read->totals[KRO_FULL_POLYGON] ? blocks : 0;
    }
    else if (step == 1)
    {
        for (size_t i = 0; i < read->chunkcount; i++)
            run->stop = run->stop || read->chunks[i].fault || read->chunks[i].memory || read->chunks[i].refused;
        if (run->stop)
            return;
        if (read->facetriangles)
            read->facetriangles[read->totals[KRO_FULL_FACE]] = read->totals[KRO_FULL_TRIANGLE];
        kroFullExtrasStart(read, &run->extras);
        if (read->totals[KRO_FULL_POLYGON])
        {
            kroFullCutStart(read, &run->cutting);
            run->cut = true;
        }
    }
    else if (step == 3 && run->cut && !run->cutting.memory)
        kroFullCutBetween(&run->cutting, 0);
}

// The two rounds over the chunks that threads threads read: the model, or null with the refusal in the
// read. A file whose chunks the rounds read differently is read again as one chunk.
static _KROmodel* kroFullRounds(_KROfullread* read, int threads)
{
    if (!kroFullCutChunks(read, threads))
        return nullptr;
    _KROfullsteps run;
    memset(&run, 0, sizeof run);
    run.read = read;
    _KROstep steps[5] = {{read->chunkcount, 1, kroFullCountStep},
                         {read->chunkcount, 1, kroFullFillStep},
                         {0, kroLeast(4096), kroFullExtrasStep},
                         {0, 1, kroFullJudgeStep},
                         {0, 1, kroFullClipStep}};
    memcpy(run.steps, steps, sizeof steps);
    kroSteps(run.steps, 5, kroFullStepsBetween, &run);
    if (run.failed)
        return nullptr;
    bool fault = run.fault;
    for (size_t i = 0; i < read->chunkcount; i++)
        fault = fault || read->chunks[i].fault;
    // A chunk that stopped the steps stopped them before the cutting began.
    if (fault)
    {
        if (read->chunkcount > 1)
        {
            kroFullFreeRead(read);
            return kroFullRounds(read, 1);
        }
        read->refused = true;
        snprintf(read->refusal, sizeof read->refusal, "the file reads differently in two rounds");
        return nullptr;
    }
    for (size_t i = 0; i < read->chunkcount; i++)
        if (read->chunks[i].memory)
        {
            kroFullShortOf(read, read->chunks[i].memory);
            return nullptr;
        }
    // The refusal that comes first is found with the names joined; the faces are cut only in a file that
    // stands.
    if (!run.stop)
    {
        kroFullExtrasEnd(read, &run.extras);
        if (run.cut && (!kroFullCutEnd(read, &run.cutting) || !kroFullLargeFaces(read)))
            return nullptr;
    }
    _KROmodel* model = kroFullBuildModel(read);
    if (model && read->chunkcount > 1)
        __atomic_fetch_add(&kroFullChunkedReads, 1, __ATOMIC_RELAXED);
    return model;
}

// ---- The reading ------------------------------------------------------------------------------------------------

_KROmodel* kroReadOBJFull(const char* file, const char* path, char* error, size_t size)
{
    assert(file && path && error && size > 0);

    error[0] = '\0';
    _KROfullread read;
    memset(&read, 0, sizeof read);
    read.path = path;
    read.text = kroOpenText(file, &read.size, &read.file);
    if (!read.text)
    {
        int reason = errno;
        if (reason == ENOMEM)
            snprintf(error, size, "%s: out of memory (%zu bytes)", path, read.size);
        else
        {
            // The text loader refuses what is not a plain file or a pipe: say what it is.
            struct stat st;
            if (reason == EACCES && stat(file, &st) == 0 && S_ISDIR(st.st_mode))
                reason = EISDIR;
            snprintf(error, size, "%s: %s", path, strerror(reason));
        }
        return nullptr;
    }
    read.end = read.text + read.size;

    // A mark of the text's encoding at its start is no statement.
    if (read.size >= 3 && memcmp(read.text, "\xef\xbb\xbf", 3) == 0)
        read.text += 3;

    _KROmodel* model = nullptr;
    int threads = kroFullThreads(read.size);
    if (threads > 1 || !kroFullOnce(&read, &model))
    {
        kroFullFreeRead(&read);
        model = kroFullRounds(&read, threads);
    }
    if (!model)
    {
        if (read.memory)
            snprintf(error, size, "%s: out of memory (%zu bytes)", path, read.memory);
        else if (read.refusedline)
            snprintf(error, size, "%s:%u: %s", path, read.refusedline, read.refusal);
        else
            snprintf(error, size, "%s: %s", path, read.refusal);
    }
    const char* text = read.text;
    if (read.size >= 3 && text != read.end - read.size)
        text = read.end - read.size;
    kroFullFreeRead(&read);
    kroFreeText(text, read.size);
    return model;
}

// ---- Releasing the record ------------------------------------------------------------------------------------

static void kroFreeNames(char** names, size_t count)
{
    if (!names)
        return;
    for (size_t i = 0; i < count; i++)
        free(names[i]);
    free(names);
}

void kroFreeFull(_KROfull* full)
{
    if (!full)
        return;

    free(full->facetriangles);
    free(full->polygonfaces);
    free(full->polygonstart);
    free(full->polygoncorners);
    free(full->linestart);
    free(full->linecorners);
    free(full->pointstart);
    free(full->points);
    free(full->colors);
    free(full->weights);
    kroFreeNames(full->objects, (size_t)full->objectcount + 1);
    kroFreeNames(full->groupsets, (size_t)full->groupsetcount + 1);
    free(full->stretches);
    kroFreeNames(full->libraries, full->librarycount);
    kroFreeNames(full->librarytexts, full->librarycount);
    kroFreeNames(full->materialtexts, full->materialtextcount);
    for (GLuint i = 0; i < full->noticecount; i++)
        free(full->notices[i].text);
    free(full->notices);
    free(full);
}
