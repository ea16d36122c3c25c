/*
 * Builds and compares the models the tests work on. Some helpers put a model together field by
 * field, fullbyhand reads one from a short text together with its full record, and the expect
 * functions then hold such a model against another one. The arrays use malloc, calloc or strdup
 * throughout, and vertex, normal and texcoord arrays carry a spare entry 0 because their indices
 * count from 1, while triangles and materials count from 0. The rest makes temporary folders and
 * files, drains a fifo in a child process, turns expected text into a regular expression and
 * starts the test run.
 */
#include "kro/kro_internal.h"

#include "tests/testutil.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace
{
// Every folder made by testdir, removed when the program ends normally. A death-test child that ends
// with exit runs this too: only the process that made a folder may remove it, or the child would take
// the parent's fixtures away.
struct Cleanup
{
    std::vector<std::string> dirs;
    // Taken when the object is constructed. A forked child inherits the parent's number, so it
    // differs from the child's own getpid in the destructor.
    pid_t owner = getpid();
    ~Cleanup()
    {
        if (getpid() != owner)
            return;
        // With an error code remove_all reports a failure instead of throwing it; an exception
        // leaving a destructor would end the program. The loop also goes on to the next folder.
        std::error_code ec;
        for (const auto& d : dirs)
            std::filesystem::remove_all(d, ec);
    }
};
Cleanup cleanup;
} // namespace

std::string testdir()
{
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and the
    // pointer it returns leads into that same string. Both uses of made below copy the text before
    // pattern goes away.
    std::string pattern = (std::filesystem::temp_directory_path() / "krotest.XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // Without a folder the test has nothing to work with. abort skips static destructors, so
    // folders made earlier stay on disk in that case.
    if (!made)
    {
        perror("mkdtemp");
        abort();
    }
    cleanup.dirs.push_back(made);
    return made;
}

// Writes text byte for byte: "wb" and the explicit size keep line ends and embedded nul bytes as
// they are, and an empty text gives an empty file. An existing file of that name is overwritten.
std::string testfile(const std::string& dir, const std::string& name, const std::string& text)
{
    std::string path = dir + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    // The order matters: nothing is written unless the open succeeded. The result of fclose counts
    // too, because buffered bytes may reach the disk only then, and a full disk would otherwise go
    // unnoticed.
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
    return path;
}

// The array comes from malloc and belongs to the caller, so it can be handed to a model field that
// is later released with free.
GLfloat* floats(std::initializer_list<GLfloat> values)
{
    GLfloat* array = (GLfloat*)malloc(values.size() * sizeof(GLfloat));
    size_t i = 0;
    for (GLfloat f : values)
        array[i++] = f;
    return array;
}

_KROmodel* baremodel(const char* path)
{
    // calloc sets counts to 0 and pointers to null, so a builder need only fill in the parts its
    // model has.
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup(path);
    return model;
}

// coords holds three floats for each vertex without a spare entry, while corners holds three
// vertex numbers for each triangle, counted from 1. The first grouped triangles go into the group
// "default"; those from number grouped on stay in no group, so grouped should not exceed
// trianglecount.
_KROmodel* testmodel(GLuint vertexcount, const GLfloat* coords, GLuint trianglecount, const GLuint* corners, GLuint grouped)
{
    _KROmodel* model = baremodel("hand-made");
    model->vertexcount = vertexcount;
    // Room for one vertex more than asked, since entry 0 is unused: with 3 vertices this is 12
    // floats, and vertex 1 starts at float 3. The cast makes the sum in size_t, so it can't wrap
    // in 32 bits.
    model->vertices = (GLfloat*)calloc(3 * ((size_t)vertexcount + 1), sizeof(GLfloat));
    if (vertexcount)
        memcpy(&model->vertices[3], coords, 3 * (size_t)vertexcount * sizeof(GLfloat));
    model->trianglecount = trianglecount;
    // At least one element is asked for, because calloc of nothing may return null and an empty
    // model would then look as if it had no array.
    model->triangles = (_KROtriangle*)calloc(trianglecount ? trianglecount : 1, sizeof(_KROtriangle));
    for (GLuint i = 0; i < trianglecount; i++)
        for (int k = 0; k < 3; k++)
            model->triangles[i].vertexidx[k] = corners[3 * i + k];
    _KROgroup* group = kroAddGroup(model, "default");
    group->trianglecount = grouped;
    group->triangleidx = (GLuint*)malloc((grouped ? grouped : 1) * sizeof(GLuint));
    for (GLuint i = 0; i < grouped; i++)
        group->triangleidx[i] = i;
    return model;
}

// Triangle numbers count from 0, and material is an index into the model's material array. The
// extra element in the malloc keeps the pointer from depending on malloc(0) when the list is
// empty.
_KROgroup* addgroup(_KROmodel* model, const char* name, std::initializer_list<GLuint> triangles, GLuint material)
{
    _KROgroup* group = kroAddGroup(model, name);
    group->trianglecount = (GLuint)triangles.size();
    group->triangleidx = (GLuint*)malloc((triangles.size() + 1) * sizeof(GLuint));
    GLuint i = 0;
    for (GLuint t : triangles)
        group->triangleidx[i++] = t;
    group->material = material;
    return group;
}

void addmaterials(_KROmodel* model, std::initializer_list<const char*> names)
{
    // The old materials go first, since the two assignments below overwrite the count and the
    // pointer needed to find them. Groups keep their material numbers, which from now on refer to
    // the new names in list order.
    kroFreeMaterials(model);
    model->materialcount = (GLuint)names.size();
    model->materials = (_KROmaterial*)malloc((names.size() + 1) * sizeof(_KROmaterial));
    GLuint i = 0;
    for (const char* name : names)
    {
        // The struct copy also copies the default's name pointer, so it has to come before the
        // line that gives this material a heap string of its own.
        model->materials[i] = kroDefaultMaterial;
        model->materials[i++].name = strdup(name);
    }
}

// ---- Fully read models built by hand ----------------------------------------------------------------------

namespace
{
template <typename T>
T* copyout(const std::vector<T>& values)
{
    // Room for at least one element, so an empty vector still gives a non-null array;
    // expectsamearray tells the two apart. The memcpy below means that T must be trivially
    // copyable.
    T* array = (T*)malloc((values.size() ? values.size() : 1) * sizeof(T));
    if (!values.empty())
        memcpy(array, values.data(), values.size() * sizeof(T));
    return array;
}

// Entry 0 of a name table is null.
char** copynames(const std::vector<std::string>& names)
{
    char** array = (char**)calloc(names.size() + 1, sizeof(char*));
    for (size_t i = 0; i < names.size(); i++)
        array[i + 1] = strdup(names[i].c_str());
    return array;
}

// Returns the place of name in the list counted from 1, adding it at the end if it is new, so 0
// stays free to mean none. With "a" in the list, "b" gives 2 and a later "a" gives 1 again.
GLuint numberof(std::vector<std::string>* names, const std::string& name)
{
    for (size_t i = 0; i < names->size(); i++)
        if ((*names)[i] == name)
            return (GLuint)i + 1;
    names->push_back(name);
    return (GLuint)names->size();
}

// One corner "V", "V/T", "V/T/N" or "V//N" into index (0 where it gives none).
void parsecorner(const std::string& word, GLuint* index)
{
    // Indices are taken as written, so they must be positive. For "7//9" the first part is "7",
    // the second is empty and leaves index[1] at 0, and the third is "9", giving 7, 0, 9.
    index[0] = index[1] = index[2] = 0;
    size_t at = 0;
    for (int k = 0; k < 3; k++)
    {
        size_t slash = word.find('/', at);
        std::string part = word.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!part.empty())
            index[k] = (GLuint)strtoul(part.c_str(), nullptr, 10);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
}

// c holds vertex, texcoord and normal in the order parsecorner writes them.
void setcorner(_KROtriangle* t, int i, const GLuint* c)
{
    t->vertexidx[i] = c[0];
    t->texcoordidx[i] = c[1];
    t->normalidx[i] = c[2];
}
} // namespace

// Reads OBJ-style lines into vectors first and copies them into a model at the end, when the sizes
// are known. The input is not checked: "v" and "vn" need at least three numbers, "vt" two, and "e"
// must follow an "f". Lines with other keywords are skipped.
_KROmodel* fullbyhand(const std::string& text)
{
    // The first three begin with a zero entry for the unused index 0. Colours and weights stay
    // empty until a vertex brings one, which is how the end of the function knows whether the
    // model has them.
    std::vector<GLfloat> vertices(3, 0.0f), normals(3, 0.0f), texcoords(2, 0.0f), colors, weights;
    std::vector<_KROtriangle> triangles;
    // The arrays that begin with 0 hold boundaries: element i runs from entry i up to entry i + 1,
    // and the number of elements is the size less 1.
    std::vector<GLuint> facetriangles = {0}, polygonfaces, polygonstart = {0}, polygoncorners;
    std::vector<GLuint> linestart = {0}, linecorners, pointstart = {0}, points;
    // Material 0 is "default", in force until the first usemtl.
    std::vector<std::string> objects, groupsets, materials = {"default"};
    std::vector<_KROstretch> stretches;
    std::vector<std::string> groupnames; // in creation order
    std::vector<GLuint> groupmaterials;
    std::vector<std::vector<GLuint>> grouptriangles;
    std::vector<size_t> stretchgroups;
    std::vector<GLuint> lastcorners; // the last face's, for an "e" line
    _KROstretch current = {0, 0, 0, 0, 0, 0, 0, nullptr};
    bool open = false; // whether the state in force has a stretch yet

    // An element opens a stretch for the state in force, unless one is open.
    auto element = [&]()
    {
        if (open)
            return;
        // A group belongs to one pair of group set and material: "g a b" with "usemtl red" gives
        // "a b@red", and before any g or usemtl it is "default@default". Coming back to an earlier
        // pair opens a new stretch but finds the old group again.
        std::string name = (current.groups ? groupsets[current.groups - 1] : std::string("default")) + "@" + materials[current.material];
        size_t g = 0;
        while (g < groupnames.size() && groupnames[g] != name)
            g++;
        if (g == groupnames.size())
        {
            groupnames.push_back(name);
            groupmaterials.push_back(current.material);
            grouptriangles.push_back({});
        }
        current.face = (GLuint)(facetriangles.size() - 1);
        current.line = (GLuint)(linestart.size() - 1);
        current.point = (GLuint)(pointstart.size() - 1);
        stretches.push_back(current);
        stretchgroups.push_back(g);
        open = true;
    };
    auto change = [&](GLuint* field, GLuint value)
    {
        // Setting the value already in force keeps the stretch open, so a repeated usemtl doesn't
        // split it. Changing away and back does close it, even with no element in between. A state
        // that no element follows leaves no stretch.
        if (*field != value)
            open = false;
        *field = value;
    };

    std::istringstream input(text);
    std::string line;
    while (std::getline(input, line))
    {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        // The words joined by single spaces, so names that differ only in spacing count as one.
        std::string joined;
        for (const std::string& w : rest)
            joined += (joined.empty() ? "" : " ") + w;
        std::vector<GLfloat> numbers;
        // Words that aren't plain numbers, such as "1/2/3", are converted too; the keywords that
        // use them go back to rest instead.
        for (const std::string& w : rest)
            numbers.push_back(strtof(w.c_str(), nullptr));

        if (keyword == "v")
        {
            // The number the new vertex will get, taken before the insert and counting the spare
            // entry.
            GLuint i = (GLuint)(vertices.size() / 3);
            vertices.insert(vertices.end(), numbers.begin(), numbers.begin() + 3);
            // A fourth number alone is a weight, and six or more numbers carry a colour in the
            // fourth to sixth.
            bool weight = numbers.size() == 4, colour = numbers.size() >= 6;
            // The first weight fills in 1 for the spare entry and the vertices before it. If
            // vertex 3 is the first with a weight, i is 3, entries 0 to 2 become 1 and its own
            // lands in entry 3. Colours work the same way with three floats each.
            if (weight && weights.empty())
                weights.assign(i, 1.0f);
            if (colour && colors.empty())
                colors.assign(3 * (size_t)i, 1.0f);
            // Once begun, the array grows with each vertex, given a weight or not, or the later
            // entries would slip out of step with the vertices.
            if (!weights.empty())
                weights.push_back(weight ? numbers[3] : 1.0f);
            if (!colors.empty())
                for (int k = 0; k < 3; k++)
                    colors.push_back(colour ? numbers[3 + k] : 1.0f);
        }
        else if (keyword == "vt")
            texcoords.insert(texcoords.end(), numbers.begin(), numbers.begin() + 2);
        else if (keyword == "vn")
            normals.insert(normals.end(), numbers.begin(), numbers.begin() + 3);
        else if (keyword == "f")
        {
            element();
            lastcorners.assign(3 * rest.size(), 0);
            for (size_t k = 0; k < rest.size(); k++)
                parsecorner(rest[k], &lastcorners[3 * k]);
            // Cuts the face into a fan around its first corner, n - 2 triangles for n corners: a
            // quad gives 0 1 2 and 0 2 3. A face with fewer than three corners gives none but
            // still counts as a face.
            for (size_t k = 1; k + 1 < rest.size(); k++)
            {
                _KROtriangle t = {};
                setcorner(&t, 0, &lastcorners[0]);
                setcorner(&t, 1, &lastcorners[3 * k]);
                setcorner(&t, 2, &lastcorners[3 * (k + 1)]);
                // element has just made sure that the last stretch is the one in force, so its
                // group is the one to take the triangle.
                grouptriangles[stretchgroups.back()].push_back((GLuint)triangles.size());
                triangles.push_back(t);
            }
            facetriangles.push_back((GLuint)triangles.size());
        }
        else if (keyword == "e")
        {
            // The boundaries number one more than the faces, so the last face is the size less 2.
            GLuint face = (GLuint)(facetriangles.size() - 2);
            // Overwrites the fan of the last face with the cut given here, as corner positions
            // counted from 0. After a quad, "e 0 1 3 1 2 3" turns 0 1 2 and 0 2 3 into those two
            // triangles. No triangle is added, so the line may not name more than the face has.
            for (size_t j = 0; 3 * j + 2 < rest.size(); j++)
                for (int i = 0; i < 3; i++)
                {
                    GLuint at = (GLuint)numbers[3 * j + i];
                    setcorner(&triangles[facetriangles[face] + j], i, &lastcorners[3 * at]);
                    polygoncorners.push_back(at);
                }
            polygonfaces.push_back(face);
            polygonstart.push_back((GLuint)polygoncorners.size());
        }
        else if (keyword == "l")
        {
            element();
            for (const std::string& w : rest)
            {
                GLuint c[3];
                parsecorner(w, c);
                linecorners.push_back(c[0]);
                linecorners.push_back(c[1]);
            }
            // Corners are stored as pairs of vertex and texcoord, hence the half: "l 1/4 2/5"
            // stores 1 4 2 5 and ends at 2.
            linestart.push_back((GLuint)(linecorners.size() / 2));
        }
        else if (keyword == "p")
        {
            element();
            for (GLfloat v : numbers)
                points.push_back((GLuint)v);
            pointstart.push_back((GLuint)points.size());
        }
        else if (keyword == "o")
            change(&current.object, joined.empty() ? 0 : numberof(&objects, joined));
        else if (keyword == "g")
            change(&current.groups, numberof(&groupsets, joined));
        else if (keyword == "usemtl")
        {
            // Materials are numbered from 0, with "default" already in place, so numberof, which
            // counts from 1, doesn't fit here.
            GLuint m = 0;
            while (m < materials.size() && materials[m] != joined)
                m++;
            if (m == materials.size())
                materials.push_back(joined);
            change(&current.material, m);
        }
        else if (keyword == "s")
            change(&current.smoothing, joined == "off" ? 0 : (GLuint)strtoul(joined.c_str(), nullptr, 10));
    }

    _KROmodel* model = baremodel("hand.obj");
    model->vertexcount = (GLuint)(vertices.size() / 3 - 1);
    model->vertices = copyout(vertices);
    // More than the spare entry alone. Otherwise the count stays 0 and the pointer null, as
    // baremodel left them.
    if (normals.size() > 3)
    {
        model->normalcount = (GLuint)(normals.size() / 3 - 1);
        model->normals = copyout(normals);
    }
    if (texcoords.size() > 2)
    {
        model->texcoordcount = (GLuint)(texcoords.size() / 2 - 1);
        model->texcoords = copyout(texcoords);
    }
    model->trianglecount = (GLuint)triangles.size();
    model->triangles = copyout(triangles);
    std::vector<const char*> names;
    for (const std::string& m : materials)
        names.push_back(m.c_str());
    model->materialcount = (GLuint)names.size();
    model->materials = (_KROmaterial*)malloc(names.size() * sizeof(_KROmaterial));
    for (size_t m = 0; m < names.size(); m++)
    {
        model->materials[m] = kroDefaultMaterial;
        model->materials[m].name = strdup(names[m]);
    }
    // Kept in creation order, the order stretchgroups counts in, so the stretches can find their
    // groups below.
    std::vector<_KROgroup*> made;
    for (size_t g = 0; g < groupnames.size(); g++)
    {
        _KROgroup* group = kroAddGroup(model, groupnames[g].c_str());
        group->trianglecount = (GLuint)grouptriangles[g].size();
        group->triangleidx = copyout(grouptriangles[g]);
        group->material = groupmaterials[g];
        made.push_back(group);
    }

    _KROfull* full = (_KROfull*)calloc(1, sizeof(_KROfull));
    full->facecount = (GLuint)(facetriangles.size() - 1);
    // True while each face has exactly one triangle. Face f is then triangle f and facetriangles
    // stays null; a triangle followed by a quad gives 0 1 3, which is kept.
    bool fans = true;
    for (size_t f = 0; f < full->facecount; f++)
        fans = fans && facetriangles[f + 1] - facetriangles[f] == 1;
    if (!fans)
        full->facetriangles = copyout(facetriangles);
    full->polygoncount = (GLuint)polygonfaces.size();
    // These three are non-null even without polygons, whereas the line and point arrays stay null
    // when there are none. expectsamefull sees that difference.
    full->polygonfaces = copyout(polygonfaces);
    full->polygonstart = copyout(polygonstart);
    full->polygoncorners = copyout(polygoncorners);
    full->linecount = (GLuint)(linestart.size() - 1);
    if (full->linecount)
    {
        full->linestart = copyout(linestart);
        full->linecorners = copyout(linecorners);
    }
    full->pointcount = (GLuint)(pointstart.size() - 1);
    if (full->pointcount)
    {
        full->pointstart = copyout(pointstart);
        full->points = copyout(points);
    }
    // Both hold the spare entry 0 already: they were begun with one entry for every vertex before.
    if (!colors.empty())
        full->colors = copyout(colors);
    if (!weights.empty())
        full->weights = copyout(weights);
    full->objectcount = (GLuint)objects.size();
    full->objects = copynames(objects);
    full->groupsetcount = (GLuint)groupsets.size();
    full->groupsets = copynames(groupsets);
    // The group pointers can be set only now that the groups exist, and must be set before the
    // stretches are copied out.
    for (size_t i = 0; i < stretches.size(); i++)
        stretches[i].group = made[stretchgroups[i]];
    full->stretchcount = (GLuint)stretches.size();
    full->stretches = copyout(stretches);
    model->full = full;
    return model;
}

// Writes a face's corners the way an "f" line gives them, the reverse of parsecorner: 7 4 0
// becomes "7/4" and 7 0 9 becomes "7//9". The text covers at most the first 1024 corners, and
// whole is passed straight on to kroFaceCorners.
std::string facetext(_KROmodel* model, GLuint face, bool* whole)
{
    std::vector<GLuint> corners(3 * 1024);
    GLuint n = kroFaceCorners(model, face, corners.data(), 1024, whole);
    std::string text;
    for (GLuint q = 0; q < n && q < 1024; q++)
    {
        const GLuint* c = &corners[3 * q];
        text += (q ? " " : "") + std::to_string(c[0]);
        if (c[1] || c[2])
            text += "/" + (c[1] ? std::to_string(c[1]) : std::string()) + (c[2] ? "/" + std::to_string(c[2]) : std::string());
    }
    return text;
}

// ---- Comparing models ------------------------------------------------------------------------------------

void expectbits(const GLfloat* got, const GLfloat* want, size_t count, const char* what)
{
    // With nothing to compare, null pointers are fine.
    if (count == 0)
        return;
    ASSERT_TRUE(got && want) << what;
    for (size_t i = 0; i < count; i++)
        if (memcmp(&got[i], &want[i], sizeof(GLfloat)) != 0)
        {
            ADD_FAILURE() << what << "[" << i << "]: " << got[i] << " against " << want[i];
            return;
        }
}

namespace
{
template <typename T>
void expectsamearray(const T* got, const T* want, size_t count, const char* what)
{
    // Both must be null or neither, even when count is 0.
    ASSERT_EQ(!got, !want) << what;
    if (want && count)
    {
        EXPECT_EQ(memcmp(got, want, count * sizeof(T)), 0) << what;
    }
}

// The names, each null or the same text.
void expectsamenames(char** got, char** want, size_t count, const char* what)
{
    ASSERT_EQ(!got, !want) << what;
    for (size_t i = 0; want && i < count; i++)
    {
        ASSERT_EQ(!got[i], !want[i]) << what << " " << i;
        if (want[i])
        {
            EXPECT_STREQ(got[i], want[i]) << what << " " << i;
        }
    }
}

// What expectsamemodel compares; the triangle array only with triangles.
void expectsameparts(_KROmodel* got, _KROmodel* want, bool triangles)
{
    ASSERT_TRUE(got && want);
    // The counts are settled first, as the loops and lengths below rely on them holding for both
    // models.
    ASSERT_EQ(got->vertexcount, want->vertexcount);
    ASSERT_EQ(got->normalcount, want->normalcount);
    ASSERT_EQ(got->texcoordcount, want->texcoordcount);
    ASSERT_EQ(got->trianglecount, want->trianglecount);
    // Starts at vertex 1, so whatever lies in the spare entry doesn't matter.
    expectbits(got->vertices + 3, want->vertices + 3, 3 * (size_t)want->vertexcount, "vertex");
    expectbits(got->normals ? got->normals + 3 : nullptr, want->normals ? want->normals + 3 : nullptr, 3 * (size_t)want->normalcount, "normal");
    expectbits(got->texcoords ? got->texcoords + 2 : nullptr, want->texcoords ? want->texcoords + 2 : nullptr, 2 * (size_t)want->texcoordcount, "texcoord");
    if (triangles)
        expectsamearray(got->triangles, want->triangles, want->trianglecount, "triangles");
    ASSERT_EQ(got->groupcount, want->groupcount);
    // The lists are walked in step, so the same groups in another order count as different.
    for (_KROgroup *g = got->groups, *h = want->groups; g && h; g = g->next, h = h->next)
    {
        SCOPED_TRACE(testing::Message() << "group \"" << h->name << "\"");
        EXPECT_STREQ(g->name, h->name);
        EXPECT_EQ(g->material, h->material);
        ASSERT_EQ(g->trianglecount, h->trianglecount);
        expectsamearray(g->triangleidx, h->triangleidx, h->trianglecount, "the group's triangles");
    }
    ASSERT_EQ(got->materialcount, want->materialcount);
    for (GLuint m = 0; m < want->materialcount; m++)
    {
        // The structs can't be compared whole: the name is a pointer, which differs between models
        // even when the text is equal.
        const _KROmaterial &a = got->materials[m], &b = want->materials[m];
        EXPECT_STREQ(a.name, b.name);
        // The colours and the shininess, which lie one after another.
        size_t values = offsetof(_KROmaterial, shininess) + sizeof(GLfloat) - offsetof(_KROmaterial, diffuse);
        EXPECT_EQ(memcmp(a.diffuse, b.diffuse, values), 0) << "material " << m;
    }
}
} // namespace

// The full records are not looked at; expectsamefull does that.
void expectsamemodel(_KROmodel* got, _KROmodel* want)
{
    expectsameparts(got, want, true);
}

// leave is a set of SAME_BUT_ bits. SAME_BUT_TRIANGLES is for models whose faces are cut
// differently: the triangle and polygon arrays are passed over, but the faces must still have the
// same corners. SAME_BUT_LIBRARIES passes over the libraries and the notice count.
void expectsamefull(_KROmodel* got, _KROmodel* want, int leave)
{
    ASSERT_TRUE(got && want);
    ASSERT_TRUE(got->full && want->full);
    bool triangles = !(leave & SAME_BUT_TRIANGLES);
    expectsameparts(got, want, triangles);
    // A failed ASSERT leaves only the function it stands in, so without this check the comparison
    // would go on with counts that don't match.
    if (testing::Test::HasFatalFailure())
        return;
    const _KROfull *a = got->full, *b = want->full;
    ASSERT_EQ(a->facecount, b->facecount);
    if (triangles)
    {
        // Boundary arrays have one entry more than their elements, and the last entry is the
        // length of the array they divide, as used for the polygon corners below.
        expectsamearray(a->facetriangles, b->facetriangles, b->facetriangles ? b->facecount + 1 : 0, "face triangles");
        ASSERT_EQ(a->polygoncount, b->polygoncount);
        expectsamearray(a->polygonfaces, b->polygonfaces, b->polygoncount, "polygon faces");
        expectsamearray(a->polygonstart, b->polygonstart, b->polygonstart ? b->polygoncount + 1 : 0, "polygon starts");
        if (b->polygoncount && b->polygonstart)
            expectsamearray(a->polygoncorners, b->polygoncorners, b->polygonstart[b->polygoncount], "polygon corners");
    }
    for (GLuint f = 0; f < b->facecount; f++)
    {
        bool one = false, two = false;
        // Asks kroFaceCorners for both models, so the faces are compared by the corners they give
        // and not by how they are stored.
        EXPECT_EQ(facetext(got, f, &one), facetext(want, f, &two)) << "face " << f;
        EXPECT_EQ(one, two) << "face " << f;
    }
    ASSERT_EQ(a->linecount, b->linecount);
    expectsamearray(a->linestart, b->linestart, b->linestart ? b->linecount + 1 : 0, "line starts");
    // Twice the last boundary, since a corner is a pair of numbers.
    if (b->linestart)
        expectsamearray(a->linecorners, b->linecorners, 2 * (size_t)b->linestart[b->linecount], "line corners");
    ASSERT_EQ(a->pointcount, b->pointcount);
    expectsamearray(a->pointstart, b->pointstart, b->pointstart ? b->pointcount + 1 : 0, "point starts");
    if (b->pointstart)
        expectsamearray(a->points, b->points, b->pointstart[b->pointcount], "points");
    EXPECT_EQ(!a->colors, !b->colors);
    EXPECT_EQ(!a->weights, !b->weights);
    // Unlike the vertices, colours and weights are compared from the spare entry on, so it has to
    // match as well.
    if (a->colors && b->colors)
        expectbits(a->colors, b->colors, 3 * ((size_t)want->vertexcount + 1), "colour");
    if (a->weights && b->weights)
        expectbits(a->weights, b->weights, (size_t)want->vertexcount + 1, "weight");
    ASSERT_EQ(a->objectcount, b->objectcount);
    // One more than the count, to take in the null entry 0. The libraries and material texts below
    // have no such entry.
    expectsamenames(a->objects, b->objects, b->objectcount + 1, "object");
    ASSERT_EQ(a->groupsetcount, b->groupsetcount);
    expectsamenames(a->groupsets, b->groupsets, b->groupsetcount + 1, "group set");
    ASSERT_EQ(a->stretchcount, b->stretchcount);
    for (GLuint i = 0; i < b->stretchcount; i++)
    {
        SCOPED_TRACE(testing::Message() << "stretch " << i);
        // Compared field by field because group is a pointer into its own model; the group's name
        // stands for it.
        const _KROstretch &p = a->stretches[i], &q = b->stretches[i];
        EXPECT_EQ(p.face, q.face);
        EXPECT_EQ(p.line, q.line);
        EXPECT_EQ(p.point, q.point);
        EXPECT_EQ(p.object, q.object);
        EXPECT_EQ(p.groups, q.groups);
        EXPECT_EQ(p.material, q.material);
        EXPECT_EQ(p.smoothing, q.smoothing);
        ASSERT_EQ(!p.group, !q.group);
        if (q.group)
        {
            EXPECT_STREQ(p.group->name, q.group->name);
        }
    }
    if (!(leave & SAME_BUT_LIBRARIES))
    {
        ASSERT_EQ(a->librarycount, b->librarycount);
        expectsamenames(a->libraries, b->libraries, b->librarycount, "library");
        expectsamenames(a->librarytexts, b->librarytexts, b->librarycount, "library text");
        EXPECT_EQ(a->noticecount, b->noticecount);
    }
    ASSERT_EQ(a->materialtextcount, b->materialtextcount);
    expectsamenames(a->materialtexts, b->materialtexts, b->materialtextcount, "material text");
}

// Copies from the fifo in a child process, because opening a fifo for reading normally waits for a
// writer, and the caller can be that writer. Returns the child's process id, or -1 if fork failed.
// The caller should wait for the child before reading got; exit status 0 means both files opened
// and no write fell short.
int fifocopier(const std::string& fifo, const std::string& got)
{
    pid_t reader = fork();
    if (reader == 0)
    {
        int in = open(fifo.c_str(), O_RDONLY);
        int to = open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        ssize_t n;
        while (in >= 0 && to >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
            if (write(to, buffer, (size_t)n) != n)
                _exit(1);
        // _exit leaves out static destructors and the flushing of stdio buffers inherited from the
        // parent, whose text could otherwise appear twice.
        _exit(in >= 0 && to >= 0 ? 0 : 1);
    }
    return reader;
}

// Makes a pattern matching text from start to end. An "@" stands for a path beginning with "/" and
// running up to a quote at most, useful where the folder changes from run to run; special
// characters are escaped. "@: bad (1)" becomes ^/[^"]*: bad \(1\)$.
std::string exactly(const std::string& text)
{
    std::string re = "^";
    for (char c : text)
    {
        if (c == '@')
            re += "/[^\"]*";
        else
        {
            if (strchr("\\^$.|?*+()[]{}", c))
                re += '\\';
            re += c;
        }
    }
    return re + "$";
}

// The one main of every test program. Death tests re-run the program rather than fork it as it stands,
// which stays safe whatever threads or GL connections the parent holds; set before the command line is
// read, so that --gtest_death_test_style still wins.
int main(int argc, char** argv)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
