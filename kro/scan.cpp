#include "kro/kro_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The readers bring a file into memory once and scan that buffer themselves, with the rules of the C
// library's formatted input ("%s", "%f", "%d" and a rest-of-line read), so that a file reads exactly as
// it would through fscanf, only without a library call per token. The buffer is a mapping of the file,
// which is not ours to extend: every scanner takes the end of the text and never reads at or past it.

// ---- Text in memory -------------------------------------------------------------------------------------

// An empty file has nothing to map; it reads as this empty text.
static const char kroEmpty[1] = "";

// Reads what cannot be mapped (a pipe, a file system without mmap) with plain reads into an anonymous
// mapping, so that kroFreeText releases both kinds of text the same way.
static const char* kroReadAll(int fd, size_t* size)
{
    size_t capacity = 1 << 16;
    void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *size = capacity;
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
                *size = 2 * capacity;
                errno = ENOMEM;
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
            errno = EIO;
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

// The whole file at path, or null when it cannot be opened or read (errno ENOMEM when memory ran out).
// *file tells whether the text maps the file itself, whose pages kroDropText may release.
const char* kroOpenText(const char* path, size_t* size, bool* file)
{
    *file = false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Regular files, and pipes, which are read to their end; a directory or a device (which may never
    // end) counts as a file that cannot be read.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))
    {
        close(fd);
        errno = EACCES;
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
            *file = true;
            return (const char*)map;
        }
        if (errno == ENOMEM)
        {
            close(fd);
            *size = (size_t)st.st_size;
            return nullptr;
        }
    }
    const char* text = kroReadAll(fd, size);
    int error = errno;
    close(fd);
    errno = error;
    return text;
}

const char* kroLoadText(const char* path, size_t* size)
{
    bool file;
    return kroOpenText(path, size, &file);
}

void kroFreeText(const char* text, size_t size)
{
    if (size > 0)
        munmap((void*)text, size);
}

void kroDropText(const char* text, const char* from, const char* to)
{
    uintptr_t first = ((uintptr_t)from + 4095) & ~(uintptr_t)4095;
    uintptr_t last = (uintptr_t)to & ~(uintptr_t)4095;
    if (first < last && first >= (uintptr_t)text)
        madvise((void*)first, last - first, MADV_DONTNEED);
}

// ---- Scanning with the rules of formatted input ---------------------------------------------------------

static inline bool kroDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// A string holds at most this many characters of a word, as "%s" stores it in a buffer of 128.
static const ptrdiff_t kroWordChars = 127;

static inline unsigned char kroLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// One word as "%s" reads it: white space skipped, then everything up to the next white space, which
// stays unread. A NUL byte is part of a word, as it is for "%s", and ends it as a string. A word longer
// than kroWordChars characters is cut: its first ones go into word and the rest of it is skipped, in
// every pass alike, so that its tail is never read as a statement of its own. Null at the end of the text.
const char* kroScanAnyWord(const char* p, const char* end, char* word)
{
    while (p < end && kroSpace(*p))
        p++;
    if (p == end)
        return nullptr;
    ptrdiff_t n = 0;
    while (p < end && !kroSpace(*p))
    {
        if (n < kroWordChars)
            word[n++] = *p;
        p++;
    }
    word[n] = '\0';
    return p;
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
    assert(p <= end);
    assert(name);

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

// Takes a run of decimal digits: *count grows by its length and, while the digits read number at most
// 19, *value holds them exactly; past that it wraps, and the number goes to strtof. The general reads'
// way, with the end of the text in view; the usual numbers take kroShortDigits below.
static inline __attribute__((always_inline)) const char* kroDigits(const char* q, const char* end, uint64_t* value, size_t* count)
{
    const char* from = q;
    uint64_t v = *value;
    // The digit in the width of the value, so that adding it takes no widening step.
    uint64_t d;
    while (q < end && (d = (uint64_t)(unsigned char)*q - '0') <= 9)
    {
        v = v * 10 + d;
        q++;
    }
    *value = v;
    *count += (size_t)(q - from);
    return q;
}

// Converts the text [start, stop) with strtof so that strtof never reads past the token: on a
// NUL-terminated copy, or, for a number too long for the copy (decimal or hexadecimal digits, then), on
// the text itself, where the character that ended the token, or past the end of the text the zeros that
// fill a mapping's last page, end strtof's read too. Sets *got as "%f" would: false when strtof takes
// nothing from the text.
static const char* kroConvertFloat(const char* start, const char* stop, const char* end, GLfloat* value, bool* got)
{
    size_t n = (size_t)(stop - start);
    char copy[256];
    const char* from = copy;
    char* heap = nullptr;
    if (n < sizeof copy)
    {
        memcpy(copy, start, n);
        copy[n] = '\0';
    }
    else if (stop < end || ((uintptr_t)end & 4095) != 0)
        from = start;
    else
    {
        // A long number that ends the text exactly at a page boundary. Short of memory for a copy, it
        // reads from its first 255 characters.
        heap = (char*)kroTryAlloc(n + 1, 1, false);
        size_t m = heap ? n : sizeof copy - 1;
        char* to = heap ? heap : copy;
        memcpy(to, start, m);
        to[m] = '\0';
        from = to;
    }
    char* after;
    float f = strtof(from, &after);
    *got = after != from;
    if (*got)
        *value = f;
    free(heap);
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
        return kroConvertFloat(start, p, end, value, got);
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
    return kroConvertFloat(start, p, end, value, got);
}

// Powers of ten that a double holds exactly.
static const double kroPowers[23] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten that a float holds exactly.
static const float kroFloatPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The doubles nearest to the powers of ten down to 1e-22.
static const double kroInversePowers[23] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11,
                                            1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Digits that a 64-bit mantissa always holds exactly, and of an exponent, more than any float needs
// and few enough that the scale stays far inside an int.
static const size_t kroExactDigits = 19;
static const size_t kroExponentDigits = 5;

// A double's 52 fraction bits hold a float's 23 and 29 more: the bits a rounding to float drops.
static const uint32_t kroBelowFloat = (1u << 29) - 1;
// Those bits of a double that lies exactly halfway between two floats.
static const uint32_t kroFloatMidpoint = 1u << 28;
// How far, in units of the double's last place, a product by an inexact power of ten may lie from the
// exact value: two roundings of at most one unit each, and a wide margin on top.
static const uint32_t kroProductReach = 16;

// The value of mantissa x 10^scale as strtof rounds it, where that can be had exactly from a float or a
// double operation; false otherwise. A value below 2^24 and a power of ten up to 10 are exact floats, and
// their float quotient or product is the correctly rounded result itself. With the value below 2^53 and
// a power of ten up to 22, the double quotient or product is one correctly rounded operation on exact
// operands, and rounding it on to float is exact unless it lands precisely on a midpoint between two
// floats, where it may have been rounded onto the midpoint from one side.
static inline __attribute__((always_inline)) bool kroFloatValue(uint64_t mantissa, int scale, float* value)
{
    if (mantissa < (UINT64_C(1) << 24) && scale >= -10 && scale <= 10)
    {
        // The usual numbers of a mesh file, up to seven or eight digits: one float division costs no
        // more than the double way's product, its test and its rounding to float. Zero is among them.
        float m = (float)mantissa;
        *value = scale < 0 ? m / kroFloatPowers[-scale] : m * kroFloatPowers[scale];
        return true;
    }
    if (mantissa == 0)
    {
        *value = 0.0f;
        return true;
    }
    if (mantissa < (UINT64_C(1) << 53) && scale >= -22 && scale <= 22)
    {
        // A division takes several times a product's time, so a fraction is first multiplied by the
        // nearest double to its power of ten: two roundings, at most two units of the double's last
        // place from the exact value, and the float it rounds to is the exact value's unless a float
        // midpoint lies within that reach. Those few are divided as above.
        double m = (double)mantissa;
        double d = scale < 0 ? m * kroInversePowers[-scale] : m * kroPowers[scale];
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        uint32_t below = (uint32_t)(bits & kroBelowFloat);
        if (scale < 0 && below - (kroFloatMidpoint - kroProductReach) <= 2 * kroProductReach)
        {
            d = m / kroPowers[-scale];
            memcpy(&bits, &d, sizeof bits);
            below = (uint32_t)(bits & kroBelowFloat);
        }
        if (below != kroFloatMidpoint)
        {
            *value = (float)d;
            return true;
        }
    }
    return false;
}

// A value with the sign of the text: its sign bit flipped, so that the sign costs no branch on data that
// has as many negative numbers as positive ones.
static inline float kroSigned(float f, bool negative)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    bits ^= (uint32_t)negative << 31;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// One number as "%f" reads it, from its first character (before end, not a blank), with every length of
// run and the end of the text in view. *got is false when nothing could be read; the value is then left
// as it was. Plain decimals of at most 19 digits and an exponent of at most 5 take kroFloatValue, which
// gives exactly strtof's correctly rounded result; the rest, and every other form, go to strtof.
static __attribute__((noinline)) const char* kroFloatGeneral(const char* p, const char* end, GLfloat* value, bool* got)
{
    const char* q = p;
    bool negative = false;
    uint64_t mantissa = 0;
    size_t digits = 0;
    int scale = 0;

    if (*q == '-' || *q == '+')
    {
        negative = *q == '-';
        q++;
    }
    q = kroDigits(q, end, &mantissa, &digits);
    if (q < end && (*q | 0x20) == 'x' && digits == 1 && mantissa == 0)
        return kroScanFloatSlow(p, end, value, got);
    if (q < end && *q == '.')
    {
        q++;
        size_t whole = digits;
        q = kroDigits(q, end, &mantissa, &digits);
        if (digits > kroExactDigits)
            return kroScanFloatSlow(p, end, value, got);
        scale = -(int)(digits - whole);
    }
    // More digits than the mantissa holds exactly go to strtof.
    if (digits == 0 || digits > kroExactDigits)
        return kroScanFloatSlow(p, end, value, got);
    if (q < end && (*q | 0x20) == 'e')
    {
        // As for "%f", the exponent letter and its sign are taken even when no digit follows.
        q++;
        bool down = false;
        if (q < end && (*q == '-' || *q == '+'))
        {
            down = *q == '-';
            q++;
        }
        uint64_t exponent = 0;
        size_t length = 0;
        q = kroDigits(q, end, &exponent, &length);
        // A longer exponent, leading zeros and all, goes to strtof, which takes it whole.
        if (length > kroExponentDigits)
            return kroScanFloatSlow(p, end, value, got);
        scale += down ? -(int)exponent : (int)exponent;
    }
    float f;
    if (!kroFloatValue(mantissa, scale, &f))
        return kroScanFloatSlow(p, end, value, got);
    *value = kroSigned(f, negative);
    *got = true;
    return q;
}

// Characters the quick reads may look at from the blanks before a number: two blanks, a sign, eight
// digits, the point, sixteen digits, the exponent letter, its sign and eight digits (38 in all).
static const ptrdiff_t kroRoom = 40;

// Up to eight digits, where they are known to lie before the end of the text: how many (8 when there
// may be more) and, added to *value, their value. Each position has a test of its own, with no loop
// counter and no end test: in a file of one number format every position's test goes the same way each
// time, which the branch predictor learns, while one loop's exit would be guessed anew at every number.
// Eight at a time with bit masks measures slower here: the cursor would then wait on the arithmetic of
// each run, where the predicted tests let the next number begin at once.
static inline __attribute__((always_inline)) const char* kroShortDigits(const char* q, uint64_t* value, unsigned* n)
{
    uint64_t v = *value;
    unsigned i = 0;
#pragma GCC unroll 8
    for (; i < 8; i++)
    {
        uint64_t d = (uint64_t)(unsigned char)q[i] - '0';
        if (d > 9)
            break;
        v = v * 10 + d;
    }
    *value = v;
    *n = i;
    return q + i;
}

// The usual number, read where kroRoom characters lie before the end: a sign, up to seven digits, a
// point and up to fifteen more, at most 19 in all, an exponent of up to five digits, as kroFloatGeneral
// reads them. Null for any other form or length, which kroFloatGeneral then takes from the start.
static inline __attribute__((always_inline)) const char* kroFloatQuick(const char* p, GLfloat* value)
{
    const char* q = p;
    unsigned char c = *q;
    bool negative = c == '-';
    q += negative | (c == '+');
    uint64_t mantissa = 0;
    unsigned whole, fraction = 0;
    q = kroShortDigits(q, &mantissa, &whole);
    // "0x" begins a hexadecimal number. Asked once the whole part is read, it is a test that is all but
    // never true; asked first, it is whether the number begins with 0, which the data decides.
    if (whole == 8 || ((*q | 0x20) == 'x' && whole == 1 && mantissa == 0))
        return nullptr;
    if (*q == '.')
    {
        q = kroShortDigits(q + 1, &mantissa, &fraction);
        if (fraction == 8)
        {
            // Numbers written with all the digits a float or double has.
            unsigned more;
            q = kroShortDigits(q, &mantissa, &more);
            fraction += more;
            if (more == 8)
                return nullptr;
        }
    }
    if (whole + fraction == 0 || whole + fraction > kroExactDigits)
        return nullptr;
    int scale = -(int)fraction;
    if ((*q | 0x20) == 'e')
    {
        q++;
        bool down = *q == '-';
        q += down | (*q == '+');
        uint64_t exponent = 0;
        unsigned length;
        q = kroShortDigits(q, &exponent, &length);
        if (length > kroExponentDigits)
            return nullptr;
        scale += down ? -(int)exponent : (int)exponent;
    }
    float f;
    if (!kroFloatValue(mantissa, scale, &f))
        return nullptr;
    *value = kroSigned(f, negative);
    return q;
}

// One number as "%f" reads it, from its first character (before end, not a blank): the quick read where
// the room allows it and the number is a usual one, the general read otherwise.
static inline __attribute__((always_inline)) const char* kroFloatAt(const char* p, const char* end, GLfloat* value, bool* got)
{
    if (end - p >= kroRoom)
    {
        const char* q = kroFloatQuick(p, value);
        if (q)
        {
            *got = true;
            return q;
        }
    }
    return kroFloatGeneral(p, end, value, got);
}

// The same with white space skipped first, as "%f" skips it: the usual number after at most two blanks
// by a quick read of its own, each case its own branch, so that the number's start is a constant offset
// of the cursor where the branch is predicted.
static inline __attribute__((always_inline)) const char* kroFloat(const char* p, const char* end, GLfloat* value, bool* got)
{
    if (end - p >= kroRoom)
    {
        const char* q = nullptr;
        if (!kroSpace(p[0]))
            q = kroFloatQuick(p, value);
        else if (!kroSpace(p[1]))
            q = kroFloatQuick(p + 1, value);
        else if (!kroSpace(p[2]))
            q = kroFloatQuick(p + 2, value);
        if (q)
        {
            *got = true;
            return q;
        }
    }
    while (p < end && kroSpace(*p))
        p++;
    if (p == end)
    {
        *got = false;
        return p;
    }
    return kroFloatAt(p, end, value, got);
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

// Up to this many digits cannot leave the range of long, so they need no saturation.
static const size_t kroLongDigits = 18;

// A number of up to seven digits from its first character, read as kroShortDigits reads, where kroRoom
// characters lie before the end; null when it has more.
static inline __attribute__((always_inline)) const char* kroIntQuick(const char* p, int* value, bool* got)
{
    unsigned char c = *p;
    bool negative = c == '-';
    const char* q = p + (negative | (c == '+'));
    uint64_t magnitude = 0;
    unsigned n;
    q = kroShortDigits(q, &magnitude, &n);
    if (n == 8)
        return nullptr;
    *got = n > 0;
    if (n > 0)
        *value = (int)(uint32_t)(negative ? 0 - magnitude : magnitude);
    return q;
}

static inline __attribute__((always_inline)) const char* kroIntIn(const char* p, const char* end, int* value, bool* got)
{
    // The usual number, of up to seven digits after at most two blanks, each case its own branch as in
    // kroScanLineFloats.
    if (end - p >= kroRoom)
    {
        const char* q = nullptr;
        if (!kroSpace(p[0]))
            q = kroIntQuick(p, value, got);
        else if (!kroSpace(p[1]))
            q = kroIntQuick(p + 1, value, got);
        else if (!kroSpace(p[2]))
            q = kroIntQuick(p + 2, value, got);
        if (q)
            return q;
    }
    while (p < end && kroSpace(*p))
        p++;
    *got = false;
    if (p == end)
        return p;
    const char* start = p;
    bool negative = *p == '-';
    if (negative || *p == '+')
        p++;
    uint64_t magnitude = 0;
    size_t digits = 0;
    p = kroDigits(p, end, &magnitude, &digits);
    if (digits == 0)
        return p;
    if (digits > kroLongDigits)
        return kroIntSlow(start, end, value, got);
    *value = (int)(uint32_t)(negative ? 0 - magnitude : magnitude);
    *got = true;
    return p;
}

const char* kroScanFloat(const char* p, const char* end, GLfloat* value, bool* got)
{
    return kroFloat(p, end, value, got);
}

const char* kroScanFloats(const char* p, const char* end, GLfloat* values, int count)
{
    bool got = true;
    for (int i = 0; i < count && got; i++)
        p = kroFloat(p, end, &values[i], &got);
    return p;
}

// Blanks other than the line end.
static inline bool kroInline(unsigned char c)
{
    return c != '\n' && kroSpace(c);
}

// One number of an item's line at p: the usual number after one blank or two, each case its own branch,
// so that the number's start is a constant offset of the cursor where the branch is predicted; else
// the blanks skipped and the general read. Where the number ends, or null when the line holds none.
static inline __attribute__((always_inline)) const char* kroLineNumber(const char* p, const char* end, GLfloat* value)
{
    if (end - p >= kroRoom && kroInline(*p))
    {
        const char* q = nullptr;
        if (!kroSpace(p[1]))
            q = kroFloatQuick(p + 1, value);
        else if (kroInline(p[1]) && !kroSpace(p[2]))
            q = kroFloatQuick(p + 2, value);
        if (q)
            return q;
    }
    while (p < end && kroInline(*p))
        p++;
    bool got = false;
    if (p < end && *p != '\n')
        p = kroFloatAt(p, end, value, &got);
    return got ? p : nullptr;
}

const char* kroScanLineFloats(const char* p, const char* end, GLfloat* values, int count)
{
    for (int i = 0; i < count; i++)
    {
        p = kroLineNumber(p, end, &values[i]);
        if (!p)
            return nullptr;
    }
    while (p < end && kroInline(*p))
        p++;
    return p;
}

const char* kroScanLineWords(const char* p, const char* end, GLfloat* values, int count)
{
    for (int i = 0; i < count; i++)
    {
        const char* q = kroLineNumber(p, end, &values[i]);
        // The read must take the word whole, and a word that ends in a digit is one strtof takes whole
        // too; one that ends otherwise ("1e", "2.") is for the caller to judge.
        if (!q || q == end || !kroSpace(*q) || !kroDigit(q[-1]))
            return nullptr;
        p = q;
    }
    while (p < end && kroInline(*p))
        p++;
    return p < end && *p == '\n' ? p : nullptr;
}

// ---- Face corners ---------------------------------------------------------------------------------------

// The one corner scanner: the form's pattern step by step, a number (white space skipped first, as "%d"
// does), then each slash matched exactly, then the next number. A step that fails ends the read; the
// numbers read before it are kept, and slots the form does not carry are never written.
static inline __attribute__((always_inline)) const char* kroCornerIn(const char* p, const char* end, int form, int* index, int* yielded)
{
    bool got;
    *yielded = 0;
    p = kroIntIn(p, end, &index[0], &got);
    if (!got)
        return p;
    *yielded = 1;
    if (form == KRO_CORNER_V || p == end || *p != '/')
        return p;
    p++;
    if (form == KRO_CORNER_VN)
    {
        if (p == end || *p != '/')
            return p;
        p = kroIntIn(p + 1, end, &index[2], &got);
        *yielded += got;
        return p;
    }
    p = kroIntIn(p, end, &index[1], &got);
    if (!got)
        return p;
    *yielded = 2;
    if (form == KRO_CORNER_VT || p == end || *p != '/')
        return p;
    p = kroIntIn(p + 1, end, &index[2], &got);
    *yielded += got;
    return p;
}

const char* kroScanCorner(const char* p, const char* end, int form, int* index, int* yielded)
{
    return kroCornerIn(p, end, form, index, yielded);
}

const char* kroScanCorners(const char* p, const char* end, int form, int* index, int* corners, int capacity, int must, int* count)
{
    int n = 0;
    while (n < capacity)
    {
        int yielded;
        p = kroCornerIn(p, end, form, index, &yielded);
        if (yielded == 0 && n >= must)
            break;
        if (corners)
        {
            corners[3 * n] = index[0];
            corners[3 * n + 1] = index[1];
            corners[3 * n + 2] = index[2];
        }
        n++;
    }
    *count = n;
    return p;
}

// The word that starts at p: where it ends, where a string of it ends (at a NUL byte, or cut at 127
// characters), and whether that string holds "//".
static const char* kroCornerWord(const char* p, const char* end, const char** limit, bool* pair)
{
    const char* start = p;
    *limit = nullptr;
    *pair = false;
    for (; p < end && !kroSpace(*p); p++)
        if (!*limit)
        {
            if (*p == '\0' || p - start == kroWordChars)
                *limit = p;
            else if (*p == '/' && p > start && p[-1] == '/')
                *pair = true;
        }
    if (!*limit)
        *limit = p;
    return p;
}

// A number that a slash is followed by, as it stands in a word: a sign or a digit next.
static inline bool kroNumberNext(const char* p, const char* end)
{
    return p < end && (kroDigit(*p) || *p == '-' || *p == '+');
}

// The quick path for the usual first corner, numbers and single or double slashes that a blank ends: it
// reads as its word does without taking the word apart first, since it holds "//" exactly when the middle
// number is missing; without it every face pays for a walk over its first word and a second read of it. Null for any other word, which takes the general way. Not kroCornerIn: after a slash
// that skips blanks as "%d" does, and would take a number from beyond the word.
static inline const char* kroPlainFirstCorner(const char* p, const char* end, int* form, int* index)
{
    const char* start = p;
    int numbers[3];
    bool got;
    p = kroIntIn(p, end, &numbers[0], &got);
    if (!got)
        return nullptr;
    int shape = KRO_CORNER_V;
    if (p < end && *p == '/')
    {
        p++;
        if (p < end && *p == '/' && kroNumberNext(p + 1, end))
        {
            p = kroIntIn(p + 1, end, &numbers[2], &got);
            shape = KRO_CORNER_VN;
        }
        else if (kroNumberNext(p, end))
        {
            p = kroIntIn(p, end, &numbers[1], &got);
            shape = KRO_CORNER_VT;
            if (got && p < end && *p == '/' && kroNumberNext(p + 1, end))
            {
                p = kroIntIn(p + 1, end, &numbers[2], &got);
                shape = KRO_CORNER_VTN;
            }
        }
        else
            return nullptr;
    }
    if (!got || !(p == end || kroSpace(*p)) || p - start >= kroWordChars)
        return nullptr;
    index[0] = numbers[0];
    if (shape == KRO_CORNER_VT || shape == KRO_CORNER_VTN)
        index[1] = numbers[1];
    if (shape == KRO_CORNER_VN || shape == KRO_CORNER_VTN)
        index[2] = numbers[2];
    *form = shape;
    return p;
}

const char* kroScanFirstCorner(const char* p, const char* end, int* form, int* index)
{
    while (p < end && kroSpace(*p))
        p++;
    const char* plain = kroPlainFirstCorner(p, end, form, index);
    if (plain)
        return plain;

    // The general way: the corner as it reads from the string of the word, within the word and up to
    // where the string ends, with the fullest pattern the word allows.
    const char* start = p;
    const char* limit;
    bool pair;
    p = kroCornerWord(p, end, &limit, &pair);
    int yielded;
    kroCornerIn(start, limit, pair ? KRO_CORNER_VN : KRO_CORNER_VTN, index, &yielded);
    *form = pair ? KRO_CORNER_VN : yielded == 3 ? KRO_CORNER_VTN
                               : yielded == 2   ? KRO_CORNER_VT
                                                : KRO_CORNER_V;
    return p;
}
