#include "modeltool/warnings.h"

// Preconditions hold in every build.
#undef NDEBUG
#include <assert.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

// The scanner keeps one record per warning kind and subject, never a list of places: memory stays bounded
// by the table below and by the model's own groups, whatever the file holds.

// ---- Records --------------------------------------------------------------------------------------------

enum
{
    WARN_UTF16,
    WARN_NUL,
    WARN_EMPTY,
    WARN_PASSED,
    WARN_NUMBER,
    WARN_MISREAD,
    WARN_AFTER_NUMBERS,
    WARN_AFTER_PASSED,
    WARN_AFTER_READ,
    WARN_NO_MATERIAL,
    WARN_FOLD,
    WARN_BENT,
    WARN_KINDS
};

// Item kinds as the reader tells them by the keyword's second letter.
enum
{
    WARN_VERTEX,
    WARN_NORMAL,
    WARN_TEXCOORD
};

// Corner forms, as the first corner's word decides them.
enum
{
    WARN_CORNER_V,
    WARN_CORNER_VT,
    WARN_CORNER_VN,
    WARN_CORNER_VTN
};

// Distinct subjects kept (keywords, names, corner counts); past it each kind gathers the rest on one line.
static const size_t warn_room = 256;
// Groups reported one by one; the rest share one line.
static const size_t warn_group_lines = 32;
// Subjects are kept, and shown, up to this many bytes: a selection's keyword (16) and name (127) fit.
static const size_t warn_subject = 144;
// The reader's own bound on a face's corners, past which it stops reading them.
static const uint64_t warn_max_corners = (UINT32_MAX - 1) / 3;

struct _warning
{
    int kind;
    int item;                   // an item kind, a corner count or a statement letter, as the kind needs
    char subject[warn_subject]; // what tells it from the others of its kind
    size_t length;
    char shown[warn_subject]; // the first occurrence's word, for a kind whose subject is empty
    size_t shownlength;
    bool rest; // the line that gathers the subjects past the table's room
    size_t line;
    size_t count;
};

// What the reader's filling pass knows of one group as the stream goes: the material of its faces so far.
struct _groupstate
{
    long first;  // material of its first faces; -1 while it has none
    long latest; // material of its latest faces
    bool mixed;  // faces under two materials
    size_t line; // where its material first changed away from its faces' material
    GLuint from, to;
    size_t switches;
};

struct _scan
{
    const char* text;
    const char* end;
    const _KROmodel* model;
    bool lost;            // only what the model lacks: no face is judged, no vertex looked at
    const char* released; // with a text whose pages may be released, up to where they were

    // Lines counted up to a point of the text that only moves forward.
    const char* counted;
    size_t line;

    std::vector<_warning> warnings;
    int slots[4 * warn_room]; // open addressing into warnings, -1 free
    long rest[WARN_KINDS];    // each kind's gathering line, -1 none
    size_t total;

    // The filling pass's state: the next vertex slot, the current group and material.
    GLuint slot;
    long group;
    GLuint material;
    std::unordered_map<std::string_view, GLuint> names;
    std::vector<_groupstate> groups;
    std::vector<const _KROgroup*> order;
};

// ---- Characters and lines ----------------------------------------------------------------------------------

static inline bool warn_blank(unsigned char c)
{
    return c <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r'));
}

static inline bool warn_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

static inline unsigned char warn_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

static const char* warn_skip_blanks(const char* p, const char* end)
{
    while (p < end && warn_blank(*p))
        p++;
    return p;
}

// Past the next line end, as the reader drops the rest of a line: all of it, however long.
static const char* warn_skip_line(const char* p, const char* end)
{
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    return eol ? eol + 1 : end;
}

// The line of at, counted from where the last count stopped; places come in the order of the text.
static size_t warn_line(_scan* s, const char* at)
{
    if (at < s->counted)
    {
        s->counted = s->text;
        s->line = 1;
    }
    s->line += (size_t)std::count(s->counted, at, '\n');
    s->counted = at;
    return s->line;
}

// ---- The table of warnings ---------------------------------------------------------------------------------

static size_t warn_hash(int kind, int item, const char* subject, size_t length)
{
    uint64_t h = 1469598103934665603ull ^ (uint64_t)(unsigned)kind ^ ((uint64_t)(unsigned)item << 8);
    for (size_t i = 0; i < length; i++)
        h = (h ^ (unsigned char)subject[i]) * 1099511628211ull;
    return (size_t)(h ^ (h >> 29));
}

// Counts one occurrence of a warning at the place at (or on the given line, where at is null); the first of
// its kind and subject records the line and what shown holds.
static void warn_add(_scan* s, int kind, int item, const char* subject, size_t length, const char* at, size_t times = 1,
                     const char* shown = nullptr, size_t shownlength = 0, size_t line = 0)
{
    length = std::min(length, warn_subject);
    shownlength = std::min(shownlength, warn_subject);
    s->total += times;
    size_t mask = sizeof s->slots / sizeof s->slots[0] - 1;
    size_t i = warn_hash(kind, item, subject, length) & mask;
    for (; s->slots[i] >= 0; i = (i + 1) & mask)
    {
        _warning* w = &s->warnings[(size_t)s->slots[i]];
        if (w->kind == kind && w->item == item && w->length == length && memcmp(w->subject, subject, length) == 0)
        {
            w->count += times;
            return;
        }
    }
    bool rest = s->warnings.size() >= warn_room;
    if (rest && s->rest[kind] >= 0)
    {
        s->warnings[(size_t)s->rest[kind]].count += times;
        return;
    }
    _warning w;
    memset(&w, 0, sizeof w);
    w.kind = kind;
    w.item = item;
    w.rest = rest;
    w.line = at ? warn_line(s, at) : line;
    w.count = times;
    if (rest)
    {
        // The gathering line stays out of the table, which is full.
        s->rest[kind] = (long)s->warnings.size();
        memcpy(w.subject, "...", 3);
        w.length = 3;
    }
    else
    {
        memcpy(w.subject, subject, length);
        w.length = length;
        if (shownlength > 0)
            memcpy(w.shown, shown, shownlength);
        w.shownlength = shownlength;
        s->slots[i] = (int)s->warnings.size();
    }
    s->warnings.push_back(w);
}

// ---- Words as the reader takes them ------------------------------------------------------------------------

// A word as "%s" reads it, from p (not a blank) to the next blank. *string is its length as a string: up to
// a NUL byte, and at most the 127 characters the reader keeps.
static const char* warn_word(const char* p, const char* end, size_t* string)
{
    const char* start = p;
    while (p < end && !warn_blank(*p))
        p++;
    size_t n = (size_t)(p - start) < 127 ? (size_t)(p - start) : 127;
    const char* nul = (const char*)memchr(start, '\0', n);
    *string = nul ? (size_t)(nul - start) : n;
    return p;
}

static bool warn_is(const char* word, size_t length, const char* keyword)
{
    return length == strlen(keyword) && memcmp(word, keyword, length) == 0;
}

// Where a "%f" read from p ends, and whether it yields a number. The characters it takes are those the
// C library takes: the longest text that can still begin a number, and inside "nan" and "inf" the
// character that does not fit as well; only the extent matters here, never the value.
static const char* warn_float(const char* p, const char* end, bool* got)
{
    *got = false;
    p = warn_skip_blanks(p, end);
    if (p == end)
        return p;
    const char* start = p;
    size_t sign = 0;
    if (*p == '-' || *p == '+')
    {
        sign = 1;
        if (++p == end)
            return p;
    }
    unsigned char first = warn_lower(*p);
    if (first == 'n' || first == 'i')
    {
        const char* word = first == 'n' ? "nan" : "inf";
        for (int i = 1; i < 3; i++)
        {
            if (++p == end)
                return p;
            if (warn_lower(*p) != word[i])
                return p + 1;
        }
        p++;
        if (first == 'i' && p < end && warn_lower(*p) == 'i')
            for (const char* rest = "inity"; *rest; rest++, p++)
            {
                if (p == end)
                    return p;
                if (warn_lower(*p) != *rest)
                    return p + 1;
            }
        *got = true;
        return p;
    }
    bool hex = false, digit = false, dot = false, exponent = false;
    unsigned char expchar = 'e';
    if (*p == '0')
    {
        p++;
        if (p < end && warn_lower(*p) == 'x')
        {
            hex = true;
            expchar = 'p';
            p++;
        }
        else
            digit = true;
    }
    for (; p < end; p++)
    {
        unsigned char c = *p;
        if (warn_digit(c) || (!exponent && hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
            digit = true;
        else if (exponent && warn_lower(p[-1]) == expchar && (c == '-' || c == '+'))
            ;
        else if (digit && !exponent && warn_lower(c) == expchar)
            exponent = dot = true;
        else if (!dot && c == '.')
            dot = true;
        else
            break;
    }
    // A hexadecimal prefix alone yields nothing; any more of it yields at least its 0.
    *got = hex ? (size_t)(p - start) > 2 + sign : digit;
    return p;
}

// Where a "%d" read from p ends, whether it yields, and the number as the reader stores it: converted
// as strtol converts (saturating at the range of long), then narrowed to int.
static const char* warn_int(const char* p, const char* end, int* value, bool* got)
{
    *got = false;
    p = warn_skip_blanks(p, end);
    if (p == end)
        return p;
    bool negative = *p == '-';
    if (negative || *p == '+')
        p++;
    uint64_t magnitude = 0;
    size_t digits = 0;
    bool over = false;
    for (; p < end && warn_digit(*p); p++, digits++)
    {
        if (magnitude > (UINT64_MAX - 9) / 10)
            over = true;
        else
            magnitude = magnitude * 10 + (uint64_t)(*p - '0');
    }
    if (digits == 0)
        return p;
    uint64_t v = negative ? 0 - magnitude : magnitude;
    if (digits > 18)
    {
        if (!negative && (over || magnitude > (uint64_t)INT64_MAX))
            v = (uint64_t)INT64_MAX;
        else if (negative && (over || magnitude > (uint64_t)INT64_MAX + 1))
            v = (uint64_t)INT64_MIN;
    }
    *value = (int)(uint32_t)v;
    *got = true;
    return p;
}

// One corner with the form's pattern: its vertex number (when the read yields one) and how many numbers
// the read yields. A failed step ends the read where it stopped, as the pattern's matching does.
static const char* warn_corner(const char* p, const char* end, int form, int* vertex, int* yielded)
{
    bool got;
    int other;
    *yielded = 0;
    p = warn_int(p, end, vertex, &got);
    if (!got)
        return p;
    *yielded = 1;
    if (form == WARN_CORNER_V || p == end || *p != '/')
        return p;
    p++;
    if (form == WARN_CORNER_VN)
    {
        if (p == end || *p != '/')
            return p;
        p = warn_int(p + 1, end, &other, &got);
        *yielded += got;
        return p;
    }
    p = warn_int(p, end, &other, &got);
    if (!got)
        return p;
    *yielded = 2;
    if (form == WARN_CORNER_VT || p == end || *p != '/')
        return p;
    p = warn_int(p + 1, end, &other, &got);
    *yielded += got;
    return p;
}

// ---- Faces against the model's vertices ------------------------------------------------------------------

// The fan the reader makes of a face: triangles (c1, ci, ci+1) around the first corner. Its vector area
// N, the sum of the triangles' cross products, is the face's own whatever the corner the fan starts from,
// and S is the sum of their lengths. The test is scale-free, as it must be for a model already unitized:
//   - the fan folds over the face when the triangles that face away from N, their areas along N summed,
//     make at least 1/1000 of S (a concave face whose fan corner sees part of it from behind, or a
//     twisted one); summed, so that a face of a million corners folds as a quad does, while a straight
//     edge's rounding stays far below it;
//   - otherwise the face is far from planar when |N| / S, the area-weighted mean cosine of its triangles
//     to the face's plane, falls below cos 10 degrees: its flat-shaded triangles then crease visibly.
// A triangle and a face of no area are not tested.
struct _fan
{
    const GLfloat* vertices;
    GLuint vertexcount;
    GLuint slot;      // the reader's next vertex slot, for negative numbers
    double normal[3]; // the face's vector area N, from the first scan
    double apex[3], last[3];
    double sum[3], area; // N and S so far
    double back;         // the area of the triangles facing away from N
    uint64_t corners;
    bool lost; // a corner names no vertex of the model
};

static bool warn_vertex(_fan* f, int number, double* point)
{
    int64_t resolved = number < 0 ? (int64_t)f->slot + number : number;
    if (!f->vertices || resolved < 1 || resolved > (int64_t)f->vertexcount)
        return false;
    const GLfloat* v = f->vertices + 3 * (size_t)resolved;
    point[0] = v[0];
    point[1] = v[1];
    point[2] = v[2];
    return true;
}

static void warn_fan_corner(_fan* f, int number)
{
    double point[3];
    f->corners++;
    if (f->lost || !warn_vertex(f, number, point))
    {
        f->lost = true;
        return;
    }
    if (f->corners == 1)
        memcpy(f->apex, point, sizeof point);
    else if (f->corners > 2)
    {
        double a[3] = {f->last[0] - f->apex[0], f->last[1] - f->apex[1], f->last[2] - f->apex[2]};
        double b[3] = {point[0] - f->apex[0], point[1] - f->apex[1], point[2] - f->apex[2]};
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        for (int k = 0; k < 3; k++)
            f->sum[k] += n[k];
        f->area += sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double away = -(n[0] * f->normal[0] + n[1] * f->normal[1] + n[2] * f->normal[2]);
        if (away > 0.0)
            f->back += away;
    }
    memcpy(f->last, point, sizeof point);
}

// ---- Statements -------------------------------------------------------------------------------------------

// A face from after its keyword to where the reader's corner reads stop. With a fan, each corner's vertex
// number goes to it (carried over from the corner before when a read yields no number, as the reader's
// numbers carry over). A triangle costs no look-up: fan is given only where the caller tests n-gons.
static const char* warn_face(const char* p, const char* end, _fan* fan)
{
    p = warn_skip_blanks(p, end);
    size_t length;
    const char* start = p;
    p = warn_word(p, end, &length);

    // The first corner's word decides the form: "//" in it, or as many numbers as "%d/%d/%d" takes from it.
    bool pair = false;
    for (size_t i = 1; i < length && !pair; i++)
        pair = start[i] == '/' && start[i - 1] == '/';
    int vertex = 0, yielded;
    warn_corner(start, start + length, pair ? WARN_CORNER_VN : WARN_CORNER_VTN, &vertex, &yielded);
    int form = pair ? WARN_CORNER_VN : yielded == 3 ? WARN_CORNER_VTN
                                   : yielded == 2   ? WARN_CORNER_VT
                                                    : WARN_CORNER_V;
    if (fan)
        warn_fan_corner(fan, vertex);

    // The second and third corners are read whatever they yield, the rest while a read yields a number.
    for (uint64_t k = 0;; k++)
    {
        if (k > 0 && k % 16 == 0 && 1 + k >= warn_max_corners)
            break;
        p = warn_corner(p, end, form, &vertex, &yielded);
        if (yielded == 0 && k >= 2)
            break;
        if (fan)
            warn_fan_corner(fan, vertex);
    }
    return p;
}

// "f": the face's statement, and its fan tested when it has four corners or more. Most faces are
// triangles, counted without a look-up; the corners of an n-gon are read again for its area, and a third
// time only when its triangles do not all lie in one plane facing one way.
static const char* warn_face_statement(_scan* s, const char* at, const char* p)
{
    _fan fan;
    memset(&fan, 0, sizeof fan);
    fan.lost = true;
    const char* stop = warn_face(p, s->end, &fan);
    if (s->lost || fan.corners < 4)
        return stop;

    memset(&fan, 0, sizeof fan);
    fan.vertices = s->model->vertices;
    fan.vertexcount = s->model->vertexcount;
    fan.slot = s->slot;
    warn_face(p, s->end, &fan);
    if (fan.lost || !(fan.area > 0.0))
        return stop;
    double length = sqrt(fan.sum[0] * fan.sum[0] + fan.sum[1] * fan.sum[1] + fan.sum[2] * fan.sum[2]);
    double mean = length / fan.area;
    bool fold = length == 0.0;
    // A fold takes at least twice its area off |N|: only then is the third look needed.
    if (!fold && mean <= 1.0 - 2e-3)
    {
        _fan again = fan;
        for (int k = 0; k < 3; k++)
            again.normal[k] = fan.sum[k] / length;
        memset(again.sum, 0, sizeof again.sum);
        again.area = again.back = 0.0;
        again.corners = 0;
        warn_face(p, s->end, &again);
        fold = again.back >= 1e-3 * fan.area;
    }
    int corners = fan.corners > INT32_MAX ? INT32_MAX : (int)fan.corners;
    char subject[16];
    int n = snprintf(subject, sizeof subject, "%d", corners);
    if (fold)
        warn_add(s, WARN_FOLD, corners, subject, (size_t)n, at);
    else if (mean < cos(10.0 * M_PI / 180.0))
        warn_add(s, WARN_BENT, corners, subject, (size_t)n, at);
    return stop;
}

// The group's material becomes the current one: a change away from the material of faces it already
// holds is a switch, since the whole group is drawn with its last.
static void warn_set_material(_scan* s, const char* at)
{
    if (s->group < 0)
        return;
    _groupstate* g = &s->groups[(size_t)s->group];
    if (g->first < 0 || (GLuint)g->latest == s->material)
        return;
    if (g->switches++ == 0)
    {
        g->line = warn_line(s, at);
        g->from = (GLuint)g->latest;
        g->to = s->material;
    }
}

static void warn_faces_read(_scan* s)
{
    if (s->group < 0)
        return;
    _groupstate* g = &s->groups[(size_t)s->group];
    if (g->first < 0)
        g->first = s->material;
    else if ((GLuint)g->first != s->material)
        g->mixed = true;
    g->latest = s->material;
}

static const char* warn_selection(_scan* s, const char* at, const char* keyword, size_t length, const char* p)
{
    char name[128];
    p = kroScanName(p, s->end, name);
    const _KROmodel* m = s->model;
    GLuint found = UINT32_MAX;
    for (GLuint i = 0; m->materials && i < m->materialcount && found == UINT32_MAX; i++)
        if (m->materials[i].name && strcmp(m->materials[i].name, name) == 0)
            found = i;
    if (found == UINT32_MAX)
    {
        // Keyed by the name; the keyword goes into the text from the first occurrence.
        std::string subject(keyword, length < 16 ? length : 16);
        subject += '\0';
        subject += name;
        warn_add(s, WARN_NO_MATERIAL, m->mtllib ? 1 : 0, subject.data(), subject.size(), at);
        found = 0;
    }
    s->material = found;
    warn_set_material(s, at);
    return p;
}

// "g": the group of that name becomes current, and takes the current material; a name the model does
// not hold (a file its passes read differently) leaves the current group as it is, as in the reader.
static const char* warn_group(_scan* s, const char* at, const char* p)
{
    const char* stop = warn_skip_line(p, s->end);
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
    auto found = s->names.find(std::string_view(p, n));
    if (found != s->names.end())
    {
        s->group = (long)found->second;
        warn_set_material(s, at);
    }
    return stop;
}

// "v", "vn", "vt": where the reader's numbers end; *item the kind, -1 for a keyword no item has.
static const char* warn_item(_scan* s, unsigned char second, const char* p, int* item)
{
    int numbers = 3;
    if (second == '\0')
    {
        *item = WARN_VERTEX;
        if (!s->lost && s->slot <= s->model->vertexcount)
            s->slot++;
    }
    else if (second == 'n')
        *item = WARN_NORMAL;
    else if (second == 't')
    {
        *item = WARN_TEXCOORD;
        numbers = 2;
    }
    else
    {
        // Only a word after an item's numbers reaches the filling pass with such a keyword.
        *item = -1;
        return warn_skip_line(p, s->end);
    }
    bool got = true;
    for (int i = 0; i < numbers && got; i++)
        p = warn_float(p, s->end, &got);
    return p;
}

// Why the reader passes over a statement, where the keyword says.
static const char* warn_why(const char* keyword, size_t length)
{
    static const char* const freeform[] = {"cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim", "hole", "scrv", "sp", "end", "con"};
    static const char* const render[] = {"bevel", "c_interp", "d_interp", "lod", "shadow_obj", "trace_obj", "ctech", "stech"};
    if (warn_is(keyword, length, "l"))
        return "lines are not drawn";
    if (warn_is(keyword, length, "p"))
        return "points are not drawn";
    if (warn_is(keyword, length, "o"))
        return "object names are not kept";
    if (warn_is(keyword, length, "s"))
        return "smoothing groups are not kept";
    if (warn_is(keyword, length, "\\"))
        return "a line does not go on past its end";
    if (warn_is(keyword, length, "call") || warn_is(keyword, length, "csh"))
        return "other files and commands are not run";
    for (const char* word : freeform)
        if (warn_is(keyword, length, word))
            return "free-form geometry is not read";
    for (const char* word : render)
        if (warn_is(keyword, length, word))
            return "render attributes are not read";
    if (length > 0 && keyword[0] >= 'A' && keyword[0] <= 'Z')
        return "keywords are read with case";
    return nullptr;
}

static bool warn_numeric(unsigned char c)
{
    return warn_digit(c) || c == '-' || c == '+' || c == '.';
}

// The whole stream: each statement from its keyword to where the reader leaves it.
// The whole pages of a mapped text more than a window behind p go, so that a large file does not stay
// in memory as the scan passes it; a look back (a line counted again) reads them again from the file.
static void warn_release(_scan* s, const char* p)
{
    const uintptr_t window = (uintptr_t)4 << 20;
    if (!s->released || (uintptr_t)(p - s->released) < 2 * window)
        return;
    uintptr_t from = ((uintptr_t)s->released + 4095) & ~(uintptr_t)4095;
    uintptr_t to = ((uintptr_t)p - window) & ~(uintptr_t)4095;
    if (from < to)
        madvise((void*)from, to - from, MADV_DONTNEED);
    s->released = (const char*)to;
}

// The first NUL byte of the text, or null; a mapped text is searched a window at a time, each window's
// pages released behind it.
static const char* warn_find_nul(_scan* s)
{
    const size_t window = (size_t)4 << 20;
    for (const char* p = s->text; p < s->end; p += std::min(window, (size_t)(s->end - p)))
    {
        const char* nul = (const char*)memchr(p, '\0', std::min(window, (size_t)(s->end - p)));
        if (nul)
            return nul;
        warn_release(s, p);
    }
    if (s->released)
        s->released = s->text;
    return nullptr;
}

static void warn_statements(_scan* s)
{
    const char* p = s->text;
    const char* end = s->end;
    int after = -1; // the item whose numbers ended just before, or -1
    for (;;)
    {
        p = warn_skip_blanks(p, end);
        if (p == end)
            break;
        warn_release(s, p);
        const char* at = p;
        size_t length;
        p = warn_word(p, end, &length);
        unsigned char first = length > 0 ? (unsigned char)at[0] : '\0';
        unsigned char second = length > 1 ? (unsigned char)at[1] : '\0';

        // A word after an item's numbers that is not the first of its line: the counting pass dropped it
        // with the lines the item's numbers reached (each of them begins with the item's keyword or one of
        // its numbers), while the filling pass reads it as a statement. A selection is the filling
        // pass's alone, and reads as it should.
        bool tail = false;
        if (after >= 0)
        {
            const char* q = at;
            while (q > s->text && q[-1] != '\n' && warn_blank(q[-1]))
                q--;
            tail = q > s->text && q[-1] != '\n';
        }
        int item = after;
        after = -1;
        if (tail && first != '#' && first != 'u')
        {
            bool read = (first == 'v' && (second == '\0' || second == 'n' || second == 't')) || first == 'g' || first == 'f';
            if (warn_numeric(first))
                warn_add(s, WARN_AFTER_NUMBERS, item, "", 0, at);
            else
                warn_add(s, read ? WARN_AFTER_READ : WARN_AFTER_PASSED, item, at, length, at);
            if (!read)
            {
                p = warn_skip_line(p, end);
                continue;
            }
        }

        switch (first)
        {
        case 'v':
        {
            int kind;
            if (second == 'n' && !warn_is(at, length, "vn"))
                warn_add(s, WARN_MISREAD, 'n', at, length, at);
            else if (second == 't' && !warn_is(at, length, "vt"))
                warn_add(s, WARN_MISREAD, 't', at, length, at);
            p = warn_item(s, second, p, &kind);
            after = kind;
            break;
        }
        case 'm':
            if (!warn_is(at, length, "mtllib"))
                warn_add(s, WARN_MISREAD, 'm', at, length, at);
            p = warn_skip_line(p, end);
            break;
        case 'u':
            if (!warn_is(at, length, "usemtl"))
                warn_add(s, WARN_MISREAD, 'u', at, length, at);
            p = warn_selection(s, at, at, length, p);
            break;
        case 'g':
            if (!warn_is(at, length, "g"))
                warn_add(s, WARN_MISREAD, 'g', at, length, at);
            p = warn_group(s, at, p);
            break;
        case 'f':
            if (!warn_is(at, length, "f"))
                warn_add(s, WARN_MISREAD, 'f', at, length, at);
            p = warn_face_statement(s, at, p);
            warn_faces_read(s);
            break;
        case '#':
            p = warn_skip_line(p, end);
            break;
        default:
            if (warn_numeric(first))
                warn_add(s, WARN_NUMBER, 0, "", 0, at, 1, at, length);
            else
                warn_add(s, WARN_PASSED, 0, at, length, at);
            p = warn_skip_line(p, end);
            break;
        }
    }
}

// ---- The report ---------------------------------------------------------------------------------------------

// Bytes in double quotes, readable on any terminal: quotes, backslashes and bytes outside printable ASCII
// as escapes.
static void warn_quote(std::string* out, const char* bytes, size_t n)
{
    out->push_back('"');
    for (size_t i = 0; i < n; i++)
    {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '"' || c == '\\')
        {
            out->push_back('\\');
            out->push_back((char)c);
        }
        else if (c >= 0x20 && c < 0x7F)
            out->push_back((char)c);
        else if (c == '\t' || c == '\n' || c == '\r')
            out->append(c == '\t' ? "\\t" : c == '\n' ? "\\n"
                                                      : "\\r");
        else
        {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out->append(hex);
        }
    }
    out->push_back('"');
}

static void warn_quote(std::string* out, const char* string)
{
    warn_quote(out, string, strlen(string));
}

static const char* warn_material_name(const _KROmodel* model, GLuint material)
{
    if (model->materials && material < model->materialcount && model->materials[material].name)
        return model->materials[material].name;
    return "default";
}

// The text of a warning of the table, without its place and count.
static std::string warn_text(const _warning* w, const _KROmodel* model)
{
    static const char* const items[] = {"v", "vn", "vt"};
    std::string t;
    const char* item = w->item >= 0 && w->item < 3 ? items[w->item] : "v";
    switch (w->kind)
    {
    case WARN_UTF16:
        return "not text: UTF-16";
    case WARN_NUL:
        return "not text: NUL bytes";
    case WARN_EMPTY:
        return "no triangles";
    case WARN_PASSED:
    {
        warn_quote(&t, w->subject, w->length);
        t += " statement passed over by the reader";
        const char* why = w->rest ? nullptr : warn_why(w->subject, w->length);
        if (why)
            t = t + " (" + why + ")";
        return t;
    }
    case WARN_NUMBER:
        t = "number ";
        if (w->rest)
            warn_quote(&t, w->subject, w->length);
        else
            warn_quote(&t, w->shown, w->shownlength);
        return t + " passed over by the reader (it begins no statement)";
    case WARN_MISREAD:
    {
        warn_quote(&t, w->subject, w->length);
        const char* as = w->item == 'u' ? "usemtl" : w->item == 'm' ? "mtllib"
                                                 : w->item == 'n'   ? "vn"
                                                 : w->item == 't'   ? "vt"
                                                 : w->item == 'g'   ? "g"
                                                                    : "f";
        t += " is read as ";
        warn_quote(&t, as);
        return t;
    }
    case WARN_AFTER_NUMBERS:
        if (w->item == WARN_NORMAL)
            return "numbers after \"vn x y z\" passed over by the reader";
        if (w->item == WARN_TEXCOORD)
            return "numbers after \"vt u v\" passed over by the reader (a third coordinate is not read)";
        return "numbers after \"v x y z\" passed over by the reader (vertex colours are not read)";
    case WARN_AFTER_PASSED:
    case WARN_AFTER_READ:
        warn_quote(&t, w->subject, w->length);
        t += " after the numbers of ";
        warn_quote(&t, item);
        t += w->kind == WARN_AFTER_PASSED ? " on its line passed over by the reader" : " on its line: the reader's two passes read it differently";
        return t;
    case WARN_NO_MATERIAL:
    {
        // The subject is the keyword, a NUL byte, then the name.
        const char* nul = (const char*)memchr(w->subject, '\0', w->length);
        const char* name = nul ? nul + 1 : w->subject;
        size_t keyword = nul ? (size_t)(nul - w->subject) : 0;
        if (nul)
            warn_quote(&t, w->subject, keyword);
        else
            t += "\"usemtl\"";
        t += " names no material";
        t += w->item ? " of the library: " : ": ";
        warn_quote(&t, name, w->length - (size_t)(name - w->subject));
        t += w->item ? "; the group takes " : " (the file names no library); the group takes ";
        warn_quote(&t, warn_material_name(model, 0));
        return t;
    }
    case WARN_FOLD:
        return "concave face of " + std::string(w->subject, w->length) + " corners: the fan folds over it";
    default:
        return "face of " + std::string(w->subject, w->length) + " corners far from planar: the fan creases it";
    }
}

struct _line
{
    size_t line;
    size_t order;
    std::string text;
};

static void warn_line_text(std::vector<_line>* lines, size_t line, std::string text, size_t count)
{
    if (count > 1)
        text += " (" + std::to_string(count) + " times)";
    lines->push_back({line, lines->size(), text});
}

// Groups whose faces were read under a material other than the one the whole group ends with.
static void warn_switches(_scan* s, std::vector<_line>* lines)
{
    std::vector<size_t> bad;
    for (size_t i = 0; i < s->groups.size(); i++)
    {
        const _groupstate* g = &s->groups[i];
        GLuint final = s->order[i]->material;
        if (g->switches > 0 && (g->mixed || (GLuint)g->first != final))
            bad.push_back(i);
    }
    std::stable_sort(bad.begin(), bad.end(), [&](size_t a, size_t b)
                     { return s->groups[a].line < s->groups[b].line; });
    size_t more = 0, moreline = 0, moretimes = 0;
    for (size_t k = 0; k < bad.size(); k++)
    {
        const _groupstate* g = &s->groups[bad[k]];
        s->total += g->switches;
        if (k >= warn_group_lines)
        {
            if (more++ == 0)
                moreline = g->line;
            moretimes += g->switches;
            continue;
        }
        std::string t = "group ";
        warn_quote(&t, s->order[bad[k]]->name);
        t += " switches material from ";
        warn_quote(&t, warn_material_name(s->model, g->from));
        t += " to ";
        warn_quote(&t, warn_material_name(s->model, g->to));
        t += "; the whole group takes ";
        warn_quote(&t, warn_material_name(s->model, s->order[bad[k]]->material));
        warn_line_text(lines, g->line, t, g->switches);
    }
    if (more > 0)
        warn_line_text(lines, moreline, std::to_string(more) + " more groups switch material inside them; each takes its last", moretimes);
}

// A file in UTF-16 holds a NUL byte beside nearly every character of ASCII text, or starts with the byte
// order mark.
static bool warn_utf16(const char* text, size_t size)
{
    const unsigned char* t = (const unsigned char*)text;
    if (size >= 2 && ((t[0] == 0xFF && t[1] == 0xFE) || (t[0] == 0xFE && t[1] == 0xFF)))
        return true;
    return size >= 4 && ((t[0] && !t[1] && t[2] && !t[3]) || (!t[0] && t[1] && !t[2] && t[3]));
}

// Whether a warning tells of something the file says and the model lacks: statements and numbers the
// reader passes over, or a file that is not text. A keyword read as another, a usemtl of no material
// and the faces are what the model makes of what the file says, not something it lacks.
static bool warn_lacks(const _warning* w)
{
    switch (w->kind)
    {
    case WARN_UTF16:
    case WARN_NUL:
    case WARN_PASSED:
    case WARN_NUMBER:
    case WARN_AFTER_NUMBERS:
    case WARN_AFTER_PASSED:
        return true;
    default:
        return false;
    }
}

static size_t warn_scan(const char* name, const char* text, size_t size, const _KROmodel* model, bool lost, bool mapped, std::string* report)
{
    assert(name);
    assert(text || size == 0);
    assert(model);
    assert(report);

    static const char nothing[1] = "";
    _scan* s = new _scan();
    s->text = size ? text : nothing;
    s->end = s->text + size;
    s->model = model;
    s->lost = lost;
    s->released = mapped && size ? text : nullptr;
    s->counted = s->text;
    s->line = 1;
    memset(s->slots, -1, sizeof s->slots);
    for (int k = 0; k < WARN_KINDS; k++)
        s->rest[k] = -1;
    s->warnings.reserve(warn_room + WARN_KINDS);
    s->slot = 1;
    s->group = -1;
    s->material = 0;

    // The model's groups by name, as the reader looks them up: the first of a name in the list.
    for (const _KROgroup* g = model->groups; g; g = g->next)
        if (g->name)
        {
            if (s->names.emplace(std::string_view(g->name), (GLuint)s->order.size()).second)
            {
                s->order.push_back(g);
                s->groups.push_back({-1, -1, false, 0, 0, 0, 0});
            }
        }
    auto start = s->names.find("default");
    if (start != s->names.end())
        s->group = (long)start->second;

    // Not text: a UTF-16 file reads as nothing, its statements are not worth a line each.
    bool utf16 = warn_utf16(s->text, size);
    if (utf16)
        warn_add(s, WARN_UTF16, 0, "", 0, s->text);
    else
    {
        const char* nul = warn_find_nul(s);
        // Its line is counted apart, so that the count of the statements' lines starts at the top.
        if (nul)
            warn_add(s, WARN_NUL, 0, "", 0, nullptr, (size_t)std::count(nul, s->end, '\0'), nullptr, 0,
                     1 + (size_t)std::count(s->text, nul, '\n'));
    }
    if (model->trianglecount == 0)
        warn_add(s, WARN_EMPTY, 0, "", 0, s->text);
    if (!utf16)
        warn_statements(s);

    std::vector<_line> lines;
    size_t lacking = 0;
    for (const _warning& w : s->warnings)
        if (!lost || warn_lacks(&w))
        {
            warn_line_text(&lines, w.line, warn_text(&w, model), w.count);
            lacking += w.count;
        }
    // A material switched inside a group is one the model lacks: the whole group takes its last.
    size_t before = s->total;
    warn_switches(s, &lines);
    lacking += s->total - before;
    std::stable_sort(lines.begin(), lines.end(), [](const _line& a, const _line& b)
                     { return a.line < b.line || (a.line == b.line && a.order < b.order); });
    for (const _line& l : lines)
    {
        *report += name;
        *report += ":" + std::to_string(l.line) + ": warning: " + l.text + "\n";
    }
    size_t total = lost ? lacking : s->total;
    delete s;
    return total;
}

size_t warn_obj(const char* name, const char* text, size_t size, const _KROmodel* model, std::string* report)
{
    return warn_scan(name, text, size, model, false, false, report);
}

size_t warn_lost(const char* name, const char* text, size_t size, const _KROmodel* model, bool mapped, std::string* report)
{
    return warn_scan(name, text, size, model, true, mapped, report);
}
