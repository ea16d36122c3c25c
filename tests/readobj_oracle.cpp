/*
 * Reads an OBJ file with a plain two-pass reader built on stdio and compares the result with what
 * kroReadOBJ gives for the same file: printed text, refusal and model, with floats compared by
 * their bits. The first pass counts items, creates groups and loads material libraries; the second
 * fills the arrays sized from those counts, so the order of the passes matters. The two passes can
 * see different statements on one line, and the reader keeps those differences instead of
 * smoothing them out. The tests feed both readers hand-written and seeded random files, and also
 * compare the offsets of the statements met in each pass with those from kroTraceOBJ and warn_obj.
 */
#include "kro/kro_internal.h"

#include "tests/readobj_oracle.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "modeltool/warnings.h"
#include "tests/testutil.h"

// ---- The reference reader -------------------------------------------------------------------------------

namespace
{
// The same six characters as in the scan sets of word() and nextStart(). takeName() cuts words
// with this list, so a difference between them would split names and statements at different
// places.
const char* const spaces = " \t\n\v\f\r";

// One word with "%127s"; the rest of a longer word is skipped, as the library's reader cuts it.
bool word(FILE* file, char* buf)
{
    // The caller's buffer must hold 128 bytes: 127 characters and the terminator.
    if (fscanf(file, "%127s", buf) != 1)
        return false;
    // The conversion is suppressed, so it returns 0 both when it skips characters and when a blank
    // follows at once. EOF therefore means that the word ran up to the end of the file; the word
    // still counts, and the next read finds the end for itself.
    if (fscanf(file, "%*[^ \t\n\v\f\r]") == EOF)
        clearerr(file);
    return true;
}

// Eats the line end too. word() leaves the blank after a word unread, so for "g\n" this stops at
// the end of that same line and does not swallow the next one.
void dropLine(FILE* file)
{
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = getc(file)) != EOF && c != '\n')
        ;
}

// The rest of the line, its line end included.
std::string restOfLine(FILE* file)
{
    // The text starts with the blank that ended the keyword: "usemtl red\n" gives " red\n". NUL
    // bytes are kept here; takeName() and groupName() cut at the first one.
    std::string rest;
    int c;
    while ((c = getc(file)) != EOF)
    {
        rest += (char)c;
        if (c == '\n')
            break;
    }
    return rest;
}

// Library, selection and material names: the second of the first two words replaces the first; with no
// word the rest itself, "\r\n" taken as "\n", at most 127 characters.
std::string takeName(const std::string& rest)
{
    const char* s = rest.c_str();
    char w[128];
    std::string name;
    int words = 0;
    for (int i = 0; i < 2; i++)
    {
        int used = 0;
        // %n counts the leading blanks as well as the word, so s moves past both. The strcspn step
        // then skips what a word has beyond 127 characters, which would otherwise be taken as the
        // second word. " other.mtl lib.mtl" gives "lib.mtl", and a third word is not looked at.
        if (sscanf(s, " %127s%n", w, &used) != 1)
            break;
        s += used;
        s += strcspn(s, spaces);
        name = w;
        words++;
    }
    if (words > 0)
        return name;
    // Reached when the line holds blanks alone: "newmtl\n" names its material "\n", and " \r\n"
    // becomes " \n". The name is not empty unless the file or a NUL ends the text right after the
    // keyword.
    std::string whole = rest.c_str();
    if (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, "\r\n") == 0)
        whole.replace(whole.size() - 2, 2, "\n");
    return whole.substr(0, 127);
}

// Keeps the whole rest of the line, leading blanks included, with no limit on length: "g a\n"
// gives " a" and "g  default\n" gives "  default", which is not the name "default". A '\r' is
// dropped only when a '\n' followed it, so on a last line without a line end it stays in the name.
std::string groupName(const std::string& rest)
{
    std::string name = rest;
    if (!name.empty() && name.back() == '\n')
    {
        name.pop_back();
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
    }
    return name.c_str();
}

FILE* openText(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "r");
    struct stat st;
    // fopen can open a directory for reading, and the failure would show only at the first read.
    // Checking here makes a directory fail like a file that can't be opened.
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
    {
        fclose(file);
        return nullptr;
    }
    return file;
}

void defaults(_KROmaterial* m)
{
    *m = kroDefaultMaterial;
}

// Replaces the model's materials with those of the library, in two passes like the OBJ reader:
// count the names, then fill. If the file can't be opened, the materials already in the model are
// left as they were.
bool readMTL(_KROmodel* model, const std::string& name)
{
    std::string dir = model->path;
    size_t slash = dir.rfind('/');
    // The library is looked for beside the OBJ file. The slash is kept, so "dir/case.obj" and
    // "lib.mtl" give "dir/lib.mtl"; a path without a slash leaves the name relative to the working
    // directory.
    dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    std::string path = dir + name;
    FILE* file = openText(path);
    if (!file)
    {
        fprintf(stderr, "kroReadMTL() failed: can't open material file \"%s\".\n", path.c_str());
        return false;
    }
    char buf[128];
    // Starts at 1 because slot 0 is the "default" material, which also takes the properties that
    // stand before the first name.
    GLuint count = 1;
    while (word(file, buf))
    {
        // The first letter decides, and only for the first word of a line, since the rest of the
        // line is dropped. The fill pass below goes on after the numbers instead, so it can meet
        // more names than are counted here, or fewer.
        if (buf[0] == 'n')
            count++;
        dropLine(file);
    }
    rewind(file);

    // A second library replaces the first and doesn't add to it. No group's material index goes
    // stale, because the OBJ reader selects materials in its second pass, when the last library is
    // in place.
    if (model->materials)
    {
        for (GLuint i = 0; i < model->materialcount; i++)
            free(model->materials[i].name);
        free(model->materials);
    }
    model->materials = (_KROmaterial*)malloc(count * sizeof(_KROmaterial));
    model->materialcount = count;
    for (GLuint i = 0; i < count; i++)
        defaults(&model->materials[i]);
    model->materials[0].name = strdup("default");

    // Takes the properties of materials beyond the count. "Kd 1 1 1 newmtl sneaky" counts no name,
    // but the fill pass reads three numbers and then meets "newmtl", which uses up a slot; a later
    // counted material may then have none left.
    _KROmaterial spare;
    defaults(&spare);
    GLuint current = 0;
    _KROmaterial* m = &model->materials[0];
    while (word(file, buf))
    {
        switch (buf[0])
        {
        case 'n':
        {
            std::string label = takeName(restOfLine(file));
            current++;
            m = current < count ? &model->materials[current] : &spare;
            // The spare material gets no name, so there is nothing of it to free at the end.
            // current only grows, so no slot is named twice.
            if (m != &spare)
                m->name = strdup(label.c_str());
            break;
        }
        case 'N':
            if (buf[1] == 's')
            {
                // "Ns 500" gives 500 / 1000 = 0.5, then 0.5 * 128 = 64. Rounding to float after
                // each step is part of the result: one combined factor could differ in the last
                // bit. When no number follows, the value already held is scaled again.
                fscanf(file, "%f", &m->shininess);
                m->shininess = (GLfloat)(m->shininess / 1000.0);
                m->shininess = (GLfloat)(m->shininess * 128.0);
            }
            else
                dropLine(file);
            break;
        // The rest of the line is not dropped after the numbers. In "Kd 0.25 0.25 0.25 Ka 0.5 0.5
        // 0.5" the Ka is read as a statement of its own, while in "Ka 0.1 0.2 0.3 0.4" the 0.4
        // becomes an unknown word that drops the line.
        case 'K':
            if (buf[1] == 'a')
                fscanf(file, "%f %f %f", &m->ambient[0], &m->ambient[1], &m->ambient[2]);
            else if (buf[1] == 'd')
                fscanf(file, "%f %f %f", &m->diffuse[0], &m->diffuse[1], &m->diffuse[2]);
            else if (buf[1] == 's')
                fscanf(file, "%f %f %f", &m->specular[0], &m->specular[1], &m->specular[2]);
            else
                dropLine(file);
            break;
        default:
            dropLine(file);
            break;
        }
    }
    // The fill pass can meet fewer names than were counted. With "Ns" alone on a line above
    // "newmtl hidden", %f crosses the line end and takes the n as a possible start of "nan", so
    // what is left no longer begins with n. The unnamed slots at the end are cut off.
    if (current + 1 < count)
        model->materialcount = current + 1;
    fclose(file);
    return true;
}

// The form of a corner: v, v/t, v/t/n or v//n, in this order. firstCorner() picks it once for a
// face, and corner() reads the remaining corners by it.
enum
{
    V = 1,
    VT,
    VTN,
    VN
};

const char* const patterns[] = {"", "%d", "%d/%d", "%d/%d/%d", "%d//%d"};

// The first corner's word decides the form; its numbers come from the word.
int firstCorner(FILE* file, char* buf, int* v, int* t, int* n)
{
    // At the end of the file the word counts as empty: the scans below store nothing, the caller's
    // zeros stay, and the form is V.
    if (!word(file, buf))
        buf[0] = '\0';
    // Tested first because the other patterns stop at the second slash: "1//1" would give them
    // just one number, and the face would be read as V with its normal lost.
    if (strstr(buf, "//"))
    {
        sscanf(buf, "%d//%d", v, n);
        return VN;
    }
    // The longest pattern goes first, since "1/2/3" would also satisfy "%d/%d". A word that breaks
    // off falls to the form its numbers fill: "1/1/" is VT and "1/" is V.
    if (sscanf(buf, "%d/%d/%d", v, t, n) == 3)
        return VTN;
    if (sscanf(buf, "%d/%d", v, t) == 2)
        return VT;
    // A word without a number, such as "-/1", leaves v at the caller's 0, which resolve() refuses
    // in the second pass.
    sscanf(buf, "%d", v);
    return V;
}

// Returns how many numbers were read, 0 on a mismatch and EOF at the end. Line ends count as
// blanks, so a face goes on over following lines that start with a number. A corner cut short
// still returns more than 0, and the numbers it lacks keep the values of the corner before: "3" in
// a v/t face gives 3 with the previous t.
int corner(FILE* file, int form, int* v, int* t, int* n)
{
    switch (form)
    {
    case V:
        return fscanf(file, "%d", v);
    case VT:
        return fscanf(file, "%d/%d", v, t);
    case VTN:
        return fscanf(file, "%d/%d/%d", v, t, n);
    default:
        return fscanf(file, "%d//%d", v, n);
    }
}

// State of the second pass. vertex, normal and texcoord are the next slots to fill and start at 1,
// because slot 0 of those arrays is spare; triangle starts at 0. Once refused is set, the pass
// stops and the model is thrown away.
struct Second
{
    _KROmodel* model;
    const char* path;
    GLuint vertex, normal, texcoord, triangle;
    bool refused;
};

GLuint resolve(Second* s, int index, GLuint slot, GLuint count, const char* what)
{
    // Negative indices count back from the items read so far: after three vertices slot is 4, so
    // -1 gives 3, -3 gives 1 and -4 gives 0, which is refused. Positive ones are checked against
    // the count for the whole file, so a face may stand before its items. long long keeps the sum
    // from wrapping round in unsigned arithmetic.
    long long r = index < 0 ? (long long)slot + index : index;
    // Only the first bad index prints a message. After that the returned value means nothing, and
    // the callers store no triangle once refused is set.
    if (!s->refused && (r < 1 || r > (long long)count))
    {
        fprintf(stderr, "kroReadOBJ() failed: %s index %d out of range in \"%s\".\n", what, index, s->path);
        s->refused = true;
    }
    return (GLuint)r;
}

struct Corner
{
    GLuint v, t, n;
};

// The order of vertex, texture coordinate and normal decides which message appears when several
// indices of a corner are bad, and the messages are compared. Parts the form lacks stay 0, the
// spare slot.
Corner resolveCorner(Second* s, int form, int v, int t, int n)
{
    Corner c = {0, 0, 0};
    c.v = resolve(s, v, s->vertex, s->model->vertexcount, "vertex");
    if (form == VT || form == VTN)
        c.t = resolve(s, t, s->texcoord, s->model->texcoordcount, "texture coordinate");
    if (form == VN || form == VTN)
        c.n = resolve(s, n, s->normal, s->model->normalcount, "normal");
    return c;
}
} // namespace

namespace
{
// The next word's first character, as "%s" skips blanks before it; -1 at the end of the file.
long nextStart(FILE* file)
{
    // Returns 0 whether or not there were blanks to skip. If blanks run to the end of the file,
    // the result is the file's size and not -1; the word() call after it then fails and ends the
    // loop before an offset is stored.
    if (fscanf(file, "%*[ \t\n\v\f\r]") == EOF)
    {
        clearerr(file);
        return -1;
    }
    return ftell(file);
}
} // namespace

// Returns a model the caller frees with kroDelete, or null once a message is printed. The messages
// must match those of kroReadOBJ to the letter, because the tests compare the captured text.
// statements may be null; otherwise it receives the offset of each statement met, one list per
// pass.
_KROmodel* oracleReadOBJ(const char* path, OracleStatements* statements)
{
    FILE* file = openText(path);
    if (!file)
    {
        fprintf(stderr, "kroReadOBJ() failed: can't open data file \"%s\".\n", path);
        return nullptr;
    }
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup(path);
    char buf[128];

    // First pass.
    _KROgroup* group = kroAddGroup(model, "default");
    GLuint nv = 0, nn = 0, nt = 0, ntri = 0;
    // nextStart() must run before word(): it leaves the file at the word's first character, which
    // is the offset to record.
    for (long at; (at = nextStart(file)) >= 0 && word(file, buf);)
    {
        if (statements)
            statements->count.push_back(at);
        switch (buf[0])
        {
        case 'v':
            if (buf[1] == '\0')
                nv++;
            else if (buf[1] == 'n')
                nn++;
            else if (buf[1] == 't')
                nt++;
            else
            {
                // Goes to stdout, while the other refusals go to stderr. The tests compare the two
                // streams separately, so the choice of stream matters.
                printf("kroFirstPass(): Unknown token \"%s\".\n", buf);
                fclose(file);
                kroDelete(model);
                return nullptr;
            }
            // This pass skips whatever follows an item on its line, while the second pass reads
            // the item's numbers and goes on from there. "v 1 2 3 f 1 2 3" is one vertex here, but
            // a vertex and a face there. The bounds checks of the second pass exist for this.
            dropLine(file);
            break;
        case 'm':
        {
            std::string name = takeName(restOfLine(file));
            free(model->mtllib);
            model->mtllib = strdup(name.c_str());
            // Libraries are read in this pass, so a "usemtl" that stands above its "mtllib" still
            // finds its material in the second pass. With several libraries the last one holds.
            if (!readMTL(model, name))
            {
                fclose(file);
                kroDelete(model);
                return nullptr;
            }
            break;
        }
        case 'g':
            group = kroAddGroup(model, groupName(restOfLine(file)).c_str());
            break;
        case 'f':
        {
            int v = 0, t = 0, n = 0;
            int form = firstCorner(file, buf, &v, &t, &n);
            // The second and third corners are read without looking at the result, so "f 1 2" and
            // even "f 1" count one triangle. Each further corner adds one: a face of five corners
            // counts 1 + 2 = 3. The second pass must read corners the same way for the counts to
            // fit.
            corner(file, form, &v, &t, &n);
            corner(file, form, &v, &t, &n);
            ntri++;
            group->trianglecount++;
            while (corner(file, form, &v, &t, &n) > 0)
            {
                ntri++;
                group->trianglecount++;
            }
            break;
        }
        default:
            dropLine(file);
            break;
        }
    }
    model->vertexcount = nv;
    model->normalcount = nn;
    model->texcoordcount = nt;
    model->trianglecount = ntri;
    // Keeps how many triangles each group has room for, since trianglecount is set back to 0 and
    // serves as the fill position in the second pass.
    std::map<_KROgroup*, GLuint> rooms;
    for (_KROgroup* g = model->groups; g; g = g->next)
    {
        g->triangleidx = (GLuint*)malloc((g->trianglecount + 1) * sizeof(GLuint));
        rooms[g] = g->trianglecount;
        g->trianglecount = 0;
    }
    // Indices start at 1, so each array has one item more than the count. Zeroed memory matters:
    // "v 1 2" followed by another statement leaves z at 0. Vertices are allocated even when there
    // are none, while normals and texture coordinates stay null, and the comparison checks for
    // that.
    model->vertices = (GLfloat*)calloc(3 * (nv + 1), sizeof(GLfloat));
    model->triangles = (_KROtriangle*)calloc(ntri + 1, sizeof(_KROtriangle));
    if (nn)
        model->normals = (GLfloat*)calloc(3 * (nn + 1), sizeof(GLfloat));
    if (nt)
        model->texcoords = (GLfloat*)calloc(2 * (nt + 1), sizeof(GLfloat));

    // Second pass.
    rewind(file);
    Second s = {model, path, 1, 1, 1, 0, false};
    GLuint material = 0;
    group = kroFindGroup(model, "default");
    // Receives numbers of items met after the counted slots are used up; they still have to be
    // read so that the file position moves on.
    GLfloat spare[3];
    for (long at; !s.refused && (at = nextStart(file)) >= 0 && word(file, buf);)
    {
        if (statements)
            statements->fill.push_back(at);
        switch (buf[0])
        {
        case 'v':
        {
            GLfloat* target = spare;
            if (buf[1] == '\0')
            {
                // Slots run from 1 to nv, so <= is right. In "v 1 2 3 v 4 5 6" the second vertex
                // was not counted but takes a slot all the same, and the last vertex of the file
                // then goes to spare.
                if (s.vertex <= nv)
                    target = &model->vertices[3 * s.vertex++];
                fscanf(file, "%f %f %f", &target[0], &target[1], &target[2]);
            }
            else if (buf[1] == 'n')
            {
                if (s.normal <= nn)
                    target = &model->normals[3 * s.normal++];
                fscanf(file, "%f %f %f", &target[0], &target[1], &target[2]);
            }
            else if (buf[1] == 't')
            {
                if (s.texcoord <= nt)
                    target = &model->texcoords[2 * s.texcoord++];
                fscanf(file, "%f %f", &target[0], &target[1]);
            }
            else
                dropLine(file);
            break;
        }
        case 'u':
            // The material belongs to the group and not to single triangles. It is set on the
            // current group at once and handed to each group selected later, so a group ends with
            // the last material it was given, also for triangles stored before.
            material = kroFindMaterial(model, takeName(restOfLine(file)).c_str());
            group->material = material;
            break;
        case 'g':
        {
            _KROgroup* found = kroFindGroup(model, groupName(restOfLine(file)).c_str());
            // Null for a group the first pass didn't meet, such as the one in "v 1 2 3 g ghost".
            // The current group then stays, and faces go on filling it.
            if (found)
            {
                group = found;
                group->material = material;
            }
            break;
        }
        case 'f':
        {
            int v = 0, t = 0, n = 0;
            int form = firstCorner(file, buf, &v, &t, &n);
            // Each corner is resolved before the next is read, because v, t and n are reused. A
            // missing corner repeats the last one: "f 1 2" gives corners 1, 2, 2 and "f 1" gives
            // 1, 1, 1.
            Corner c0 = resolveCorner(&s, form, v, t, n);
            corner(file, form, &v, &t, &n);
            Corner c1 = resolveCorner(&s, form, v, t, n);
            corner(file, form, &v, &t, &n);
            Corner c2 = resolveCorner(&s, form, v, t, n);
            // Cuts the face into a fan round its first corner: c0 stays, and c2 moves to c1 with
            // each new corner. "f 1 2 3 4 5" gives 1 2 3, 1 3 4 and 1 4 5.
            for (;;)
            {
                if (s.refused)
                    break;
                // Both limits are needed, since a face the first pass didn't count may overrun the
                // total or just its group. Without room the triangle is left out, but its corners
                // are still read, so that the next statement starts at the same place.
                if (s.triangle < ntri && group->trianglecount < rooms[group])
                {
                    _KROtriangle* tri = &model->triangles[s.triangle];
                    Corner cs[3] = {c0, c1, c2};
                    for (int k = 0; k < 3; k++)
                    {
                        tri->vertexidx[k] = cs[k].v;
                        tri->texcoordidx[k] = cs[k].t;
                        tri->normalidx[k] = cs[k].n;
                    }
                    tri->facetnormidx = 0;
                    // Stores the triangle's index in the model's array, then advances both the
                    // group's fill position and the model's.
                    group->triangleidx[group->trianglecount++] = s.triangle++;
                }
                if (corner(file, form, &v, &t, &n) <= 0)
                    break;
                c1 = c2;
                c2 = resolveCorner(&s, form, v, t, n);
            }
            break;
        }
        default:
            dropLine(file);
            break;
        }
    }
    fclose(file);
    if (s.refused)
    {
        kroDelete(model);
        return nullptr;
    }
    // Lowered to the number stored, as the second pass may keep fewer triangles than were counted.
    // Vertex, normal and texture coordinate counts stay as the first pass found them.
    model->trianglecount = s.triangle;
    return model;
}

// ---- Comparing the two readers --------------------------------------------------------------------------

namespace
{
jmp_buf failJump;

void failHook()
{
    // Valid only while readCaught() is running, because the jump returns into its frame.
    longjmp(failJump, 1);
}

// kroReadOBJ with its fatal exit turned into a null result.
_KROmodel* readCaught(const char* path)
{
    volatile _KROmodel* model = nullptr;
    kroFailHook = failHook;
    // setjmp returns 0 at first and 1 after the jump. On the jump the assignment doesn't take
    // place, so model is still null. The hook is removed on both ways out.
    if (setjmp(failJump) == 0)
        model = kroReadOBJ(path);
    kroFailHook = nullptr;
    return (_KROmodel*)model;
}

// Compares bits, not values: 0 and -0 differ, and a NaN equals one with the same bits. A float ==
// would get both the other way round.
bool sameBits(const void* a, const void* b, size_t n)
{
    return memcmp(a, b, n) == 0;
}

// n counts floats, not items. The first difference is reported and the rest skipped. A failed
// ASSERT leaves just this function, so expectSameModel() goes on with the next array.
void expectSameFloats(const char* what, const GLfloat* a, const GLfloat* b, size_t n)
{
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a)
        return;
    // Slot 0 is spare and holds nothing either reader promises.
    for (size_t i = 0; i < n; i++)
        if (!sameBits(&a[i], &b[i], sizeof(GLfloat)))
        {
            ADD_FAILURE() << what << "[" << i << "]: " << a[i] << " vs " << b[i];
            return;
        }
}

} // namespace

// Counts and null pointers are checked with ASSERT because the loops below index both models by
// a's counts; going on after a mismatch could read past the end of b's arrays.
void expectSameModel(_KROmodel* a, _KROmodel* b)
{
    EXPECT_STREQ(a->path, b->path);
    ASSERT_EQ(a->mtllib == nullptr, b->mtllib == nullptr);
    if (a->mtllib)
    {
        EXPECT_STREQ(a->mtllib, b->mtllib);
    }
    ASSERT_EQ(a->vertexcount, b->vertexcount);
    ASSERT_EQ(a->normalcount, b->normalcount);
    ASSERT_EQ(a->texcoordcount, b->texcoordcount);
    ASSERT_EQ(a->trianglecount, b->trianglecount);
    EXPECT_EQ(a->facetnormcount, 0u);
    EXPECT_EQ(a->facetnorms, nullptr);
    // The pointers are moved past slot 0 only when not null, so that a missing array still shows
    // as null in the comparison.
    expectSameFloats("vertices", a->vertices ? a->vertices + 3 : nullptr, b->vertices ? b->vertices + 3 : nullptr, 3 * (size_t)a->vertexcount);
    expectSameFloats("normals", a->normals ? a->normals + 3 : nullptr, b->normals ? b->normals + 3 : nullptr, 3 * (size_t)a->normalcount);
    expectSameFloats("texcoords", a->texcoords ? a->texcoords + 2 : nullptr, b->texcoords ? b->texcoords + 2 : nullptr, 2 * (size_t)a->texcoordcount);
    // Compares the whole struct, though the message prints vertex indices alone. If those look
    // equal, the difference is in a texture coordinate, normal or facet normal index.
    for (GLuint i = 0; i < a->trianglecount; i++)
        if (!sameBits(&a->triangles[i], &b->triangles[i], sizeof(_KROtriangle)))
        {
            const _KROtriangle& x = a->triangles[i];
            const _KROtriangle& y = b->triangles[i];
            ADD_FAILURE() << "triangle " << i << ": v " << x.vertexidx[0] << " " << x.vertexidx[1] << " " << x.vertexidx[2]
                          << " vs " << y.vertexidx[0] << " " << y.vertexidx[1] << " " << y.vertexidx[2];
            break;
        }
    ASSERT_EQ(a->materialcount, b->materialcount);
    ASSERT_EQ(a->materials == nullptr, b->materials == nullptr);
    for (GLuint i = 0; a->materials && i < a->materialcount; i++)
    {
        const _KROmaterial& x = a->materials[i];
        const _KROmaterial& y = b->materials[i];
        EXPECT_STREQ(x.name, y.name) << "material " << i;
        EXPECT_TRUE(sameBits(x.diffuse, y.diffuse, sizeof x.diffuse)) << "material " << i;
        EXPECT_TRUE(sameBits(x.ambient, y.ambient, sizeof x.ambient)) << "material " << i;
        EXPECT_TRUE(sameBits(x.specular, y.specular, sizeof x.specular)) << "material " << i;
        EXPECT_TRUE(sameBits(&x.shininess, &y.shininess, sizeof x.shininess)) << "material " << i << ": " << x.shininess << " vs " << y.shininess;
    }
    ASSERT_EQ(a->groupcount, b->groupcount);
    _KROgroup* g = a->groups;
    _KROgroup* h = b->groups;
    // Groups are compared in list order, so the same groups linked in another order fail. The
    // check after the loop catches a list that is longer than its partner.
    for (; g && h; g = g->next, h = h->next)
    {
        EXPECT_STREQ(g->name, h->name);
        EXPECT_EQ(g->material, h->material) << g->name;
        ASSERT_EQ(g->trianglecount, h->trianglecount) << g->name;
        for (GLuint i = 0; i < g->trianglecount; i++)
            ASSERT_EQ(g->triangleidx[i], h->triangleidx[i]) << g->name << " at " << i;
    }
    EXPECT_EQ(g == nullptr, h == nullptr);
}

// The caller owns the returned model and must free it if it isn't null.
ReadResult readCaptured(const std::string& path)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ReadResult r;
    r.model = readCaught(path.c_str());
    // Buffered text has to reach the captured streams before the capture ends.
    fflush(stdout);
    fflush(stderr);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

void expectSameRead(const std::string& path)
{
    ReadResult r = readCaptured(path);
    _KROmodel* fast = r.model;
    std::string fastOut = r.out;
    std::string fastErr = r.err;

    // googletest allows one capture per stream at a time, so the second reader runs after the
    // first capture is closed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    _KROmodel* slow = oracleReadOBJ(path.c_str());
    fflush(stdout);
    fflush(stderr);
    std::string slowOut = testing::internal::GetCapturedStdout();
    std::string slowErr = testing::internal::GetCapturedStderr();

    // EXPECT and not ASSERT, so that a mismatch still reaches the deletes below. A file both
    // readers refuse passes if the texts agree.
    EXPECT_EQ(fastOut, slowOut);
    EXPECT_EQ(fastErr, slowErr);
    EXPECT_EQ(fast == nullptr, slow == nullptr);
    if (fast && slow)
        expectSameModel(fast, slow);
    if (fast)
        kroDelete(fast);
    if (slow)
        kroDelete(slow);
}

// ---- Hand-made files ------------------------------------------------------------------------------------

const char* const oracleLibrary =
    "# two materials and one that is named twice\n"
    "Kd 1 0 0\n"
    "newmtl red\nKa 0.1 0.2 0.3 0.4\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 500\nNi 1.45\nillum 2\n"
    "newmtl blue\r\nKd 0 0 1\r\nNs\r\nKe 1 1 1\r\nd 0.5\n"
    "newmtl red\nKd 0.25 0.25 0.25 Ka 0.5 0.5 0.5\n"
    "newmtl\n";

// Hundreds of groups, each named again later and between selections, so that the reader's table of
// group names grows several times and finds groups made long before.
static std::string manyGroups()
{
    std::string text = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 300; i++)
    {
        // 7 and 150 share no factor, so i from 0 to 149 names each of the 150 groups once, and the
        // next 150 rounds name them again in the same order. Every fifth round adds a name ending
        // in x: 60 rounds, 30 different names.
        int g = (i * 7) % 150;
        text += "g part" + std::to_string(g) + (i % 3 ? "\n" : "\nusemtl red\n") + "f 1 2 3\n";
        if (i % 5 == 0)
            text += "# " + std::to_string(i) + "\ng part" + std::to_string(g) + "x\nf 3 2 1\n";
    }
    return text;
}
// Has to stand above oracleCases, which takes its c_str(): objects in one source file that need
// code to initialise them are set up in order of definition.
static const std::string manyGroupsText = manyGroups();

// The tests write each text as case.obj beside a lib.mtl made from oracleLibrary. A case states no
// expected model: a refused file is as good a case as one that reads, since the test asks only
// whether the readers agree.
const OracleCase oracleCases[] = {
    {"empty", ""},
    {"blank lines only", "\n\n  \r\n\t\n"},
    {"quad and pentagon", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 2\nf 1 2 3 4\nf 1 2 3 4 5\n"},
    {"all forms", "v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
                  "f 1/1/1 2/2/2 3/3/3\nf 1//1 2//2 3//3\nf 1/1 2/2 3/3\nf -3 -2 -1\nf -3/-3/-3 -2/-2/-2 -1/-1/-1\n"},
    {"short faces", "v 0 0 0\nv 1 0 0\nf 1 2\ns 1\nf 1\n"},
    {"face across lines", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2\n3\n4\ng next\n"},
    {"face with comment", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3 # 1 2 3\n"},
    {"groups and materials", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nusemtl red\ng a\nf 1 2 3\ng b\nf 1 2 3\n"
                             "usemtl blue\ng a\nf 3 2 1\ng  default\nusemtl none\nf 1 1 1\n"},
    {"crlf", "mtllib  lib.mtl  lib.mtl\r\nv 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\ng left arm\r\nusemtl red\r\nf 1 2 3\r\n"},
    {"long comment", "v 0 0 0\n# "
                     "f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 "
                     "f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 f 1 1 1 "
                     "vx 1\nf 1 1 1\n"},
    {"numbers after items", "v 1 2 3 4\nv 1 2 3 v 4 5 6\nv 1 2 3 f 1 2 3\nv 1 2 3 g ghost\nf 1 2 3\nvt 1 2 3 vn 1 1 1\n"},
    {"odd numbers", "v 1e 2e+ .5\nv inf -nan 0x1.8p1\nv infinity 1.5.5 -.\nv 1e5.3 - 7\nv +0 -0 00x1\n"
                    "v 16777217 3.4028236e38 1e-50\nv 123456789012345678901234567890 0.1000000000000000055511151231257827 7\n"},
    {"capitals and others", "V 1 2 3\nVN 1 2 3\no thing\nl 1 2\np 1\ns off\nv 0 0 0\nF 1 1 1\nfoo 1 1 1\n"},
    {"unknown token", "v 0 0 0\nvp 0.5 0.5\nf 1 1 1\n"},
    {"index zero", "v 0 0 0\nf 0 1 1\n"},
    {"index past the end", "v 0 0 0\nf 1 1 2\n"},
    {"negative past the start", "v 0 0 0\nf -2 1 1\n"},
    {"normal without normals", "v 0 0 0\nf 1//1 1//1 1//1\n"},
    {"missing library", "mtllib nowhere.mtl\nv 0 0 0\n"},
    // Whole face lines counted at once must count as corner reads would: a word with two "//" beside one
    // with none, lines going on with a sign, a blank or a digit, tabs and carriage returns, and lines
    // near and past 64 characters.
    {"uneven pairs", "v 0 0 0\nvn 0 0 1\nf 1//1 1//1//1 1 1//1//1 1\nf 1//1 1//1 1//1\n"},
    {"face line ends", "v 0 0 0\nvn 0 0 1\nf 1//1 1//1 1//1\n-1\nf 1 1 1\n 1\nf 1//1\t1//1\r\n1//1 1//1\n"
                       "f 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "f 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "f 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "f 1//1 1///1 1//1\nf 1//1 1/1 1//1\nf 1//1 //1 1//1\nf 1//1 1// 1//1\n# end\n"},
    {"plain lines of every form", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\nvn 1 0 0\n"
                                  "f 1/1/1 2/2/2 3/1/2\nf 3/2/1 2/1/2 1/2/1 2/2/2\nf 1/1 2/2 3/1\nf 1/2 3/1 2/2 1/1 3/2\n"
                                  "f 1//2 2//1 3//2 1//1\nf 1 2\nf 3\nf 1/1/1 2/2 3/1/1\nf 1/1 2/2/2 3/1\nf 1//1 2/2 3//1\n"
                                  "f 1/1//1 2/2/2 3/1/1\nf  1/1/1\t2/2/2 \r\nf 1/1 2/1 3/1\n3/1\n"
                                  "# a comment long enough to leave every face above a full block of text after it\n"},
    {"no final line end", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng tail\nf 1 2 3"},
    {"item at the end", "v 0 0 0\nv 1 0 0\nf 1 2 -1\nv 0 1 0"},
    {"faces before their items", "f 1 2 3\nf -1 1 2\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"},
    {"selections before the library", "usemtl blue\ng a\nusemtl red\nmtllib lib.mtl\ng b\nusemtl green\nmtllib lib.mtl\n"
                                      "g a\nusemtl blue\n"},
    {"numbers that are not statements", "v 1 2 3 4\nvt 0.5 0.5 0\nvn 0 0 1 # normal\nv\t1\t2\t3\r\nv 1 2 3 . 1\n"
                                        "v 1 2\nv 3 4 5\nf 1 2 3\n"},
    {"group at the end", "v 0 0 0\ng last"},
    {"many groups", manyGroupsText.c_str()},
    // Statements after the numbers of an item: the first pass drops them with the rest of the line, the
    // second reads them, so a library there is never read (this one would not open) and a selection
    // there is taken; a group there is one the first pass never created.
    {"statements after an item", "mtllib lib.mtl\nv 0 0 0 mtllib missing.mtl\nv 1 0 0 usemtl red\nv 0 1 0 g ghost\n"
                                 "f 1 2 3\nvn 0 0 1 usemtl blue g a\nf 1//1 2//1 3//1\ng a\nf 3 2 1\n"},
    // A first corner of numbers and slashes that a blank ends reads without its word being classified:
    // words just outside that shape, signs, long runs of zeros, and words past the length of a string,
    // whose cut number refuses the file.
    {"first corners", "v 0 0 0\nvt 0 0\nvn 0 0 1\nf 1/+1/-1 1/1/1 1/1/1\nf +1//-1 1//1 1//1\nf 1/1/1/1 1/1/1 1/1/1\n"
                      "f 1/1x 1/1 1/1\nf 1/ 1/1 1/1 1/1\nf 1/1/ 1/1 1/1\nf 1/1/ 1 1/1 1/1\nf 0001/01 1/1 1/1\n"
                      "f 00000000000000000000000000001 1 1\n"},
    {"first corner of a pair alone", "v 0 0 0\nvn 0 0 1\nf 1// 1 1 1\n"},
    {"first corner without a number", "v 0 0 0\nf -/1 1 1\n"},
    {"first corner cut", "v 0 0 0\nvt 0 0\nvn 0 0 1\nf 1/1/00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001 1/1/1 1/1/1\n"},
    {"first word cut", "v 0 0 0\nf 00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001 1 1\n"},
};
const size_t oracleCaseCount = sizeof oracleCases / sizeof oracleCases[0];

TEST(ReadOBJOracle, HandMadeFilesReadAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", oracleLibrary);
    for (const OracleCase& c : oracleCases)
    {
        SCOPED_TRACE(c.name);
        // Writes over the same case.obj each time; lib.mtl stays as written above the loop.
        expectSameRead(testfile(dir, "case.obj", c.text));
    }
}

TEST(ReadOBJOracle, NulBytesReadAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", oracleLibrary);
    // No NUL in these strings is followed by an octal digit, which would be taken into the escape
    // and change the byte.
    const char a[] = "v 1 2 3\ng a\0b\nf 1 1 1\n\0v 5 5 5\nv\0 6 6 6\nf 1\0 2 3\n";
    const char b[] = "mtllib lib.mtl\0x\nusemtl \0red\nv 0 0 0\nf 1 1 1\0\n";
    const char c[] = "v 1 2\0 3\nf 1/\0 1 1\n";
    // The sizes are given so that the NUL bytes inside are kept, and the 1 taken off drops the
    // literal's own terminator. A string built from the pointer alone would end at the first NUL.
    const std::string texts[] = {std::string(a, sizeof a - 1), std::string(b, sizeof b - 1), std::string(c, sizeof c - 1)};
    for (const std::string& text : texts)
        expectSameRead(testfile(dir, "nul.obj", text));
}

// ---- Generated files ------------------------------------------------------------------------------------

namespace
{
// Repeating an entry raises its chance: {"f", "f", "f", "fo"} gives "f" three times in four.
std::string pick(std::mt19937& rng, std::initializer_list<const char*> list)
{
    std::uniform_int_distribution<size_t> d(0, list.size() - 1);
    return list.begin()[d(rng)];
}

int range(std::mt19937& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string number(std::mt19937& rng)
{
    char buf[64];
    switch (range(rng, 0, 11))
    {
    case 0:
        snprintf(buf, sizeof buf, "%d", range(rng, -20, 20));
        break;
    case 1:
    case 2:
    case 3:
        snprintf(buf, sizeof buf, "%.*f", range(rng, 0, 9), std::uniform_real_distribution<double>(-1000, 1000)(rng));
        break;
    case 4:
        // Exponents up to 40 either way go beyond the range of float, so this also produces values
        // that overflow, underflow to 0 or become subnormal.
        snprintf(buf, sizeof buf, "%.*g", range(rng, 1, 17), std::uniform_real_distribution<double>(-1, 1)(rng) * pow(10.0, range(rng, -40, 40)));
        break;
    case 5:
        snprintf(buf, sizeof buf, "%u.%u", (unsigned)rng(), (unsigned)rng());
        break;
    case 6:
        snprintf(buf, sizeof buf, "%a", (double)std::uniform_real_distribution<float>(-10, 10)(rng));
        break;
    default:
        // Taken for 5 of the 12 draws. Many of these are not complete numbers, so where the scan
        // stops matters as much as the value: the leftover is read as the next word.
        return pick(rng, {"1e", "1e+", "-", "+", ".", "-.", ".5", "inf", "-INF", "infinity", "infinit", "in", "nan", "NaN(1)",
                          "na", "0x", "0x1p", "0xg", "1.5.5", "1e5.3", "00x1", "0.x", "1e-50", "3.4028236e38", "-0", "0.0",
                          "16777217", "0.1000000000000000055511151231257827", "9007199254740993", "7e-46", "abc", "x1",
                          "1e0000001", "2.5E-000000000001", "1e123456", "7e-0000000000000000000045", "3e00022", "1e18446744073709551617",
                          "1677721.5", "1677721.6", "0.0000000001", "0.00000000001", "16777215e10", "16777215e-10", "3.0e-7"});
    }
    return buf;
}

std::string index(std::mt19937& rng, int count)
{
    // Mostly in range, at times negative; now and then 0 or past the end, which refuses the file.
    int r = range(rng, 0, 99);
    if (r == 0)
        return "0";
    // count holds the items written so far, and positive indices are checked against the whole
    // file, so this one is refused only if no further item of its kind follows.
    if (r == 1)
        return std::to_string(count + 1);
    if (count == 0)
        return "1";
    // r is 2 to 19 here, so about 18 in 100 indices are negative. They reach back at most count
    // items.
    if (r < 20)
        return std::to_string(-range(rng, 1, count));
    return std::to_string(range(rng, 1, count));
}

std::string face(std::mt19937& rng, int nv, int nt, int nn)
{
    int form = range(rng, 0, 3);
    // Falls back to plain vertices when the items a form needs don't exist yet, as those files
    // would mostly be refused and test little else.
    if (nt == 0 && (form == 1 || form == 2))
        form = 0;
    if (nn == 0 && (form == 2 || form == 3))
        form = 0;
    // "fo" still starts a face, because the readers go by the first letter.
    std::string s = pick(rng, {"f", "f", "f", "fo"});
    int corners = range(rng, 1, 6);
    for (int i = 0; i < corners; i++)
    {
        // A line end between corners makes the face run over several lines.
        s += pick(rng, {" ", " ", "  ", "\t", "\n"});
        s += index(rng, nv);
        if (form == 1 || form == 2)
            s += "/" + index(rng, nt);
        if (form == 3)
            s += "//" + index(rng, nn);
        if (form == 2)
            s += "/" + index(rng, nn);
    }
    return s;
}

std::string name(std::mt19937& rng)
{
    return pick(rng, {"red", "blue", "none", "a", "b", "default", "left arm", " x ", "z\t"});
}

std::string objText(std::mt19937& rng)
{
    // Drawn once, so a file keeps one kind of line end, apart from those written inside single
    // lines.
    std::string eol = pick(rng, {"\n", "\n", "\r\n"});
    std::string s;
    int nv = 0, nt = 0, nn = 0;
    int lines = range(rng, 0, 40);
    for (int i = 0; i < lines; i++)
    {
        int kind = range(rng, 0, 99);
        std::string line;
        if (kind < 30)
        {
            // Between 0 and 4 numbers: with too few, the scan goes on into the next line; with too
            // many, the extra one becomes a word.
            line = "v";
            for (int k = range(rng, 0, 4); k > 0; k--)
                line += " " + number(rng);
            nv++;
        }
        else if (kind < 36)
        {
            line = "vn " + number(rng) + " " + number(rng) + " " + number(rng);
            nn++;
        }
        else if (kind < 42)
        {
            line = "vt " + number(rng) + " " + number(rng);
            nt++;
        }
        else if (kind < 62)
            line = face(rng, nv, nt, nn);
        else if (kind < 70)
            line = pick(rng, {"g", "g ", "g  "}) + name(rng) + pick(rng, {"", " ", "\r"});
        else if (kind < 76)
            line = "usemtl " + name(rng);
        else if (kind < 78)
            line = pick(rng, {"mtllib lib.mtl", "mtllib other.mtl lib.mtl", "mtllib  lib.mtl ", "mtllib missing.mtl"});
        else if (kind < 84)
            line = pick(rng, {"# a comment", "s 1", "o thing", "l 1 2", "p 1", "V 1 2 3", "usemtl", "g", "#"});
        else if (kind < 88)
            line = pick(rng, {"v 1 2 3 v 4 5 6", "v 1 2 3 f 1 1 1", "vn 0 0 1 g ghost", "vt 1 2 f 1 2 3", "v 1 2 3 vq",
                              "v 1 2\n-f 1 1 1", "v 1\ninv 2 3 4", "v 1 2 3 usemtl red"});
        else if (kind < 92)
            line = "# " + std::string(range(rng, 100, 300), 'x') + " f 1 2 3 vp 1";
        else if (kind < 95)
            line = "f " + std::string(range(rng, 120, 140), '1') + " 1 1";
        else if (kind < 96)
            line = "vp 1 2";
        else if (kind < 98)
            line = "g " + std::string(range(rng, 120, 400), 'g');
        else
            line = std::string(1, '\0') + "v 1 2 3";
        // Items inside the mixed lines above are not added to nv, nt and nn, which follow the
        // first pass in counting one item for a line.
        s += line + eol;
    }
    // One file in five loses its last line end, which is one or two characters long.
    if (range(rng, 0, 4) == 0 && !s.empty())
        s.resize(s.size() - eol.size());
    return s;
}

std::string mtlText(std::mt19937& rng)
{
    std::string eol = pick(rng, {"\n", "\r\n"});
    std::string s;
    int lines = range(rng, 0, 20);
    for (int i = 0; i < lines; i++)
    {
        int kind = range(rng, 0, 12);
        std::string line;
        if (kind < 3)
            line = "newmtl " + name(rng);
        else if (kind < 6)
            line = pick(rng, {"Ka", "Kd", "Ks", "Ke", "kd"}) + " " + number(rng) + " " + number(rng) + " " + number(rng);
        else if (kind < 8)
            line = pick(rng, {"Ns ", "Ni ", "Nsx "}) + number(rng);
        else if (kind < 9)
            line = pick(rng, {"illum 2", "d 0.5", "map_Kd tex.ppm", "# note", "newmtl", "Ns"});
        else if (kind < 10)
            line = pick(rng, {"Kd 1 1 1 newmtl sneaky", "Ns 10 newmtl other", "Ka 1 1 1 1"});
        else if (kind < 11)
            line = "Ns" + eol + "newmtl hidden";
        else
            line = "# " + std::string(range(rng, 100, 200), 'n') + " newmtl long";
        s += line + eol;
    }
    return s;
}
} // namespace

// Each seed gives its own generator, so a failing file can be made again without running the seeds
// before it. The libraries are drawn before the OBJ text from the same generator, so a change to
// mtlText() also changes the OBJ files. The loop stops at the first failure, and also after one
// seed if the test had already failed.
void oracleEachGenerated(unsigned seeds, void (*check)(const std::string& path))
{
    std::string dir = testdir();
    for (unsigned seed = 1; seed <= seeds; seed++)
    {
        std::mt19937 rng(seed);
        testfile(dir, "lib.mtl", mtlText(rng));
        testfile(dir, "other.mtl", mtlText(rng));
        std::string text = objText(rng);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ":\n"
                                        << text);
        check(testfile(dir, "gen.obj", text));
        if (testing::Test::HasFailure())
            break;
    }
}

TEST(ReadOBJOracle, GeneratedFilesReadAlike)
{
    oracleEachGenerated(2000, expectSameRead);
}

// Every number form the generator knows, thousands of times, in one file: the fast path and strtof must
// agree to the bit.
TEST(ReadOBJOracle, ManyNumbersReadAlike)
{
    std::string dir = testdir();
    std::mt19937 rng(12345);
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "v " + number(rng) + " " + number(rng) + " " + number(rng) + "\n";
    for (int i = 0; i < 20000; i++)
    {
        char buf[64];
        float f = std::uniform_real_distribution<float>(-2, 2)(rng);
        snprintf(buf, sizeof buf, "%.*g", range(rng, 6, 12), (double)f);
        // Whole numbers of up to 8 digits, which can exceed the 24 bits a float holds, with
        // exponents from -0 to -19, so that many need rounding.
        text += std::string("vn ") + buf + " " + std::to_string(rng() % 100000000) + "e-" + std::to_string(rng() % 20) + " 0\n";
    }
    // Decimals of 16 digits, within a unit or two of a double's last place of a midpoint between two
    // floats: a double off by that much would round the wrong way.
    for (int i = 0; i < 20000; i++)
    {
        float f = std::uniform_real_distribution<float>(1e-6f, 1e3f)(rng);
        // f is at most 1000, so nextafterf towards 2000 gives the next float up. The sum of two
        // neighbouring floats fits a double exactly, so this is the true midpoint; the 16 digits
        // printed below may move it slightly to either side.
        double midpoint = ((double)f + (double)nextafterf(f, 2e3f)) / 2;
        char buf[64];
        snprintf(buf, sizeof buf, "%.15e", midpoint);
        text += std::string("vt ") + buf + " " + buf + "\n";
    }
    // Decimals whose double lands exactly on a midpoint between two floats, though they lie off it:
    // rounding the double on to float would go the wrong way.
    text += "v 8.754053339362144e-02 6.875753460917622e-04 5.568188428878784e+00\n";
    text += "v 2.409736975096166e-03 4.024598048999906e-03 0.08754053339362144\n";
    expectSameRead(testfile(dir, "numbers.obj", text));
}

// ---- Statements: the reader's, the trace's and the checker's ------------------------------------------------

namespace
{
struct Met
{
    std::vector<long> count, fill;
    // Start of the text handed to the trace. Statements arrive as pointers into it and are turned
    // into offsets, so the string must not change while the trace runs.
    const char* text;
};

void metStatement(void* data, const _KROstatement* statement)
{
    Met* met = (Met*)data;
    // Statements of material libraries are left out because the reference reader records offsets
    // in the OBJ file alone.
    if (statement->kind == KRO_STATEMENT_MATERIAL)
        return;
    // One statement can carry both pass bits and then goes into both lists.
    if (statement->passes & KRO_PASS_COUNT)
        met->count.push_back(statement->at - met->text);
    if (statement->passes & KRO_PASS_FILL)
        met->fill.push_back(statement->at - met->text);
}

// metSeam() gets no data pointer, so the lists it fills are reached through this global, which
// must be set before the hook is.
Met* seamMet;

void metSeam(size_t offset, int passes)
{
    if (passes & KRO_PASS_COUNT)
        seamMet->count.push_back((long)offset);
    if (passes & KRO_PASS_FILL)
        seamMet->fill.push_back((long)offset);
}

// The reference reader's statements in each pass, the trace's and, for a text file, the checker's are
// the same; the trace reads the same model as kroReadOBJ, and where kroReadOBJ refuses the file, it
// refuses it with the same message.
void expectSameStatements(const std::string& path)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    OracleStatements oracle;
    _KROmodel* reference = oracleReadOBJ(path.c_str(), &oracle);
    fflush(stdout);
    fflush(stderr);
    // Joined because an unknown token is reported on stdout and the other refusals on stderr; the
    // check below looks at the end of the joined text.
    std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    std::string text = readfile(path);
    Met met;
    met.text = text.data();
    _KROtrace trace = {metStatement, nullptr, &met};
    char error[4096];
    _KROmodel* traced = kroTraceOBJ(text.data(), text.size(), path.c_str(), &trace, error, sizeof error);
    ASSERT_EQ(traced == nullptr, reference == nullptr) << error;
    if (!traced)
    {
        // The message is the last the reader printed, after the place.
        std::string message = error;
        std::string place = path + ":";
        ASSERT_EQ(message.compare(0, place.size(), place), 0) << message;
        // The error reads as the path, a colon, a position, ": " and then the message. The search
        // starts behind the path, so a ": " within the path is not taken for the end of the
        // position. The line end is added because the reader prints one.
        message = message.substr(message.find(": ", place.size()) + 2) + "\n";
        EXPECT_GE(said.size(), message.size());
        // The smaller size is used so that a short output gives a failed comparison and not a
        // position wrapped below zero.
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), message.size())), message);
        return;
    }
    EXPECT_EQ(met.count, oracle.count);
    EXPECT_EQ(met.fill, oracle.fill);
    expectSameModel(traced, reference);

    // True for a control byte that isn't a blank. NUL is tested by itself because strchr finds the
    // list's terminator and would take it for a blank.
    bool binary = std::any_of(text.begin(), text.end(), [](char c)
                              { return (unsigned char)c < 0x20 && (c == 0 || !strchr(" \t\n\v\f\r", c)); });
    if (!binary)
    {
        Met checked;
        seamMet = &checked;
        // Set just round this call, as the hook is global and would otherwise go on filling a list
        // that no longer exists.
        warn_statement_seam = metSeam;
        std::string report;
        warn_obj("gen.obj", text.data(), text.size(), reference, &report);
        warn_statement_seam = nullptr;
        EXPECT_EQ(checked.count, oracle.count);
        EXPECT_EQ(checked.fill, oracle.fill);
    }
    kroDelete(traced);
    kroDelete(reference);
}
} // namespace

TEST(ReadOBJOracle, TraceAndWarningsMeetTheReadersStatements)
{
    // A failure among the generated files ends that loop, but the hand-made cases below still run.
    oracleEachGenerated(2000, expectSameStatements);
    std::string dir = testdir();
    testfile(dir, "lib.mtl", oracleLibrary);
    for (const OracleCase& c : oracleCases)
    {
        SCOPED_TRACE(c.name);
        expectSameStatements(testfile(dir, "case.obj", c.text));
    }
}
