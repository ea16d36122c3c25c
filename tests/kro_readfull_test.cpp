// The full reading: what it keeps of each kind of statement, how it cuts faces, what it refuses and
// notices, and that it reads alike on any thread count and against its reference reader.
#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/heapcount.h"
#include "tests/readfull_oracle.h"
#include "tests/testutil.h"

namespace
{
const char* const library = "Kd 0.5 0.5 0.5\n"
                            "newmtl red\nKd 1 0 0\nNs 500\nmap_Kd -s 2 2 1 red.ppm\n\n"
                            "newmtl wood dark\r\nKd 0.4 0.2 0\r\nillum 2\r\n"
                            "newmtl stone dark # rough\nKd 0.3 0.3 0.3\nd 0.5\nPr 0.8\n";

// The result of one full reading: the model (null when refused) and the message.
struct Read
{
    _KROmodel* model;
    std::string error;
};

Read readPath(const std::string& path)
{
    char error[512];
    _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
    return {model, error};
}

// Writes text as model.obj in a fresh folder beside the library lib.mtl and reads it fully; a refusal
// fails the test.
_KROmodel* readText(const std::string& text)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    Read r = readPath(testfile(dir, "model.obj", text));
    EXPECT_NE(r.model, nullptr) << r.error;
    return r.model;
}

// The message of a refused file, with "@" for its path.
std::string refusal(const std::string& text)
{
    std::string dir = testdir();
    std::string path = testfile(dir, "bad.obj", text);
    Read r = readPath(path);
    if (r.model)
    {
        kroDelete(r.model);
        return "(read)";
    }
    return r.error.compare(0, path.size(), path) == 0 ? "@" + r.error.substr(path.size()) : r.error;
}

std::vector<GLuint> vertexIndices(_KROmodel* model, GLuint from, GLuint to)
{
    std::vector<GLuint> v;
    for (GLuint t = from; t < to; t++)
        v.insert(v.end(), model->triangles[t].vertexidx, model->triangles[t].vertexidx + 3);
    return v;
}

std::vector<std::string> notices(_KROmodel* model)
{
    std::vector<std::string> n;
    for (GLuint i = 0; i < model->full->noticecount; i++)
        n.push_back(std::to_string(model->full->notices[i].line) + " x" + std::to_string(model->full->notices[i].count) + " " +
                    model->full->notices[i].text);
    return n;
}

std::vector<std::string> groupNames(_KROmodel* model)
{
    std::vector<std::string> names;
    for (_KROgroup* g = model->groups; g; g = g->next)
        names.push_back(std::string(g->name) + "/" + (model->materials ? model->materials[g->material].name : "-"));
    return names;
}

// The area of triangle (a, b, c) as a vector, in double.
void areaVector(const GLfloat* a, const GLfloat* b, const GLfloat* c, double* n)
{
    double u[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
    double v[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
    n[0] = (u[1] * v[2] - u[2] * v[1]) / 2;
    n[1] = (u[2] * v[0] - u[0] * v[2]) / 2;
    n[2] = (u[0] * v[1] - u[1] * v[0]) / 2;
}

double length(const double* n)
{
    return sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}
} // namespace

// ---- Items ------------------------------------------------------------------------------------------------

TEST(ReadFull, EmptyFileGivesAnEmptyRecordAndTheDefaultGroup)
{
    _KROmodel* model = readText("");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(model->vertexcount, 0u);
    EXPECT_NE(model->vertices, nullptr);
    EXPECT_NE(model->triangles, nullptr);
    EXPECT_EQ(model->materials, nullptr);
    EXPECT_EQ(model->mtllib, nullptr);
    EXPECT_EQ(full->facecount, 0u);
    EXPECT_EQ(full->facetriangles, nullptr);
    EXPECT_EQ(full->linestart, nullptr);
    EXPECT_EQ(full->pointstart, nullptr);
    EXPECT_EQ(full->colors, nullptr);
    EXPECT_EQ(full->weights, nullptr);
    EXPECT_EQ(full->stretchcount, 0u);
    EXPECT_EQ(full->objects[0], nullptr);
    EXPECT_EQ(full->groupsets[0], nullptr);
    EXPECT_EQ(groupNames(model), std::vector<std::string>({"default/-"}));
    kroDelete(model);
}

// Each way of writing a vertex: positions, a weight, colours with or without alpha. A vertex that gives
// no colour (or weight) holds 1, once any vertex gives one.
TEST(ReadFull, VerticesKeepWeightsAndColours)
{
    _KROmodel* model = readText("v 1 2 3\nv 4 5 6 0.5\nv 7 8 9 0.1 0.2 0.3\nv 0 0 0 1 0 0 0.25\nv -1 -2 -3 1 1 0 1\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(model->vertexcount, 5u);
    const GLfloat positions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, -1, -2, -3};
    const GLfloat colours[] = {1, 1, 1, 1, 1, 1, 0.1f, 0.2f, 0.3f, 1, 0, 0, 1, 1, 0};
    const GLfloat weights[] = {1, 0.5f, 1, 1, 1};
    ASSERT_NE(full->colors, nullptr);
    ASSERT_NE(full->weights, nullptr);
    for (int i = 0; i < 15; i++)
    {
        EXPECT_EQ(model->vertices[3 + i], positions[i]) << i;
        EXPECT_EQ(full->colors[3 + i], colours[i]) << i;
    }
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(full->weights[1 + i], weights[i]) << i;
    // The alpha that is not 1 is not kept: said once, counted.
    EXPECT_EQ(notices(model), std::vector<std::string>({"4 x1 vertex colour alpha (v x y z r g b a: a not kept)"}));
    kroDelete(model);
}

TEST(ReadFull, TextureCoordinatesAndNormals)
{
    _KROmodel* model = readText("vt 0.5\nvt 0.25 0.75\nvt 1 0 0\nvt 1 1 0.5\nvn 0 0 1\n");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->texcoordcount, 4u);
    const GLfloat texcoords[] = {0.5f, 0, 0.25f, 0.75f, 1, 0, 1, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(model->texcoords[2 + i], texcoords[i]) << i;
    ASSERT_EQ(model->normalcount, 1u);
    EXPECT_EQ(model->normals[5], 1.0f);
    EXPECT_EQ(model->full->colors, nullptr);
    EXPECT_EQ(notices(model), std::vector<std::string>({"4 x1 third texture coordinate (vt u v w: w not kept)"}));
    kroDelete(model);
}

// ---- Faces ------------------------------------------------------------------------------------------------

// Every form of corner, mixed within a face as written; negative indices count back from the items
// read so far; a convex face keeps its fan, and every face remembers where its triangles begin.
TEST(ReadFull, FacesKeepTheirCornersAsWritten)
{
    _KROmodel* model = readText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\n"
                                "f 1/1 2 3//1\nf 1/1/1 2/2/1 3/1/1 4/2/1\nf -4 -3 -2 -1\nf 4 3 2\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(full->facecount, 4u);
    ASSERT_NE(full->facetriangles, nullptr);
    EXPECT_EQ(std::vector<GLuint>(full->facetriangles, full->facetriangles + 5), std::vector<GLuint>({0, 1, 3, 5, 6}));
    EXPECT_EQ(full->polygoncount, 0u);
    ASSERT_EQ(model->trianglecount, 6u);
    _KROtriangle* t = model->triangles;
    // Corners keep what they give and nothing more: only the first has a texture coordinate.
    EXPECT_EQ(std::vector<GLuint>(t[0].texcoordidx, t[0].texcoordidx + 3), std::vector<GLuint>({1, 0, 0}));
    EXPECT_EQ(std::vector<GLuint>(t[0].normalidx, t[0].normalidx + 3), std::vector<GLuint>({0, 0, 1}));
    EXPECT_EQ(vertexIndices(model, 1, 6), std::vector<GLuint>({1, 2, 3, 1, 3, 4, 1, 2, 3, 1, 3, 4, 4, 3, 2}));
    EXPECT_EQ(std::vector<GLuint>(t[2].texcoordidx, t[2].texcoordidx + 3), std::vector<GLuint>({1, 1, 2}));
    kroDelete(model);
}

// A file of triangles alone has no face table: face f is triangle f.
TEST(ReadFull, TrianglesAloneNeedNoFaceTable)
{
    _KROmodel* model = readText("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf 3 2 1\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->full->facecount, 2u);
    EXPECT_EQ(model->full->facetriangles, nullptr);
    kroDelete(model);
}

// Concave faces in their planes, tilted and not: the fan where it covers the face, ear clipping
// otherwise; the triangles turn as the face does and their areas add up to the face's, and the corner
// map names each of the face's corners by its place.
TEST(ReadFull, ConcaveFacesAreCutSoThatTheAreaIsThePolygons)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<float>> corners; // x, y in the face's plane
        bool fan;
    } cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"dart, reflex corner last", {{0, 0}, {2, 1}, {0, 2}, {0.5f, 1}}, false},
        {"dart, reflex corner first", {{0.5f, 1}, {0, 0}, {2, 1}, {0, 2}}, true},
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, true},
        {"L from its far corner", {{2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}, false},
        {"U with a corner on an edge", {{0, 0}, {1, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, false},
        {"star", {{1, 0}, {0.3f, 0.3f}, {0, 1}, {-0.3f, 0.3f}, {-1, 0}, {-0.3f, -0.3f}, {0, -1}, {0.3f, -0.3f}}, false},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, false},
    };
    // The plane: flat, or tilted about both axes and turned the other way round.
    const float tilts[2][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.6f, 0, 0.8f, 0.48f, 0.6f, -0.36f, 0, -0.8f, 0.6f}};
    for (const auto& c : cases)
        for (int tilt = 0; tilt < 2; tilt++)
            for (int reversed = 0; reversed < 2; reversed++)
            {
                SCOPED_TRACE(testing::Message() << c.name << (tilt ? ", tilted" : "") << (reversed ? ", reversed" : ""));
                std::string text;
                size_t n = c.corners.size();
                for (size_t k = 0; k < n; k++)
                {
                    const std::vector<float>& p = c.corners[reversed ? n - 1 - k : k];
                    const float* m = tilts[tilt];
                    text += "v " + std::to_string(m[0] * p[0] + m[1] * p[1]) + " " + std::to_string(m[3] * p[0] + m[4] * p[1]) + " " +
                            std::to_string(m[6] * p[0] + m[7] * p[1]) + "\n";
                }
                text += "f";
                for (size_t k = 1; k <= n; k++)
                    text += " " + std::to_string(k);
                _KROmodel* model = readText(text + "\n");
                ASSERT_NE(model, nullptr);
                _KROfull* full = model->full;
                ASSERT_EQ(model->trianglecount, n - 2);
                if (!reversed)
                {
                    EXPECT_EQ(full->polygoncount, c.fan ? 0u : 1u);
                }

                // The face's area vector (Newell's) against the triangles'.
                double face[3] = {0, 0, 0};
                for (size_t k = 1; k + 1 < n; k++)
                {
                    double a[3];
                    areaVector(&model->vertices[3], &model->vertices[3 * (k + 1)], &model->vertices[3 * (k + 2)], a);
                    for (int j = 0; j < 3; j++)
                        face[j] += a[j];
                }
                double sum = 0;
                for (GLuint t = 0; t < model->trianglecount; t++)
                {
                    const GLuint* v = model->triangles[t].vertexidx;
                    double a[3];
                    areaVector(&model->vertices[3 * v[0]], &model->vertices[3 * v[1]], &model->vertices[3 * v[2]], a);
                    EXPECT_GE(a[0] * face[0] + a[1] * face[1] + a[2] * face[2], -1e-9) << "triangle " << t << " turns against the face";
                    sum += length(a);
                }
                EXPECT_NEAR(sum, length(face), 1e-5 * length(face));

                // The corner map, where there is one, gives the triangles' corners by their places.
                if (full->polygoncount)
                {
                    ASSERT_EQ(full->polygoncount, 1u);
                    EXPECT_EQ(full->polygonfaces[0], 0u);
                    ASSERT_EQ(full->polygonstart[1] - full->polygonstart[0], 3 * (n - 2));
                    std::set<GLuint> used;
                    for (GLuint k = 0; k < 3 * (n - 2); k++)
                    {
                        GLuint place = full->polygoncorners[full->polygonstart[0] + k];
                        ASSERT_LT(place, n);
                        EXPECT_EQ(model->triangles[k / 3].vertexidx[k % 3], place + 1);
                        used.insert(place);
                    }
                    EXPECT_EQ(used.size(), n);
                }
                else
                    EXPECT_EQ(vertexIndices(model, 0, 1), std::vector<GLuint>({1, 2, 3}));
                kroDelete(model);
            }
}

// A face that crosses itself, and one with no area, keep their fans: ear clipping cannot cut them.
TEST(ReadFull, FacesEarClippingCannotCutKeepTheirFans)
{
    const char* const texts[] = {"v 0 3 0\nv 4 0 0\nv 0 0 0\nv 0 4 0\nv 3 2 0\nv 4 4 0\nf 1 2 3 4 5 6\n",
                                 "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3 4\n", "v 0 0 0\nf 1 1 1 1 1\n"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        _KROmodel* model = readText(text);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->full->polygoncount, 0u);
        EXPECT_EQ(model->triangles[1].vertexidx[0], model->triangles[0].vertexidx[0]);
        kroDelete(model);
        // Over chunks too, where the faces are judged and cut after the whole file is read.
        std::string dir = testdir();
        std::string path = testfile(dir, "uncut.obj", "# long enough to be read over chunks of 16 bytes each\n" + std::string(text));
        kroSetThreads(3);
        kroFullChunkBytes = 16;
        unsigned long before = kroFullChunkedReads;
        expectFullReadAsOracle(path);
        EXPECT_GT(kroFullChunkedReads, before);
        kroFullChunkBytes = (size_t)1 << 20;
        kroSetThreads(0);
    }
}

// Faces of many corners: stars of 300 and of 1500 (cut over chunks in the later of the two steps), cut;
// one of 5000, too many to cut, which keeps its fan with a notice of its line; all alike in the one pass
// and over chunks.
TEST(ReadFull, LargeFacesAreCutUpToALimit)
{
    for (int corners : {300, 1500, 5000})
    {
        SCOPED_TRACE(testing::Message() << corners << " corners");
        std::string text = "# a star\n";
        for (int k = 0; k < corners; k++)
        {
            double a = 6.283185307179586 * k / corners, r = k & 1 ? 0.5 : 1.0;
            text += "v " + std::to_string(r * cos(a)) + " " + std::to_string(r * sin(a)) + " 0\n";
        }
        text += "f";
        for (int k = 1; k <= corners; k++)
            text += " " + std::to_string(k);
        std::string dir = testdir();
        std::string path = testfile(dir, "star.obj", text + "\n");
        expectFullReadAsOracle(path);
        Read r = readPath(path);
        ASSERT_NE(r.model, nullptr) << r.error;
        EXPECT_EQ(r.model->trianglecount, (GLuint)corners - 2);
        EXPECT_EQ(r.model->full->polygoncount, corners <= 4096 ? 1u : 0u);
        if (corners > 4096)
        {
            EXPECT_EQ(notices(r.model), std::vector<std::string>({std::to_string(corners + 2) + " x1 concave face of more than 4096 corners (kept as its fan)"}));
        }
        kroDelete(r.model);
        kroSetThreads(3);
        kroFullChunkBytes = 64;
        expectFullReadAsOracle(path);
        kroFullChunkBytes = (size_t)1 << 20;
        kroSetThreads(0);
    }
}

// ---- Lines, points, names ----------------------------------------------------------------------------------

TEST(ReadFull, LinesAndPointsKeepTheirCorners)
{
    _KROmodel* model = readText("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 1\nl 1 2/2 3\nl -1/1 -2\np 1 2 3\np 3\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(full->linecount, 2u);
    EXPECT_EQ(std::vector<GLuint>(full->linestart, full->linestart + 3), std::vector<GLuint>({0, 3, 5}));
    EXPECT_EQ(std::vector<GLuint>(full->linecorners, full->linecorners + 10), std::vector<GLuint>({1, 0, 2, 2, 3, 0, 3, 1, 2, 0}));
    ASSERT_EQ(full->pointcount, 2u);
    EXPECT_EQ(std::vector<GLuint>(full->pointstart, full->pointstart + 3), std::vector<GLuint>({0, 3, 4}));
    EXPECT_EQ(std::vector<GLuint>(full->points, full->points + 4), std::vector<GLuint>({1, 2, 3, 3}));
    EXPECT_EQ(model->trianglecount, 0u);
    // The elements lie in one stretch, which names the default group.
    ASSERT_EQ(full->stretchcount, 1u);
    EXPECT_STREQ(full->stretches[0].group->name, "default");
    kroDelete(model);
}

// The file an exporter writes: an object, a material per face, no group. Each run of one material is a
// stretch, and each material the default group set meets gets a group of its own.
TEST(ReadFull, ExporterFileKeepsEachFacesMaterialUnderItsObject)
{
    _KROmodel* model = readText("mtllib lib.mtl\no Cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ns 1\n"
                                "usemtl red\nf 1 2 3 4\nusemtl wood dark\nf 4 3 2 1\nusemtl red\nf 1 2 3\no Floor\nf 1 3 4\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(full->objectcount, 2u);
    EXPECT_STREQ(full->objects[1], "Cube");
    EXPECT_STREQ(full->objects[2], "Floor");
    EXPECT_EQ(full->groupsetcount, 0u);
    ASSERT_EQ(full->stretchcount, 4u);
    const GLuint faces[] = {0, 1, 2, 3}, objects[] = {1, 1, 1, 2}, materials[] = {1, 2, 1, 1};
    for (GLuint s = 0; s < 4; s++)
    {
        EXPECT_EQ(full->stretches[s].face, faces[s]) << s;
        EXPECT_EQ(full->stretches[s].object, objects[s]) << s;
        EXPECT_EQ(full->stretches[s].groups, 0u) << s;
        EXPECT_EQ(full->stretches[s].material, materials[s]) << s;
        EXPECT_EQ(full->stretches[s].smoothing, 1u) << s;
    }
    EXPECT_EQ(groupNames(model), std::vector<std::string>({"default:wood dark/wood dark", "default/red"}));
    _KROgroup* red = kroFindGroup(model, "default");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(std::vector<GLuint>(red->triangleidx, red->triangleidx + red->trianglecount), std::vector<GLuint>({0, 1, 4, 5}));
    kroDelete(model);
}

// A group statement's names make one set, joined by single blanks; "g" alone is the group "default". The
// model's group names stay unique whatever the file's names are.
TEST(ReadFull, GroupSetsNameTheModelsGroupsUniquely)
{
    _KROmodel* model = readText("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\ng  left\t arm  \nf 1 2 3\nusemtl red\nf 1 2 3\n"
                                "g left arm:red\nf 1 2 3\ng\nf 1 2 3\ng left arm # the same set\nf 3 2 1\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(full->groupsetcount, 3u);
    EXPECT_STREQ(full->groupsets[1], "left arm");
    EXPECT_STREQ(full->groupsets[2], "left arm:red");
    EXPECT_STREQ(full->groupsets[3], "default");
    EXPECT_EQ(groupNames(model), std::vector<std::string>({"left arm:red:2/red", "left arm:red/red", "left arm/default", "default/red"}));
    ASSERT_EQ(full->stretchcount, 5u);
    EXPECT_EQ(full->stretches[4].groups, 1u);
    EXPECT_STREQ(full->stretches[4].group->name, "left arm:red");
    kroDelete(model);
}

TEST(ReadFull, SmoothingGroupsAndStretches)
{
    _KROmodel* model = readText("v 0 0 0\nv 1 0 0\nv 1 1 0\ns 4\nf 1 2 3\ns off\nf 1 2 3\ns 0\nf 1 2 3\ns 4294967295\ns 7\nl 1 2\n");
    ASSERT_NE(model, nullptr);
    _KROfull* full = model->full;
    ASSERT_EQ(full->stretchcount, 3u);
    EXPECT_EQ(full->stretches[0].smoothing, 4u);
    EXPECT_EQ(full->stretches[1].smoothing, 0u);
    EXPECT_EQ(full->stretches[1].face, 1u);
    EXPECT_EQ(full->stretches[2].smoothing, 7u);
    EXPECT_EQ(full->stretches[2].face, 3u);
    EXPECT_EQ(full->stretches[2].line, 0u);
    kroDelete(model);
}

// ---- Libraries and materials -------------------------------------------------------------------------------

// Every library of every "mtllib", names with blanks as written, each block's statements as written, and
// the library that cannot be read said with the system's reason.
TEST(ReadFull, EveryLibraryAndEveryStatementOfItsBlocks)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    testfile(dir, "more.mtl", "newmtl glass\nKd 0 0 1\nd 0.2\n");
    std::string absolute = testfile(testdir(), "far.mtl", "newmtl red\nKd 0 1 0\n");
    mkdir((dir + "/folder.mtl").c_str(), 0700);
    std::string text = "mtllib lib.mtl missing.mtl\nmtllib " + absolute + " folder.mtl\nmtllib more.mtl lib.mtl\n"
                                                                          "v 0 0 0\nusemtl wood dark\nf 1 1 1\nusemtl stone dark\nf 1 1 1\nusemtl red\nf 1 1 1\nusemtl ghost\nf 1 1 1\n"
                                                                          "usemtl ghost\nusemtl glass\nf 1 1 1\nusemtl\nf 1 1 1\n";
    Read r = readPath(testfile(dir, "model.obj", text));
    ASSERT_NE(r.model, nullptr) << r.error;
    _KROmodel* model = r.model;
    _KROfull* full = model->full;
    ASSERT_EQ(full->librarycount, 5u);
    const char* names[] = {"lib.mtl", "missing.mtl", absolute.c_str(), "folder.mtl", "more.mtl"};
    const bool read[] = {true, false, true, false, true};
    for (GLuint i = 0; i < 5; i++)
    {
        EXPECT_STREQ(full->libraries[i], names[i]);
        EXPECT_EQ(full->librarytexts[i] != nullptr, read[i]) << names[i];
    }
    EXPECT_STREQ(full->librarytexts[0], library);
    EXPECT_STREQ(model->mtllib, "lib.mtl");
    EXPECT_EQ(notices(model), std::vector<std::string>({"1 x1 can't open material library \"missing.mtl\": No such file or directory",
                                                        "2 x1 can't open material library \"folder.mtl\": Is a directory",
                                                        "11 x2 no library defines material \"ghost\""}));

    // The table: the default material (which the statements ahead of the first block set), every block
    // of every library in order, then the name no library defines.
    ASSERT_EQ(model->materialcount, 7u);
    const char* materials[] = {"default", "red", "wood dark", "stone dark", "red", "glass", "ghost"};
    const GLfloat red[] = {0.5f, 1, 0.4f, 0.3f, 0, 0, 0.8f};
    for (GLuint i = 0; i < 7; i++)
    {
        EXPECT_STREQ(model->materials[i].name, materials[i]);
        EXPECT_EQ(model->materials[i].diffuse[0], red[i]) << materials[i];
    }
    EXPECT_EQ(model->materials[1].shininess, 64.0f);
    ASSERT_EQ(full->materialtextcount, 7u);
    EXPECT_EQ(full->materialtexts[0], nullptr);
    EXPECT_STREQ(full->materialtexts[1], "Kd 1 0 0\nNs 500\nmap_Kd -s 2 2 1 red.ppm\n\n");
    EXPECT_STREQ(full->materialtexts[2], "Kd 0.4 0.2 0\r\nillum 2\r\n");
    EXPECT_STREQ(full->materialtexts[3], "Kd 0.3 0.3 0.3\nd 0.5\nPr 0.8\n");
    EXPECT_EQ(full->materialtexts[6], nullptr);

    // Each selection takes the first entry of its name; "usemtl" alone is the default material.
    const GLuint selected[] = {2, 3, 1, 6, 5, 0};
    ASSERT_EQ(full->stretchcount, 6u);
    for (GLuint s = 0; s < 6; s++)
        EXPECT_EQ(full->stretches[s].material, selected[s]) << s;
    kroDelete(model);
}

TEST(ReadFull, MaterialsAreNullOnlyWithoutLibraryAndSelection)
{
    const struct
    {
        const char* text;
        GLuint materials;
    } cases[] = {{"v 0 0 0\nf 1 1 1\n", 0}, {"usemtl red\nv 0 0 0\nf 1 1 1\n", 2}, {"mtllib nowhere.mtl\n", 1}, {"mtllib lib.mtl\n", 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        _KROmodel* model = readText(c.text);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->materialcount, c.materials);
        EXPECT_EQ(model->materials == nullptr, c.materials == 0);
        kroDelete(model);
    }
}

// ---- Notices and refusals ------------------------------------------------------------------------------------

// What the reading does not keep is counted by kind, with the line of its first use; comments are not
// data and are neither kept nor counted.
TEST(ReadFull, StatementsNotKeptAreCountedByKind)
{
    _KROmodel* model = readText("# made by hand\ncstype bspline\ndeg 3\nv 0 0 0\ncurv 0 1 1 1\ncurv 0 1 1 1\nend\nvp 0.5\n"
                                "lod 2\nmg 1 0.5\nfrobnicate 7\nfrobnicate\n#curv 1\nF 1 1 1\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(notices(model), std::vector<std::string>({"2 x1 free-form geometry (cstype)", "3 x1 free-form geometry (deg)",
                                                        "5 x2 free-form geometry (curv)", "7 x1 free-form geometry (end)",
                                                        "8 x1 free-form geometry (vp)", "9 x1 render attribute (lod)",
                                                        "10 x1 merging group (mg)", "11 x2 unknown statement (frobnicate)",
                                                        "14 x1 unknown statement (F)"}));
    kroDelete(model);
}

// Every misreading of the specified reading is a refusal here, naming the file and the line; so is a file
// that is not model text, once.
TEST(ReadFull, BadInputIsRefusedWithFileAndLine)
{
    const std::string three = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    const struct
    {
        std::string text, message;
    } cases[] = {
        {three + "f 4294967297 2 3\n", "@:4: vertex index 4294967297 does not fit in 32 bits"},
        {three + "f 99999999999999999999 1 2\n", "@:4: vertex index 99999999999999999999 does not fit in 32 bits"},
        {three + "f 1 2\n", "@:4: a face takes at least 3 corners, not 2"},
        {three + "f 1 2 4\n", "@:4: vertex index 4 reaches no vertex (the file has 3)"},
        {three + "f 1 2 -4\n", "@:4: vertex index -4 reaches no vertex (3 before this line)"},
        {three + "f 0 1 2\n", "@:4: vertex index 0 names no vertex (indices count from 1)"},
        {three + "f 1/1 2 3\n", "@:4: texture coordinate index 1 reaches no texture coordinate (the file has 0)"},
        {three + "f 1//1 2//1 3//1\n", "@:4: normal index 1 reaches no normal (the file has 0)"},
        {three + "f 1/ 2 3\n", "@:4: malformed corner \"1/\""},
        {three + "f 1/1/1/1 2 3\n", "@:4: malformed corner \"1/1/1/1\""},
        {three + "l 1\n", "@:4: a line takes at least 2 corners, not 1"},
        {three + "l 1//1 2\n", "@:4: malformed line corner \"1//1\""},
        {three + "p 1/1\n", "@:4: malformed point \"1/1\""},
        {"vn 0 0\n", "@:1: a normal takes 3 numbers, not 2"},
        {"v 1 2\n", "@:1: a vertex takes 3, 4, 6 or 7 numbers, not 2"},
        {"v 1 2 3 4 5\n", "@:1: a vertex takes 3, 4, 6 or 7 numbers, not 5"},
        {"v 1 2 3 4 5 6 7 8\n", "@:1: too many numbers for a vertex (at most 7)"},
        {"vt\n", "@:1: a texture coordinate takes 1 to 3 numbers, not 0"},
        {"v 3.1+e2 0 0\n", "@:1: malformed number \"3.1+e2\""},
        {"v 1.5.5 0 0\n", "@:1: malformed number \"1.5.5\""},
        {"v 1e 0 0\n", "@:1: malformed number \"1e\""},
        {"v 1 2 3 f 1 2 3\n", "@:1: malformed number \"f\""},
        {"s on\n", "@:1: malformed smoothing group \"on\" (a number or off)"},
        {"s 4294967296\n", "@:1: malformed smoothing group \"4294967296\" (a number or off)"},
        {"P6\n2 1\n255\n\x01\x02\x03\xff\xfe\xfd", "@:4: not an OBJ text file (binary data)"},
        {std::string("v 1 2 3\0\nf 1 1 1\n", 18), "@:1: not an OBJ text file (binary data)"},
        // An index past what the file has is refused where it is, though a later line is bad too.
        {three + "f 1 2 9\ns bad\n", "@:4: vertex index 9 reaches no vertex (the file has 3)"},
        // An index ahead of the items read stands when the file has them: the later line is the fault.
        {"f 1 2 3\ns bad\n" + three, "@:2: malformed smoothing group \"bad\" (a number or off)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal(c.text), c.message);
    }
    // A text that is no model file: so many different unknown statements make no notices.
    std::string prose;
    for (int i = 0; i < 70; i++)
        prose += "word" + std::to_string(i) + " and more\n";
    EXPECT_EQ(refusal(prose), "@:65: not an OBJ file (more than 64 different unknown statements)");
}

TEST(ReadFull, FilesThatCannotBeReadAreRefusedWithTheSystemsReason)
{
    std::string dir = testdir();
    char error[256];
    EXPECT_EQ(kroReadOBJFull((dir + "/none.obj").c_str(), "none.obj", error, sizeof error), nullptr);
    EXPECT_STREQ(error, "none.obj: No such file or directory");
    EXPECT_EQ(kroReadOBJFull(dir.c_str(), "a folder", error, sizeof error), nullptr);
    EXPECT_STREQ(error, "a folder: Is a directory");
    // A message longer than the room is cut, not overrun.
    char small[8];
    EXPECT_EQ(kroReadOBJFull((dir + "/none.obj").c_str(), "none.obj", small, sizeof small), nullptr);
    EXPECT_STREQ(small, "none.ob");
}

// Line ends, tabs, a backslash that joins lines and a mark of the text's encoding change nothing.
TEST(ReadFull, LineEndsTabsAndJoinedLinesReadAlike)
{
    const std::string plain = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng a b\nusemtl red\nf 1 2 3 4\nl 1 2 3\n";
    const std::string texts[] = {
        "mtllib lib.mtl\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\ng a b\r\nusemtl red\r\nf 1 2 3 4\r\nl 1 2 3\r\n",
        "mtllib\tlib.mtl\nv\t0\t0 0\nv 1 0\t0\nv 1 1 0\nv 0 1 0\ng\ta\tb\nusemtl\tred \nf 1\t2 3 4\nl 1 2 3\n",
        "mtllib lib.mtl\nv 0 \\\n 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng a \\\r\nb\nusemtl red\nf 1 2\\\n 3 \\\n4\n\\\nl 1 2 3",
        "\xef\xbb\xbfmtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng a b # the arm\nusemtl red\nf 1 2 3 4 # a quad\nl 1 2 3\n",
    };
    _KROmodel* reference = readText(plain);
    ASSERT_NE(reference, nullptr);
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        _KROmodel* model = readText(text);
        ASSERT_NE(model, nullptr);
        free(model->path);
        model->path = strdup(reference->path);
        expectSameFull(model, reference);
        kroDelete(model);
    }
    kroDelete(reference);
}

// ---- Against the specified reading -------------------------------------------------------------------------

// The sample models, which the tutors read right: the same vertices, normals and triangles, and each
// triangle with the same material.
TEST(ReadFull, SampleModelsGiveTheSpecifiedReadingsModel)
{
    const char* const models[] = {"dolphins", "f-16", "fedorix", "flowers", "porsche", "rose+vase", "soccerball"};
    for (const char* name : models)
    {
        SCOPED_TRACE(name);
        std::string path = std::string(KRO_DATA) + "/" + name + ".obj";
        testing::internal::CaptureStdout();
        _KROmodel* tutors = kroReadOBJ(path.c_str());
        testing::internal::GetCapturedStdout();
        Read r = readPath(path);
        ASSERT_NE(r.model, nullptr) << r.error;
        _KROmodel* full = r.model;
        ASSERT_EQ(full->vertexcount, tutors->vertexcount);
        EXPECT_EQ(memcmp(full->vertices, tutors->vertices, 3 * sizeof(GLfloat) * (tutors->vertexcount + 1)), 0);
        ASSERT_EQ(full->normalcount, tutors->normalcount);
        if (tutors->normals)
        {
            EXPECT_EQ(memcmp(full->normals, tutors->normals, 3 * sizeof(GLfloat) * (tutors->normalcount + 1)), 0);
        }
        ASSERT_EQ(full->trianglecount, tutors->trianglecount);
        EXPECT_EQ(memcmp(full->triangles, tutors->triangles, sizeof(_KROtriangle) * tutors->trianglecount), 0);
        auto materials = [](_KROmodel* m)
        {
            std::vector<std::string> of(m->trianglecount);
            for (_KROgroup* g = m->groups; g; g = g->next)
                for (GLuint i = 0; i < g->trianglecount; i++)
                    of[g->triangleidx[i]] = m->materials ? m->materials[g->material].name : "";
            return of;
        };
        EXPECT_EQ(materials(full), materials(tutors));
        EXPECT_EQ(full->full->noticecount, 0u);
        kroDelete(full);
        kroDelete(tutors);
    }
}

// ---- The reference reader ----------------------------------------------------------------------------------

namespace
{
const char* const handmade[] = {
    "",
    "\n\n \r\n\t\n",
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 4 3 2 1\n",
    "v 0 0 0 1 0 0\nv 1 0 0\nv 1 1 0 0.5\nvt 0 0\nvn 0 0 1\nf 1/1/1 2//1 3/1\nl 1 2 3 1\np 1 2\n",
    "mtllib lib.mtl\no Cube\nusemtl red\nv 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nf 1 2 3 4 5\nusemtl wood dark\nf 5 4 3 2 1\n",
    "g a b\nf 1 2 3\ng\nv 0 0 0\nv 1 0 0\nv 1 1 0\ns 2\nf -3 -2 -1\nusemtl ghost\ns off\nl 1 2\ng a  b\np 3\n",
    "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 9\n",
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 2 3 \\\n 4\nf 1 2 3 # 4\n\\\nf 1 2 3\n# \\\nf 1 2 3\n",
    "curv 1\nvp 1 2\nunknown\nunknown\nV 1 2 3\nv 1 2 3\nvt 1 2 3\nvt 1 2 0\n",
    "mtllib lib.mtl lib.mtl nowhere.mtl\nmtllib nowhere.mtl\nusemtl stone dark\nusemtl stone  dark\n",
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 3\ng x\nf 1 2 99\nusemtl none\nf 1 2 3\n",
    "v 1e5 -2.5E-3 0x1.8p1\nv inf -inf nan\nv 1e 0 0\n",
    // A backslash before the one that joins the lines is a character of the statement.
    "g a\\\\\n\nv 0 0 0\nusemtl b\\\\  \\\n\nf 1 1 1\n",
    "v 0 0 0\nf 1 1 1 \\\\\n\n",
    // Short lines whose line end follows a carriage return: the numbers of the next line are not theirs.
    "v 0\r\n 3 0\n",
    "v 1 2 3\nvt 1\r\n 2\nvn 0 0\v\n1\n",
    // Indices of every length around the eight digits read at once, with leading zeros past ten digits,
    // and a last face too near the text's end for the quick read.
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 0000001 00000002 000000003\nf -00000000001//1 +0000000002//-1 3//00000001\nf 1 2 3",
};
} // namespace

TEST(ReadFullOracle, HandMadeFilesReadAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    for (const char* text : handmade)
    {
        SCOPED_TRACE(text);
        expectFullReadAsOracle(testfile(dir, "case.obj", text));
    }
}

TEST(ReadFullOracle, GeneratedFilesReadAlike)
{
    fullEachGenerated(3000, expectFullReadAsOracle);
}

// ---- Threads ------------------------------------------------------------------------------------------------

namespace
{
// Thread counts with the least chunk each runs with, and the faces of a block of the cutting steps:
// two and three threads, the default, and so many threads that almost every line start becomes a
// boundary.
const struct
{
    int threads;
    size_t chunk, block;
} settings[] = {{2, 1, 1}, {3, 5, 3}, {0, 1, 64}, {64, 1, 2}};

unsigned long chunked = 0;

// Reads path on one thread, then with each setting, and fails unless every read gives the same result
// as the reference reader.
void expectSameOnEveryThreadCount(const std::string& path)
{
    OracleFull oracle = oracleReadFull(path, path);
    unsigned long before = kroFullChunkedReads;
    for (const auto& s : settings)
    {
        SCOPED_TRACE(testing::Message() << s.threads << " threads, chunks from " << s.chunk << " bytes, blocks of " << s.block << " faces");
        kroSetThreads(s.threads);
        kroFullChunkBytes = s.chunk;
        kroFullFaceBlock = s.block;
        char error[512];
        _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
        kroFullChunkBytes = (size_t)1 << 20;
        kroFullFaceBlock = 16384;
        kroSetThreads(0);
        expectSameAsOracle(model, error, oracle);
        if (model)
            kroDelete(model);
    }
    chunked += kroFullChunkedReads - before;
}
} // namespace

TEST(ReadFullThreads, EveryThreadCountReadsAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    chunked = 0;
    for (const char* text : handmade)
    {
        SCOPED_TRACE(text);
        expectSameOnEveryThreadCount(testfile(dir, "case.obj", text));
    }
    fullEachGenerated(400, expectSameOnEveryThreadCount);
    // Most of these files took the chunked way (the rest were refused or too small to cut).
    EXPECT_GT(chunked, 800u);
}

// A file of many faces that name vertices all over it, concave ones among them, and one that names a
// vertex ahead of it, so that the one pass gives it up: cut over many blocks alike on every thread
// count.
TEST(ReadFullThreads, FacesAreCutAlikeOverBlocks)
{
    std::string text = "f 1 2 3 4 5 6\n";
    for (int i = 0; i < 300; i++)
    {
        double a = i * 0.37;
        text += "v " + std::to_string(cos(a)) + " " + std::to_string(sin(a)) + " " + std::to_string(i % 7 * 0.01) + "\n";
    }
    for (int i = 0; i < 600; i++)
    {
        int n = 4 + i % 6;
        text += i % 10 == 0 ? "g part" + std::to_string(i / 10) + "\n" : "";
        text += "f";
        for (int k = 0; k < n; k++)
            text += " " + std::to_string(1 + (i * 7 + k * (k % 2 ? 13 : 5)) % 300);
        text += "\n";
    }
    std::string dir = testdir();
    std::string path = testfile(dir, "faces.obj", text);
    unsigned long once = kroFullOnePassReads;
    expectSameOnEveryThreadCount(path);
    Read r = readPath(path);
    ASSERT_NE(r.model, nullptr) << r.error;
    EXPECT_GT(r.model->full->polygoncount, 100u);
    EXPECT_EQ(kroFullOnePassReads, once);
    kroDelete(r.model);
}

// ---- Awkward input under the sanitizers ---------------------------------------------------------------------

// Every prefix of a fixture with every kind of statement, each its own exact-size file: a clean read or a
// clean refusal (never a sanitizer report), as the reference reader has it.
TEST(ReadFull, EveryPrefixReadsOrRefusesCleanly)
{
    const std::string text = "mtllib lib.mtl\r\no thing\nv 0 0 0 1 0 0\nv 2 0 0\nv 2 2 0 0.5\nv 1 0.5 0\nv 0 2 0\nvt 0.5 0.5 0\n"
                             "vn 0 0 1\ng a  b\nusemtl red\ns 1\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\nf -1 -2 \\\n -3\n"
                             "l 1 2/1\np 1 2\ncurv 1 2\n# done\nfoo\nusemtl wood dark\nf 1//1 2//1 3//1 4//1";
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    for (size_t n = 0; n <= text.size(); n++)
    {
        SCOPED_TRACE(testing::Message() << "the first " << n << " bytes");
        expectFullReadAsOracle(testfile(dir, "prefix.obj", text.substr(0, n)));
        if (testing::Test::HasFailure())
            break;
    }
}

// Every allocation of a read failing in turn: a refusal that says so, with nothing left behind; then the
// read that has all it asks for. In the one pass and in the two rounds (a face ahead of its vertices).
TEST(ReadFull, RunningShortOfMemoryIsARefusalThatReleasesEverything)
{
    const std::string texts[] = {
        "mtllib lib.mtl missing.mtl\no a\nv 0 0 0 1 1 1\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nvt 0 0\nvn 0 0 1\ng x\n"
        "usemtl red\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\nusemtl ghost\nl 1 2\np 1\nfoo\nv 1 \\\n 1 1\n",
        "mtllib lib.mtl\nf 1 2 3 4 5\nv 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0 0.5\nusemtl red\nf 1 2 3\ncurv 1\n",
        // Long enough that the room for cut faces is first asked for at a size guessed from the file; when
        // that fails the read goes on with less.
        "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nf 1 2 3 4 5\nf 2 3 4 5 1\n" + std::string(40000, '#') + "\n",
    };
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    kroSetThreads(1);
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        std::string path = testfile(dir, "short.obj", text);
        OracleFull oracle = oracleReadFull(path, path);
        bool whole = false;
        for (long fail = 1; fail < 1000 && !whole; fail++)
        {
            SCOPED_TRACE(testing::Message() << "allocation " << fail << " fails");
            char error[512];
            heapcountstart();
            kroAllocFailAt = fail;
            _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
            whole = kroAllocFailAt > 0;
            kroAllocFailAt = 0;
            if (whole)
            {
                ASSERT_NE(model, nullptr) << error;
                expectSameAsOracle(model, error, oracle);
                kroDelete(model);
            }
            else if (model)
            {
                // A read that took another way round the failure gives the same model.
                expectSameAsOracle(model, error, oracle);
                kroDelete(model);
            }
            else
                EXPECT_EQ(std::string(error).find(path + ": out of memory ("), 0u) << error;
            EXPECT_EQ(heapcountstop(), 0);
        }
        EXPECT_TRUE(whole);
    }
    kroSetThreads(0);
}
