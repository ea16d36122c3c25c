/*
 * Reads an OBJ file and its material libraries a second, plain way, and compares the outcome with
 * the model the kro reader builds. oracleReadFull joins the text into statements, counts the
 * items, reads the libraries, then reads the statements in order into an OracleFull. Faces are cut
 * and triangles shared out among groups after that, since both need the whole file. A Reader
 * carries the current line, counts and selections through the statement functions, which return
 * false once the file is refused. capture turns a model into the same OracleFull form, so one
 * comparison serves model against oracle and model against model. The last part makes random files
 * from a seed, for a check to be run on each.
 */
#include "tests/readfull_oracle.h"

#include "kro/kro_internal.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>

#include "tests/files.h"
#include "tests/testutil.h"

namespace
{
bool space(unsigned char c)
{
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return, so a '\r' before a line end counts as a blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool binary(unsigned char c)
{
    // Bytes from 0x80 up are not binary, so names in UTF-8 pass.
    return (c < ' ' && !space(c)) || c == 0x7f;
}

bool hasBinary(const std::string& s)
{
    // The loop variable has to be unsigned: where char is signed, a byte such as 0xc3 would turn
    // negative and count as a control character.
    for (unsigned char c : s)
        if (binary(c))
            return true;
    return false;
}

// A word for a message: at most 40 characters, anything but printable ones as "?".
std::string shown(const std::string& word)
{
    std::string s;
    for (size_t i = 0; i < word.size() && i < 40; i++)
        s += (unsigned char)word[i] < ' ' || (unsigned char)word[i] >= 0x7f ? '?' : word[i];
    return word.size() > 40 ? s + "..." : s;
}

std::vector<std::string> words(const std::string& s)
{
    // No word in the result is empty, which is why callers may look at w[i][0] without a check.
    // The list itself is empty for a blank text.
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && space(s[i]))
            i++;
        size_t j = i;
        while (j < s.size() && !space(s[j]))
            j++;
        // After trailing blanks both i and j stand at the end of the text, and no word is added.
        if (j > i)
            w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// The words before the first that begins a comment.
std::vector<std::string> untilComment(const std::vector<std::string>& w, size_t from)
{
    std::vector<std::string> r;
    // Just a word that starts with '#' begins a comment, so "x#y" stays a whole name.
    for (size_t i = from; i < w.size() && w[i][0] != '#'; i++)
        r.push_back(w[i]);
    return r;
}

struct Statement
{
    std::string text;
    // The 1-based number of the first physical line, also when more lines were joined to it.
    // Messages and notices give this number.
    GLuint line;
};

// The file's statements: each line with the lines that a backslash ending the one before joins to it
// (the backslash and the line end becoming blanks); comment lines stand alone.
std::vector<Statement> statements(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size())
    {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        lines.push_back(text.substr(at, eol - at));
        // For a text that ends in a newline this lands on text.size() and ends the loop, so no
        // empty line is added after it.
        at = eol + 1;
    }
    std::vector<Statement> out;
    for (size_t i = 0; i < lines.size(); i++)
    {
        std::vector<std::string> w = words(lines[i]);
        if (w.empty())
            continue;
        Statement s = {"", (GLuint)i + 1};
        // Comments are dropped before the search for a backslash, so one that ends in a backslash
        // does not swallow the line after it.
        if (w[0][0] == '#')
            continue;
        std::string piece = lines[i];
        for (;;)
        {
            size_t last = piece.size();
            // Blanks after the backslash are passed over, the '\r' of a CRLF file among them, so
            // such files join their lines as well.
            while (last > 0 && space(piece[last - 1]))
                last--;
            bool goes = last > 0 && piece[last - 1] == '\\';
            // Without the blank the backslash would stay part of a word. The line "v 1\" followed
            // by "2 3" comes out as "v 1  2 3".
            if (goes)
                piece[last - 1] = ' ';
            s.text += piece;
            // A backslash on the last line has nothing to join, and the statement ends there.
            if (!goes || i + 1 >= lines.size())
                break;
            s.text += ' ';
            // This moves the outer loop's index too, so a joined line is not read again as a
            // statement of its own.
            piece = lines[++i];
        }
        // A first word that was only the backslash leaves the statement to the next line, which may be
        // blank or a comment.
        std::vector<std::string> joined = words(s.text);
        if (!joined.empty() && joined[0][0] != '#')
            out.push_back(s);
    }
    return out;
}

// A number as the full reading takes one: the scanner and strtof both take the whole word.
bool number(const std::string& word, GLfloat* value)
{
    bool got;
    // The value kept is the scanner's. strtof is called below just to see where it stops, and its
    // result is dropped.
    const char* q = kroScanFloat(word.data(), word.data() + word.size(), value, &got);
    if (!got || q != word.data() + word.size())
        return false;
    char* after;
    strtof(word.c_str(), &after);
    return after == word.c_str() + word.size();
}

// Kind 0, 1 or 2 indexes this table as well as the Reader's totals and counts and the limits in
// item(), so all of them must keep one order.
const char* const itemNames[3] = {"vertex", "texture coordinate", "normal"};

// Keywords that are known but whose data is not kept. Each gives a notice instead of being counted
// among the unknown statements.
const struct
{
    const char* keyword;
    const char* kind;
} unkept[] = {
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

// A table of names in the order first met, with the line and the count of their meetings.
struct Names
{
    std::vector<std::string> list;
    std::vector<GLuint> lines, counts;
    // Returns the 1-based place of the name, which leaves 0 free to mean "none". Adding a, b, a
    // returns 1, 2, 1 and leaves the counts at 2 and 1, while lines keeps the line of the first
    // meeting.
    GLuint add(const std::string& s, GLuint line)
    {
        for (size_t i = 0; i < list.size(); i++)
            if (list[i] == s)
            {
                counts[i]++;
                return (GLuint)i + 1;
            }
        list.push_back(s);
        lines.push_back(line);
        counts.push_back(1);
        return (GLuint)list.size();
    }
    bool has(const std::string& s) const
    {
        for (const std::string& t : list)
            if (t == s)
                return true;
        return false;
    }
};

void addMaterial(OracleFull* out, const std::string& name)
{
    // These four lists grow together so that one index serves them all. A push to one alone would
    // shift the texts against the names.
    out->materials.push_back(kroDefaultMaterial);
    out->materialnames.push_back(name);
    out->hastext.push_back(false);
    out->materialtexts.push_back("");
}

// What the statement functions share while one file is read. Results go straight into out, and the
// rest is needed just until oracleReadFull has finished.
struct Reader
{
    OracleFull* out;
    std::string path;
    // Set before each statement is handled, since refuse() and note() take their line number from
    // here.
    GLuint line = 0;
    GLuint totals[3] = {0, 0, 0}; // every item statement of the file, by kind
    GLuint counts[3] = {0, 0, 0}; // those read so far
    // Places in objects and groupsets are the numbers kept in state[0] and state[1]. The other
    // three collect lines and counts for notices, and unknowns also limits how many different
    // unknown statements a file may have.
    Names objects, groupsets, undefined, libraries, unknowns;
    std::vector<OracleFull::Notice> notes;
    GLuint state[4] = {0, 0, 0, 0}; // object, group set, material, smoothing
    // Tells "no stretch yet" from "same state as the last one". Both arrays start as zeros, so
    // without it the first face of a plain file would open no stretch.
    bool hasstretch = false;
    GLuint last[4] = {0, 0, 0, 0};
    // Needed for cutting, because the triangles alone do not tell where a face ends.
    std::vector<GLuint> facecorners; // each face's corner count
    // Whether some vertex gave a colour or a weight. If none did, the filled-in values are thrown
    // away at the end.
    bool colours = false, weights = false;
};

bool refuse(Reader& r, const std::string& text)
{
    // Returns false so that a caller can write "return refuse(...)". The false travels up to
    // oracleReadFull, which stops at once, so the first fault in the file is the one reported.
    r.out->refused = true;
    r.out->error = r.path + ":" + std::to_string(r.line) + ": " + text;
    return false;
}

void note(Reader& r, const std::string& text)
{
    // Notices with the same text become one: it keeps the line of the first and counts the others.
    // A text that carries a detail, such as a keyword, is thus counted for each detail apart.
    for (auto& n : r.notes)
        if (n.text == text)
        {
            n.count++;
            return;
        }
    r.notes.push_back({text, r.line, 1});
}

// A notice made at once for all its occurrences.
void noteCounted(Reader& r, const std::string& text, GLuint line, GLuint count)
{
    for (auto& n : r.notes)
        if (n.text == text)
        {
            n.count += count;
            return;
        }
    r.notes.push_back({text, line, count});
}

bool badWord(Reader& r, const std::string& word, const std::string& what)
{
    // Binary bytes are looked for first, so a file that isn't text gets that message and not one
    // about a malformed number or corner.
    if (hasBinary(word))
        return refuse(r, "not an OBJ text file (binary data)");
    return refuse(r, "malformed " + what + " \"" + shown(word) + "\"");
}

bool digits(const std::string& s)
{
    // Takes one optional sign and then at least one digit: "+1" and "0001" pass, while "", "-" and
    // "1-2" do not.
    if (s.empty())
        return false;
    size_t i = s[0] == '-' || s[0] == '+';
    if (i == s.size())
        return false;
    for (; i < s.size(); i++)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// An index resolved: negative ones count back from the items read, positive ones must lie in the file.
bool resolve(Reader& r, int kind, const std::string& written, GLuint* item)
{
    // The word must have passed digits(), for it is taken here to be a sign and digits and nothing
    // else.
    bool negative = written[0] == '-';
    uint64_t m = 0;
    for (size_t i = written[0] == '-' || written[0] == '+'; i < written.size(); i++)
    {
        m = m * 10 + (uint64_t)(written[i] - '0');
        // Holding the value at 2^32 once it is past the limit keeps a long row of digits from
        // wrapping round 64 bits into a small index that looks valid.
        if (m > UINT32_MAX)
            m = (uint64_t)UINT32_MAX + 1;
    }
    std::string name = itemNames[kind];
    if (m > UINT32_MAX)
        return refuse(r, name + " index " + shown(written) + " does not fit in 32 bits");
    // "-0" ends here as well, since the sign is not part of m.
    if (m == 0)
        return refuse(r, name + " index 0 names no " + name + " (indices count from 1)");
    if (negative)
    {
        // With 5 items read, -1 gives 5 and -5 gives 1, while -6 is refused. The count is that of
        // the items before this statement, not of the whole file.
        if (m <= r.counts[kind])
        {
            *item = r.counts[kind] + 1 - (GLuint)m;
            return true;
        }
        return refuse(r, name + " index -" + std::to_string(m) + " reaches no " + name + " (" + std::to_string(r.counts[kind]) + " before this line)");
    }
    // The limit is the total of the whole file, so a positive index may name an item that comes
    // further down.
    if (m <= r.totals[kind])
    {
        *item = (GLuint)m;
        return true;
    }
    return refuse(r, name + " index " + std::to_string(m) + " reaches no " + name + " (the file has " + std::to_string(r.totals[kind]) + ")");
}

// A corner "v", "v/vt", "v/vt/vn" or "v//vn", as far as shape allows (1: vertex only, 2: with a texture
// coordinate, 3: any), into v, t, n.
bool corner(Reader& r, const std::string& word, int shape, const std::string& what, GLuint* c)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;)
    {
        size_t slash = word.find('/', at);
        // Empty parts are kept, so that "1//3" gives "1", "", "3" and "1/" gives "1", "". The
        // checks below depend on telling these apart.
        parts.push_back(word.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    bool ok = digits(parts[0]) && parts.size() <= 3;
    // digits() fails on an empty part, which refuses "1/". With three parts just the middle one
    // may be empty.
    if (parts.size() == 2)
        ok = ok && shape >= 2 && digits(parts[1]);
    if (parts.size() == 3)
        ok = ok && shape == 3 && (parts[1].empty() || digits(parts[1])) && digits(parts[2]);
    if (!ok)
        return badWord(r, word, what);
    // Zero stands for "not given". That can't be mistaken for an item, as resolve() gives numbers
    // from 1 up.
    c[0] = c[1] = c[2] = 0;
    // The whole word's shape is checked before any index is resolved, so a misshapen corner is
    // called malformed even if its vertex index is also out of range.
    if (!resolve(r, 0, parts[0], &c[0]))
        return false;
    if (parts.size() >= 2 && !parts[1].empty() && !resolve(r, 1, parts[1], &c[1]))
        return false;
    if (parts.size() == 3 && !resolve(r, 2, parts[2], &c[2]))
        return false;
    return true;
}

// ---- Cutting faces, the slow way --------------------------------------------------------------------------

void cross(const GLfloat* a, const GLfloat* b, const GLfloat* c, double* n)
{
    // Widening to double before the subtraction keeps the rounding of float differences out of the
    // result. The normal is that of (b - a) x (c - a), and its length is twice the triangle's
    // area.
    double u0 = (double)b[0] - a[0], u1 = (double)b[1] - a[1], u2 = (double)b[2] - a[2];
    double v0 = (double)c[0] - a[0], v1 = (double)c[1] - a[1], v2 = (double)c[2] - a[2];
    n[0] = u1 * v2 - u2 * v1;
    n[1] = u2 * v0 - u0 * v2;
    n[2] = u0 * v1 - u1 * v0;
}

bool fanCovers(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, double* normal)
{
    // Adds up the normals of the fan's triangles and asks that none of them points against the
    // sum. For (0,0), (1,1), (4,0), (0,4) the two z parts are -4 and 16, their sum is 12, and the
    // first triangle fails. The normal is set in either case, since clipEars needs it when the
    // answer is false.
    normal[0] = normal[1] = normal[2] = 0;
    std::vector<std::vector<double>> ns;
    for (size_t i = 1; i + 1 < v.size(); i++)
    {
        double n[3];
        cross(&vertices[3 * v[0]], &vertices[3 * v[i]], &vertices[3 * v[i + 1]], n);
        ns.push_back({n[0], n[1], n[2]});
        for (int k = 0; k < 3; k++)
            normal[k] += n[k];
    }
    // Just a negative product counts, so triangles without area pass, and so does a face whose
    // normals add up to zero.
    for (auto& n : ns)
        if (n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0)
            return false;
    return true;
}

// A corner of a face after one axis has been dropped.
struct Point
{
    double u, v;
};

double turn(Point a, Point b, Point c)
{
    // Twice the signed area of a, b, c, positive when they turn counterclockwise: (0,0), (1,0),
    // (0,1) gives 1.
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool same(Point a, Point b)
{
    // Exact comparison is enough, for the points are unchanged copies of vertex coordinates.
    return a.u == b.u && a.v == b.v;
}

// Ear clipping on a ring kept as a list: the ear test looks at every corner left, and convexity is
// worked out afresh each time.
bool clipEars(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, const double* normal, std::vector<GLuint>* cut)
{
    // The axis along which the normal is longest is dropped, as the face keeps most of its area in
    // that view and can't collapse to a line unless the normal is zero.
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (fabs(normal[k]) > fabs(normal[axis]))
            axis = k;
    int first = (axis + 1) % 3, second = (axis + 2) % 3;
    // Swapping the two axes mirrors a face that is seen from behind. The ring then runs
    // counterclockwise, which the tests for a positive turn rely on.
    if (normal[axis] < 0)
        std::swap(first, second);
    std::vector<Point> q;
    for (GLuint i : v)
        q.push_back({vertices[3 * i + first], vertices[3 * i + second]});
    // The ring holds places in the face, 0 to n - 1, not vertex numbers. The caller can then move
    // texture coordinates and normals along with the vertices.
    std::vector<GLuint> ring;
    for (GLuint i = 0; i < v.size(); i++)
        ring.push_back(i);
    // The index wraps round the ring. Callers add ring.size() - 1 to step back, since 0 - 1 would
    // underflow an unsigned index.
    auto at = [&](size_t i)
    { return q[ring[i % ring.size()]]; };
    // A corner on a straight line turns by 0 and so is not convex: it is not cut off as an ear,
    // and it can block one.
    auto convex = [&](size_t i)
    { return turn(at(i + ring.size() - 1), at(i), at(i + 1)) > 0; };
    // tried counts the corners refused in a row and goes back to 0 with each ear cut.
    size_t i = 0, tried = 0;
    while (ring.size() > 3)
    {
        size_t n = ring.size();
        bool ear = convex(i);
        Point a = at(i + n - 1), b = at(i), c = at(i + 1);
        for (size_t j = 0; ear && j < n; j++)
        {
            // The ear's own three corners are left out, and so are convex ones: if a simple
            // polygon has any corner inside the triangle, it has a corner there that is not
            // convex.
            if (j == i || j == (i + 1) % n || j == (i + n - 1) % n || convex(j))
                continue;
            Point p = at(j);
            // A face may touch itself and name one place twice. Such a twin of an ear's corner
            // lies on the triangle's edge and would otherwise block the ear.
            if (same(p, a) || same(p, b) || same(p, c))
                continue;
            // A point on an edge counts as inside, so no cut runs through another corner.
            if (turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0)
                ear = false;
        }
        if (!ear)
        {
            i = (i + 1) % n;
            // After a full round without an ear it gives up. The triangles found up to then stay
            // in cut, so a caller must not use it after false.
            if (++tried >= n)
                return false;
            continue;
        }
        // Previous corner, ear, next corner: this order keeps the winding of the face. The face
        // (0,0), (1,1), (4,0), (0,4) gives 3 0 1 here and then 3 1 2 from the last three corners.
        cut->insert(cut->end(), {ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]});
        ring.erase(ring.begin() + (long)i);
        // After the erase i already stands on the corner that followed the ear, except when the
        // ear was the last in the ring.
        if (i == ring.size())
            i = 0;
        tried = 0;
    }
    size_t n = ring.size();
    // The last three corners are taken without a test, which makes n - 2 triangles in all. They
    // start from i like the ears do, as the corner order itself is compared.
    cut->insert(cut->end(), {ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]});
    return true;
}

// ---- Statements ---------------------------------------------------------------------------------------------

void stretchFor(Reader& r)
{
    // A stretch is a run of faces, lines and points under the same object, group set, material and
    // smoothing. It opens when an element comes, not when a selection changes, so selections with
    // nothing between them leave none behind. It must be called before the element is stored, for
    // it takes the present counts as the run's start.
    OracleFull* o = r.out;
    if (r.hasstretch && memcmp(r.state, r.last, sizeof r.state) == 0)
        return;
    // linestart and pointstart have no closing entry yet, so their sizes are the numbers of lines
    // and points so far. The empty group name is filled in once the groups are made.
    o->stretches.push_back({o->facecount, (GLuint)(o->linestart.size()), (GLuint)o->pointstart.size(), r.state[0], r.state[1], r.state[2], r.state[3], ""});
    memcpy(r.last, r.state, sizeof r.state);
    r.hasstretch = true;
}

bool item(Reader& r, int kind, const std::vector<std::string>& args)
{
    OracleFull* o = r.out;
    const int most[3] = {7, 3, 3};
    std::vector<GLfloat> x;
    for (const std::string& w : args)
    {
        GLfloat value;
        // The limit is tested before the word is read, so an extra word is reported as one too
        // many even if it isn't a number.
        if ((int)x.size() == most[kind])
        {
            if (hasBinary(w))
                return refuse(r, "not an OBJ text file (binary data)");
            return refuse(r, std::string("too many numbers for a ") + itemNames[kind] + " (at most " + std::to_string(most[kind]) + ")");
        }
        if (!number(w, &value))
            return badWord(r, w, "number");
        x.push_back(value);
    }
    size_t n = x.size();
    // Three numbers are a position, four add a weight, six add a colour, and seven add a colour
    // and an alpha. Five fit none of these.
    if (kind == 0 && n != 3 && n != 4 && n != 6 && n != 7)
        return refuse(r, "a vertex takes 3, 4, 6 or 7 numbers, not " + std::to_string(n));
    if (kind == 1 && n == 0)
        return refuse(r, "a texture coordinate takes 1 to 3 numbers, not 0");
    if (kind == 2 && n != 3)
        return refuse(r, "a normal takes 3 numbers, not " + std::to_string(n));
    // Counted after all checks and before the next statement, so that -1 in a following face names
    // this item.
    r.counts[kind]++;
    if (kind == 0)
    {
        o->vertices.insert(o->vertices.end(), {x[0], x[1], x[2]});
        // Each vertex gets a weight and a colour, 1 and white if not given, so that both lists
        // stay in step with vertices.
        o->weights.push_back(n == 4 ? x[3] : 1);
        r.weights = r.weights || n == 4;
        if (n >= 6)
            o->colours.insert(o->colours.end(), {x[3], x[4], x[5]});
        else
            o->colours.insert(o->colours.end(), {1, 1, 1});
        r.colours = r.colours || n >= 6;
        // An alpha of 1 says nothing that is lost, so just other values give a notice. A third
        // texture coordinate of 0 is treated alike.
        if (n == 7 && x[6] != 1)
            note(r, "vertex colour alpha (v x y z r g b a: a not kept)");
    }
    else if (kind == 1)
    {
        o->texcoords.insert(o->texcoords.end(), {x[0], n >= 2 ? x[1] : 0});
        if (n == 3 && x[2] != 0)
            note(r, "third texture coordinate (vt u v w: w not kept)");
    }
    else
        o->normals.insert(o->normals.end(), {x[0], x[1], x[2]});
    return true;
}

bool face(Reader& r, const std::vector<std::string>& args)
{
    OracleFull* o = r.out;
    std::vector<GLuint> c;
    // Corners are resolved before they are counted, so "f 1 x" is refused for the word x and not
    // for having too few corners.
    for (const std::string& w : args)
    {
        GLuint k[3];
        if (!corner(r, w, 3, "corner", k))
            return false;
        c.insert(c.end(), k, k + 3);
    }
    size_t n = c.size() / 3;
    if (n < 3)
        return refuse(r, "a face takes at least 3 corners, not " + std::to_string(n));
    // Comes after the last check and before facecount grows, so the stretch starts at this face.
    stretchFor(r);
    GLuint firsttriangle = (GLuint)o->triangles.size();
    // The face is stored as a fan round its first corner: five corners give 0 1 2, 0 2 3 and 0 3
    // 4. The cutting in oracleReadFull reads the corners back out of this order.
    for (size_t k = 2; k < n; k++)
    {
        _KROtriangle t;
        size_t ks[3] = {0, k - 1, k};
        for (int j = 0; j < 3; j++)
        {
            t.vertexidx[j] = c[3 * ks[j]];
            t.texcoordidx[j] = c[3 * ks[j] + 1];
            t.normalidx[j] = c[3 * ks[j] + 2];
        }
        // Triangles are compared as whole records by memcmp, so this field needs a set value like
        // the others.
        t.facetnormidx = 0;
        o->triangles.push_back(t);
    }
    r.facecorners.push_back((GLuint)n);
    o->facetriangles.push_back(firsttriangle);
    o->facecount++;
    if (n > 3)
    {
        // The vertices a face names may come later in the file: faces are cut once all are read, below.
    }
    return true;
}

bool element(Reader& r, bool line, const std::vector<std::string>& args)
{
    OracleFull* o = r.out;
    std::vector<GLuint> c;
    for (const std::string& w : args)
    {
        GLuint k[3];
        // The shape lets a line corner have a texture coordinate and a point nothing but its
        // vertex. A normal is refused in both.
        if (!corner(r, w, line ? 2 : 1, line ? "line corner" : "point", k))
            return false;
        c.insert(c.end(), k, k + 3);
    }
    size_t n = c.size() / 3;
    if (line && n < 2)
        return refuse(r, "a line takes at least 2 corners, not " + std::to_string(n));
    if (!line && n < 1)
        return refuse(r, "a point statement takes at least 1 vertex");
    stretchFor(r);
    if (line)
    {
        // Starts are counted in corners while linecorners holds two numbers for each, hence the
        // half. The entry is taken before the corners are added.
        o->linestart.push_back((GLuint)o->linecorners.size() / 2);
        for (size_t k = 0; k < n; k++)
            o->linecorners.insert(o->linecorners.end(), {c[3 * k], c[3 * k + 1]});
    }
    else
    {
        o->pointstart.push_back((GLuint)o->points.size());
        for (size_t k = 0; k < n; k++)
            o->points.push_back(c[3 * k]);
    }
    return true;
}

// The text of a naming statement's words before a comment, as written between the first and the last.
std::string span(const std::string& text, const std::vector<std::string>& args)
{
    if (args.empty())
        return "";
    // The arguments follow the keyword; find the first and the last in the text, in order.
    size_t at = 0;
    // words() is run again on the whole statement so that the keyword, word 0, can be stepped
    // over. In "g a  b # c" the span runs from a to b and gives "a  b" with both blanks.
    std::vector<std::string> w = words(text);
    size_t from = 0, to = 0;
    size_t k = 0;
    for (size_t i = 0; i < w.size(); i++)
    {
        // The search goes on from the end of the word before. From the start of the text, the name
        // in "usemtl use" would be found inside the keyword.
        size_t p = text.find(w[i], at);
        if (i == 1)
            from = p;
        // k stops at the number of arguments, which leaves a comment after the name out of the
        // span.
        if (i >= 1 && k < args.size())
        {
            to = p + w[i].size();
            k++;
        }
        at = p + w[i].size();
    }
    return text.substr(from, to - from);
}

bool names(Reader& r, const std::string& keyword, const std::string& text, const std::vector<std::string>& args)
{
    // An mtllib statement gets no further than the binary check here, because the libraries have
    // been read before the first statement is handled.
    std::string written = span(text, args);
    if (hasBinary(written))
        return refuse(r, "not an OBJ text file (binary data)");
    if (keyword == "o")
        r.state[0] = args.empty() ? 0 : r.objects.add(written, r.line);
    else if (keyword == "g")
    {
        // The names are joined by single blanks, so "g a  b" and "g a b" are one set. A bare "g"
        // makes an entry called "default", whereas a file without any g stays at set 0.
        std::string set;
        for (const std::string& a : args)
            set += (set.empty() ? "" : " ") + a;
        r.state[1] = r.groupsets.add(set.empty() ? "default" : set, r.line);
    }
    else if (keyword == "usemtl")
    {
        // The lowest entry of that name; a name no library defines gets one of its own.
        std::string name = args.empty() ? "default" : written;
        OracleFull* o = r.out;
        // A file that names no library gets its table with the first usemtl. Entry 0 is "default"
        // here too, which is also what a usemtl without a name selects.
        if (!o->hasmaterials)
        {
            o->hasmaterials = true;
            addMaterial(o, "default");
        }
        size_t found = 0;
        while (found < o->materialnames.size() && o->materialnames[found] != name)
            found++;
        // After its first use an undefined name stands in the table and would look like a defined
        // one. Asking undefined as well keeps each further use counted: two "usemtl x" without a
        // library both select entry 1 and give one notice with count 2.
        if (found == o->materialnames.size() || r.undefined.has(name))
        {
            if (found == o->materialnames.size())
                addMaterial(o, name);
            r.undefined.add(name, r.line);
        }
        r.state[2] = (GLuint)found;
    }
    else if (keyword == "s")
    {
        // Exactly one word is taken, "off" or digits without a sign. "s off" leaves value at 0 and
        // so means the same as "s 0".
        bool ok = args.size() == 1 && (args[0] == "off" || (digits(args[0]) && args[0][0] != '-' && args[0][0] != '+'));
        uint64_t value = 0;
        // As in resolve(), the value is held at 2^32 so that it can't wrap: 4294967295 is accepted
        // and 4294967296 is refused.
        for (size_t i = 0; ok && args[0] != "off" && i < args[0].size(); i++)
            value = value * 10 + (uint64_t)(args[0][i] - '0') > UINT32_MAX ? (uint64_t)UINT32_MAX + 1 : value * 10 + (uint64_t)(args[0][i] - '0');
        if (!ok || value > UINT32_MAX)
            return refuse(r, "malformed smoothing group \"" + shown(written) + "\" (a number or off)");
        r.state[3] = (GLuint)value;
    }
    return true;
}

// ---- Libraries -----------------------------------------------------------------------------------------------

void libraryText(OracleFull* o, const std::string& text)
{
    // Entry 0 is current until the first newmtl, so colours at the head of a library change the
    // default material. The table must therefore have its default entry before this is called.
    size_t current = 0;
    // Where the text of the current material begins. npos means that no newmtl has come yet, and
    // close() then stores nothing.
    size_t block = std::string::npos;
    size_t at = 0;
    auto close = [&](size_t to)
    {
        if (block != std::string::npos)
        {
            o->hastext[current] = true;
            o->materialtexts[current] = text.substr(block, to - block);
        }
    };
    while (at < text.size())
    {
        size_t eol = text.find('\n', at);
        size_t next = eol == std::string::npos ? text.size() : eol + 1;
        std::string line = text.substr(at, (eol == std::string::npos ? text.size() : eol) - at);
        std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "newmtl")
        {
            // The material before ends where this newmtl line begins, and its own text starts on
            // the line below. The name's line is in neither text.
            close(at);
            std::vector<std::string> args = untilComment(w, 1);
            // A name defined twice gets two entries. names() searches from the front, so a
            // selection finds the first of them.
            addMaterial(o, span(line, args));
            current = o->materials.size() - 1;
            block = next;
        }
        else if (!w.empty() && (w[0] == "Ka" || w[0] == "Kd" || w[0] == "Ks" || w[0] == "Ns"))
        {
            std::vector<GLfloat> x;
            // Reads one number for Ns and up to three for a colour, and stops without an error at
            // a comment or at a word that isn't a number. "Kd 1 x" thus counts as one number.
            for (size_t i = 1; i < w.size() && x.size() < (w[0] == "Ns" ? 1u : 3u) && w[i][0] != '#'; i++)
            {
                GLfloat value;
                if (!number(w[i], &value))
                    break;
                x.push_back(value);
            }
            // Looked up anew on each line, since addMaterial may move the list's storage.
            _KROmaterial* mat = &o->materials[current];
            if (w[0] == "Ns")
            {
                if (x.size() == 1)
                    mat->shininess = kroShininess(x[0]);
            }
            else
            {
                GLfloat* colour = w[0] == "Ka" ? mat->ambient : w[0] == "Kd" ? mat->diffuse
                                                                             : mat->specular;
                // One number fills all three channels, two leave the third as it was, and none
                // changes nothing: "Kd 0.5" gives 0.5 0.5 0.5, and "Kd 0.1 0.2" sets just the
                // first two.
                for (size_t k = 0; k < 3 && !x.empty(); k++)
                    colour[k] = x.size() == 1 ? x[0] : k < x.size() ? x[k]
                                                                    : colour[k];
            }
        }
        at = next;
    }
    close(text.size());
}
} // namespace

bool oracleFanCovers(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, double* normal)
{
    // The normal written here is the one to hand to oracleClipEars together with the same v.
    return fanCovers(vertices, v, normal);
}

bool oracleClipEars(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, const double* normal, std::vector<GLuint>* cut)
{
    return clipEars(vertices, v, normal, cut);
}

OracleFull oracleReadFull(const std::string& file, const std::string& path)
{
    // The file is opened by the first argument, while the second stands in messages and gives the
    // folder for libraries. On a refusal out comes back early with refused and error set, and its
    // other fields are then unfinished.
    OracleFull out;
    Reader r;
    r.out = &out;
    r.path = path;
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
    {
        out.refused = true;
        out.error = path + ": " + strerror(errno);
        return out;
    }
    if (S_ISDIR(st.st_mode))
    {
        out.refused = true;
        out.error = path + ": " + strerror(EISDIR);
        return out;
    }
    std::string text = readfile(file);
    // Skips the UTF-8 byte order mark, which would otherwise become part of the first keyword.
    if (text.size() >= 3 && text.compare(0, 3, "\xef\xbb\xbf") == 0)
        text = text.substr(3);
    std::vector<Statement> all = statements(text);
    // The items are counted ahead of everything else because a positive index may name an item
    // further down, and resolve() checks it against these totals.
    for (const Statement& s : all)
    {
        std::vector<std::string> w = words(s.text);
        if (w[0] == "v")
            r.totals[0]++;
        else if (w[0] == "vt")
            r.totals[1]++;
        else if (w[0] == "vn")
            r.totals[2]++;
    }
    // Every library the file names, read first: a selection takes the lowest entry of its name in all
    // of them, wherever the library is named.
    for (const Statement& s : all)
    {
        std::vector<std::string> w = words(s.text);
        if (w[0] == "mtllib")
            for (const std::string& a : untilComment(w, 1))
                r.libraries.add(a, s.line);
    }
    // The default entry comes first, whatever the libraries define, so that material 0 means
    // "default".
    if (!r.libraries.list.empty())
    {
        out.hasmaterials = true;
        addMaterial(&out, "default");
    }
    // A library named more than once is in the list once and is read once. Its first line and the
    // number of its mentions go into the notice if it can't be read.
    for (size_t i = 0; i < r.libraries.list.size(); i++)
    {
        const std::string& name = r.libraries.list[i];
        out.libraries.push_back(name);
        // A relative name is taken from the folder of the OBJ file: "models/a.obj" and "lib.mtl"
        // give "models/lib.mtl". An absolute name is used as it stands.
        std::string where = name[0] == '/' ? name : (path.rfind('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1)) + name;
        // Stays empty while all goes well. Every test below turns on that, and a library that
        // fails gives a notice instead of refusing the file.
        std::string why;
        struct stat ls;
        if (stat(where.c_str(), &ls) != 0)
            why = strerror(errno);
        else if (S_ISDIR(ls.st_mode))
            why = strerror(EISDIR);
        else
        {
            // This trial open is for files that exist but can't be opened, so that errno can give
            // the reason.
            FILE* f = fopen(where.c_str(), "rb");
            if (!f)
                why = strerror(errno);
            else
                fclose(f);
        }
        std::string library = why.empty() ? readfile(where) : "";
        if (why.empty() && library.find('\0') != std::string::npos)
            why = "not a text file";
        // One entry is added here for every library, read or not, which keeps the three library
        // lists in step.
        out.libraryread.push_back(why.empty());
        out.librarytexts.push_back(why.empty() ? library : "");
        if (!why.empty())
            noteCounted(r, "can't open material library \"" + name.substr(0, 300) + "\": " + why, r.libraries.lines[i], r.libraries.counts[i]);
        else
            libraryText(&out, library);
    }

    // Slot 0 of each list is a filler, so the 1-based numbers from resolve() index the lists
    // directly and 0 can mean "none".
    out.vertices = {0, 0, 0};
    out.colours = {0, 0, 0};
    out.weights = {0};
    out.texcoords = {0, 0};
    out.normals = {0, 0, 0};

    for (const Statement& s : all)
    {
        // From here on the statements are handled in file order, which relative indices,
        // selections and stretches all depend on.
        r.line = s.line;
        std::vector<std::string> w = words(s.text);
        const std::string& k = w[0];
        std::vector<std::string> args = untilComment(w, 1);
        bool ok = true;
        if (k == "v" || k == "vt" || k == "vn")
            ok = item(r, k == "v" ? 0 : k == "vt" ? 1
                                                  : 2,
                      args);
        else if (k == "f")
            ok = face(r, args);
        else if (k == "l" || k == "p")
            ok = element(r, k == "l", args);
        else if (k == "o" || k == "g" || k == "s" || k == "usemtl" || k == "mtllib")
            ok = names(r, k, s.text, args);
        else if (k[0] == '#')
            continue;
        else if (hasBinary(k))
            ok = refuse(r, "not an OBJ text file (binary data)");
        else
        {
            bool found = false;
            for (const auto& u : unkept)
                if (k == u.keyword)
                {
                    note(r, std::string(u.kind) + " (" + u.keyword + ")");
                    found = true;
                }
            if (!found)
            {
                // Words that agree in their first 127 characters count as the same unknown
                // statement.
                std::string keyword = k.substr(0, 127);
                size_t known = r.unknowns.list.size();
                r.unknowns.add(keyword, r.line);
                // Up to 64 different unknown keywords are noted, however often each comes. The
                // 65th new one refuses the file.
                if (r.unknowns.list.size() > known && r.unknowns.list.size() > 64)
                    ok = refuse(r, "not an OBJ file (more than 64 different unknown statements)");
                else
                    note(r, "unknown statement (" + keyword + ")");
            }
        }
        if (!ok)
            return out;
    }

    // Faces of more than three corners, cut where their fan does not cover them.
    GLuint polygons = 0;
    // Triangles need no cutting. For other faces the fan is replaced just when it fails fanCovers
    // and clipEars finds a full cut, and in every other case it stays.
    for (GLuint f = 0; f < out.facecount; f++)
    {
        GLuint n = r.facecorners[f];
        if (n < 4)
            continue;
        polygons++;
        _KROtriangle* t = &out.triangles[out.facetriangles[f]];
        std::vector<GLuint> c;
        for (GLuint k = 0; k < n; k++)
        {
            // Undoes the fan: corners 0 and 1 come from the first triangle, and corner k from the
            // last place of triangle k - 2. The corners are copied out because t is written over
            // below.
            const _KROtriangle& from = t[k < 2 ? 0 : k - 2];
            int j = k < 2 ? (int)k : 2;
            c.insert(c.end(), {from.vertexidx[j], from.texcoordidx[j], from.normalidx[j]});
        }
        std::vector<GLuint> v;
        for (GLuint k = 0; k < n; k++)
            v.push_back(c[3 * k]);
        double normal[3];
        if (fanCovers(out.vertices, v, normal))
            continue;
        if (n > 4096)
        {
            // The line of the face: the statement that made it.
            GLuint seen = 0;
            // Each f statement has made exactly one face by now, so the statement for face f is
            // found by counting them from 0.
            for (const Statement& s : all)
                if (words(s.text)[0] == "f" && seen++ == f)
                    r.line = s.line;
            note(r, "concave face of more than 4096 corners (kept as its fan)");
            continue;
        }
        std::vector<GLuint> cut;
        // cut may be partly filled at this point. It is dropped and the face keeps its fan.
        if (!clipEars(out.vertices, v, normal, &cut))
            continue;
        out.polygonfaces.push_back(f);
        // Starts count corners, not triangles, so a cut quad moves the next start on by 6.
        out.polygonstart.push_back((GLuint)out.polygoncorners.size());
        out.polygoncorners.insert(out.polygoncorners.end(), cut.begin(), cut.end());
        for (GLuint k = 0; k + 2 < n; k++)
            for (int j = 0; j < 3; j++)
            {
                // A cut has n - 2 triangles just as the fan had, so they are replaced in place and
                // no other face's triangles move. cut gives places in the face, and c holds three
                // numbers for each.
                t[k].vertexidx[j] = c[3 * cut[3 * k + j]];
                t[k].texcoordidx[j] = c[3 * cut[3 * k + j] + 1];
                t[k].normalidx[j] = c[3 * cut[3 * k + j] + 2];
            }
    }
    // A closing entry lets the end of any polygon be read as the start of the next. The line and
    // point starts get theirs below.
    if (!out.polygonfaces.empty())
        out.polygonstart.push_back((GLuint)out.polygoncorners.size());
    // If no face has more than three corners, face f is triangle f and the table is left empty.
    // The group code below relies on this meaning.
    if (polygons)
        out.facetriangles.push_back((GLuint)out.triangles.size());
    else
        out.facetriangles.clear();
    if (!out.linestart.empty())
        out.linestart.push_back((GLuint)out.linecorners.size() / 2);
    if (!out.pointstart.empty())
        out.pointstart.push_back((GLuint)out.points.size());
    if (!r.colours)
        out.colours.clear();
    if (!r.weights)
        out.weights.clear();
    // With no item read the list holds just its filler and is emptied, which is how a model
    // without such an array is captured.
    if (r.counts[1] == 0)
        out.texcoords.clear();
    if (r.counts[2] == 0)
        out.normals.clear();
    out.objects = r.objects.list;
    out.groupsets = r.groupsets.list;

    for (size_t i = 0; i < r.undefined.list.size(); i++)
        noteCounted(r, "no library defines material \"" + r.undefined.list[i].substr(0, 300) + "\"", r.undefined.lines[i], r.undefined.counts[i]);

    // Groups: "default" first, then one for each group set and material met together.
    std::vector<OracleFull::Group> made = {{"default", 0, {}}};
    std::set<std::string> taken = {"default"};
    std::map<std::pair<std::string, GLuint>, size_t> pairs;
    std::set<std::string> bases;
    std::vector<size_t> bystretch;
    // Groups are keyed by the set's name and the material. A stretch before any g and one after "g
    // default" have different set numbers but the same name, so they share a group.
    for (auto& s : out.stretches)
    {
        std::string base = s.groups ? out.groupsets[s.groups - 1] : "default";
        std::string material = out.hasmaterials ? out.materialnames[s.material] : "default";
        auto key = std::make_pair(base, s.material);
        if (pairs.count(key))
        {
            bystretch.push_back(pairs[key]);
            continue;
        }
        bool firstofbase = bases.insert(base).second;
        size_t g;
        // The first stretch under the name "default" takes over the group that was made in
        // advance, instead of adding another.
        if (firstofbase && base == "default")
        {
            g = 0;
            made[0].material = s.material;
        }
        else
        {
            // The first material met under a set keeps the bare name and later ones add theirs:
            // "a", then "a:red". If a set called "a:red" already took that name, the new group
            // becomes "a:red:2".
            std::string name = firstofbase ? base : base + ":" + material;
            std::string stem = name;
            for (GLuint suffix = 2; taken.count(name); suffix++)
                name = stem + ":" + std::to_string(suffix);
            taken.insert(name);
            made.push_back({name, s.material, {}});
            g = made.size() - 1;
        }
        pairs[key] = g;
        bystretch.push_back(g);
    }
    for (size_t s = 0; s < out.stretches.size(); s++)
    {
        auto& st = out.stretches[s];
        st.group = made[bystretch[s]].name;
        // Without the table a face's number is its triangle's number. With it, a stretch of lines
        // after the last face reads the closing entry, which is why that entry must be there by
        // now.
        GLuint from = out.facetriangles.empty() ? st.face : out.facetriangles[st.face];
        // A stretch ends where the next one begins. One that holds just lines or points starts and
        // ends at the same face and adds no triangles.
        GLuint nextface = s + 1 < out.stretches.size() ? out.stretches[s + 1].face : out.facecount;
        GLuint to = out.facetriangles.empty() ? nextface : out.facetriangles[nextface];
        for (GLuint t = from; t < to; t++)
            made[bystretch[s]].triangles.push_back(t);
    }
    // The list is turned round, so the group made first, "default", comes last.
    out.groups.assign(made.rbegin(), made.rend());

    // Notices in the order of their lines.
    std::stable_sort(r.notes.begin(), r.notes.end(), [](const OracleFull::Notice& a, const OracleFull::Notice& b)
                     { return a.line < b.line; });
    out.notices = r.notes;
    if (!out.libraries.empty())
    {
        out.hasmtllib = true;
        out.mtllib = out.libraries[0];
    }
    return out;
}

// ---- Comparing ----------------------------------------------------------------------------------------------

namespace
{
template <typename T>
std::vector<T> array(const T* data, size_t count)
{
    // A null array becomes an empty one, so "absent" looks the same from a model as from the
    // oracle.
    return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

// The model and its record in plain containers, checking on the way what every fully read model holds.
OracleFull capture(_KROmodel* m)
{
    OracleFull o;
    _KROfull* f = m->full;
    // EXPECT lets the test go on after a failure, so the null case needs its own return before f
    // is used.
    EXPECT_NE(f, nullptr);
    if (!f)
        return o;
    EXPECT_NE(m->vertices, nullptr);
    EXPECT_NE(m->triangles, nullptr);
    EXPECT_EQ(m->facetnorms, nullptr);
    EXPECT_EQ(m->facetnormcount, 0u);
    EXPECT_FALSE(f->reversed);
    EXPECT_EQ(m->normals == nullptr, m->normalcount == 0);
    EXPECT_EQ(m->texcoords == nullptr, m->texcoordcount == 0);
    // The model's item arrays have the filler slot 0 too, hence one more than the count.
    o.vertices = array(m->vertices, 3 * ((size_t)m->vertexcount + 1));
    o.texcoords = array(m->texcoords, 2 * ((size_t)m->texcoordcount + 1));
    o.normals = array(m->normals, 3 * ((size_t)m->normalcount + 1));
    o.colours = array(f->colors, 3 * ((size_t)m->vertexcount + 1));
    o.weights = array(f->weights, (size_t)m->vertexcount + 1);
    o.triangles = array(m->triangles, m->trianglecount);
    o.facecount = f->facecount;
    o.facetriangles = array(f->facetriangles, (size_t)f->facecount + 1);
    if (f->polygoncount)
    {
        o.polygonfaces = array(f->polygonfaces, f->polygoncount);
        o.polygonstart = array(f->polygonstart, (size_t)f->polygoncount + 1);
        // The closing entry of the starts is the number of corners in all. It is read just when
        // there are polygons, and the lines and points below follow the same pattern.
        o.polygoncorners = array(f->polygoncorners, f->polygonstart[f->polygoncount]);
    }
    if (f->linecount)
    {
        o.linestart = array(f->linestart, (size_t)f->linecount + 1);
        o.linecorners = array(f->linecorners, 2 * (size_t)f->linestart[f->linecount]);
    }
    else
        EXPECT_EQ(f->linestart, nullptr);
    if (f->pointcount)
    {
        o.pointstart = array(f->pointstart, (size_t)f->pointcount + 1);
        o.points = array(f->points, f->pointstart[f->pointcount]);
    }
    else
        EXPECT_EQ(f->pointstart, nullptr);
    EXPECT_NE(f->objects, nullptr);
    EXPECT_NE(f->groupsets, nullptr);
    if (f->objects && f->groupsets)
    {
        // The name tables count from 1, and their slot 0 is expected to be null.
        EXPECT_EQ(f->objects[0], nullptr);
        EXPECT_EQ(f->groupsets[0], nullptr);
        for (GLuint i = 1; i <= f->objectcount; i++)
            o.objects.push_back(f->objects[i]);
        for (GLuint i = 1; i <= f->groupsetcount; i++)
            o.groupsets.push_back(f->groupsets[i]);
    }
    for (GLuint i = 0; i < f->stretchcount; i++)
    {
        const _KROstretch& s = f->stretches[i];
        o.stretches.push_back({s.face, s.line, s.point, s.object, s.groups, s.material, s.smoothing, s.group ? s.group->name : "(none)"});
    }

    // The model's own invariants: the list as long as its count, unique names, "default" last, every
    // triangle in exactly one group, and materials inside the table.
    GLuint listed = 0;
    std::set<std::string> names;
    // Counts how many groups list each triangle. After the walk each count must be 1: 0 means a
    // lost triangle, and 2 one that is listed twice.
    std::vector<int> seen(m->trianglecount, 0);
    for (_KROgroup* g = m->groups; g; g = g->next)
    {
        listed++;
        EXPECT_TRUE(names.insert(g->name).second) << "two groups named " << g->name;
        EXPECT_TRUE(m->materials ? g->material < m->materialcount : g->material == 0) << g->name;
        EXPECT_NE(g->triangleidx, nullptr);
        OracleFull::Group group = {g->name, g->material, array(g->triangleidx, g->trianglecount)};
        for (GLuint t : group.triangles)
            if (t < m->trianglecount)
                seen[t]++;
            else
                ADD_FAILURE() << "group " << g->name << " lists triangle " << t;
        o.groups.push_back(group);
        if (!g->next)
        {
            EXPECT_STREQ(g->name, "default");
        }
    }
    EXPECT_EQ(listed, m->groupcount);
    for (GLuint t = 0; t < m->trianglecount; t++)
        EXPECT_EQ(seen[t], 1) << "triangle " << t;
    for (GLuint s = 0; s < f->stretchcount; s++)
        EXPECT_NE(f->stretches[s].group, nullptr);

    o.hasmaterials = m->materials != nullptr;
    EXPECT_EQ(m->materials == nullptr, m->materialcount == 0);
    EXPECT_EQ(f->materialtextcount, m->materialcount);
    for (GLuint i = 0; i < m->materialcount; i++)
    {
        _KROmaterial mat = m->materials[i];
        o.materialnames.push_back(mat.name);
        // Materials are compared byte by byte, and a pointer would differ between two models with
        // equal names. The name itself has been saved in materialnames.
        mat.name = nullptr;
        o.materials.push_back(mat);
        // hastext keeps "no text" apart from "an empty text", since both give "" in materialtexts.
        // libraryread does the same for the libraries, and hasmtllib for mtllib.
        o.hastext.push_back(f->materialtexts && f->materialtexts[i]);
        o.materialtexts.push_back(f->materialtexts && f->materialtexts[i] ? f->materialtexts[i] : "");
    }
    if (m->materials)
    {
        EXPECT_EQ(o.materialnames[0], "default");
    }
    for (GLuint i = 0; i < f->librarycount; i++)
    {
        o.libraries.push_back(f->libraries[i]);
        o.libraryread.push_back(f->librarytexts[i] != nullptr);
        o.librarytexts.push_back(f->librarytexts[i] ? f->librarytexts[i] : "");
    }
    for (GLuint i = 0; i < f->noticecount; i++)
        o.notices.push_back({f->notices[i].text, f->notices[i].line, f->notices[i].count});
    o.hasmtllib = m->mtllib != nullptr;
    o.mtllib = m->mtllib ? m->mtllib : "";
    return o;
}

template <typename T>
void expectSameArray(const std::vector<T>& a, const std::vector<T>& b, const char* what)
{
    EXPECT_EQ(a.size(), b.size()) << what;
    if (a.size() != b.size())
        return;
    // Comparing bytes lets a NaN equal the same NaN, while 0 and -0 differ, unlike with ==. The
    // first difference ends the loop, so one shifted array does not flood the log.
    for (size_t i = 0; i < a.size(); i++)
        if (memcmp(&a[i], &b[i], sizeof(T)) != 0)
        {
            ADD_FAILURE() << what << " differ first at " << i;
            return;
        }
}

std::string corners(const _KROtriangle& t)
{
    // Writes a triangle as its three "v/vt/vn" corners, for messages.
    std::string s;
    for (int k = 0; k < 3; k++)
        s += (k ? " " : "") + std::to_string(t.vertexidx[k]) + "/" + std::to_string(t.texcoordidx[k]) + "/" + std::to_string(t.normalidx[k]);
    return s;
}

void expectSameRecords(const OracleFull& a, const OracleFull& b)
{
    // Runs ahead of the plain comparison below because that one names just the place, while this
    // one shows the corners of the first triangle that differs.
    for (size_t i = 0; i < a.triangles.size() && i < b.triangles.size(); i++)
        if (memcmp(&a.triangles[i], &b.triangles[i], sizeof(_KROtriangle)) != 0)
        {
            ADD_FAILURE() << "triangle " << i << ": " << corners(a.triangles[i]) << " against " << corners(b.triangles[i]);
            break;
        }
    expectSameArray(a.vertices, b.vertices, "vertices");
    expectSameArray(a.texcoords, b.texcoords, "texture coordinates");
    expectSameArray(a.normals, b.normals, "normals");
    expectSameArray(a.colours, b.colours, "colours");
    expectSameArray(a.weights, b.weights, "weights");
    expectSameArray(a.triangles, b.triangles, "triangles");
    EXPECT_EQ(a.facecount, b.facecount);
    expectSameArray(a.facetriangles, b.facetriangles, "face triangles");
    expectSameArray(a.polygonfaces, b.polygonfaces, "polygon faces");
    expectSameArray(a.polygonstart, b.polygonstart, "polygon starts");
    expectSameArray(a.polygoncorners, b.polygoncorners, "polygon corners");
    expectSameArray(a.linestart, b.linestart, "line starts");
    expectSameArray(a.linecorners, b.linecorners, "line corners");
    expectSameArray(a.pointstart, b.pointstart, "point starts");
    expectSameArray(a.points, b.points, "points");
    EXPECT_EQ(a.objects, b.objects);
    EXPECT_EQ(a.groupsets, b.groupsets);
    EXPECT_EQ(a.stretches.size(), b.stretches.size());
    // Goes to the end of the shorter list. A difference in length has already been reported above.
    for (size_t i = 0; i < a.stretches.size() && i < b.stretches.size(); i++)
    {
        const auto &s = a.stretches[i], &t = b.stretches[i];
        EXPECT_TRUE(s.face == t.face && s.line == t.line && s.point == t.point && s.object == t.object && s.groups == t.groups &&
                    s.material == t.material && s.smoothing == t.smoothing && s.group == t.group)
            << "stretch " << i << ": " << s.face << "," << s.line << "," << s.point << " o" << s.object << " g" << s.groups << " m"
            << s.material << " s" << s.smoothing << " " << s.group << " against " << t.face << "," << t.line << "," << t.point
            << " o" << t.object << " g" << t.groups << " m" << t.material << " s" << t.smoothing << " " << t.group;
    }
    EXPECT_EQ(a.groups.size(), b.groups.size());
    for (size_t i = 0; i < a.groups.size() && i < b.groups.size(); i++)
    {
        EXPECT_EQ(a.groups[i].name, b.groups[i].name) << "group " << i;
        EXPECT_EQ(a.groups[i].material, b.groups[i].material) << a.groups[i].name;
        EXPECT_EQ(a.groups[i].triangles, b.groups[i].triangles) << a.groups[i].name;
    }
    EXPECT_EQ(a.hasmaterials, b.hasmaterials);
    EXPECT_EQ(a.materialnames, b.materialnames);
    expectSameArray(a.materials, b.materials, "materials");
    EXPECT_EQ(a.hastext, b.hastext);
    EXPECT_EQ(a.materialtexts, b.materialtexts);
    EXPECT_EQ(a.libraries, b.libraries);
    EXPECT_EQ(a.libraryread, b.libraryread);
    EXPECT_EQ(a.librarytexts, b.librarytexts);
    EXPECT_EQ(a.notices.size(), b.notices.size());
    for (size_t i = 0; i < a.notices.size() && i < b.notices.size(); i++)
        EXPECT_TRUE(a.notices[i].text == b.notices[i].text && a.notices[i].line == b.notices[i].line && a.notices[i].count == b.notices[i].count)
            << "notice " << i << ": " << a.notices[i].line << " x" << a.notices[i].count << " " << a.notices[i].text << " against "
            << b.notices[i].line << " x" << b.notices[i].count << " " << b.notices[i].text;
    EXPECT_EQ(a.hasmtllib, b.hasmtllib);
    EXPECT_EQ(a.mtllib, b.mtllib);
}
} // namespace

void expectSameAsOracle(_KROmodel* model, const char* error, const OracleFull& oracle)
{
    // Both sides must agree on whether the file is refused, and if both refuse it, on the exact
    // message. The records are compared just when both have read it. The model stays the caller's
    // to delete.
    EXPECT_EQ(model == nullptr, oracle.refused) << (model ? "read, where the oracle refused: " + oracle.error : std::string("refused: ") + error);
    if (!model || oracle.refused)
    {
        if (!model && oracle.refused)
        {
            EXPECT_EQ(std::string(error), oracle.error);
        }
        return;
    }
    EXPECT_STREQ(error, "");
    expectSameRecords(capture(model), oracle);
}

void expectFullReadAsOracle(const std::string& path)
{
    char error[512];
    _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
    expectSameAsOracle(model, error, oracleReadFull(path, path));
    if (model)
        kroDelete(model);
}

void expectSameFull(_KROmodel* a, _KROmodel* b)
{
    // The path is compared here because capture does not record it.
    EXPECT_STREQ(a->path, b->path);
    expectSameRecords(capture(a), capture(b));
}

// ---- Generated files ------------------------------------------------------------------------------------

namespace
{
int range(std::mt19937& rng, int lo, int hi)
{
    // Both ends are included.
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string pick(std::mt19937& rng, std::initializer_list<const char*> list)
{
    // An entry listed more than once is picked that much more often.
    return list.begin()[range(rng, 0, (int)list.size() - 1)];
}

// A number: mostly plain ones, and in a file allowed faults, now and then one the full reading refuses.
std::string number(std::mt19937& rng, bool bad)
{
    // Shares its name with the function that checks a word, and the arguments tell them apart. The
    // draw is from ten: 1 to 4 give plain decimals, 5 a wide range of exponents, 6 hexadecimal, 7
    // special spellings, 8 and 9 small whole numbers. In a file allowed faults a tenth of the last
    // two are bad, so about one number in fifty.
    char buf[64];
    switch (range(rng, 0, 9))
    {
    case 0:
        snprintf(buf, sizeof buf, "%d", range(rng, -20, 20));
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        snprintf(buf, sizeof buf, "%.*f", range(rng, 0, 6), std::uniform_real_distribution<double>(-10, 10)(rng));
        break;
    case 5:
        snprintf(buf, sizeof buf, "%.*g", range(rng, 1, 17), std::uniform_real_distribution<double>(-1, 1)(rng) * pow(10.0, range(rng, -40, 40)));
        break;
    case 6:
        snprintf(buf, sizeof buf, "%a", (double)std::uniform_real_distribution<float>(-10, 10)(rng));
        break;
    case 7:
        return pick(rng, {".5", "inf", "-INF", "nan", "-0", "16777217", "1e-50", "2.", "+.5e-3", "infinity", "1E3", "0x1.8p1"});
    default:
        if (!bad || range(rng, 0, 9) > 0)
            snprintf(buf, sizeof buf, "%d", range(rng, 0, 3));
        else
            return pick(rng, {"1e", "1e+", "-", ".", "NaN(1)", "0x", "0x1p", "1.5.5", "3.1+e2", "1e5.3", "abc", "infinit"});
    }
    return buf;
}

// An index into count items of the total the file will have: in range, positive or negative, and in a
// file allowed faults, now and then 0, past the end or too big.
std::string index(std::mt19937& rng, int count, int total, bool bad)
{
    // Of 200 draws, 0 to 2 are the faults, 3 is an unusual spelling of 1, up to 19 go anywhere in
    // the total, up to 79 count back, and the rest count forward.
    int r = range(rng, 0, 199);
    if (bad && r == 0)
        return "0";
    if (bad && r == 1)
        return std::to_string(total + 1);
    if (bad && r == 2)
        return pick(rng, {"4294967297", "99999999999999999999", "-4294967296"});
    if (r == 3)
        return pick(rng, {"+1", "0001"});
    // With no items yet there is nothing to count back to, and the fallback to 1 keeps the range
    // from being empty.
    if (count == 0 || r < 20)
        return std::to_string(range(rng, 1, total > 0 ? total : 1));
    if (r < 80)
        return std::to_string(-range(rng, 1, count));
    return std::to_string(range(rng, 1, count));
}

std::string blank(std::mt19937& rng)
{
    // The two entries with a backslash continue the statement on the next line, so joining is
    // tried in the middle of items and faces, with both kinds of line end.
    return pick(rng, {" ", " ", " ", " ", " ", " ", "  ", "\t", " \\\n", " \\\r\n", "\r ", "\v"});
}

// A polygon of n corners in a plane: a star (concave) or a circle (convex), as vertex lines.
std::string polygon(std::mt19937& rng, int n, bool concave)
{
    std::string s;
    double turn = std::uniform_real_distribution<double>(0, 6.28)(rng);
    for (int k = 0; k < n; k++)
    {
        // In the concave form the odd corners lie at 0.4 instead of 1. With 8 corners the line
        // between a corner's neighbours passes at cos 45° = 0.71, so such a corner points inward.
        // The z of a quarter of x tilts the plane off the axes.
        double a = turn + 6.283185307179586 * k / n, r = concave && (k & 1) ? 0.4 : 1.0;
        char buf[128];
        snprintf(buf, sizeof buf, "v %.4f %.4f %.4f\n", r * cos(a), r * sin(a), 0.25 * r * cos(a));
        s += buf;
    }
    return s;
}

std::string name(std::mt19937& rng)
{
    // The names try double blanks, a '#' inside a word, two UTF-8 bytes, and "a:red", which is
    // also the name made for set "a" with material "red".
    return pick(rng, {"red", "blue", "wood dark", "stone  dark", "default", "none", "a", "b", "a:red", "x#y", "\xc3\xbc"});
}

std::string objText(std::mt19937& rng, int lines)
{
    std::string eol = pick(rng, {"\n", "\n", "\r\n"});
    // About one file in three may hold faults. One fault refuses the whole file, so the others
    // have to be free of them to test the reading itself.
    bool bad = range(rng, 0, 2) == 0;
    std::string s;
    // Counts of the items written so far. They must follow every v, vt and vn added, because
    // index() draws from them.
    int nv = 0, nt = 0, nn = 0;
    // A few items first, so that faces have something to name; the total the items come to is about
    // what positive indices may reach.
    for (int i = 0; i < 4; i++)
    {
        // The low bit of i is x and the next one y, which gives the corners of a unit square.
        s += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1) + " 0" + eol;
        nv++;
    }
    s += "vt 0 0" + eol + "vn 0 0 1" + eol;
    nt++;
    nn++;
    int total = nv;
    for (int i = 0; i < lines; i++)
    {
        int kind = range(rng, 0, 99);
        std::string line;
        if (kind < 22)
        {
            // The picked text is one digit, turned into a number by taking away '0'. The counts 2,
            // 5 and 8 below are ones a vertex can't have.
            int count = pick(rng, {"3", "3", "3", "3", "4", "6", "7"})[0] - '0';
            if (bad && range(rng, 0, 20) == 0)
                count = pick(rng, {"2", "5", "8"})[0] - '0';
            line = "v";
            for (int k = 0; k < count; k++)
                line += blank(rng) + number(rng, bad);
            nv++;
            total++;
        }
        else if (kind < 27)
        {
            line = "vt";
            for (int k = range(rng, 1, 3); k > 0; k--)
                line += blank(rng) + number(rng, bad);
            nt++;
        }
        else if (kind < 31)
        {
            line = "vn " + number(rng, bad) + " " + number(rng, bad) + " " + number(rng, bad);
            nn++;
        }
        else if (kind < 50)
        {
            // Forms 0 to 3 are v, v/vt, v/vt/vn and v//vn for the whole face, and 4 draws a form
            // anew for each corner.
            int form = range(rng, 0, 4);
            line = "f";
            int corners = bad && range(rng, 0, 20) == 0 ? range(rng, 0, 2) : range(rng, 3, 7);
            for (int k = 0; k < corners; k++)
            {
                line += blank(rng) + index(rng, nv, total, bad);
                int f = form == 4 ? range(rng, 0, 3) : form;
                if (f == 1 || f == 2)
                    line += "/" + index(rng, nt, nt, bad);
                if (f == 2)
                    line += "/" + index(rng, nn, nn, bad);
                if (f == 3)
                    line += "//" + index(rng, nn, nn, bad);
            }
            if (range(rng, 0, 9) == 0)
                line += bad ? pick(rng, {" 1/", " 1//", " /1", " 1/2/3/4", "#x"}) : " # a comment";
        }
        else if (kind < 56)
        {
            // A plane polygon of its own, concave or not.
            int n = range(rng, 4, 9);
            // The vertices go into s right here, just before the face's own line, so the indices
            // -n to -1 below name exactly this polygon.
            s += polygon(rng, n, range(rng, 0, 1));
            nv += n;
            total += n;
            line = "f";
            for (int k = n; k > 0; k--)
                line += " " + std::to_string(-k) + (range(rng, 0, 1) ? "/1" : "");
        }
        else if (kind < 59)
        {
            bool l = range(rng, 0, 1);
            line = l ? "l" : "p";
            for (int k = bad && range(rng, 0, 10) == 0 ? range(rng, 0, 1) : range(rng, 2, 4); k > 0; k--)
                line += " " + index(rng, nv, total, bad) + (l && range(rng, 0, 1) ? "/" + index(rng, nt, nt, bad) : "");
        }
        else if (kind < 67)
            line = pick(rng, {"g", "g ", "g  "}) + name(rng) + pick(rng, {"", " ", " b", "  other  name", " # c"});
        else if (kind < 76)
            line = pick(rng, {"usemtl ", "usemtl  ", "usemtl"}) + (range(rng, 0, 5) ? name(rng) : "");
        else if (kind < 80)
            line = pick(rng, {"o ", "o  ", "o"}) + name(rng) + pick(rng, {"", " ", "\t"});
        else if (kind < 84)
            line = bad && range(rng, 0, 3) == 0 ? pick(rng, {"s 4294967296", "s on", "s", "s -1", "s 1 2"})
                                                : pick(rng, {"s 1", "s off", "s 0", "s 2", "s 4294967295"});
        else if (kind < 87)
            line = pick(rng, {"mtllib lib.mtl", "mtllib other.mtl lib.mtl", "mtllib  lib.mtl ", "mtllib missing.mtl", "mtllib", "mtllib lib.mtl # c"});
        else if (kind < 94)
            line = pick(rng, {"# a comment \\", "#", "vp 1 2", "curv 0 1 1 2", "cstype bspline", "end", "mg 1", "lod 2", "usemap x",
                              "foo 1", "V 1 2 3", "F 1 2 3", "bar", "vx 1", "\\"});
        else if (kind < 95)
            line = "unknown" + std::to_string(range(rng, 0, 90));
        else if (kind < 96 && bad)
            // A line that begins with a number, after a short one: its numbers belong to no item.
            line = std::string(pick(rng, {"3 0", "-1 2", "0.5", " 7\r"}));
        else if (kind < 97 && bad)
            line = std::string(pick(rng, {"v 1 2 3 f 1 2 3", "v 1 2 3 \\", "v 1 2 3\\", "g a\x01", "v 1 2 3\x7f", "x\x02"}));
        else
            line = "";
        s += line + eol;
    }
    // One file in four loses its last line end, to try a text that stops within a line.
    if (range(rng, 0, 3) == 0 && !s.empty())
        s.resize(s.size() - eol.size());
    if (range(rng, 0, 40) == 0)
        s = "\xef\xbb\xbf" + s;
    // The zero byte is made by count, because a string literal would end at it.
    if (bad && range(rng, 0, 20) == 0)
        s += std::string(1, '\0') + "v 1 2 3\n";
    return s;
}

std::string mtlText(std::mt19937& rng)
{
    std::string eol = pick(rng, {"\n", "\r\n"});
    std::string s;
    // Faulty numbers are allowed in every library, since a bad number there just ends its
    // statement and does not refuse the file. Keywords such as "kd" and "Nsx" are near misses that
    // must change no colour.
    for (int i = range(rng, 0, 16); i > 0; i--)
    {
        int kind = range(rng, 0, 9);
        std::string line;
        if (kind < 3)
            line = "newmtl " + name(rng) + pick(rng, {"", " ", " # c"});
        else if (kind < 6)
            line = pick(rng, {"Ka", "Kd", "Ks", "Ke", "kd"}) + std::string(" ") + number(rng, true) + (range(rng, 0, 3) ? " " + number(rng, true) + " " + number(rng, true) : "");
        else if (kind < 8)
            line = pick(rng, {"Ns ", "Ni ", "Nsx "}) + number(rng, true);
        else
            line = pick(rng, {"illum 2", "d 0.5", "map_Kd -s 1 1 1 tex.ppm", "# note", "newmtl", "Kd spectral x.rfl", "norm n.png"});
        s += line + eol;
    }
    return s;
}
} // namespace

std::string fullGeneratedText(unsigned seed, std::string* library, std::string* other)
{
    // One generator feeds all three texts in turn, so a seed that failed can be run again. An
    // added draw in mtlText changes the OBJ text of every seed as well.
    std::mt19937 rng(seed);
    *library = mtlText(rng);
    *other = mtlText(rng);
    return objText(rng, range(rng, 0, 60));
}

void fullEachGenerated(unsigned seeds, void (*check)(const std::string& path))
{
    // The same three files are written over for each seed, so a check can't look back at an
    // earlier one. No missing.mtl is written, and statements that name it try a library that can't
    // be opened.
    std::string dir = testdir();
    for (unsigned seed = 1; seed <= seeds; seed++)
    {
        std::string library, other;
        std::string text = fullGeneratedText(seed, &library, &other);
        testfile(dir, "lib.mtl", library);
        testfile(dir, "other.mtl", other);
        // Puts the seed and the whole OBJ text into the message of any failure inside the check.
        SCOPED_TRACE(testing::Message() << "seed " << seed << ":\n"
                                        << text);
        check(testfile(dir, "gen.obj", text));
        // Stops at the first seed that fails, so the log holds one generated file. A failure from
        // earlier in the same test also ends the loop, after one seed.
        if (testing::Test::HasFailure())
            break;
    }
}
