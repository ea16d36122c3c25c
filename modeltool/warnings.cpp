#include "modeltool/warnings.h"

// Preconditions hold in every build.
#undef NDEBUG
#include <assert.h>
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

// The warnings follow the library's own trace of the tutors' reading (kroTraceOBJ): which statements
// each of its passes meets, the numbers, corners and names it takes from them. They keep no rule of
// that reading of their own. What the file says, which they hold the reading against, is read by the
// rules the library's full reading (kroReadOBJFull) reads by (see "What the file says" below), and the
// full reading itself has the last word where it refuses the file.
//
// The scanner keeps one record per warning kind and subject, never a list of places: memory stays bounded
// by the table below and by the model's own groups and materials, whatever the file holds.

void (*warn_statement_seam)(size_t offset, int passes) = nullptr;

// ---- Records --------------------------------------------------------------------------------------------

enum
{
    WARN_NOT_TEXT,
    WARN_EMPTY,
    WARN_REFUSED,
    WARN_PASSED,
    WARN_NUMBER,
    WARN_MISREAD,
    WARN_AFTER_NUMBERS,
    WARN_AFTER_PASSED,
    WARN_AFTER_READ,
    WARN_MALFORMED,
    WARN_FEW,
    WARN_INDEX,
    WARN_SHORT,
    WARN_RUN_ON,
    WARN_PARTIAL,
    WARN_CUT,
    WARN_NAME,
    WARN_GROUP,
    WARN_LIBRARIES,
    WARN_ABSOLUTE,
    WARN_REPLACED,
    WARN_TWICE,
    WARN_LOST,
    WARN_NO_MATERIAL,
    WARN_FOLD,
    WARN_BENT,
    WARN_FULL,
    WARN_KINDS
};

// Distinct subjects kept (keywords, names, corner counts); past it each kind gathers the rest on one line.
static const size_t warn_room = 256;
// Groups reported one by one; the rest share one line.
static const size_t warn_group_lines = 32;
// Subjects are kept up to this many bytes: a keyword (127) and a short name fit.
static const size_t warn_subject = 160;

struct _warning
{
    int kind;
    int item;                   // a statement kind or a count, as the kind needs
    char subject[warn_subject]; // what tells it from the others of its kind
    size_t length;
    std::string text; // the first occurrence's text, for a kind whose subject does not make it
    bool rest;        // the line that gathers the subjects past the table's room
    size_t file;      // 0 for the model's file, else 1 + a library's number
    size_t line;
    size_t count;
};

// What the reader's filling pass knows of one group as the stream goes: the material of its faces so far.
struct _groupstate
{
    std::string name;
    long first;  // material of its first faces; -1 while it has none
    long latest; // material of its latest faces
    bool mixed;  // faces under two materials
    size_t line; // where its material first changed away from its faces' material
    GLuint from, to;
    size_t switches;
};

// A material name of a library, as the reader took it and as the library writes it.
struct _materialstate
{
    size_t file;
    size_t line;
    std::string name, written;
};

struct _scan
{
    const char* name; // the model's file, as the report names it
    const char* text;
    const char* end;
    const _KROmodel* model; // the model as the tool read it, for the positions of faces' corners

    std::vector<_warning> warnings;
    int slots[4 * warn_room]; // open addressing into warnings, -1 free
    long rest[WARN_KINDS];    // each kind's gathering line, -1 none
    size_t total;

    // The libraries by the reader's file name, each with the name the report gives it.
    std::vector<std::string> files, shown;
    std::vector<_materialstate> materials; // by entry; entry 0 unnamed
    // The last library the reader read: its name and line.
    std::string library;
    size_t libraryline;

    // The filling pass's state: the current group and material, the groups by name.
    long group;
    GLuint material;
    std::unordered_map<std::string, size_t> names;
    std::vector<_groupstate> groups;

    // The last item of the filling pass, for the statements that follow its numbers, and the place where
    // a read stopped inside a word: the statement that begins there is the rest of that word.
    int after;
    const char* cut;

    // The face being read: its corners' vertices, how many gave a number and how many came from the
    // lines after it, its first corner's text, its first three corners' numbers as read, where a
    // corner's read stopped inside its word.
    std::vector<GLuint> corners;
    GLuint given, later;
    const char* firstat;
    const char* firstend;
    int triangle[3][3];
    const char* facecut;

    // The material names of the library read last, for the ones named again.
    std::unordered_map<std::string, size_t> defined;
    size_t materialfile, materialline;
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

// Where the word at p ends: at the next blank.
static const char* warn_word_end(const char* p, const char* end)
{
    while (p < end && !warn_blank(*p))
        p++;
    return p;
}

static const char* warn_line_end(const char* p, const char* end)
{
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    return eol ? eol : end;
}

static bool warn_same_line(const char* a, const char* b)
{
    return !memchr(a, '\n', (size_t)(b - a));
}

// ---- The table of warnings ---------------------------------------------------------------------------------

static size_t warn_hash(int kind, int item, size_t file, const char* subject, size_t length)
{
    uint64_t h = 1469598103934665603ull ^ (uint64_t)(unsigned)kind ^ ((uint64_t)(unsigned)item << 8) ^ ((uint64_t)file << 40);
    for (size_t i = 0; i < length; i++)
        h = (h ^ (unsigned char)subject[i]) * 1099511628211ull;
    return (size_t)(h ^ (h >> 29));
}

// Counts one occurrence of a warning on a line of a file; the first of its kind and subject keeps the
// line and the text (a kind whose text its subject makes leaves it empty).
static void warn_add(_scan* s, int kind, int item, const std::string& subject, size_t file, size_t line, const std::string& text = "",
                     size_t times = 1)
{
    size_t length = std::min(subject.size(), warn_subject);
    s->total += times;
    size_t mask = sizeof s->slots / sizeof s->slots[0] - 1;
    size_t i = warn_hash(kind, item, file, subject.data(), length) & mask;
    for (; s->slots[i] >= 0; i = (i + 1) & mask)
    {
        _warning* w = &s->warnings[(size_t)s->slots[i]];
        if (w->kind == kind && w->item == item && w->file == file && w->length == length && memcmp(w->subject, subject.data(), length) == 0)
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
    _warning w{};
    w.kind = kind;
    w.item = item;
    w.rest = rest;
    w.file = file;
    w.line = line;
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
        memcpy(w.subject, subject.data(), length);
        w.length = length;
        w.text = text;
        s->slots[i] = (int)s->warnings.size();
    }
    s->warnings.push_back(w);
}

// ---- Quoting -------------------------------------------------------------------------------------------------

void escape_bytes(std::string* out, const char* bytes, size_t n, bool quoted, bool ascii)
{
    for (size_t i = 0; i < n; i++)
    {
        unsigned char c = (unsigned char)bytes[i];
        if (quoted && (c == '"' || c == '\\'))
        {
            out->push_back('\\');
            out->push_back((char)c);
        }
        else if (c == '\t' || c == '\n' || c == '\r')
            out->append(c == '\t' ? "\\t" : c == '\n' ? "\\n"
                                                      : "\\r");
        else if (c >= 0x20 && c != 0x7F && (c < 0x80 || !ascii))
            out->push_back((char)c);
        else
        {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out->append(hex);
        }
    }
}

// Bytes in double quotes, readable on any terminal (escape_bytes, every byte outside printable ASCII as
// an escape); at most warn_subject bytes of them.
static void warn_quote(std::string* out, const char* bytes, size_t n)
{
    out->push_back('"');
    escape_bytes(out, bytes, std::min(n, warn_subject), true, true);
    out->push_back('"');
}

static std::string warn_quoted(const char* bytes, size_t n)
{
    std::string t;
    warn_quote(&t, bytes, n);
    return t;
}

static std::string warn_quoted(const std::string& s)
{
    return warn_quoted(s.data(), s.size());
}

// A number in the fewest digits that read back to the same float.
static std::string warn_number(GLfloat f)
{
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, f);
    return std::string(buffer, r.ptr);
}

static const char* warn_material_name(const _KROmodel* model, GLuint material)
{
    if (model && model->materials && material < model->materialcount && model->materials[material].name)
        return model->materials[material].name;
    return "default";
}

static size_t warn_refusal(const char* error, const char* path, std::string* message);

// ---- What the file says ------------------------------------------------------------------------------------
// The rules a reader that keeps everything reads by, against which the tutors' reading is held: a name
// is the rest of its line, trimmed; a library statement names every word of it; an index is the integer
// its digits write.

// The rest of the line from p, without its line end and the blanks around it, up to a NUL byte.
static std::string warn_written_name(const char* p, const char* end)
{
    const char* stop = warn_line_end(p, end);
    const char* nul = (const char*)memchr(p, '\0', (size_t)(stop - p));
    if (nul)
        stop = nul;
    while (p < stop && warn_blank(*p))
        p++;
    while (stop > p && warn_blank(stop[-1]))
        stop--;
    return std::string(p, (size_t)(stop - p));
}

// The words of the rest of the line from p.
static std::vector<std::string> warn_written_words(const char* p, const char* end)
{
    std::string rest = warn_written_name(p, end);
    std::vector<std::string> words;
    const char* q = rest.data();
    const char* stop = q + rest.size();
    while (q < stop)
    {
        while (q < stop && warn_blank(*q))
            q++;
        const char* w = q;
        q = warn_word_end(q, stop);
        if (q > w)
            words.push_back(std::string(w, (size_t)(q - w)));
    }
    return words;
}

// The group set a "g" statement at p names: its words up to a comment, joined by single blanks, over
// every line that a backslash ending the one before joins to it (the backslash, the blanks after it and
// the line end become blanks). Empty for a statement of no words, which names the group "default".
static std::string warn_written_groups(const char* p, const char* end)
{
    std::string joined;
    for (;;)
    {
        const char* eol = warn_line_end(p, end);
        const char* last = eol;
        while (last > p && warn_blank(last[-1]))
            last--;
        bool on = last > p && last[-1] == '\\' && eol < end;
        joined.append(p, (size_t)((on ? last - 1 : last) - p));
        if (!on)
            break;
        joined += ' ';
        p = eol + 1;
    }
    std::string names;
    const char* q = joined.data();
    const char* stop = q + joined.size();
    while (q < stop)
    {
        while (q < stop && warn_blank(*q))
            q++;
        if (q == stop || *q == '#')
            break;
        const char* w = q;
        q = warn_word_end(q, stop);
        if (!names.empty())
            names += ' ';
        names.append(w, (size_t)(q - w));
    }
    return names;
}

// The integer that [p, end) writes (a sign, then digits), *fits false when it needs more than 32 bits
// with its sign; false when the text is no integer.
static bool warn_written_index(const char* p, const char* end, int64_t* value, bool* fits)
{
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        p++;
    if (p == end)
        return false;
    uint64_t magnitude = 0;
    bool over = false;
    for (; p < end; p++)
    {
        if (!warn_digit(*p))
            return false;
        if (magnitude > ((uint64_t)1 << 40))
            over = true;
        else
            magnitude = magnitude * 10 + (uint64_t)(*p - '0');
    }
    *value = negative ? -(int64_t)magnitude : (int64_t)magnitude;
    *fits = !over && *value >= INT32_MIN && *value <= INT32_MAX;
    return true;
}

// The library's full reading of the file (kroReadOBJFull), for what the comparisons above do not see:
// where it refuses the file, the file says something other than what the reader reads, and the line
// says what, unless a warning there says it already. It reads file, for the model of that path. A file
// it cannot open is passed over, and so is one that is no regular file: a FIFO or a device, which the
// tool has read once already, would wait for a writer or give other bytes (the tool hands over its copy
// of such a file instead, which is one).
static void warn_full(_scan* s, const char* file, const char* path)
{
    int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return;
    }
    char error[4096];
    std::string opened = "/proc/self/fd/" + std::to_string(fd);
    _KROmodel* full = kroReadOBJFull(opened.c_str(), path, error, sizeof error);
    close(fd);
    if (full)
    {
        kroDelete(full);
        return;
    }
    size_t n = strlen(path);
    if (strncmp(error, path, n) != 0 || error[n] != ':' || !warn_digit(error[n + 1]))
        return;
    std::string message;
    size_t line = warn_refusal(error, path, &message);
    for (const _warning& w : s->warnings)
        if (w.file == 0 && w.line == line)
            return;
    warn_add(s, WARN_FULL, 0, "", 0, line, "the full reading refuses the file here: " + message);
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
static bool warn_point(const _KROmodel* model, GLuint vertex, double* point)
{
    if (!model->vertices || vertex < 1 || vertex > model->vertexcount)
        return false;
    const GLfloat* v = model->vertices + 3 * (size_t)vertex;
    point[0] = v[0];
    point[1] = v[1];
    point[2] = v[2];
    return true;
}

// The fan's triangles: their vector areas summed into sum, their lengths into *area and, with a normal,
// the areas along it of those that face away from it into *back. False when a corner names no vertex.
static bool warn_fan(const _KROmodel* model, const std::vector<GLuint>& corners, const double* normal, double* sum, double* area, double* back)
{
    double apex[3] = {0, 0, 0}, last[3] = {0, 0, 0}, point[3];
    sum[0] = sum[1] = sum[2] = *area = *back = 0.0;
    for (size_t k = 0; k < corners.size(); k++)
    {
        if (!warn_point(model, corners[k], point))
            return false;
        if (k == 0)
            memcpy(apex, point, sizeof point);
        else if (k > 1)
        {
            double a[3] = {last[0] - apex[0], last[1] - apex[1], last[2] - apex[2]};
            double b[3] = {point[0] - apex[0], point[1] - apex[1], point[2] - apex[2]};
            double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            for (int i = 0; i < 3; i++)
                sum[i] += n[i];
            *area += sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            double away = normal ? -(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2]) : 0.0;
            if (away > 0.0)
                *back += away;
        }
        memcpy(last, point, sizeof point);
    }
    return true;
}

static void warn_fan_test(_scan* s, size_t line)
{
    if (s->corners.size() < 4)
        return;
    double sum[3], area, back;
    if (!warn_fan(s->model, s->corners, nullptr, sum, &area, &back) || !(area > 0.0))
        return;
    double length = sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    double mean = length / area;
    bool fold = length == 0.0;
    // A fold takes at least twice its area off |N|: only then is the second look needed.
    if (!fold && mean <= 1.0 - 2e-3)
    {
        double normal[3] = {sum[0] / length, sum[1] / length, sum[2] / length};
        double again[3], againarea;
        warn_fan(s->model, s->corners, normal, again, &againarea, &back);
        fold = back >= 1e-3 * area;
    }
    std::string corners = std::to_string(s->corners.size());
    if (fold)
        warn_add(s, WARN_FOLD, 0, corners, 0, line, "concave face of " + corners + " corners: the fan folds over it");
    else if (mean < cos(10.0 * M_PI / 180.0))
        warn_add(s, WARN_BENT, 0, corners, 0, line, "face of " + corners + " corners far from planar: the fan creases it");
}

// ---- Groups and materials -----------------------------------------------------------------------------------

static long warn_group_named(_scan* s, const std::string& name)
{
    auto found = s->names.find(name);
    if (found != s->names.end())
        return (long)found->second;
    s->names.emplace(name, s->groups.size());
    s->groups.push_back({name, -1, -1, false, 0, 0, 0, 0});
    return (long)s->groups.size() - 1;
}

// The group's material becomes the current one: a change away from the material of faces it already
// holds is a switch, since the whole group is drawn with its last.
static void warn_set_material(_scan* s, size_t line)
{
    _groupstate* g = &s->groups[(size_t)s->group];
    if (g->first < 0 || (GLuint)g->latest == s->material)
        return;
    if (g->switches++ == 0)
    {
        g->line = line;
        g->from = (GLuint)g->latest;
        g->to = s->material;
    }
}

static void warn_faces_read(_scan* s)
{
    _groupstate* g = &s->groups[(size_t)s->group];
    if (g->first < 0)
        g->first = s->material;
    else if ((GLuint)g->first != s->material)
        g->mixed = true;
    g->latest = s->material;
}

// Groups whose faces were read under a material other than the one the whole group ends with.
static void warn_switches(_scan* s, const _KROmodel* model, std::vector<_warning>* lines)
{
    std::vector<size_t> bad;
    std::vector<GLuint> final(s->groups.size(), 0);
    for (size_t i = 0; i < s->groups.size(); i++)
    {
        const _groupstate* g = &s->groups[i];
        _KROgroup* group = kroFindGroup((_KROmodel*)model, g->name.c_str());
        final[i] = group ? group->material : 0;
        if (g->switches > 0 && (g->mixed || (GLuint)g->first != final[i]))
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
        std::string t = "group " + warn_quoted(g->name) + " switches material from " + warn_quoted(std::string(warn_material_name(model, g->from))) +
                        " to " + warn_quoted(std::string(warn_material_name(model, g->to))) + "; the whole group takes " +
                        warn_quoted(std::string(warn_material_name(model, final[bad[k]])));
        _warning w{};
        w.kind = WARN_KINDS;
        w.line = g->line;
        w.count = g->switches;
        w.text = t;
        lines->push_back(w);
    }
    if (more > 0)
    {
        _warning w{};
        w.kind = WARN_KINDS;
        w.line = moreline;
        w.count = moretimes;
        w.text = std::to_string(more) + " more groups switch material inside them; each takes its last";
        lines->push_back(w);
    }
}

// ---- Statements --------------------------------------------------------------------------------------------

static std::string warn_corner_text(int form, const int* index);

static const char* const warn_keywords[] = {"", "v", "vn", "vt", "mtllib", "usemtl", "g", "f", "newmtl"};

// Why the reader passes over a statement, where the keyword says.
static const char* warn_why(const char* keyword)
{
    static const char* const freeform[] = {"cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim", "hole", "scrv", "sp", "end", "con"};
    static const char* const render[] = {"bevel", "c_interp", "d_interp", "lod", "shadow_obj", "trace_obj", "ctech", "stech"};
    if (strcmp(keyword, "l") == 0)
        return "lines are not drawn";
    if (strcmp(keyword, "p") == 0)
        return "points are not drawn";
    if (strcmp(keyword, "o") == 0)
        return "object names are not kept";
    if (strcmp(keyword, "s") == 0)
        return "smoothing groups are not kept";
    if (strcmp(keyword, "\\") == 0)
        return "a line does not go on past its end";
    if (strcmp(keyword, "call") == 0 || strcmp(keyword, "csh") == 0)
        return "other files and commands are not run";
    for (const char* word : freeform)
        if (strcmp(keyword, word) == 0)
            return "free-form geometry is not read";
    for (const char* word : render)
        if (strcmp(keyword, word) == 0)
            return "render attributes are not read";
    if (keyword[0] >= 'A' && keyword[0] <= 'Z')
        return "keywords are read with case";
    return nullptr;
}

static bool warn_numeric(unsigned char c)
{
    return warn_digit(c) || c == '-' || c == '+' || c == '.';
}

// The item as the reader holds it, as a statement: "v 0 1 0".
static std::string warn_item_text(const _KROstatement* st)
{
    std::string t = warn_keywords[st->kind];
    for (int i = 0; i < st->numbers; i++)
        t += " " + warn_number(st->values[i]);
    return t;
}

// "v", "vn", "vt": numbers the line does not give, and numbers whose read stops inside their word.
static void warn_item(_scan* s, const _KROstatement* st)
{
    const char* keyword = warn_keywords[st->kind];
    int given = 0;
    for (int i = 0; i < st->read && warn_same_line(st->at, st->numberat[i]); i++)
        given++;
    if (given < st->numbers)
        warn_add(s, WARN_FEW, st->kind * 4 + given, "", 0, st->line,
                 warn_quoted(keyword, strlen(keyword)) + " gives " + std::to_string(given) + " of its " + std::to_string(st->numbers) +
                     " numbers on its line: the reader reads " + warn_quoted(warn_item_text(st)));

    // A word a read stopped inside of, or a word like a number that no read could take.
    int tries = st->read < st->numbers ? st->read + 1 : st->read;
    for (int i = 0; i < tries; i++)
    {
        const char* from = st->numberat[i];
        const char* word = warn_word_end(from, s->end);
        bool failed = i == st->read;
        if (from == s->end || !warn_same_line(st->at, from) || (failed && !(warn_numeric(*from) || st->numberstop[i] > from)))
            break;
        if (!failed && st->numberstop[i] == word)
            continue;
        std::string read;
        int j = i;
        for (; j < st->read && st->numberat[j] < word; j++)
            read += (read.empty() ? "" : " and ") + warn_number(st->values[j]);
        warn_add(s, WARN_MALFORMED, 0, "", 0, st->line,
                 "number " + warn_quoted(from, (size_t)(word - from)) + " is malformed: the reader reads " + (read.empty() ? "nothing" : read) +
                     " of it");
        s->cut = j < st->read || j == st->numbers ? st->numberstop[j - 1] : st->numberstop[j];
        break;
    }
}

// "mtllib": what the line names and what the reader looks for.
static void warn_library(_scan* s, const _KROstatement* st)
{
    std::vector<std::string> words = warn_written_words(st->rest, s->end);
    std::string name = st->name;
    if (words.size() > 1)
        warn_add(s, WARN_LIBRARIES, 0, "", 0, st->line,
                 "\"mtllib\" names " + std::to_string(words.size()) + " libraries: the reader reads " + warn_quoted(name) + " alone");
    else if (words.size() == 1 && words[0] != name)
        warn_add(s, WARN_NAME, st->kind, words[0], 0, st->line, "library name " + warn_quoted(words[0]) + " is read as " + warn_quoted(name));
    if (!name.empty() && name[0] == '/' && name != st->path)
        warn_add(s, WARN_ABSOLUTE, 0, name, 0, st->line,
                 "library " + warn_quoted(name) + " is looked for as " + warn_quoted(std::string(st->path)) + ", in the model's folder");
    if (!s->library.empty() && s->library != name)
        warn_add(s, WARN_REPLACED, 0, "", 0, st->line,
                 "\"mtllib\" " + warn_quoted(name) + " replaces the materials of " + warn_quoted(s->library) + " (line " +
                     std::to_string(s->libraryline) + "): the reader keeps one library");
    s->library = name;
    s->libraryline = st->line;
}

// A library's material name, as the reader took it and as the library writes it.
static void warn_material(_scan* s, const _KROstatement* st)
{
    size_t file = 0;
    for (; file < s->files.size() && s->files[file] != st->file; file++)
    {
    }
    if (file == s->files.size())
    {
        s->files.push_back(st->file);
        // Named in the report as the model is: the library's name in the folder the report names.
        std::string folder = s->name;
        folder = folder.substr(0, folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
        const char* path = s->model->path ? s->model->path : s->name;
        const char* slash = strrchr(path, '/');
        size_t skip = slash ? (size_t)(slash - path) + 1 : 0;
        s->shown.push_back(strncmp(st->file, path, skip) == 0 ? folder + (st->file + skip) : std::string(st->file));
    }
    file++;
    // Each read of a library replaces the materials of the one before; its names come in file order.
    if (file != s->materialfile || st->line <= s->materialline)
    {
        s->materials.clear();
        s->defined.clear();
    }
    s->materialfile = file;
    s->materialline = st->line;
    std::string written = warn_written_name(st->rest, s->end);
    std::string name = st->name;
    if (written != name)
        warn_add(s, WARN_NAME, st->kind, written, file, st->line,
                 "\"" + std::string(st->keyword) + "\" name " + warn_quoted(written) + " is read as " + warn_quoted(name));
    if (st->material == 0)
    {
        warn_add(s, WARN_LOST, 0, "", file, st->line,
                 "material " + warn_quoted(name) + " is not kept: the reader's two passes read the library differently");
        return;
    }
    if (s->materials.size() <= st->material)
        s->materials.resize((size_t)st->material + 1);
    auto named = s->defined.emplace(name, st->material);
    if (!named.second)
        warn_add(s, WARN_TWICE, 0, "", file, st->line,
                 "material " + warn_quoted(name) + " is named again: \"usemtl\" takes the first, line " + std::to_string(s->materials[named.first->second].line));
    s->materials[st->material] = {file, st->line, name, written};
}

// "usemtl": the name the reader takes, and the material it gives the group.
static void warn_selection(_scan* s, const _KROstatement* st)
{
    std::string written = warn_written_name(st->rest, s->end);
    std::string name = st->name;
    if (written != name)
    {
        std::string t = "\"" + std::string(st->keyword) + "\" name " + warn_quoted(written) + " is read as " + warn_quoted(name);
        if (st->found && st->material < s->materials.size() && !s->materials[st->material].written.empty() &&
            s->materials[st->material].written != written)
        {
            const _materialstate* m = &s->materials[st->material];
            t += ", the material of \"newmtl " + m->written + "\" (" + s->shown[m->file - 1] + ":" + std::to_string(m->line) + ")";
        }
        warn_add(s, WARN_NAME, st->kind, written, 0, st->line, t);
    }
    if (!st->found)
    {
        // Keyed by the name; the keyword goes into the text from the first occurrence.
        std::string t = warn_quoted(st->keyword, strlen(st->keyword)) + " names no material" +
                        (!s->library.empty() ? " of the library: " : ": ") + warn_quoted(name) +
                        (!s->library.empty() ? "" : " (the file names no library)") + "; the group takes \"default\"";
        warn_add(s, WARN_NO_MATERIAL, 0, name, 0, st->line, t);
    }
    s->material = st->material;
    warn_set_material(s, st->line);
}

// "g": the group the reader makes against the one the file names. The reader keeps the whole rest of
// the line, so every name it reads starts with the blank after the keyword: a group read right is the
// file's names after one blank, as "g NAMES" gives it. Any other blank, a comment or a joined line makes
// a group of another name, which the same names written plainly elsewhere in the file do not reach.
static void warn_group(_scan* s, const _KROstatement* st)
{
    if (strcmp(st->keyword, "g") != 0 || !st->name)
        return;
    std::string written = warn_written_groups(st->rest, s->end);
    std::string name = st->name;
    if (!written.empty() && name == " " + written)
        return;
    std::string t = written.empty() ? "\"g\" alone names the group \"default\": the reader reads " + warn_quoted(name) + ", not \" default\""
                                    : "\"g\" names the group " + warn_quoted(written) + ": the reader reads " + warn_quoted(name) + ", not " +
                                          warn_quoted(" " + written);
    warn_add(s, WARN_GROUP, 0, name, 0, st->line, t);
}

// A statement the filling pass meets after the numbers of an item, which the counting pass dropped with
// the rest of the item's line (or whose numbers ran on over it). A selection is the filling pass's
// alone, and reads as it should. True when it is warned about here.
static bool warn_after(_scan* s, const _KROstatement* st)
{
    if (st->keyword[0] == '#' || st->kind == KRO_STATEMENT_SELECTION)
        return false;
    const char* item = warn_keywords[s->after >= 0 ? s->after : KRO_STATEMENT_VERTEX];
    bool read = st->kind == KRO_STATEMENT_VERTEX || st->kind == KRO_STATEMENT_NORMAL || st->kind == KRO_STATEMENT_TEXCOORD ||
                st->kind == KRO_STATEMENT_GROUP || st->kind == KRO_STATEMENT_FACE;
    if (warn_numeric((unsigned char)st->keyword[0]))
    {
        const char* why = s->after == KRO_STATEMENT_NORMAL     ? ""
                          : s->after == KRO_STATEMENT_TEXCOORD ? " (a third coordinate is not read)"
                                                               : " (vertex colours are not read)";
        const char* form = s->after == KRO_STATEMENT_NORMAL ? "vn x y z" : s->after == KRO_STATEMENT_TEXCOORD ? "vt u v"
                                                                                                              : "v x y z";
        warn_add(s, WARN_AFTER_NUMBERS, s->after, "", 0, st->line, std::string("numbers after \"") + form + "\" passed over by the reader" + why);
    }
    else
        warn_add(s, read ? WARN_AFTER_READ : WARN_AFTER_PASSED, s->after, st->keyword, 0, st->line,
                 warn_quoted(st->keyword, strlen(st->keyword)) + " after the numbers of " + warn_quoted(item, strlen(item)) +
                     (read ? " on its line: the reader's two passes read it differently" : " on its line passed over by the reader"));
    return !read;
}

static void warn_statement(void* data, const _KROstatement* st)
{
    _scan* s = (_scan*)data;
    if (st->kind == KRO_STATEMENT_MATERIAL)
    {
        warn_material(s, st);
        return;
    }
    if (warn_statement_seam)
        warn_statement_seam((size_t)(st->at - s->text), st->passes);
    // A statement only the counting pass meets begins inside a number or a corner that the filling pass
    // reads: in a file that reads, with a number's character, which begins no statement of that pass's
    // either. What the filling pass reads there is warned about.
    if (!(st->passes & KRO_PASS_FILL))
        return;

    // The rest of a word a read stopped inside of is warned about with that word.
    bool rest = st->at == s->cut;
    s->cut = nullptr;
    if (rest && st->kind == KRO_STATEMENT_PASSED)
    {
        s->after = -1;
        return;
    }
    if (!(st->passes & KRO_PASS_COUNT) && !rest && warn_after(s, st))
    {
        s->after = -1;
        return;
    }
    s->after = -1;

    const char* proper = warn_keywords[st->kind];
    if (st->kind != KRO_STATEMENT_PASSED && st->kind != KRO_STATEMENT_VERTEX && strcmp(st->keyword, proper) != 0)
        warn_add(s, WARN_MISREAD, st->kind, st->keyword, 0, st->line,
                 warn_quoted(st->keyword, strlen(st->keyword)) + " is read as " + warn_quoted(proper, strlen(proper)));

    switch (st->kind)
    {
    case KRO_STATEMENT_VERTEX:
    case KRO_STATEMENT_NORMAL:
    case KRO_STATEMENT_TEXCOORD:
        warn_item(s, st);
        s->after = st->kind;
        break;
    case KRO_STATEMENT_LIBRARY:
        warn_library(s, st);
        break;
    case KRO_STATEMENT_SELECTION:
        warn_selection(s, st);
        break;
    case KRO_STATEMENT_GROUP:
        warn_group(s, st);
        if (st->found)
        {
            s->group = warn_group_named(s, st->name);
            warn_set_material(s, st->line);
        }
        break;
    case KRO_STATEMENT_FACE:
        if (s->given < 3)
        {
            std::string triangle = st->keyword;
            for (int k = 0; k < 3; k++)
                triangle += " " + warn_corner_text(st->form, s->triangle[k]);
            warn_add(s, WARN_SHORT, (int)s->given, "", 0, st->line,
                     "face of " + std::to_string(s->given) + (s->given == 1 ? " corner" : " corners") + " is read as the triangle " +
                         warn_quoted(triangle));
        }
        if (s->later > 0)
            warn_add(s, WARN_RUN_ON, 0, "", 0, st->line,
                     "\"" + std::string(st->keyword) + "\" takes " + std::to_string(s->later) + (s->later == 1 ? " corner" : " corners") +
                         " from the lines after it: the reader reads them as its own");
        warn_fan_test(s, st->line);
        warn_faces_read(s);
        s->cut = s->facecut;
        break;
    default:
        if (st->keyword[0] == '#')
            break;
        if (warn_numeric((unsigned char)st->keyword[0]))
            warn_add(s, WARN_NUMBER, 0, "", 0, st->line, "number " + warn_quoted(st->keyword, strlen(st->keyword)) + " passed over by the reader (it begins no statement)");
        else
        {
            const char* why = warn_why(st->keyword);
            warn_add(s, WARN_PASSED, 0, st->keyword, 0, st->line,
                     warn_quoted(st->keyword, strlen(st->keyword)) + " statement passed over by the reader" + (why ? std::string(" (") + why + ")" : ""));
        }
        break;
    }
}

// ---- Corners --------------------------------------------------------------------------------------------------

// The corner's numbers as read, in the face's form.
static std::string warn_corner_text(int form, const int* index)
{
    std::string t = std::to_string(index[0]);
    if (form == 2 || form == 3)
        t += "/" + std::to_string(index[1]);
    if (form == 3)
        t += "/" + std::to_string(index[2]);
    if (form == 4)
        t += "//" + std::to_string(index[2]);
    return t;
}

// Numbers of the corner's text that do not fit in the int the reader keeps: it wraps or saturates them.
static void warn_indices(_scan* s, const _KROstatement* face, const _KROtracecorner* c)
{
    static const char* const kinds[] = {"vertex", "texture coordinate", "normal"};
    const GLuint resolved[] = {c->vertex, c->texcoord, c->normal};
    const char* p = c->at;
    for (int j = 0; j < 3 && p <= c->stop; j++)
    {
        const char* slash = (const char*)memchr(p, '/', (size_t)(c->stop - p));
        const char* stop = slash ? slash : c->stop;
        int64_t value;
        bool fits;
        if (j < c->yielded + (face->form == 4 && j == 2) && warn_written_index(p, stop, &value, &fits) && (!fits || value != c->index[j]))
        {
            std::string t = std::string(kinds[j]) + " index " + std::string(p, (size_t)(stop - p)) + " does not fit in 32 bits: the reader takes ";
            if (c->index[j] != (int64_t)resolved[j])
                t += std::to_string(c->index[j]) + ", ";
            t += std::string(kinds[j]) + " " + std::to_string(resolved[j]);
            warn_add(s, WARN_INDEX, j, std::string(p, (size_t)(stop - p)), 0, face->line, t);
        }
        if (!slash)
            break;
        p = slash + 1;
    }
}

static void warn_corner(void* data, const _KROstatement* face, GLuint k, const _KROtracecorner* c)
{
    _scan* s = (_scan*)data;
    static const int takes[] = {0, 1, 2, 3, 2};
    static const char* const parts[] = {"", "", "texture coordinate", "texture coordinate and normal", "normal"};
    int form = face->form >= 1 && face->form <= 4 ? face->form : 1;
    if (k == 0)
    {
        s->corners.clear();
        s->given = s->later = 0;
        s->firstat = c->at;
        s->firstend = c->next;
        s->facecut = nullptr;
    }
    s->corners.push_back(c->vertex);
    if (k < 3)
        memcpy(s->triangle[k], c->index, sizeof c->index);
    if (c->yielded == 0)
        return;
    s->given++;
    if (k > 0 && !warn_same_line(face->at, c->at))
        s->later++;
    // Nine digits fit in 32 bits, whatever their sign.
    if (c->stop - c->at > 9)
        warn_indices(s, face, c);

    if (c->yielded < takes[form])
    {
        // What the read did not give, the corner before gave.
        int missing = form == 3 && c->yielded == 2 ? 4 : form;
        std::string t = "corner " + warn_quoted(c->at, (size_t)(c->stop - c->at)) + " has no " + parts[missing] + ", unlike its face's first " +
                        warn_quoted(s->firstat, (size_t)(s->firstend - s->firstat)) + ": the reader takes";
        if (missing == 2 || missing == 3)
            t += " texture coordinate " + std::to_string(c->texcoord);
        if (missing == 3)
            t += " and";
        if (missing == 3 || missing == 4)
            t += " normal " + std::to_string(c->normal);
        warn_add(s, WARN_PARTIAL, missing, "", 0, face->line, t);
    }
    // A word the read stops inside of: the rest of the first corner's is dropped, another's read on.
    const char* word = k == 0 ? c->next : warn_word_end(c->stop, s->end);
    if (c->stop < word && *c->stop != '#')
    {
        warn_add(s, WARN_CUT, 0, "", 0, face->line,
                 "corner " + warn_quoted(c->at, (size_t)(word - c->at)) + " is read as " + warn_quoted(c->at, (size_t)(c->stop - c->at)) +
                     (k == 0 ? ": the rest of the word is dropped" : ": the rest is read as what follows it"));
        if (k > 0)
            s->facecut = c->stop;
    }
}

// ---- Files that are not text ---------------------------------------------------------------------------------

// A file in UTF-16 holds a NUL byte beside nearly every character of ASCII text, or starts with the byte
// order mark.
static bool warn_utf16(const char* text, size_t size)
{
    const unsigned char* t = (const unsigned char*)text;
    if (size >= 2 && ((t[0] == 0xFF && t[1] == 0xFE) || (t[0] == 0xFE && t[1] == 0xFF)))
        return true;
    return size >= 4 && ((t[0] && !t[1] && t[2] && !t[3]) || (!t[0] && t[1] && !t[2] && t[3]));
}

// Whether the file is text: no NUL byte and no control character but the blanks. An image or other
// binary file holds both; text in any 8-bit encoding holds neither. Said once, at the first byte that
// tells, with how many there are.
static bool warn_text(_scan* s, size_t size)
{
    if (warn_utf16(s->text, size))
    {
        warn_add(s, WARN_NOT_TEXT, 0, "UTF-16", 0, 1, "not text: UTF-16");
        return false;
    }
    const char* first = nullptr;
    size_t nul = 0, binary = 0;
    for (const char* p = s->text; p < s->end; p++)
    {
        unsigned char c = (unsigned char)*p;
        if (c >= 0x20 || warn_blank(c))
            continue;
        if (!first)
            first = p;
        nul += c == 0;
        binary += c != 0;
    }
    if (!first)
        return true;
    size_t line = 1 + (size_t)std::count(s->text, first, '\n');
    if (nul > 0 && binary == 0)
        warn_add(s, WARN_NOT_TEXT, 0, "NUL", 0, line, "not text: NUL bytes", nul);
    else
        warn_add(s, WARN_NOT_TEXT, 0, "binary", 0, line, "not text: binary bytes", nul + binary);
    return false;
}

// ---- The report ---------------------------------------------------------------------------------------------

// The text of a kind's line that gathers the subjects past the table's room.
static std::string warn_rest_text(int kind)
{
    switch (kind)
    {
    case WARN_PASSED:
        return "\"...\" statement passed over by the reader";
    case WARN_MISREAD:
        return "\"...\" is read as another keyword";
    case WARN_AFTER_PASSED:
    case WARN_AFTER_READ:
        return "\"...\" after the numbers of an item on its line";
    case WARN_NO_MATERIAL:
        return "\"usemtl\" names no material: \"...\"";
    case WARN_INDEX:
        return "index ... does not fit in 32 bits";
    case WARN_NAME:
        return "name \"...\" is read as another";
    case WARN_GROUP:
        return "\"g\" names a group: the reader reads \"...\"";
    case WARN_FOLD:
        return "concave face of ... corners: the fan folds over it";
    case WARN_BENT:
        return "face of ... corners far from planar: the fan creases it";
    default:
        return "...";
    }
}

// The line of a refusal the trace gives as "PATH:LINE: ...", and the message after it.
static size_t warn_refusal(const char* error, const char* path, std::string* message)
{
    size_t n = strlen(path);
    size_t line = 0;
    const char* p = error;
    if (strncmp(error, path, n) == 0 && error[n] == ':')
    {
        for (p = error + n + 1; warn_digit(*p); p++)
            line = line * 10 + (size_t)(*p - '0');
        if (*p == ':')
            p++;
        while (*p == ' ')
            p++;
    }
    *message = p;
    return line ? line : 1;
}

size_t warn_obj(const char* name, const char* text, size_t size, const _KROmodel* model, std::string* report, const char* file)
{
    assert(name);
    assert(text || size == 0);
    assert(model);
    assert(report);

    static const char nothing[1] = "";
    _scan* s = new _scan();
    s->name = name;
    s->text = size ? text : nothing;
    s->end = s->text + size;
    s->model = model;
    memset(s->slots, -1, sizeof s->slots);
    for (int k = 0; k < WARN_KINDS; k++)
        s->rest[k] = -1;
    s->warnings.reserve(warn_room + WARN_KINDS);
    s->material = 0;
    s->after = -1;
    s->group = warn_group_named(s, "default");

    // A file that is not text is said to be so once; its bytes are not statements worth a line each.
    _KROmodel* traced = nullptr;
    if (warn_text(s, size))
    {
        // Read as the model was: its libraries lie beside its path.
        const char* path = model->path ? model->path : name;
        _KROtrace trace = {warn_statement, warn_corner, s};
        std::string error(4096 + strlen(path), '\0');
        traced = kroTraceOBJ(s->text, size, path, &trace, &error[0], error.size());
        if (!traced)
        {
            std::string message;
            size_t line = warn_refusal(error.c_str(), path, &message);
            warn_add(s, WARN_REFUSED, 0, "", 0, line, "the reader's trace of the file ends here: " + message);
        }
        else
            warn_full(s, file ? file : path, path);
    }
    const _KROmodel* read = traced ? traced : model;
    if (read->trianglecount == 0)
        warn_add(s, WARN_EMPTY, 0, "", 0, 1, "no triangles");

    std::vector<_warning> lines;
    for (const _warning& w : s->warnings)
        lines.push_back(w);
    warn_switches(s, read, &lines);
    for (size_t i = 0; i < lines.size(); i++)
        lines[i].length = i;
    std::stable_sort(lines.begin(), lines.end(), [](const _warning& a, const _warning& b)
                     { return a.file != b.file ? a.file < b.file : a.line != b.line ? a.line < b.line
                                                                                    : a.length < b.length; });
    for (const _warning& w : lines)
    {
        std::string t = w.rest ? warn_rest_text(w.kind) : w.text.empty() ? std::string(w.subject, w.length)
                                                                         : w.text;
        if (w.count > 1)
            t += " (" + std::to_string(w.count) + " times)";
        *report += w.file == 0 ? std::string(name) : s->shown[w.file - 1];
        *report += ":" + std::to_string(w.line) + ": warning: " + t + "\n";
    }
    size_t total = s->total;
    if (traced)
        kroDelete(traced);
    delete s;
    return total;
}
