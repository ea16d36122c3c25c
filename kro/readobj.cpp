#include "kro/kro_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reader brings a file into memory once and scans that buffer itself, with the rules of the C
// library's formatted input ("%s", "%f", "%d" and a rest-of-line read), so that a file reads exactly as
// it would through fscanf, only without a library call per token. The buffer is a mapping of the file,
// which is not ours to extend: every scanner takes the end of the text and never reads at or past it.
//
// The text scanners below are shared with the MTL reader (readmtl.cpp), which declares them itself.

// ---- Text in memory -------------------------------------------------------------------------------------

// An empty file has nothing to map; it reads as this empty text.
static const char kroEmpty[1] = "";

// Reads what cannot be mapped (a pipe, a file system without mmap) with plain reads into an anonymous
// mapping, so that kroFreeText releases both kinds of text the same way.
static const char* kroReadAll(int fd, size_t* size)
{
    size_t capacity = 1 << 16;
    void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    size_t used = 0;
    for (;;)
    {
        if (used == capacity)
        {
            void* grown = mremap(data, capacity, 2 * capacity, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED)
            {
                munmap(data, capacity);
                return nullptr;
            }
            data = grown;
            capacity *= 2;
        }
        ssize_t n = read(fd, (char*)data + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            munmap(data, capacity);
            return nullptr;
        }
        if (n == 0)
            break;
        used += (size_t)n;
    }
    if (used == 0)
    {
        munmap(data, capacity);
        *size = 0;
        return kroEmpty;
    }
    // Shrink to the pages the text needs, so that munmap of the text's size releases all of it.
    void* fitted = mremap(data, capacity, used, 0);
    if (fitted == MAP_FAILED)
    {
        munmap(data, capacity);
        return nullptr;
    }
    *size = used;
    return (const char*)fitted;
}

// The whole file at path, or null when it cannot be opened or read.
const char* kroLoadText(const char* path, size_t* size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Regular files, and pipes, which are read to their end; a directory or a device (which may never
    // end) counts as a file that cannot be read.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))
    {
        close(fd);
        return nullptr;
    }
    if (S_ISREG(st.st_mode))
    {
        if (st.st_size == 0)
        {
            close(fd);
            *size = 0;
            return kroEmpty;
        }
        void* map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED)
        {
            close(fd);
            *size = (size_t)st.st_size;
            return (const char*)map;
        }
    }
    const char* text = kroReadAll(fd, size);
    close(fd);
    return text;
}

void kroFreeText(const char* text, size_t size)
{
    if (size > 0)
        munmap((void*)text, size);
}

// ---- Scanning with the rules of formatted input ---------------------------------------------------------

// White space as the C locale's isspace sees it.
static inline bool kroSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool kroDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

static inline unsigned char kroLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// One word as "%s" reads it: white space skipped, then everything up to the next white space, which
// stays unread. A NUL byte is part of a word, as it is for "%s", and ends it as a string. A word longer
// than 127 characters is cut: its first 127 go into word and the rest of it is skipped, in every pass
// alike, so that its tail is never read as a statement of its own. Returns null at the end of the text;
// *length is the number of characters stored.
static inline const char* kroWord(const char* p, const char* end, char* word, size_t* length)
{
    while (p < end && kroSpace(*p))
        p++;
    if (p == end)
        return nullptr;
    size_t n = 0;
    while (p < end && !kroSpace(*p))
    {
        if (n < 127)
            word[n++] = *p;
        p++;
    }
    word[n] = '\0';
    *length = n;
    return p;
}

const char* kroScanWord(const char* p, const char* end, char* word)
{
    size_t length;
    return kroWord(p, end, word, &length);
}

// Drops the rest of the line, however long: the cursor moves past the next line end.
const char* kroSkipLine(const char* p, const char* end)
{
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    return eol ? eol + 1 : end;
}

// A name taken from the rest of the line (library, selection and material statements): of its first two
// words the second, when there is one, replaces the first. A rest that holds no word is itself the name,
// its line end included; a carriage return before that line end is dropped, so that a file reads the
// same with either line end. The rest counts up to a NUL byte, as a string would, and a name keeps at
// most 127 characters. Returns the cursor after the line.
const char* kroScanName(const char* p, const char* end, char* name)
{
    const char* stop = kroSkipLine(p, end);
    const char* nul = (const char*)memchr(p, '\0', (size_t)(stop - p));
    const char* limit = nul ? nul : stop;

    const char* q = p;
    int words = 0;
    for (int i = 0; i < 2; i++)
    {
        const char* r = kroScanWord(q, limit, name);
        if (!r)
            break;
        q = r;
        words++;
    }
    if (words == 0)
    {
        size_t n = (size_t)(limit - p);
        bool crlf = n >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n';
        if (crlf)
            n--;
        if (n > 127)
            n = 127;
        memcpy(name, p, n);
        if (crlf && n > 0)
            name[n - 1] = '\n';
        name[n] = '\0';
    }
    return stop;
}

// Digit runs eight characters at a time, where eight remain: reading character by character, the end of
// each short run costs a mispredicted branch, and a mesh file is mostly short runs of digits.

// How many of the eight characters in v (the first in the lowest byte) are decimal digits before the
// first that is not. A byte is flagged when its high bit is set, when adding 0x46 sets it (above '9') or
// when subtracting 0x30 borrows (below '0'); carries and borrows only run upward, from a flagged byte,
// so the lowest flag is exact.
static inline unsigned kroDigitRun(uint64_t v)
{
    uint64_t flags = (v | (v + 0x4646464646464646u) | (v - 0x3030303030303030u)) & 0x8080808080808080u;
    return flags ? (unsigned)__builtin_ctzll(flags) >> 3 : 8;
}

// The value of the first k digits in v, 1 <= k <= 8: shifted up so that zeros stand before them, then
// combined in pairs, fours and eights by multiplication.
static inline uint64_t kroDigitsValue(uint64_t v, unsigned k)
{
    v -= 0x3030303030303030u;
    v <<= 8 * (8 - k);
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (UINT64_C(1000000) << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (UINT64_C(10000) << 32)))) >>
        32;
    return v & 0xFFFFFFFFu;
}

static const uint64_t kroTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Takes a run of decimal digits: *count grows by its length and, while the digits read number at most
// 19, *value holds them exactly.
static inline __attribute__((always_inline)) const char* kroDigits(const char* q, const char* end, uint64_t* value, size_t* count)
{
    while (end - q >= 8)
    {
        uint64_t v;
        memcpy(&v, q, sizeof v);
        unsigned k = kroDigitRun(v);
        if (k == 0)
            return q;
        if (*count + k <= 19)
            *value = *value * kroTens[k] + kroDigitsValue(v, k);
        *count += k;
        q += k;
        if (k < 8)
            return q;
    }
    while (q < end && kroDigit(*q))
    {
        if (*count < 19)
            *value = *value * 10 + (uint64_t)(*q - '0');
        (*count)++;
        q++;
    }
    return q;
}

// Converts the text [start, stop) with strtof, on a NUL-terminated copy so that strtof never reads past
// the token. Sets *got as "%f" would: false when strtof takes nothing from the text.
static const char* kroConvertFloat(const char* start, const char* stop, GLfloat* value, bool* got)
{
    size_t n = (size_t)(stop - start);
    char local[256];
    char* copy = local;
    if (n >= sizeof local)
    {
        copy = (char*)malloc(n + 1);
        if (!copy)
            kroFail(stderr, "kroScanFloat() failed: out of memory for a number of %zu characters.\n", n);
    }
    memcpy(copy, start, n);
    copy[n] = '\0';
    char* after;
    float f = strtof(copy, &after);
    *got = after != copy;
    if (*got)
        *value = f;
    if (copy != local)
        free(copy);
    return stop;
}

// The general form of "%f", step by step as the C library takes characters: an optional sign; "nan",
// "inf" or "infinity" in any case; a hexadecimal number after "0x"; decimal digits with one point and an
// exponent. It takes the longest text that can still begin a number, and gives back only the character
// that ended it, except inside "nan" and "inf", where the character that does not fit is taken too.
static const char* kroScanFloatSlow(const char* p, const char* end, GLfloat* value, bool* got)
{
    const char* start = p;
    *got = false;
    size_t sign = 0;
    if (*p == '-' || *p == '+')
    {
        sign = 1;
        p++;
        if (p == end)
            return p;
    }

    unsigned char first = kroLower(*p);
    if (first == 'n' || first == 'i')
    {
        const char* word = first == 'n' ? "nan" : "inf";
        for (int i = 1; i < 3; i++)
        {
            p++;
            if (p == end)
                return p;
            if (kroLower(*p) != word[i])
                return p + 1;
        }
        p++;
        if (first == 'i' && p < end && kroLower(*p) == 'i')
        {
            const char* rest = "inity";
            for (int i = 0; i < 5; i++)
            {
                if (p == end)
                    return p;
                if (kroLower(*p) != rest[i])
                    return p + 1;
                p++;
            }
        }
        return kroConvertFloat(start, p, value, got);
    }

    bool hex = false, digit = false, dot = false, exponent = false;
    unsigned char expchar = 'e';
    if (*p == '0')
    {
        p++;
        if (p < end && kroLower(*p) == 'x')
        {
            hex = true;
            expchar = 'p';
            p++;
        }
        else
            digit = true;
    }
    while (p < end)
    {
        unsigned char c = *p;
        if (kroDigit(c))
            digit = true;
        else if (!exponent && hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            digit = true;
        else if (exponent && kroLower(p[-1]) == expchar && (c == '-' || c == '+'))
            ;
        else if (digit && !exponent && kroLower(c) == expchar)
            exponent = dot = true;
        else if (!dot && c == '.')
            dot = true;
        else
            break;
        p++;
    }
    size_t n = (size_t)(p - start);
    if (n == sign || (hex && n == 2 + sign))
        return p;
    return kroConvertFloat(start, p, value, got);
}

// Powers of ten that a double holds exactly.
static const double kroPowers[23] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One number as "%f" reads it: white space skipped, then the number. *got is false when nothing could
// be read; the value is then left as it was. Plain decimals take a fast path that gives exactly strtof's
// correctly rounded result: with at most 19 digits, their value below 2^53 and a power of ten up to 22,
// the double quotient or product is one correctly rounded operation on exact operands, and rounding it
// on to float is exact unless it lands precisely on a midpoint between two floats, where it may have been
// rounded onto the midpoint from one side; those, and every other form, go to strtof.
static inline const char* kroFloat(const char* p, const char* end, GLfloat* value, bool* got)
{
    while (p < end && kroSpace(*p))
        p++;
    if (p == end)
    {
        *got = false;
        return p;
    }

    const char* q = p;
    bool negative = false;
    uint64_t mantissa = 0;
    size_t digits = 0;
    int scale = 0;

    // The usual "-0.123456": the sign, the whole digits and the point from one load, the fraction from
    // a second, where sixteen characters remain. Anything longer or stranger goes the general way.
    if (end - p >= 16)
    {
        uint64_t v;
        memcpy(&v, p, sizeof v);
        unsigned char c = v & 0xFF;
        unsigned sign = c == '-' || c == '+';
        uint64_t rest = v >> (8 * sign);
        unsigned k = kroDigitRun(rest);
        if (k >= 1 && sign + k < 8)
        {
            unsigned char after = (rest >> (8 * k)) & 0xFF;
            if (after == '.')
            {
                uint64_t w;
                memcpy(&w, p + sign + k + 1, sizeof w);
                unsigned f = kroDigitRun(w);
                unsigned char stop = f < 8 ? (w >> (8 * f)) & 0xFF : 0;
                if (f < 8 && kroLower(stop) != 'e')
                {
                    mantissa = kroDigitsValue(rest, k);
                    if (f > 0)
                        mantissa = mantissa * kroTens[f] + kroDigitsValue(w, f);
                    negative = c == '-';
                    scale = -(int)f;
                    q = p + sign + k + 1 + f;
                    goto convert;
                }
            }
            else if (kroLower(after) != 'e' && kroLower(after) != 'x')
            {
                mantissa = kroDigitsValue(rest, k);
                negative = c == '-';
                q = p + sign + k;
                goto convert;
            }
        }
    }

    if (*q == '-' || *q == '+')
    {
        negative = *q == '-';
        q++;
    }
    if (q + 1 < end && q[0] == '0' && kroLower(q[1]) == 'x')
        return kroScanFloatSlow(p, end, value, got);

    q = kroDigits(q, end, &mantissa, &digits);
    if (q < end && *q == '.')
    {
        q++;
        size_t whole = digits;
        q = kroDigits(q, end, &mantissa, &digits);
        if (digits - whole > 100000)
            return kroScanFloatSlow(p, end, value, got);
        scale = -(int)(digits - whole);
    }
    if (digits == 0 || digits > 19)
        return kroScanFloatSlow(p, end, value, got);
    if (q < end && kroLower(*q) == 'e')
    {
        // As for "%f", the exponent letter and its sign are taken even when no digit follows.
        q++;
        bool down = false;
        if (q < end && (*q == '-' || *q == '+'))
        {
            down = *q == '-';
            q++;
        }
        int exponent = 0;
        while (q < end && kroDigit(*q))
        {
            if (exponent < 100000)
                exponent = exponent * 10 + (*q - '0');
            q++;
        }
        scale += down ? -exponent : exponent;
    }

convert:
    *got = true;
    if (mantissa == 0)
    {
        *value = negative ? -0.0f : 0.0f;
        return q;
    }
    if (mantissa < (UINT64_C(1) << 53) && scale >= -22 && scale <= 22)
    {
        double d = scale < 0 ? (double)mantissa / kroPowers[-scale] : (double)mantissa * kroPowers[scale];
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        if ((bits & 0x1FFFFFFFu) != 0x10000000u)
        {
            float f = (float)d;
            *value = negative ? -f : f;
            return q;
        }
    }
    return kroScanFloatSlow(p, end, value, got);
}

// One number as "%d" reads it: white space skipped, an optional sign, decimal digits, converted as
// strtol converts them (saturating at the range of long) and then narrowed to int as "%d" stores it.
// A sign without a digit is taken; the character that ended the read is not.
static const char* kroIntSlow(const char* p, const char* end, int* value, bool* got)
{
    *got = false;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        p++;
    }
    const char* digits = p;
    uint64_t magnitude = 0;
    bool over = false;
    while (p < end && kroDigit(*p))
    {
        if (magnitude > (UINT64_MAX - 9) / 10)
            over = true;
        else
            magnitude = magnitude * 10 + (uint64_t)(*p - '0');
        p++;
    }
    if (p == digits)
        return p;
    int64_t v;
    if (!negative)
        v = (over || magnitude > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)magnitude;
    else if (over || magnitude > (uint64_t)INT64_MAX + 1)
        v = INT64_MIN;
    else
        v = magnitude == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)magnitude;
    *value = (int)(uint32_t)(uint64_t)v;
    *got = true;
    return p;
}

// Up to 18 digits cannot leave the range of long, so they need no saturation. Inside a word (skip
// false) no white space is skipped: the word ends there.
static inline __attribute__((always_inline)) const char* kroIntIn(const char* p, const char* end, int* value, bool* got, bool skip)
{
    while (skip && p < end && kroSpace(*p))
        p++;
    *got = false;
    if (p == end)
        return p;
    const char* start = p;
    // Where eight characters remain, the sign and a run of up to seven digits come from one load.
    if (end - p >= 8)
    {
        uint64_t v;
        memcpy(&v, p, sizeof v);
        unsigned char c = v & 0xFF;
        unsigned sign = c == '-' || c == '+';
        uint64_t rest = v >> (8 * sign);
        unsigned k = kroDigitRun(rest);
        if (k == 0)
            return p + sign;
        if (k + sign < 8)
        {
            uint64_t magnitude = kroDigitsValue(rest, k);
            *value = (int)(uint32_t)(c == '-' ? 0 - magnitude : magnitude);
            *got = true;
            return p + sign + k;
        }
    }
    bool negative = *p == '-';
    if (negative || *p == '+')
        p++;
    uint64_t magnitude = 0;
    size_t digits = 0;
    p = kroDigits(p, end, &magnitude, &digits);
    if (digits == 0)
        return p;
    if (digits > 18)
        return kroIntSlow(start, end, value, got);
    *value = (int)(uint32_t)(negative ? 0 - magnitude : magnitude);
    *got = true;
    return p;
}

static inline const char* kroInt(const char* p, const char* end, int* value, bool* got)
{
    return kroIntIn(p, end, value, got, true);
}

const char* kroScanFloat(const char* p, const char* end, GLfloat* value, bool* got)
{
    return kroFloat(p, end, value, got);
}

// ---- The two passes -------------------------------------------------------------------------------------

// How the corners of a face are written, decided by its first corner.
enum
{
    KRO_CORNER_V = 1,   // "%d"
    KRO_CORNER_VT = 2,  // "%d/%d"
    KRO_CORNER_VTN = 3, // "%d/%d/%d"
    KRO_CORNER_VN = 4   // "%d//%d"
};

// No count may reach a size at which 3 x (count + 1) overflows the 32-bit counts of the model.
static const GLuint kroMaxCount = (UINT32_MAX - 1) / 3;

// The state of one pass, handed down to each statement's function.
struct _KROpass
{
    _KROmodel* model;
    const char* path; // as given to kroReadOBJ, for messages
    const char* text;
    const char* end;
    size_t size;
    char word[128];
    _KROgroup* group; // the current group

    // First pass: items counted so far.
    GLuint vertices, normals, texcoords, triangles;

    // Second pass: next free slots (1-based), next free triangle position and the current material.
    GLuint vertex, normal, texcoord, triangle, material;
    GLuint* rooms;    // the first pass's triangle count of each group, in list order
    GLuint room;      // that count for the current group
    GLfloat spare[3]; // receives the numbers of items beyond what the first pass counted
};

// Releases everything the reader holds, so that a refused file leaves nothing behind even where the
// fatal exit is caught (the fuzz harness jumps back from it).
static void kroRelease(_KROpass* pass)
{
    if (pass->model)
        kroDelete(pass->model);
    pass->model = nullptr;
    kroFreeText(pass->text, pass->size);
    free(pass->rooms);
    pass->rooms = nullptr;
}

[[noreturn]] static void kroOutOfMemory(_KROpass* pass)
{
    kroRelease(pass);
    kroFail(stderr, "kroReadOBJ() failed: out of memory reading \"%s\".\n", pass->path);
}

// count x size bytes, or null when that does not fit in memory.
static void* kroAllocate(size_t count, size_t size, bool zero)
{
    if (count == 0)
        count = 1;
    if (count > SIZE_MAX / size)
        return nullptr;
    size_t bytes = count * size;
    void* block = zero ? calloc(count, size) : malloc(bytes);
    // A large mesh's arrays are filled once from front to back; in 4 KB pages that costs one fault per
    // page, a good part of the reading time. Ask for huge pages on the whole pages of the block: advice
    // only, and about the block's own pages, wherever malloc took them from.
    const size_t huge = (size_t)2 << 20;
    if (block && bytes >= 2 * huge)
    {
        uintptr_t from = ((uintptr_t)block + 4095) & ~(uintptr_t)4095;
        uintptr_t to = ((uintptr_t)block + bytes) & ~(uintptr_t)4095;
        madvise((void*)from, to - from, MADV_HUGEPAGE);
    }
    return block;
}

static void kroCount(_KROpass* pass, GLuint* count, const char* what)
{
    if (*count == kroMaxCount)
    {
        kroRelease(pass);
        kroFail(stderr, "kroReadOBJ() failed: too many %s in \"%s\".\n", what, pass->path);
    }
    (*count)++;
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
        name = (char*)malloc(n + 1);
        if (!name)
            kroOutOfMemory(pass);
    }
    memcpy(name, p, n);
    name[n] = '\0';
    use(pass, name);
    if (name != pass->word)
        free(name);
    return stop;
}

// Reads one corner from the text with the face's pattern into v, t and n; returns the cursor and, in
// *yielded, how many numbers the read gave. Numbers it does not give keep their values.
static inline const char* kroScanCorner(const char* p, const char* end, int form, int* v, int* t, int* n, int* yielded)
{
    bool got;
    *yielded = 0;
    p = kroInt(p, end, v, &got);
    if (!got || form == KRO_CORNER_V)
    {
        *yielded = got;
        return p;
    }
    *yielded = 1;
    if (p == end || *p != '/')
        return p;
    p++;
    if (form == KRO_CORNER_VN)
    {
        if (p == end || *p != '/')
            return p;
        p++;
        p = kroInt(p, end, n, &got);
        *yielded += got;
        return p;
    }
    p = kroInt(p, end, t, &got);
    if (!got)
        return p;
    *yielded = 2;
    if (form == KRO_CORNER_VT || p == end || *p != '/')
        return p;
    p++;
    p = kroInt(p, end, n, &got);
    *yielded += got;
    return p;
}

// The first corner straight from the text, for the forms as files write them: "v", "v/t", "v/t/n" and
// "v//n", each ending the word. Numbers inside a word are read without skipping white space, so they
// stop where the word does, as they stop at its end when read from the word as a string. Returns null
// for anything else (and words longer than the word buffer), which goes the general way.
static inline const char* kroQuickCorner(const char* p, const char* end, int* form, int* v, int* t, int* n)
{
    while (p < end && kroSpace(*p))
        p++;
    const char* start = p;
    int a, b, c;
    bool got;
    p = kroIntIn(p, end, &a, &got, false);
    if (!got)
        return nullptr;
    int shape = KRO_CORNER_V;
    if (p < end && *p == '/')
    {
        p++;
        if (p < end && *p == '/')
        {
            p = kroIntIn(p + 1, end, &c, &got, false);
            shape = KRO_CORNER_VN;
        }
        else
        {
            p = kroIntIn(p, end, &b, &got, false);
            shape = KRO_CORNER_VT;
            if (got && p < end && *p == '/')
            {
                p = kroIntIn(p + 1, end, &c, &got, false);
                shape = KRO_CORNER_VTN;
            }
        }
        if (!got)
            return nullptr;
    }
    if ((p < end && !kroSpace(*p)) || p - start > 127)
        return nullptr;
    *form = shape;
    *v = a;
    if (shape == KRO_CORNER_VT || shape == KRO_CORNER_VTN)
        *t = b;
    if (shape == KRO_CORNER_VN || shape == KRO_CORNER_VTN)
        *n = c;
    return p;
}

// The first corner of a face is read as a word; its form decides how every corner is read, and its
// numbers come from the word, read as a string (up to a NUL byte).
static inline const char* kroFirstCorner(_KROpass* pass, const char* p, int* form, int* v, int* t, int* n)
{
    const char* quick = kroQuickCorner(p, pass->end, form, v, t, n);
    if (quick)
        return quick;

    size_t length = 0;
    const char* q = kroWord(p, pass->end, pass->word, &length);
    if (!q)
    {
        pass->word[0] = '\0';
        q = pass->end;
    }
    // Read as a string: the word ends at a NUL byte.
    const char* w = pass->word;
    const char* wend = w;
    bool vn = false;
    while (wend < w + length && *wend)
    {
        if (wend[0] == '/' && wend[1] == '/')
            vn = true;
        wend++;
    }
    int yielded;
    if (vn)
    {
        *form = KRO_CORNER_VN;
        kroScanCorner(w, wend, KRO_CORNER_VN, v, t, n, &yielded);
        return q;
    }
    kroScanCorner(w, wend, KRO_CORNER_VTN, v, t, n, &yielded);
    *form = yielded == 3 ? KRO_CORNER_VTN : yielded == 2 ? KRO_CORNER_VT : KRO_CORNER_V;
    return q;
}

static void kroAddGroupName(_KROpass* pass, const char* name)
{
    pass->group = kroAddGroup(pass->model, name);
}

// First pass, "mtllib": record the name and read the library at once.
static const char* kroLibrary(_KROpass* pass, const char* p)
{
    _KROmodel* model = pass->model;
    char name[128];
    p = kroScanName(p, pass->end, name);

    // The library must open before kroReadMTL takes over: its exit could not release this reader's text
    // and half-made model, so the same message comes from here, after releasing them.
    char* file = kroJoinPath("kroReadOBJ", model->path, name);
    size_t size;
    const char* text = kroLoadText(file, &size);
    if (!text)
    {
        // The model file opened, so its folder fits in PATH_MAX; the message must not hold the only
        // reference to a block, as a failure hook may jump out of kroFail.
        char shown[PATH_MAX + 128];
        snprintf(shown, sizeof shown, "%s", file);
        free(file);
        kroRelease(pass);
        kroFail(stderr, "kroReadMTL() failed: can't open material file \"%s\".\n", shown);
    }
    free(file);
    kroFreeText(text, size);

    free(model->mtllib);
    model->mtllib = strdup(name);
    if (!model->mtllib)
        kroOutOfMemory(pass);
    kroReadMTL(model, name);
    return p;
}

// First pass, "f": count the triangles of the face.
// A plain face line: the line of a face statement after its keyword, of digits, slashes and blanks only,
// whose words, the corners, all have the shape of the first one's form ("v", "v/t", "v/t/n" or "v//n",
// unsigned numbers), followed by a line that cannot go on with corners (white space would be skipped, a
// digit or a sign read). The corner reads would then take each word in turn, and the read that ends the
// face would stop at the first character of the next line. All of that follows from the classes of the
// line's characters, taken 64 at a time, with no corner read one by one, whose loads each wait for the
// one before.
struct _KROline
{
    uint64_t first, last, pair; // each word's first and last character, and where its "//" or slashes are
    unsigned length;            // up to the line end
    int form;                   // of the first corner, and so of all
};

// Bits set in x (without relying on a population-count instruction, which not every x86-64 has).
static inline unsigned kroBits(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return (unsigned)((x * 0x0101010101010101u) >> 56);
}

// Whether the text at p, just after a face keyword, is a plain face line; with digits set, also that no
// number in it has more than eight digits, so that each comes from one eight-character load. A line with
// no word leaves the first corner to the next line, and is not plain.
static inline bool kroPlainLine(const char* p, const char* end, bool digits, _KROline* line)
{
#if defined(__SSE2__)
    // Room for eight-character loads at any offset in the 64.
    if (end - p < 80)
        return false;
    uint64_t digit = 0, slash = 0, blank = 0, newline = 0;
    for (int i = 0; i < 4; i++)
    {
        __m128i b = _mm_loadu_si128((const __m128i*)(p + 16 * i));
        __m128i d = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(b, _mm_set1_epi8('9' + 1)));
        __m128i w = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))),
                                 _mm_cmpeq_epi8(b, _mm_set1_epi8('\r')));
        digit |= (uint64_t)(unsigned)_mm_movemask_epi8(d) << (16 * i);
        slash |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('/'))) << (16 * i);
        blank |= (uint64_t)(unsigned)_mm_movemask_epi8(w) << (16 * i);
        newline |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n'))) << (16 * i);
    }
    if (newline == 0)
        return false;
    unsigned length = (unsigned)__builtin_ctzll(newline);
    if (length == 64)
        return false;
    uint64_t within = (UINT64_C(1) << length) - 1;
    digit &= within;
    slash &= within;
    if (((digit | slash | blank) & within) != within)
        return false;
    if (digits)
    {
        // A run of nine digits survives eight shifted ANDs.
        uint64_t run = digit & (digit >> 1);
        run &= run >> 2;
        run &= run >> 4;
        if (run & (digit >> 8))
            return false;
    }

    // Words: runs of digits and slashes, with their first and last characters.
    uint64_t word = digit | slash;
    uint64_t first = word & ~(word << 1);
    uint64_t last = word & ~(word >> 1);
    uint64_t pair = 0;
    if ((first & ~digit) || (last & ~digit))
        return false;
    if (first == 0)
        return false;
    // The first word runs from its first character to the lowest last character; its slashes give the
    // form as the first corner's patterns would.
    uint64_t head = ((last & (0 - last)) << 1) - 1;
    unsigned slashes = kroBits(slash & head);
    int form;
    if (slash & (slash >> 1) & head)
        form = KRO_CORNER_VN;
    else
        form = slashes == 0 ? KRO_CORNER_V : slashes == 1 ? KRO_CORNER_VT : KRO_CORNER_VTN;
    // Adding bits that lie inside words to the words clears each word from its lowest such bit to its
    // end (the carry stops at the blank after it) and sets any higher ones again: so a word whose last
    // character survives holds none of the bits, and the surviving bits are all but each word's lowest.
    if (form == KRO_CORNER_V)
    {
        if (slash)
            return false;
    }
    else if (form == KRO_CORNER_VN)
    {
        // Exactly one "//" in each word, with digits on both sides: pairs only, a digit before and after
        // each, and as many pairs as words with none of them short of one.
        pair = slash & (slash >> 1);
        if (slash != (pair | (pair << 1)) || (pair & (pair << 1)) || ((pair >> 1) & ~digit) || ((pair << 2) & ~digit))
            return false;
        if (((word + pair) & word & last) || kroBits(pair) != kroBits(first))
            return false;
    }
    else
    {
        // One ("v/t") or two ("v/t/n") single slashes in each word, each between digits.
        unsigned per = form == KRO_CORNER_VT ? 1 : 2;
        if ((slash & (slash >> 1)) || ((slash >> 1) & ~digit) || ((slash << 1) & ~digit))
            return false;
        if (((word + slash) & word & last) || kroBits(slash) != per * kroBits(first))
            return false;
        uint64_t later = (word + slash) & word & slash;
        if (per == 2 && ((word + later) & word & last))
            return false;
    }

    const char* next = p + length + 1;
    if (next < end && (kroSpace(*next) || kroDigit(*next) || *next == '-' || *next == '+'))
        return false;
    line->first = first;
    line->last = last;
    line->pair = form == KRO_CORNER_VN ? pair : slash;
    line->length = length;
    line->form = form;
    return true;
#else
    (void)p, (void)end, (void)digits, (void)line;
    return false;
#endif
}

static const char* kroCountFace(_KROpass* pass, const char* p)
{
    _KROline line;
    if (kroPlainLine(p, pass->end, false, &line))
    {
        // Every word is a corner; every corner from the fourth adds a triangle to the first.
        GLuint corners = kroBits(line.first);
        for (GLuint i = 0; i < (corners > 3 ? corners - 2 : 1); i++)
        {
            kroCount(pass, &pass->triangles, "triangles");
            pass->group->trianglecount++;
        }
        return p + line.length + 1;
    }
    int form, v = 0, t = 0, n = 0, yielded;
    p = kroFirstCorner(pass, p, &form, &v, &t, &n);
    p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
    p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
    for (;;)
    {
        kroCount(pass, &pass->triangles, "triangles");
        pass->group->trianglecount++;
        p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
        if (yielded == 0)
            break;
    }
    return p;
}

static void kroFirstPass(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    pass->group = kroAddGroup(model, "default");

    const char* p = pass->text;
    size_t length;
    while ((p = kroWord(p, pass->end, pass->word, &length)))
    {
        switch (pass->word[0])
        {
        case 'v':
            switch (pass->word[1])
            {
            case '\0':
                kroCount(pass, &pass->vertices, "vertices");
                break;
            case 'n':
                kroCount(pass, &pass->normals, "normals");
                break;
            case 't':
                kroCount(pass, &pass->texcoords, "texture coordinates");
                break;
            default:
                kroRelease(pass);
                kroFail(stdout, "kroFirstPass(): Unknown token \"%s\".\n", pass->word);
            }
            p = kroSkipLine(p, pass->end);
            break;
        case 'm':
            p = kroLibrary(pass, p);
            break;
        case 'g':
            p = kroGroupName(pass, p, kroAddGroupName);
            break;
        case 'f':
            p = kroCountFace(pass, p);
            break;
        default:
            p = kroSkipLine(p, pass->end);
            break;
        }
    }

    model->vertexcount = pass->vertices;
    model->normalcount = pass->normals;
    model->texcoordcount = pass->texcoords;
    model->trianglecount = pass->triangles;
}

// Each group's index array holds exactly the triangles the first pass counted for it; the second pass
// counts them again as it fills the array, and never beyond that room.
static void kroMakeRooms(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    pass->rooms = (GLuint*)kroAllocate(model->groupcount, sizeof(GLuint), false);
    if (!pass->rooms)
        kroOutOfMemory(pass);
    GLuint i = 0;
    for (_KROgroup* group = model->groups; group; group = group->next, i++)
    {
        group->triangleidx = (GLuint*)kroAllocate(group->trianglecount, sizeof(GLuint), false);
        if (!group->triangleidx)
            kroOutOfMemory(pass);
        pass->rooms[i] = group->trianglecount;
        group->trianglecount = 0;
    }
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

// Second pass, "usemtl".
static const char* kroSelectMaterial(_KROpass* pass, const char* p)
{
    char name[128];
    p = kroScanName(p, pass->end, name);
    pass->material = kroFindMaterial(pass->model, name);
    pass->group->material = pass->material;
    return p;
}

// Second pass, "v", "vn" and "vt": count numbers into the next slot of array, or into the spare when
// the first pass counted fewer items of the kind. A number that cannot be read ends the statement; it and
// those after it keep their values, and the text that stopped the read is read as statements.
static const char* kroReadNumbers(_KROpass* pass, const char* p, GLfloat* array, GLuint count, GLuint* slot, int numbers)
{
    GLfloat* target = pass->spare;
    if (*slot <= count)
    {
        target = array + (size_t)numbers * *slot;
        (*slot)++;
    }
    bool got = true;
    for (int i = 0; i < numbers && got; i++)
        p = kroFloat(p, pass->end, &target[i], &got);
    return p;
}

// Resolves an index as written in the file against the count read so far (negative ones) and checks it
// against the count of its kind: an index outside refuses the file, so that nothing later reads outside
// an array.
static inline GLuint kroResolve(_KROpass* pass, int index, GLuint slot, GLuint count, const char* what)
{
    int64_t resolved = index < 0 ? (int64_t)slot + index : index;
    if (resolved < 1 || resolved > (int64_t)count)
    {
        kroRelease(pass);
        kroFail(stderr, "kroReadOBJ() failed: %s index %d out of range in \"%s\".\n", what, index, pass->path);
    }
    return (GLuint)resolved;
}

struct _KROcorner
{
    GLuint v, t, n;
};

static inline _KROcorner kroCorner(_KROpass* pass, int form, int v, int t, int n)
{
    _KROmodel* model = pass->model;
    _KROcorner c = {0, 0, 0};
    c.v = kroResolve(pass, v, pass->vertex, model->vertexcount, "vertex");
    if (form == KRO_CORNER_VT || form == KRO_CORNER_VTN)
        c.t = kroResolve(pass, t, pass->texcoord, model->texcoordcount, "texture coordinate");
    if (form == KRO_CORNER_VN || form == KRO_CORNER_VTN)
        c.n = kroResolve(pass, n, pass->normal, model->normalcount, "normal");
    return c;
}

// Stores one triangle of a fan, unless the first pass counted no room for it (a file the passes read
// differently): neither the triangle array nor the group's index array ever grows past its count.
static inline void kroStoreTriangle(_KROpass* pass, const _KROcorner* a, const _KROcorner* b, const _KROcorner* c)
{
    _KROmodel* model = pass->model;
    _KROgroup* group = pass->group;
    if (pass->triangle >= model->trianglecount || group->trianglecount >= pass->room)
        return;
    _KROtriangle* triangle = &model->triangles[pass->triangle];
    const _KROcorner* corners[3] = {a, b, c};
    for (int k = 0; k < 3; k++)
    {
        triangle->vertexidx[k] = corners[k]->v;
        triangle->texcoordidx[k] = corners[k]->t;
        triangle->normalidx[k] = corners[k]->n;
    }
    triangle->facetnormidx = 0;
    group->triangleidx[group->trianglecount++] = pass->triangle++;
}

// Second pass, a plain face line: each word's numbers from known places, resolved in file order, and
// the fan stored as the corner reads would store it. Corners a short face does not give keep the values
// of the corner before, as the reads that find nothing leave them.
static inline const char* kroReadLine(_KROpass* pass, const char* p)
{
    _KROline line;
    if (!kroPlainLine(p, pass->end, true, &line))
        return nullptr;
    int form = line.form;
    _KROcorner first = {0, 0, 0}, previous = first, next = first;
    int v = 0, t = 0, n = 0;
    unsigned count = 0;
    while (line.first)
    {
        unsigned s = (unsigned)__builtin_ctzll(line.first);
        unsigned e = (unsigned)__builtin_ctzll(line.last);
        line.first &= line.first - 1;
        line.last &= line.last - 1;
        uint64_t w;
        memcpy(&w, p + s, sizeof w);
        if (form == KRO_CORNER_V)
            v = (int)kroDigitsValue(w, e - s + 1);
        else if (form == KRO_CORNER_VN)
        {
            unsigned q = (unsigned)__builtin_ctzll(line.pair);
            line.pair &= line.pair - 1;
            v = (int)kroDigitsValue(w, q - s);
            memcpy(&w, p + q + 2, sizeof w);
            n = (int)kroDigitsValue(w, e - q - 1);
        }
        else
        {
            unsigned q = (unsigned)__builtin_ctzll(line.pair);
            line.pair &= line.pair - 1;
            v = (int)kroDigitsValue(w, q - s);
            unsigned r = e + 1;
            if (form == KRO_CORNER_VTN)
            {
                r = (unsigned)__builtin_ctzll(line.pair);
                line.pair &= line.pair - 1;
                memcpy(&w, p + r + 1, sizeof w);
                n = (int)kroDigitsValue(w, e - r);
            }
            memcpy(&w, p + q + 1, sizeof w);
            t = (int)kroDigitsValue(w, r - q - 1);
        }
        _KROcorner corner = kroCorner(pass, form, v, t, n);
        count++;
        if (count == 1)
            first = previous = next = corner;
        else if (count == 2)
            previous = next = corner;
        else if (count == 3)
            next = corner;
        else
        {
            kroStoreTriangle(pass, &first, &previous, &next);
            previous = next;
            next = corner;
        }
    }
    kroStoreTriangle(pass, &first, &previous, &next);
    return p + line.length + 1;
}

// Second pass, "f": the face as a fan of triangles around its first corner.
static const char* kroReadFace(_KROpass* pass, const char* p)
{
    const char* line = kroReadLine(pass, p);
    if (line)
        return line;
    int form, v = 0, t = 0, n = 0, yielded;
    p = kroFirstCorner(pass, p, &form, &v, &t, &n);
    _KROcorner first = kroCorner(pass, form, v, t, n);
    p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
    _KROcorner previous = kroCorner(pass, form, v, t, n);
    p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
    _KROcorner next = kroCorner(pass, form, v, t, n);
    for (;;)
    {
        kroStoreTriangle(pass, &first, &previous, &next);
        p = kroScanCorner(p, pass->end, form, &v, &t, &n, &yielded);
        if (yielded == 0)
            break;
        previous = next;
        next = kroCorner(pass, form, v, t, n);
    }
    return p;
}

static void kroSecondPass(_KROpass* pass)
{
    _KROmodel* model = pass->model;
    pass->vertex = pass->normal = pass->texcoord = 1;
    pass->triangle = 0;
    pass->material = 0;
    kroEnterGroup(pass, "default");

    const char* p = pass->text;
    size_t length;
    while ((p = kroWord(p, pass->end, pass->word, &length)))
    {
        switch (pass->word[0])
        {
        case 'v':
            switch (pass->word[1])
            {
            case '\0':
                p = kroReadNumbers(pass, p, model->vertices, model->vertexcount, &pass->vertex, 3);
                break;
            case 'n':
                p = kroReadNumbers(pass, p, model->normals, model->normalcount, &pass->normal, 3);
                break;
            case 't':
                p = kroReadNumbers(pass, p, model->texcoords, model->texcoordcount, &pass->texcoord, 2);
                break;
            default:
                // Only a word after the numbers of an item can bring an unknown keyword this far.
                p = kroSkipLine(p, pass->end);
                break;
            }
            break;
        case 'u':
            p = kroSelectMaterial(pass, p);
            break;
        case 'g':
            p = kroGroupName(pass, p, kroEnterGroup);
            break;
        case 'f':
            p = kroReadFace(pass, p);
            break;
        default:
            p = kroSkipLine(p, pass->end);
            break;
        }
    }

    // Triangles the second pass did not meet again leave no gap: the count is what was stored.
    model->trianglecount = pass->triangle;
}

_KROmodel* kroReadOBJ(const char* path)
{
    _KROpass pass;
    memset(&pass, 0, sizeof pass);
    pass.path = path;
    pass.text = kroLoadText(path, &pass.size);
    if (!pass.text)
        kroFail(stderr, "kroReadOBJ() failed: can't open data file \"%s\".\n", path);
    pass.end = pass.text + pass.size;

    pass.model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    if (!pass.model)
        kroOutOfMemory(&pass);
    pass.model->path = strdup(path);
    if (!pass.model->path)
        kroOutOfMemory(&pass);

    kroFirstPass(&pass);

    // Every array at its exact size, allocated once; zeroed, so that numbers a short line does not give,
    // and the spare slots, read as 0.
    _KROmodel* model = pass.model;
    model->vertices = (GLfloat*)kroAllocate(3 * ((size_t)model->vertexcount + 1), sizeof(GLfloat), true);
    model->triangles = (_KROtriangle*)kroAllocate(model->trianglecount, sizeof(_KROtriangle), false);
    if (!model->vertices || !model->triangles)
        kroOutOfMemory(&pass);
    if (model->normalcount > 0)
    {
        model->normals = (GLfloat*)kroAllocate(3 * ((size_t)model->normalcount + 1), sizeof(GLfloat), true);
        if (!model->normals)
            kroOutOfMemory(&pass);
    }
    if (model->texcoordcount > 0)
    {
        model->texcoords = (GLfloat*)kroAllocate(2 * ((size_t)model->texcoordcount + 1), sizeof(GLfloat), true);
        if (!model->texcoords)
            kroOutOfMemory(&pass);
    }
    kroMakeRooms(&pass);

    kroSecondPass(&pass);

    free(pass.rooms);
    kroFreeText(pass.text, pass.size);
    return model;
}
