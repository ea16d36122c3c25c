// The sample models in data/: read back as the programs read them, held to the promises the generator
// makes (sizes, groups, materials, clean closed outward-facing surfaces), and regenerated to prove that
// data/ is exactly what tools/genmodels writes.
#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef KRO_GENMODELS
#error "KRO_GENMODELS must name the genmodels program"
#endif
#ifndef KRO_DATA
#error "KRO_DATA must name the data folder"
#endif

namespace
{
// Each name is the stem of both an .obj and an .mtl file. The seven stems make the 14 files that
// the generator test expects, so adding or dropping a model here changes that count too.
const char* const models[] = {"soccerball", "fedorix", "f-16", "dolphins", "flowers", "porsche", "rose+vase"};

std::string datapath(const char* name, const char* ext)
{
    // Nothing is put between name and ext, so ext has to bring its own dot.
    return std::string(KRO_DATA) + "/" + name + ext;
}

// Reads a model as the programs do, catching what the reader prints on standard output.
_KROmodel* readmodel(const char* name, std::string* out)
{
    testing::internal::CaptureStdout();
    // The model passes to the caller, who releases it with kroDelete.
    _KROmodel* model = kroReadOBJ(datapath(name, ".obj").c_str());
    *out = testing::internal::GetCapturedStdout();
    return model;
}

// Vertices count from 1: vertex 1 lies at floats 3, 4 and 5, and slot 0 is no vertex. The pointer
// leads into the model's own array, so it must not outlive the model.
GLfloat* vertex(_KROmodel* model, GLuint i)
{
    return &model->vertices[3 * i];
}

// Twice the triangle's area vector, in double.
void areavector(_KROmodel* model, const _KROtriangle& t, double* n)
{
    GLfloat* a = vertex(model, t.vertexidx[0]);
    GLfloat* b = vertex(model, t.vertexidx[1]);
    GLfloat* c = vertex(model, t.vertexidx[2]);
    // The cast makes the subtraction itself run in double. The cross product then points to the
    // side from which the corners run counter-clockwise: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1),
    // whose length 1 is twice the area of 0.5.
    double u[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
    double v[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
}

// Finds the representative of i's set in a union-find forest, where a root is its own parent.
GLuint root(std::vector<GLuint>& parent, GLuint i)
{
    // Each step hangs i on its grandparent, which shortens later walks. With 4 -> 3 -> 2 -> 1, a
    // search from 4 hangs 4 on 2, goes on to 2, then to 1, and stops there.
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}
} // namespace

TEST(SampleModels, SizesGroupsAndMaterials)
{
    for (const char* name : models)
    {
        SCOPED_TRACE(name);
        std::string out;
        _KROmodel* model = readmodel(name, &out);
        EXPECT_EQ(out, "") << "the reader complained";

        EXPECT_GE(model->trianglecount, 1000u);
        EXPECT_LE(model->trianglecount, 40000u);
        // These two are assertions because the lines below read through both pointers.
        ASSERT_NE(model->materials, nullptr);
        ASSERT_NE(model->mtllib, nullptr);
        EXPECT_EQ(std::string(model->mtllib), std::string(name) + ".mtl");

        // Every group but the reader's own "default" holds triangles and a material of the library.
        GLuint total = 0, named = 0;
        // A set, so that a material several groups share is checked once.
        std::set<GLuint> used;
        for (_KROgroup* g = model->groups; g; g = g->next)
        {
            SCOPED_TRACE(g->name);
            total += g->trianglecount;
            if (strcmp(g->name, "default") == 0)
            {
                EXPECT_EQ(g->trianglecount, 0u);
                continue;
            }
            named++;
            EXPECT_GT(g->trianglecount, 0u);
            // Index 0 is the default material, so a named group's index has to lie between 1 and
            // materialcount - 1.
            EXPECT_GT(g->material, 0u) << "drawn with the default material";
            EXPECT_LT(g->material, model->materialcount);
            used.insert(g->material);
        }
        // Compares sums only: a triangle missing from every group, or held by two, shifts the
        // total.
        EXPECT_EQ(total, model->trianglecount);
        EXPECT_GE(named, 2u);

        // Each material in use is lit in colour: an ambient, a diffuse and a specular colour of its own
        // and a highlight that is not flat.
        for (GLuint m : used)
        {
            _KROmaterial* mat = &model->materials[m];
            SCOPED_TRACE(mat->name);
            // Three floats are compared, so a difference in a fourth component alone would not
            // count as a colour of its own.
            EXPECT_NE(memcmp(mat->ambient, mat->diffuse, 3 * sizeof(GLfloat)), 0);
            EXPECT_NE(memcmp(mat->diffuse, mat->specular, 3 * sizeof(GLfloat)), 0);
            EXPECT_GT(mat->specular[0] + mat->specular[1] + mat->specular[2], 0.0f);
            // The upper bound is the largest shininess that OpenGL's fixed-function lighting
            // accepts.
            EXPECT_GT(mat->shininess, 0.0f);
            EXPECT_LE(mat->shininess, 128.0f);
        }
        kroDelete(model);
    }
}

TEST(SampleModels, CleanClosedOutwardSurfaces)
{
    for (const char* name : models)
    {
        SCOPED_TRACE(name);
        std::string out;
        _KROmodel* model = readmodel(name, &out);
        GLuint nv = model->vertexcount, nt = model->trianglecount;

        GLfloat lo[3], hi[3];
        // The box starts at a real vertex. Starting from zeros would stretch it to the origin for
        // a model that lies away from it.
        for (int k = 0; k < 3; k++)
            lo[k] = hi[k] = vertex(model, 1)[k];
        for (GLuint i = 1; i <= nv; i++)
            for (int k = 0; k < 3; k++)
            {
                lo[k] = fminf(lo[k], vertex(model, i)[k]);
                hi[k] = fmaxf(hi[k], vertex(model, i)[k]);
            }
        // The squared diagonal of the box. Areas grow with the square of the size, so measuring
        // slivers against it gives the same verdict at any scale: for a diagonal of 10 the limit
        // on twice the area is 1e-7.
        double size2 = 0.0;
        for (int k = 0; k < 3; k++)
            size2 += (double)(hi[k] - lo[k]) * (hi[k] - lo[k]);

        // No sliver, every corner a vertex of the file, every vertex used.
        std::vector<int> uses(nv + 1, 0);
        int slivers = 0, outside = 0;
        for (GLuint t = 0; t < nt; t++)
        {
            const _KROtriangle& tri = model->triangles[t];
            bool inside = true;
            for (int k = 0; k < 3; k++)
                if (tri.vertexidx[k] < 1 || tri.vertexidx[k] > nv)
                    inside = false;
            // A triangle with a corner out of range is counted and skipped before areavector or
            // uses can index with it.
            if (!inside)
            {
                outside++;
                continue;
            }
            double n[3];
            areavector(model, tri, n);
            if (sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-9 * size2)
                slivers++;
            for (int k = 0; k < 3; k++)
                uses[tri.vertexidx[k]]++;
        }
        // The test ends here on a bad corner, since the steps below index parent and the vertices
        // by corner without checking again.
        ASSERT_EQ(outside, 0);
        EXPECT_EQ(slivers, 0);
        int unused = 0;
        for (GLuint i = 1; i <= nv; i++)
            unused += uses[i] == 0;
        EXPECT_EQ(unused, 0);

        // Closed and consistently wound: every edge is walked once each way.
        std::map<std::pair<GLuint, GLuint>, int> edges;
        // Edges are keyed by direction, the last corner wrapping to the first: triangle 1 2 3 adds
        // 1-2, 2-3 and 3-1, and its neighbour across the first edge must add 2-1.
        for (GLuint t = 0; t < nt; t++)
            for (int k = 0; k < 3; k++)
                edges[{model->triangles[t].vertexidx[k], model->triangles[t].vertexidx[(k + 1) % 3]}]++;
        int open = 0;
        for (const auto& e : edges)
        {
            auto back = edges.find({e.first.second, e.first.first});
            // A hole leaves the opposite direction missing. A neighbour wound the wrong way walks
            // the same direction a second time, and so does a third triangle on one edge.
            if (e.second != 1 || back == edges.end() || back->second != 1)
                open++;
        }
        EXPECT_EQ(open, 0);

        // Outward: each connected piece, wound counter-clockwise seen from outside, encloses a positive
        // volume.
        std::vector<GLuint> parent(nv + 1);
        // Every vertex begins as a piece of its own. Slot 0 is filled only so that vertex numbers
        // index directly.
        for (GLuint i = 0; i <= nv; i++)
            parent[i] = i;
        // Joins the second and third corners to the first, so pieces that touch at a single shared
        // vertex count as one.
        for (GLuint t = 0; t < nt; t++)
            for (int k = 1; k < 3; k++)
                parent[root(parent, model->triangles[t].vertexidx[k])] = root(parent, model->triangles[t].vertexidx[0]);
        std::map<GLuint, double> volume;
        // Adds the signed volume of the tetrahedron from the origin to each triangle. The corners
        // (1,0,0), (0,1,0), (0,0,1) give n = (1,1,1) and 1/6. Over a closed surface the sum does
        // not depend on where the origin lies.
        for (GLuint t = 0; t < nt; t++)
        {
            const _KROtriangle& tri = model->triangles[t];
            GLfloat* a = vertex(model, tri.vertexidx[0]);
            double n[3];
            areavector(model, tri, n);
            volume[root(parent, tri.vertexidx[0])] += (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / 6.0;
        }
        int inward = 0;
        // Volumes are judged piece by piece because a large outward piece would hide a small
        // inward one in a common total. A piece of zero volume fails too.
        for (const auto& v : volume)
            inward += v.second <= 0.0;
        EXPECT_EQ(inward, 0) << "of " << volume.size() << " pieces";
        kroDelete(model);
    }
}

// The programs' load sequence runs without a word and leaves unit facet normals and a normal per corner.
TEST(SampleModels, LoadSequenceIsQuietAndNormalsAreUnit)
{
    for (const char* name : models)
    {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        _KROmodel* model = kroReadOBJ(datapath(name, ".obj").c_str());
        kroUnitize(model);
        kroFacetNormals(model);
        kroVertexNormals(model, 90.0f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        // One facet normal per triangle, counted from 1 as the vertices are.
        ASSERT_EQ(model->facetnormcount, model->trianglecount);
        int bad = 0;
        for (GLuint i = 1; i <= model->facetnormcount; i++)
        {
            GLfloat* n = &model->facetnorms[3 * i];
            double l = sqrt((double)n[0] * n[0] + (double)n[1] * n[1] + (double)n[2] * n[2]);
            // The comparison is negated so that a NaN length, which fails every comparison, counts
            // as bad.
            bad += !(fabs(l - 1.0) < 1e-5);
        }
        EXPECT_EQ(bad, 0);
        bad = 0;
        for (GLuint i = 1; i <= model->normalcount; i++)
        {
            GLfloat* n = &model->normals[3 * i];
            double l = sqrt((double)n[0] * n[0] + (double)n[1] * n[1] + (double)n[2] * n[2]);
            // Ten times looser than for facet normals: a length of 0.99995 passes here but not
            // above.
            bad += !(fabs(l - 1.0) < 1e-4);
        }
        EXPECT_EQ(bad, 0);
        kroDelete(model);
    }
}

// data/ must be exactly what the generator writes today: same files, same bytes.
TEST(SampleModels, GeneratorRewritesDataByteForByte)
{
    std::string dir = testdir();
    // The quotes keep a folder with spaces as one argument. Only standard output is dropped, so
    // the generator's errors still show.
    std::string command = std::string("'") + KRO_GENMODELS + "' '" + dir + "' > /dev/null";
    ASSERT_EQ(system(command.c_str()), 0);

    // Every file the generator made is listed, but only the .obj and .mtl files of data/, so a
    // stray output fails the test while other files kept in data/ do not.
    std::set<std::string> made, committed;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        made.insert(entry.path().filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(KRO_DATA))
        if (entry.path().extension() == ".obj" || entry.path().extension() == ".mtl")
            committed.insert(entry.path().filename().string());
    EXPECT_EQ(made, committed);
    EXPECT_EQ(made.size(), 14u);

    for (const char* name : models)
        for (const char* ext : {".obj", ".mtl"})
        {
            SCOPED_TRACE(std::string(name) + ext);
            std::string fresh = readfile(dir + "/" + name + ext);
            std::string kept = readfile(datapath(name, ext));
            // Two empty strings would compare equal, so emptiness is ruled out first.
            EXPECT_FALSE(fresh.empty());
            EXPECT_TRUE(fresh == kept) << "data/" << name << ext << " differs from what genmodels writes; rerun genmodels data";
        }
}

// Each sample model read fully and written back whole, beside a copy of its library: the tutors read the
// written file as they read the sample, and a full reading of it holds the same faces and stretches.
TEST(SampleModels, FullReadingWrittenReadsAsTheTutorsReadTheSample)
{
    std::string dir = testdir();
    for (const char* name : models)
    {
        SCOPED_TRACE(name);
        char error[512] = "";
        std::string source = datapath(name, ".obj");
        _KROmodel* full = kroReadOBJFull(source.c_str(), source.c_str(), error, sizeof error);
        ASSERT_TRUE(full) << error;
        ASSERT_TRUE(full->mtllib);
        EXPECT_EQ(full->full->noticecount, 0u);
        // The written file names its library without a folder, so the library has to lie beside it
        // under the same name.
        std::filesystem::copy_file(std::string(KRO_DATA) + "/" + full->mtllib, dir + "/" + full->mtllib,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string written = dir + "/" + name + ".obj";
        int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Normals and texture coordinates are asked for only where the model holds them.
        GLuint mode = KRO_MATERIAL | (full->normals ? KRO_SMOOTH : 0) | (full->texcoords ? KRO_TEXTURE : 0);
        EXPECT_EQ(kroWriteOBJExact(full, fd, mode, full->mtllib), 0);
        close(fd);

        std::string out;
        _KROmodel* tutors = readmodel(name, &out);
        testing::internal::CaptureStdout();
        _KROmodel* back = kroReadOBJ(written.c_str());
        // The reader must print the same for the written file as for the sample, whatever that is.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), out);
        ASSERT_EQ(back->vertexcount, tutors->vertexcount);
        // Compared bit for bit, so every coordinate has to survive the trip through text exactly.
        // The one extra entry is the unused slot 0.
        EXPECT_EQ(memcmp(back->vertices, tutors->vertices, 3 * sizeof(GLfloat) * (tutors->vertexcount + 1)), 0);
        ASSERT_EQ(back->normalcount, tutors->normalcount);
        ASSERT_EQ(back->texcoordcount, tutors->texcoordcount);
        ASSERT_EQ(back->trianglecount, tutors->trianglecount);
        // Triangles count from 0, so there is no extra entry here.
        EXPECT_EQ(memcmp(back->triangles, tutors->triangles, sizeof(_KROtriangle) * tutors->trianglecount), 0);
        ASSERT_EQ(back->groupcount, tutors->groupcount);
        // Walks both lists in step, so the groups must also come in the same order.
        for (_KROgroup *g = tutors->groups, *h = back->groups; g && h; g = g->next, h = h->next)
        {
            EXPECT_STREQ(h->name, g->name);
            // Compared by name, each through its own model's table, because an index means
            // something only within its own table.
            EXPECT_STREQ(back->materials[h->material].name, tutors->materials[g->material].name);
            ASSERT_EQ(h->trianglecount, g->trianglecount);
            EXPECT_EQ(memcmp(h->triangleidx, g->triangleidx, sizeof(GLuint) * g->trianglecount), 0);
        }

        _KROmodel* again = kroReadOBJFull(written.c_str(), written.c_str(), error, sizeof error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->full->facecount, full->full->facecount);
        EXPECT_EQ(again->full->stretchcount, full->full->stretchcount);
        EXPECT_EQ(again->trianglecount, full->trianglecount);
        // Held against the first full reading rather than the tutors' model, so each kind of
        // reading is compared with its own kind.
        EXPECT_EQ(memcmp(again->triangles, full->triangles, sizeof(_KROtriangle) * full->trianglecount), 0);
        kroDelete(again);
        kroDelete(back);
        kroDelete(tutors);
        kroDelete(full);
    }
}
