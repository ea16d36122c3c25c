// Private to the kro library and its tests: the always-on precondition check, the one fatal exit and the
// helpers that several areas share. The frame and the programs never include this header.
#pragma once

// Preconditions stay on in every build type: undefine NDEBUG before <assert.h>, and include this header
// first in every library source, before anything else can pull <assert.h> in with NDEBUG set.
#undef NDEBUG
#include <assert.h>
#include <sched.h>
#include <stddef.h>
#include <stdio.h>

#include <initializer_list>

#include "kro/kro.h"

// ---- The fatal exit -------------------------------------------------------------------------------------
// Prints the formatted message on stream, then ends the process with status 1. Every fatal path of the
// library goes through here, so death tests and the fuzz harness have one seam.
[[noreturn]] void kroFail(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// When set, kroFail calls this after printing instead of exiting; it must not return (the fuzz harness
// jumps back to its entry point from here). Null in every normal run.
extern void (*kroFailHook)(void);

// ---- Memory (model.cpp) ---------------------------------------------------------------------------------
// Every allocation of the library goes through these, so that running short of memory is a message and
// status 1, never a null dereference in the host program. Sizes are count x size, checked for overflow;
// a request for 0 bytes asks for 1, so that null always means failure.

// count x size bytes (zeroed when zero is set), or null when they cannot be had. For callers that must
// release what they hold before ending (the readers).
void* kroTryAlloc(size_t count, size_t size, bool zero);
// As kroTryAlloc, but a failure ends through kroFail: "<function>() failed: out of memory (N bytes).".
void* kroAlloc(const char* function, size_t count, size_t size);
void* kroZalloc(const char* function, size_t count, size_t size);
// Resizes block to count x size bytes, or gives null, block untouched, when that cannot be had.
void* kroTryRealloc(void* block, size_t count, size_t size);
// Resizes block to count x size bytes; ends as kroAlloc does when that fails (block is then lost).
void* kroRealloc(const char* function, void* block, size_t count, size_t size);
// A copy of text, through kroAlloc.
char* kroStrdup(const char* function, const char* text);
// The folder of path (up to and including its last "/", or nothing) joined to name, through kroAlloc:
// where a material library named in a model file lies.
char* kroJoinPath(const char* function, const char* path, const char* name);
// [[noreturn]] report of a failed request of bytes, for callers of kroTryAlloc once they have released
// what they hold.
[[noreturn]] void kroOutOfMemory(const char* function, size_t bytes);

// As kroTryAlloc, but a failure first releases the blocks held (null ones are passed over), then ends
// as kroAlloc does: for a function that needs a further block while it holds others.
void* kroAllocOrRelease(const char* function, size_t count, size_t size, bool zero, std::initializer_list<void*> held);

// Test seam: when positive, every allocation above counts it down, and the one that takes it to 0 fails
// as if memory had run out. 0 in every normal run.
extern long kroAllocFailAt;

// Asks for huge pages on the whole pages of a new block of at least 4 MiB, before anything touches it:
// an array filled once pays one page fault per 4 KB page otherwise, a good part of a step's time.
// Advice only.
void kroAdviseHuge(void* block, size_t bytes);
// How many items of that size to allocate room for when count are wanted: for a block of at least
// 4 MiB, as many as fill its mapping to a whole number of huge pages, which the kernel places on a
// huge-page boundary, so that every huge page of it can be one, and realloc's moves keep them whole.
size_t kroHugeCount(size_t count, size_t size);

// ---- Vector helpers (geometry.cpp; the two that run once per triangle or corner here) ---------------------
GLfloat kroAbs(GLfloat f);
GLfloat kroMax(GLfloat a, GLfloat b);
void kroCross(GLfloat* u, GLfloat* v, GLfloat* n);

// Scales v to length 1. Defined here so that the facet and vertex normals, which call it once per
// triangle and vertex, have it inlined.
static inline void kroNormalize(GLfloat* v)
{
    assert(v);

    GLfloat squares = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (squares > 0 && squares <= 3.402823466e+38f)
    {
        GLfloat length = (GLfloat)__builtin_sqrt((double)squares);
        v[0] = v[0] / length;
        v[1] = v[1] / length;
        v[2] = v[2] / length;
        return;
    }

    // The single-precision sum of squares has underflowed to 0 or overflowed to infinity (or the vector
    // holds a value that is not a number). Dividing by it would turn a tiny or huge but proper vector
    // into infinities or zeros, and a zero vector (a degenerate triangle) into not-a-number: measure
    // in double instead, and leave a vector of length 0 as it is.
    double x = v[0];
    double y = v[1];
    double z = v[2];
    double length = __builtin_sqrt(x * x + y * y + z * z);
    if (length > 0 && length <= 1.0e308)
    {
        v[0] = (GLfloat)(x / length);
        v[1] = (GLfloat)(y / length);
        v[2] = (GLfloat)(z / length);
    }
}

// The dot product, inlined into the vertex normals' walk, which takes one per corner.
static inline GLfloat kroDot(const GLfloat* u, const GLfloat* v)
{
    assert(u);
    assert(v);

    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// ---- Work over large arrays (geometry.cpp; used by the geometry and the normals) ------------------------
// The steps that run over every vertex or triangle of a model split a large one among threads with
// kroParallel, in ranges of at least a given number of items.

// Test seam: when positive, the least items of a range for every such step, whatever the step asks;
// tests lower it to put range and block boundaries all through a small model (and the vertex normals'
// table of corner runs down to a few places, for the same reason). 0 in every normal run.
extern size_t kroGeometryLeast;
// least, or the seam's value when it is set.
size_t kroLeast(size_t least);
// Test seam: the layout kroVertexNormals keeps each vertex's corners in (normals.cpp). 0, in every normal
// run, chooses by how near together they lie; 1 takes the lists through the triangles, 2 the buckets.
extern int kroCornerLayout;

// Work whose partial results are joined in item order (a bounding box, a running sum) runs over blocks
// instead, each with a place for its result: [0, count) cut into at most KRO_MAX_BLOCKS blocks of *size
// items (the last may be shorter), at least least items each (as kroLeast gives it). Returns how many.
enum
{
    KRO_MAX_BLOCKS = 256
};
size_t kroBlocks(size_t count, size_t least, size_t* size);

// ---- Text scanning (scan.cpp) --------------------------------------------------------------------------
// Both readers take a file whole into one buffer and scan it with the rules of formatted input: words as
// "%s" reads them (at most 127 characters kept), numbers as "%f" and "%d" convert them. Each scanner takes
// the cursor and the end of a text from kroLoadText or kroOpenText, never reads at or past the end, and
// returns the cursor after what it read. word and name have room for 128 characters.

// The whole file at path, or null when it cannot be opened or read; errno is then ENOMEM when memory ran
// out (and *size the bytes that were wanted). Release the text with kroFreeText.
const char* kroLoadText(const char* path, size_t* size);
// As kroLoadText; *file tells whether the text maps the file itself (not a copy read from a pipe).
const char* kroOpenText(const char* path, size_t* size, bool* file);
void kroFreeText(const char* text, size_t size);
// Releases the whole pages within [from, to) of a text that maps its file (madvise MADV_DONTNEED): they
// read again from the file when touched, so a pass may drop what it has read and keep the process small.
void kroDropText(const char* text, const char* from, const char* to);

// White space as the C locale's isspace sees it.
static inline bool kroSpace(unsigned char c)
{
    // All but a few control characters of a word lie above the space: one test ends a run of blanks.
    return c <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r'));
}

// The next word, or null at the end of the buffer.
const char* kroScanAnyWord(const char* p, const char* end, char* word);
// Keywords of one or two characters, the most of any file, end at once, where the caller can see the
// characters it stored.
static inline const char* kroScanWord(const char* p, const char* end, char* word)
{
    if (end - p >= 3 && !kroSpace(p[0]))
    {
        if (kroSpace(p[1]))
        {
            word[0] = p[0];
            word[1] = '\0';
            return p + 1;
        }
        if (kroSpace(p[2]))
        {
            word[0] = p[0];
            word[1] = p[1];
            word[2] = '\0';
            return p + 2;
        }
    }
    return kroScanAnyWord(p, end, word);
}

// Drops the rest of the line, however long.
const char* kroSkipLine(const char* p, const char* end);

// kroScanName, which tools that follow a file as the readers do also use, is declared in kro.h.

// One number as "%f"; *got tells whether one was read (the value is left alone when not).
const char* kroScanFloat(const char* p, const char* end, GLfloat* value, bool* got);
// Up to count numbers as "%f %f ..." reads them: the first that cannot be read ends the read, and it and
// those after it keep their values.
const char* kroScanFloats(const char* p, const char* end, GLfloat* values, int count);
// count numbers, as kroScanFloats reads them, all on the line the read begins on; returns the cursor
// after the blanks that follow them on that line, or null when they are not all there (what was read is
// then in values).
const char* kroScanLineFloats(const char* p, const char* end, GLfloat* values, int count);
// count numbers as kroScanLineFloats reads them, each a whole word that ends in a digit, then nothing but
// blanks up to the line end: returns the cursor at that line end, or null for any other line (what was
// read is then in values). The full reading's usual item line, whose words must each be a number.
const char* kroScanLineWords(const char* p, const char* end, GLfloat* values, int count);
// How the corners of a face are written: "%d", "%d/%d", "%d/%d/%d" or "%d//%d".
enum
{
    KRO_CORNER_V = 1,
    KRO_CORNER_VT = 2,
    KRO_CORNER_VTN = 3,
    KRO_CORNER_VN = 4
};
// Corners read one after another with the form's pattern, each into index[0] (vertex), index[1]
// (texture coordinate) and index[2] (normal), where a number the read does not give keeps its value,
// and copied into corners (three numbers each; null where only how many corners there are matters), for
// at most capacity corners. The first must reads count whatever they yield; after them, a read that
// yields no number ends the corners. *count is how many were read: fewer than capacity when such a read
// ended them.
const char* kroScanCorners(const char* p, const char* end, int form, int* index, int* corners, int capacity, int must, int* count);
// One corner as kroScanCorners reads each, with *yielded the numbers its read gave (0 to 3), for the
// trace, which tells of each corner.
const char* kroScanCorner(const char* p, const char* end, int form, int* index, int* yielded);
// The first corner of a face, read as a word (as "%s" would store it: up to a NUL, at most 127
// characters), and the form of the face: "//" anywhere in it makes "%d//%d"; otherwise "%d/%d/%d" when
// the word reads as three numbers with it, "%d/%d" as two, else "%d". The corner's numbers go into index
// as kroScanCorners puts them; returns the cursor after the word.
const char* kroScanFirstCorner(const char* p, const char* end, int* form, int* index);

// ---- Threads (threads.cpp) ----------------------------------------------------------------------------
// Threads beyond this many gain nothing on any step.
enum
{
    KRO_MAX_THREADS = 64
};

// How many threads kroSetThreads allows: its count, or the cores the process may run on for 0; at most
// KRO_MAX_THREADS.
int kroThreadLimit(void);

// A thread that waits for another stays awake: on a virtual machine, the wake of an idle core costs about
// as much as the start of a thread, which is what one team for several steps saves. After a while it
// lets other threads run, so that a team larger than the cores it has still moves on. spins starts at 0.
static inline void kroWait(int* spins)
{
    if (++*spins >= 4096)
        sched_yield();
#if defined(__x86_64__) || defined(__i386__)
    else
        __builtin_ia32_pause();
#endif
}

// Runs run(data) on the calling thread and on count - 1 threads more, all joined before it returns. A
// thread that cannot be started leaves its share to the others: run must take work from what is left
// rather than count on a share of its own.
void kroTeam(int count, void (*run)(void* data), void* data);

// Steps of work run one after another over one team of threads: each step's items in ranges of at least
// least items (as kroParallel takes them), and between two steps, on the calling thread once the step
// before is finished, between(data, k) after step k (when between is not null). A step's work must give
// the same result however its items are split. The team waits while between() runs, so it must return:
// a failure that ends the process (kroFail, whose test hook may jump past the team) belongs outside.
// between() may change the counts of the steps after k (the steps array being its caller's): the team's
// size is fixed by the counts at the start, each step's ranges by its count when it opens.
enum
{
    KRO_MAX_STEPS = 5
};
struct _KROstep
{
    size_t count, least;
    void (*work)(void* data, size_t from, size_t to);
};
void kroSteps(const _KROstep* steps, int count, void (*between)(void* data, int step), void* data);

// Runs work over the items [0, count) in ranges of at least least items, on as many threads as
// kroSetThreads allows, all joined before it returns; on the calling thread alone when there are fewer
// than two ranges. work must give the same result however the items are split.
void kroParallel(size_t count, size_t least, void (*work)(void* data, size_t from, size_t to), void* data);

// ---- The OBJ reader (readobj.cpp) ------------------------------------------------------------------------
// Test seam: the least text a thread of the reader takes on, 1 MiB in every normal run; a file below four
// times this reads on the calling thread alone. Tests lower it to put chunk boundaries in small files.
extern size_t kroChunkBytes;
// Test seam: how many reads so far were joined from chunks read by several threads (not read again on
// one thread), so that tests can tell that their files did take that way.
extern unsigned long kroChunkedReads;
// Test seam: how many reads so far were made in one pass (not given up for the two passes).
extern unsigned long kroOnePassReads;

// ---- The full reading (readfull.cpp, fullfaces.cpp) -------------------------------------------------------
// Releases a full reading's record and everything it owns; null is passed over.
void kroFreeFull(_KROfull* full);

// Test seam: the least text a thread of the full reading takes on, 1 MiB in every normal run; a file
// below four times this reads in one pass on the calling thread. Tests lower it to put chunk boundaries
// in small files.
extern size_t kroFullChunkBytes;
// Test seam: the faces of one block of the steps that cut faces after a read over chunks (16384 in every
// normal run); tests lower it to put block boundaries all through a small model.
extern size_t kroFullFaceBlock;
// Test seams: how many full readings were joined from chunks, and how many were made in one pass.
extern unsigned long kroFullChunkedReads;
extern unsigned long kroFullOnePassReads;

// Whether the fan around a face's first corner covers the face: each of its triangles turns the way the
// whole face turns, the sum of their normals (which is Newell's normal of the face). corners holds the
// face's vertex numbers, one every stride numbers; normal receives the sum.
// Needs: count >= 3.
bool kroFanCovers(const GLfloat* vertices, const GLuint* corners, GLuint count, size_t stride, double* normal);

// The room kroClipEars needs for a face of count corners, in bytes.
size_t kroEarBytes(GLuint count);

// The plane a face with that normal is cut in, 1 to 6 (never 0, so that it can stand for a face to cut):
// the normal's largest axis and whether it points down that axis.
int kroEarPlane(const double* normal);

// Ear clipping of a face in its plane (kroEarPlane of its normal): count - 2 triangles, three positions
// among the face's corners each (0-based), into triangles. False, with triangles left undefined, when no
// ear can be cut at some step (a face that crosses itself); the fan then stands.
// space has kroEarBytes(count) bytes.
// Needs: count >= 3, plane from kroEarPlane.
bool kroClipEars(const GLfloat* vertices, const GLuint* corners, GLuint count, size_t stride, int plane, GLuint* triangles,
                 void* space);

// ---- The full record (full.cpp) ----------------------------------------------------------------------------
// The triangles of face `face` of a fully read model: [*first, *first + *count) in the model's array.
// False, with both 0, for a range that runs backwards or past the triangles.
// Needs: model->full, face < model->full->facecount.
bool kroFaceTriangles(const _KROmodel* model, GLuint face, GLuint* first, GLuint* count);

// The kinds of index a face's corners are compared and given with, beside the vertex.
enum
{
    KRO_WITH_TEXCOORDS = 1,
    KRO_WITH_NORMALS = 2
};
// kroFaceCorners with the kinds chosen by the caller: a kind left out reads as 0 and differences in it
// leave the face whole, so that a writer that writes no normals keeps a face whose normals split.
GLuint kroCorners(const _KROmodel* model, GLuint face, GLuint* corners, GLuint capacity, bool* whole, int kinds);

// ---- Materials (readmtl.cpp, writeobj.cpp, model.cpp) ----------------------------------------------------
// Releases the model's material table and its names, leaving it with none.
void kroFreeMaterials(_KROmodel* model);

// Reads the library `name`, found in the directory of model->path, into model->materials, replacing any
// table the model held.
void kroReadMTL(_KROmodel* model, const char* name);
// An "Ns" value of a library (0 to 1000) as a material's shininess (0 to 128), in the two roundings both
// readings of a library make.
GLfloat kroShininess(GLfloat value);
// As kroReadMTL, from the library's text as kroLoadText gave it, which it releases. With a trace (else
// null), tells it of each material name the second pass reads, as statements of the library at file.
void kroReadMaterials(_KROmodel* model, const char* text, size_t size, const _KROtrace* trace, const char* file);

// The lowest index of a material named name, or the model's materialcount when there is none; nothing
// printed (kroFindMaterial's look-up).
GLuint kroLookupMaterial(_KROmodel* model, const char* name);

// Writes the model's materials to the library `name` beside the OBJ file at path.
void kroWriteMTL(_KROmodel* model, const char* path, const char* name);

// ---- Welding (weld.cpp) ---------------------------------------------------------------------------------
// True when u and v differ by less than epsilon on every axis.
bool kroEqual(GLfloat* u, GLfloat* v, GLfloat epsilon);

// ---- Drawing and writing modes (model.cpp) ----------------------------------------------------------------
// What a mode bit asks of the model: one of its parts, or that a rival bit is not asked for as well.
enum _KROneed
{
    KRO_NEEDS_FACETNORMS,
    KRO_NEEDS_NORMALS,
    KRO_NEEDS_TEXCOORDS,
    KRO_NEEDS_MATERIALS,
    KRO_NEEDS_NO_RIVAL
};

// One check: the bit, what it needs, the rival that wins over it, and the warning (after "<function>()
// warning: ") that kroDraw and kroWriteOBJ give as they drop the bit.
struct _KROmodecheck
{
    GLuint mode;
    _KROneed need;
    GLuint rival;
    const char* drawing;
    const char* writing;
};

// The checks in the order they are made: later ones see the bits the earlier ones dropped.
extern const _KROmodecheck kroModeChecks[];
extern const size_t kroModeCheckCount;

// The mode with every bit dropped that the model cannot supply, each with its warning on standard output
// in kroWriteOBJ's wording when writing is set, else in kroDraw's.
GLuint kroSupportedMode(_KROmodel* model, GLuint mode, bool writing);
