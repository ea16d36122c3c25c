#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Facet normals given by hand, one per triangle, so that a test controls every dot product.
static void setfacets(_KROmodel* model, const GLfloat* facets)
{
    free(model->facetnorms);
    model->facetnormcount = model->trianglecount;
    model->facetnorms = (GLfloat*)calloc(3 * (model->trianglecount + 1), sizeof(GLfloat));
    memcpy(&model->facetnorms[3], facets, 3 * model->trianglecount * sizeof(GLfloat));
    for (GLuint i = 0; i < model->trianglecount; i++)
        model->triangles[i].facetnormidx = i + 1;
}

static std::vector<GLfloat> normal(_KROmodel* model, GLuint i)
{
    return std::vector<GLfloat>(&model->normals[3 * i], &model->normals[3 * i + 3]);
}

static std::vector<GLuint> normalidx(_KROmodel* model, GLuint t)
{
    return std::vector<GLuint>(model->triangles[t].normalidx, model->triangles[t].normalidx + 3);
}

typedef std::vector<GLfloat> V;
typedef std::vector<GLuint> I;

static const GLfloat square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
static const GLuint squarecorners[6] = {1, 2, 3, 1, 3, 4};

// Two triangles on a right-angled edge: facet normals (0, 0, 1) for triangle 0 and (1, 0, 0) for 1.
static const GLfloat bend[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
static const GLuint bendcorners[6] = {1, 2, 3, 1, 3, 4};

TEST(VertexNormals, FlatSquareSharesOneNormalPerVertex)
{
    _KROmodel* model = testmodel(4, square, 2, squarecorners, 2);
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
    ASSERT_EQ(model->normalcount, 4u);
    for (GLuint i = 1; i <= 4; i++)
        EXPECT_EQ(normal(model, i), V({0, 0, 1})) << "normal " << i;
    EXPECT_EQ(normalidx(model, 0), I({1, 2, 3}));
    EXPECT_EQ(normalidx(model, 1), I({1, 3, 4}));
    kroDelete(model);
}

TEST(VertexNormals, RightAngleStaysHardAtNinetyDegrees)
{
    // The dot product 0 is not above cos(90 degrees) = 6.123234e-17: the reference (triangle 1)
    // keeps its own shared normal and triangle 0 gets a copy of its facet normal at each edge vertex.
    _KROmodel* model = testmodel(4, bend, 2, bendcorners, 2);
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
    ASSERT_EQ(model->normalcount, 6u);
    const V expect[6] = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    for (GLuint i = 1; i <= 6; i++)
        EXPECT_EQ(normal(model, i), expect[i - 1]) << "normal " << i;
    EXPECT_EQ(normalidx(model, 0), I({2, 3, 5}));
    EXPECT_EQ(normalidx(model, 1), I({1, 4, 6}));

    // Just past the right angle the threshold is below 0 and the edge is smoothed.
    kroVertexNormals(model, 91.0f);
    ASSERT_EQ(model->normalcount, 4u);
    GLfloat half = 1.0f / sqrtf(2.0f);
    EXPECT_EQ(half, 0.70710677f);
    EXPECT_EQ(normal(model, 1), V({half, 0, half}));
    EXPECT_EQ(normal(model, 2), V({0, 0, 1}));
    EXPECT_EQ(normal(model, 3), V({half, 0, half}));
    EXPECT_EQ(normal(model, 4), V({1, 0, 0}));
    EXPECT_EQ(normalidx(model, 0), I({1, 2, 3}));
    EXPECT_EQ(normalidx(model, 1), I({1, 3, 4}));
    kroDelete(model);
}

TEST(VertexNormals, ThresholdIsTheDoubleCosineRoundedToFloat)
{
    // Triangle 1 is the reference with (1, 0, 0); triangle 0's normal gives the dot product in the
    // table. Strictly above the threshold joins.
    const struct
    {
        GLfloat angle;
        GLfloat dot;
        bool joins;
    } cases[] = {
        {90, 0, false},
        {90, 1e-17f, false}, // above 0 but below 6.123234e-17
        {90, 1e-16f, true},
        {60, 0.5f, false}, // the threshold is exactly 0.5
        {60, 0.50000006f, true},
        {180, -1, false},
        {180, -0.99999994f, true},
        {0, 1, false}, // nothing exceeds 1: not even the reference joins
    };
    GLfloat coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLuint corners[6] = {1, 2, 3, 1, 2, 3};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, dot " << c.dot);
        _KROmodel* model = testmodel(3, coords, 2, corners, 2);
        GLfloat facets[6] = {c.dot, 0, 0, 1, 0, 0};
        facets[1] = sqrtf(1 - c.dot * c.dot);
        setfacets(model, facets);
        kroVertexNormals(model, c.angle);
        bool reference = c.angle > 0;
        GLuint pervertex = (reference ? 1 : 0) + (c.joins ? 0 : 1) + (reference ? 0 : 1);
        EXPECT_EQ(model->normalcount, 3 * pervertex);
        EXPECT_EQ(model->triangles[0].normalidx[0] == model->triangles[1].normalidx[0], c.joins);
        kroDelete(model);
    }
}

TEST(VertexNormals, AngleZeroGivesEveryCornerItsOwnNormalInListOrder)
{
    _KROmodel* model = testmodel(4, square, 2, squarecorners, 2);
    kroFacetNormals(model);
    kroVertexNormals(model, 0.0f);
    EXPECT_EQ(model->normalcount, 6u);
    // Vertex 1: triangle 1 first, then triangle 0; vertex 2: triangle 0; vertex 3: 1 then 0; vertex 4: 1.
    EXPECT_EQ(normalidx(model, 0), I({2, 3, 5}));
    EXPECT_EQ(normalidx(model, 1), I({1, 4, 6}));
    kroDelete(model);
}

TEST(VertexNormals, CubeCornerSharesOnlyTheReferenceFace)
{
    // Six triangles meet at vertex 1: two on each of three faces. The reference is triangle 5, so the
    // face of triangles 4 and 5 shares a normal; triangles 3 to 0 each get their own copy, in list
    // order, even when two of them lie on one face.
    GLfloat coords[21] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0};
    GLuint corners[18] = {1, 2, 3, 1, 3, 7, 1, 7, 4, 1, 4, 5, 1, 5, 6, 1, 6, 2};
    GLfloat facets[18] = {0, 0, -1, 0, 0, -1, -1, 0, 0, -1, 0, 0, 0, -1, 0, 0, -1, 0};
    _KROmodel* model = testmodel(7, coords, 6, corners, 6);
    setfacets(model, facets);
    kroVertexNormals(model, 90.0f);
    EXPECT_EQ(model->triangles[5].normalidx[0], 1u);
    EXPECT_EQ(model->triangles[4].normalidx[0], 1u);
    EXPECT_EQ(normal(model, 1), V({0, -1, 0}));
    for (GLuint t = 0; t < 4; t++)
        EXPECT_EQ(model->triangles[t].normalidx[0], 5 - t) << "triangle " << t;
    EXPECT_EQ(normal(model, 2), V({-1, 0, 0}));
    EXPECT_EQ(normal(model, 3), V({-1, 0, 0}));
    EXPECT_EQ(normal(model, 4), V({0, 0, -1}));
    EXPECT_EQ(normal(model, 5), V({0, 0, -1}));
    kroDelete(model);
}

TEST(VertexNormals, UnusedVertexIsReportedOnceAndGetsNoNormal)
{
    GLfloat coords[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 5, 5};
    _KROmodel* model = testmodel(5, coords, 2, squarecorners, 2);
    kroFacetNormals(model);
    testing::internal::CaptureStderr();
    kroVertexNormals(model, 90.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kroVertexNormals(): vertex w/o a triangle\n");
    EXPECT_EQ(model->normalcount, 4u);
    kroDelete(model);
}

TEST(VertexNormals, ReplacesNormalsAndIsRepeatable)
{
    _KROmodel* model = testmodel(4, bend, 2, bendcorners, 2);
    // Normal numbers and an array from a file are replaced; the sanitizer build checks the release.
    model->normalcount = 1;
    model->normals = (GLfloat*)calloc(6, sizeof(GLfloat));
    for (int k = 0; k < 3; k++)
        model->triangles[0].normalidx[k] = 1;
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
    std::vector<GLfloat> first(model->normals + 3, model->normals + 3 * (model->normalcount + 1));
    std::vector<GLuint> idx = normalidx(model, 0);
    kroVertexNormals(model, 90.0f);
    EXPECT_EQ(first, std::vector<GLfloat>(model->normals + 3, model->normals + 3 * (model->normalcount + 1)));
    EXPECT_EQ(idx, normalidx(model, 0));
    EXPECT_EQ(idx, I({2, 3, 5}));
    kroDelete(model);
}

TEST(VertexNormals, RepeatedCornersEachGetAValidNormal)
{
    // Triangle 1 names vertex 1 twice, triangle 2 names vertex 3 three times; every corner of every
    // triangle must end with a number of a normal that exists and is finite.
    GLfloat coords[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    GLuint corners[12] = {1, 2, 3, 1, 1, 4, 3, 3, 3, 1, 3, 4};
    for (GLfloat angle : {90.0f, 0.0f, 180.0f})
    {
        SCOPED_TRACE(testing::Message() << angle << " degrees");
        _KROmodel* model = testmodel(4, coords, 4, corners, 4);
        for (GLuint t = 0; t < 4; t++)
            for (int k = 0; k < 3; k++)
                model->triangles[t].normalidx[k] = 999;
        kroFacetNormals(model);
        kroVertexNormals(model, angle);
        for (GLuint t = 0; t < 4; t++)
            for (int k = 0; k < 3; k++)
            {
                GLuint n = model->triangles[t].normalidx[k];
                EXPECT_GE(n, 1u) << "triangle " << t << " corner " << k;
                ASSERT_LE(n, model->normalcount) << "triangle " << t << " corner " << k;
                for (int a = 0; a < 3; a++)
                    EXPECT_TRUE(isfinite(model->normals[3 * n + a]));
            }
        kroDelete(model);
    }
}

TEST(VertexNormals, DegenerateTrianglesBringNoNaNAndDoNotBreakSmoothing)
{
    // Triangle 2 lies on the edge from vertex 1 to vertex 2 and is the highest-numbered triangle at
    // both: its zero facet normal must not become the reference that nothing else matches.
    GLfloat coords[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0, 0};
    GLuint corners[9] = {1, 2, 3, 1, 3, 4, 1, 5, 2};
    _KROmodel* model = testmodel(5, coords, 3, corners, 3);
    kroFacetNormals(model);
    for (GLfloat angle : {90.0f, 180.0f})
    {
        SCOPED_TRACE(testing::Message() << angle << " degrees");
        kroVertexNormals(model, angle);
        for (GLuint i = 3; i < 3 * (model->normalcount + 1); i++)
            EXPECT_TRUE(isfinite(model->normals[i])) << "element " << i;
        EXPECT_EQ(model->triangles[0].normalidx[0], model->triangles[1].normalidx[0]);
        EXPECT_EQ(normal(model, model->triangles[0].normalidx[0]), V({0, 0, 1}));
        EXPECT_EQ(normal(model, model->triangles[0].normalidx[1]), V({0, 0, 1}));
    }

    // Only degenerate triangles at a vertex: zero normals, still no NaN.
    GLfloat line[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    GLuint one[3] = {1, 2, 3};
    _KROmodel* flat = testmodel(3, line, 1, one, 1);
    kroFacetNormals(flat);
    kroVertexNormals(flat, 91.0f);
    for (GLuint i = 3; i < 3 * (flat->normalcount + 1); i++)
        EXPECT_EQ(flat->normals[i], 0.0f);
    kroDelete(flat);
    kroDelete(model);
}

TEST(VertexNormals, CornersOutsideTheModelReadNothingOutside)
{
    // A hand-made model may name vertices or facet normals it does not have.
    GLuint corners[6] = {1, 2, 3, 1, 9, 0};
    _KROmodel* model = testmodel(4, square, 2, corners, 2);
    kroFacetNormals(model);
    model->triangles[1].facetnormidx = 7;
    kroVertexNormals(model, 90.0f);
    EXPECT_EQ(model->triangles[1].normalidx[1], 0u);
    EXPECT_EQ(model->triangles[1].normalidx[2], 0u);
    EXPECT_LE(model->triangles[1].normalidx[0], model->normalcount);
    kroDelete(model);
}

// A model whose corner lists cross every range and block boundary once the seam cuts them small: a fan
// of triangles around vertex 1, interleaved with a ridged strip whose creases split some vertices'
// normals; a degenerate triangle, one that names a vertex twice, corners naming no vertex, a facet normal
// number out of range, and vertices that no triangle names (one in the middle, some at the end).
static _KROmodel* awkwardmodel()
{
    const GLuint fan = 400, strip = 300, lonely = 3;
    const GLuint rim = 2, middle = rim + fan, row = middle + 1;
    const GLuint vertexcount = row + 2 * (strip + 1) - 1 + lonely;
    std::vector<GLfloat> coords(3 * (size_t)vertexcount);
    auto at = [&](GLuint v, GLfloat x, GLfloat y, GLfloat z)
    {
        coords[3 * (v - 1)] = x;
        coords[3 * (v - 1) + 1] = y;
        coords[3 * (v - 1) + 2] = z;
    };
    at(1, 0, 0, 0);
    for (GLuint i = 0; i < fan; i++)
        at(rim + i, cosf(6.2831853f * i / fan), sinf(6.2831853f * i / fan), i % 5 == 0 ? 0.6f : 0.0f);
    at(middle, 9, 9, 9);
    for (GLuint i = 0; i <= strip; i++)
        for (GLuint r = 0; r < 2; r++)
            at(row + 2 * i + r, (GLfloat)i, 10.0f + r, i % 3 == 0 ? 0.8f : 0.0f);
    std::vector<GLuint> corners;
    for (GLuint i = 0; i < fan || i < 2 * strip; i++)
    {
        if (i < fan)
            corners.insert(corners.end(), {1, rim + i, rim + (i + 1) % fan});
        if (i < 2 * strip)
        {
            GLuint a = row + 2 * (i / 2);
            if (i % 2 == 0)
                corners.insert(corners.end(), {a, a + 2, a + 1});
            else
                corners.insert(corners.end(), {a + 1, a + 2, a + 3});
        }
    }
    corners.insert(corners.end(), {rim, rim + 1, rim + 1, rim + 5, 1, rim + 5, 1, 0, vertexcount + 1});
    corners.insert(corners.end(), {row, row, row + 4});
    GLuint trianglecount = (GLuint)(corners.size() / 3);
    return testmodel(vertexcount, coords.data(), trianglecount, corners.data(), trianglecount);
}

// The whole load after the read, in either layout of the corners, with the seam's ranges and any count
// of threads, and the normals array it replaces (none, one with more room than the new normals need, one
// with less): the same to the bit as lists on one thread in one range, messages included.
TEST(VertexNormals, LayoutsRangesAndThreadsGiveTheOneThreadModel)
{
    struct Load
    {
        std::vector<GLfloat> vertices, facets, normals;
        std::vector<GLuint> indices;
        std::string messages;
    };
    auto load = [](int layout, int threads, size_t least, GLfloat angle, GLuint oldnormals)
    {
        _KROmodel* model = awkwardmodel();
        if (oldnormals)
        {
            model->normalcount = oldnormals;
            model->normals = (GLfloat*)calloc(3 * ((size_t)oldnormals + 1), sizeof(GLfloat));
        }
        kroCornerLayout = layout;
        kroSetThreads(threads);
        kroGeometryLeast = least;
        kroUnitize(model);
        kroFacetNormals(model);
        model->triangles[7].facetnormidx = model->facetnormcount + 4;
        testing::internal::CaptureStderr();
        kroVertexNormals(model, angle);
        Load r;
        r.messages = testing::internal::GetCapturedStderr();
        kroGeometryLeast = 0;
        kroSetThreads(0);
        kroCornerLayout = 0;
        r.vertices.assign(model->vertices, model->vertices + 3 * ((size_t)model->vertexcount + 1));
        r.facets.assign(model->facetnorms, model->facetnorms + 3 * ((size_t)model->facetnormcount + 1));
        r.normals.assign(model->normals, model->normals + 3 * ((size_t)model->normalcount + 1));
        for (GLuint t = 0; t < model->trianglecount; t++)
            r.indices.insert(r.indices.end(), {model->triangles[t].facetnormidx, model->triangles[t].normalidx[0],
                                               model->triangles[t].normalidx[1], model->triangles[t].normalidx[2]});
        kroDelete(model);
        return r;
    };
    auto same = [](const std::vector<GLfloat>& a, const std::vector<GLfloat>& b)
    { return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(GLfloat)) == 0; };
    for (GLfloat angle : {90.0f, 30.0f, 0.0f, 180.0f})
    {
        Load one = load(1, 1, 0, angle, 0);
        EXPECT_EQ(one.messages, "kroVertexNormals(): vertex w/o a triangle\n"
                                "kroVertexNormals(): vertex w/o a triangle\n"
                                "kroVertexNormals(): vertex w/o a triangle\n"
                                "kroVertexNormals(): vertex w/o a triangle\n");
        for (int layout : {1, 2})
            for (size_t least : {0, 1, 5})
                for (int threads : {1, 2, 3, 0})
                    for (GLuint oldnormals : {0u, 3u, 5000u})
                    {
                        SCOPED_TRACE(testing::Message() << (layout == 1 ? "lists, " : "buckets, ") << angle << " degrees, ranges of "
                                                        << least << ", " << threads << " threads, " << oldnormals << " normals before");
                        Load many = load(layout, threads, least, angle, oldnormals);
                        EXPECT_TRUE(same(many.vertices, one.vertices));
                        EXPECT_TRUE(same(many.facets, one.facets));
                        EXPECT_TRUE(same(many.normals, one.normals));
                        EXPECT_EQ(many.indices, one.indices);
                        EXPECT_EQ(many.messages, one.messages);
                    }
    }
}

// A wavy grid whose vertices are numbered and whose triangles come in a shuffled order, large enough for
// many blocks of vertices and slices of triangles at their normal sizes, which the seam's small ones do
// not show: every layout and thread count gives the bits of lists on one thread, with creases (30
// degrees) and without (90), and a model allocated beside it is left as it was.
TEST(VertexNormals, LargeShuffledGridGivesTheSameBitsOnEveryPath)
{
    const GLuint side = 380, vertexcount = side * side;
    unsigned state = 7;
    auto next = [&state](GLuint n)
    {
        state = state * 1103515245u + 12345u;
        return (GLuint)(((state >> 8) & 0xffffff) % n);
    };
    std::vector<GLuint> number(vertexcount);
    for (GLuint i = 0; i < vertexcount; i++)
        number[i] = i + 1;
    for (GLuint i = vertexcount - 1; i > 0; i--)
        std::swap(number[i], number[next(i + 1)]);
    std::vector<GLfloat> coords(3 * (size_t)vertexcount);
    for (GLuint y = 0; y < side; y++)
        for (GLuint x = 0; x < side; x++)
        {
            GLfloat* c = &coords[3 * (size_t)(number[y * side + x] - 1)];
            c[0] = (GLfloat)x;
            c[1] = (GLfloat)y;
            c[2] = 2.0f * sinf(0.3f * x) * cosf(0.2f * y);
        }
    std::vector<GLuint> corners;
    for (GLuint y = 0; y + 1 < side; y++)
        for (GLuint x = 0; x + 1 < side; x++)
        {
            GLuint a = number[y * side + x], b = number[y * side + x + 1], c = number[(y + 1) * side + x + 1], d = number[(y + 1) * side + x];
            corners.insert(corners.end(), {a, b, c, a, c, d});
        }
    GLuint trianglecount = (GLuint)(corners.size() / 3);
    for (GLuint t = trianglecount - 1; t > 0; t--)
    {
        GLuint u = next(t + 1);
        for (int k = 0; k < 3; k++)
            std::swap(corners[3 * t + k], corners[3 * u + k]);
    }
    auto load = [&](int layout, int threads, GLfloat angle)
    {
        _KROmodel* model = testmodel(vertexcount, coords.data(), trianglecount, corners.data(), trianglecount);
        kroFacetNormals(model);
        _KROmodel* beside = testmodel(4, square, 2, squarecorners, 2);
        kroFacetNormals(beside);
        kroCornerLayout = layout;
        kroSetThreads(threads);
        kroVertexNormals(model, angle);
        kroSetThreads(0);
        kroCornerLayout = 0;
        std::vector<GLuint> bits(3 * ((size_t)model->normalcount + 1));
        memcpy(bits.data(), model->normals, bits.size() * sizeof(GLuint));
        for (GLuint t = 0; t < model->trianglecount; t++)
            bits.insert(bits.end(), model->triangles[t].normalidx, model->triangles[t].normalidx + 3);
        EXPECT_EQ(beside->vertexcount, 4u);
        EXPECT_EQ(std::vector<GLfloat>(beside->vertices + 3, beside->vertices + 15), std::vector<GLfloat>(square, square + 12));
        EXPECT_EQ(std::vector<GLuint>(beside->triangles[1].vertexidx, beside->triangles[1].vertexidx + 3), I({1, 3, 4}));
        kroDelete(beside);
        kroDelete(model);
        return bits;
    };
    for (GLfloat angle : {90.0f, 30.0f})
    {
        std::vector<GLuint> one = load(1, 1, angle);
        for (int layout : {0, 1, 2})
            for (int threads : {1, 2, 0})
            {
                SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << threads << " threads, " << angle << " degrees");
                EXPECT_EQ(load(layout, threads, angle), one);
            }
    }
}

// Facet normals a hand-made model may hold, where the buckets find the reference and decide the
// degenerate corners otherwise than the lists do: zero vectors with either sign at the top of a vertex's
// corners, below the reference or at every corner, infinities and values that are not numbers. Both
// layouts must give the same bits at every angle.
TEST(VertexNormals, BucketsGiveTheListsModelOnOddFacetNormals)
{
    const GLfloat inf = INFINITY, nan = NAN;
    const GLfloat odd[][3] = {{0, 0, 0}, {-0.0f, 0, -0.0f}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {inf, 0, 0}, {0, -inf, 0}, {nan, 0, 1}, {0.6f, 0, 0.8f}, {-0.6f, 0.8f, 0}, {1e-30f, 0, 0}};
    const size_t kinds = sizeof odd / sizeof odd[0];
    // Fans of six triangles around vertices 1 and 2, with a ring of 12 more vertices; triangle t's facet
    // normal is picked by a small generator, so that each run puts the odd ones in other places.
    const GLuint triangles = 12, vertexcount = 14;
    std::vector<GLuint> corners;
    for (GLuint t = 0; t < triangles; t++)
        corners.insert(corners.end(), {1 + t / 6, 3 + t, 3 + (t + 1) % 12});
    std::vector<GLfloat> coords(3 * vertexcount, 0.5f);
    auto normals = [&](int layout, const std::vector<GLfloat>& facets, GLfloat angle)
    {
        _KROmodel* model = testmodel(vertexcount, coords.data(), triangles, corners.data(), triangles);
        setfacets(model, facets.data());
        kroCornerLayout = layout;
        kroVertexNormals(model, angle);
        kroCornerLayout = 0;
        std::vector<GLuint> bits(3 * ((size_t)model->normalcount + 1));
        memcpy(bits.data(), model->normals, bits.size() * sizeof(GLuint));
        for (GLuint t = 0; t < triangles; t++)
            bits.insert(bits.end(), model->triangles[t].normalidx, model->triangles[t].normalidx + 3);
        kroDelete(model);
        return bits;
    };
    unsigned state = 1;
    for (int run = 0; run < 200; run++)
    {
        std::vector<GLfloat> facets;
        for (GLuint t = 0; t < triangles; t++)
        {
            state = state * 1103515245u + 12345u;
            const GLfloat* f = odd[(state >> 16) % kinds];
            facets.insert(facets.end(), f, f + 3);
        }
        for (GLfloat angle : {90.0f, 30.0f, 0.0f, 120.0f, 180.0f})
        {
            SCOPED_TRACE(testing::Message() << "run " << run << ", " << angle << " degrees");
            EXPECT_EQ(normals(2, facets, angle), normals(1, facets, angle));
        }
    }
}

TEST(VertexNormalsDeathTest, PreconditionsNameTheExpression)
{
    EXPECT_DEATH(kroVertexNormals(nullptr, 90.0f), "normals\\.cpp.*kroVertexNormals.*Assertion `model' failed");
    _KROmodel* model = testmodel(4, square, 2, squarecorners, 2);
    EXPECT_DEATH(kroVertexNormals(model, 90.0f), "kroVertexNormals.*Assertion `model->facetnorms' failed");
    kroDelete(model);
}
