#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

// The plain scan that defines welding: each vector against every unique vector found so far, in
// order, the first equal one winning. The fast weld must give exactly its result.
static GLfloat* scanweld(GLfloat* vectors, GLuint* count, GLfloat epsilon)
{
    GLuint n = *count;
    GLfloat* unique = (GLfloat*)malloc(3 * sizeof(GLfloat) * (n + 1));
    memcpy(unique, vectors, 3 * sizeof(GLfloat) * (n + 1));
    GLuint k = 0;
    for (GLuint i = 1; i <= n; i++)
    {
        GLuint rep = 0;
        for (GLuint j = 1; j <= k && !rep; j++)
            if (kroEqual(&vectors[3 * i], &unique[3 * j], epsilon))
                rep = j;
        if (!rep)
        {
            k++;
            memcpy(&unique[3 * k], &vectors[3 * i], 3 * sizeof(GLfloat));
            rep = k;
        }
        vectors[3 * i] = (GLfloat)rep;
    }
    *count = k;
    return unique;
}

// Welds a copy of the points both ways and demands the same bits everywhere: the returned array (all
// count + 1 entries, the untouched tail included), the count and the rewritten input.
static void expectsameweld(const std::vector<GLfloat>& points, GLfloat epsilon)
{
    GLuint n = (GLuint)(points.size() / 3);
    std::vector<GLfloat> a(3 + points.size(), 0.0f);
    std::copy(points.begin(), points.end(), a.begin() + 3);
    std::vector<GLfloat> b = a;
    GLuint na = n;
    GLuint nb = n;
    GLfloat* fast = kroWeldVectors(a.data(), &na, epsilon);
    GLfloat* slow = scanweld(b.data(), &nb, epsilon);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(memcmp(fast, slow, 3 * sizeof(GLfloat) * (n + 1)), 0) << "unique vectors differ";
    EXPECT_EQ(memcmp(a.data(), b.data(), 3 * sizeof(GLfloat) * (n + 1)), 0) << "representatives differ";
    free(fast);
    free(slow);
}

// ---- kroEqual -------------------------------------------------------------------------------------------

TEST(Equal, StrictOnEveryAxis)
{
    GLfloat o[3] = {0, 0, 0};
    const struct
    {
        GLfloat v[3];
        GLfloat epsilon;
        bool equal;
    } cases[] = {
        {{0.25f, 0.25f, -0.25f}, 0.5f, true},
        {{0.5f, 0, 0}, 0.5f, false}, // exactly epsilon apart
        {{0, -0.5f, 0}, 0.5f, false},
        {{0, 0, 0.5f}, 0.5f, false},
        {{0, 0, 0}, 0, false}, // epsilon 0: not even identical vectors
        {{0, 0, 0}, -1, false},
        {{0, 0, NAN}, 1, false},
        {{1e30f, 0, 0}, INFINITY, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2] << " within " << c.epsilon);
        GLfloat v[3] = {c.v[0], c.v[1], c.v[2]};
        EXPECT_EQ(kroEqual(o, v, c.epsilon), c.equal);
        EXPECT_EQ(kroEqual(v, o, c.epsilon), c.equal);
    }
}

// ---- The documented cases -------------------------------------------------------------------------------

TEST(Weld, MergesWithoutChainingAndRenumbersCorners)
{
    const struct
    {
        const char* name;
        GLfloat coords[9];
        GLfloat epsilon;
        GLuint count;
        GLuint corners[3]; // the triangle (1, 2, 3) afterwards
    } cases[] = {
        {"third joins the first", {0, 0, 0, 1, 0, 0, 0, 0, 0.25f}, 0.5f, 2, {1, 2, 1}},
        // The third is within epsilon of the second but not of the first, and the second is merged:
        // equality does not chain.
        {"no chaining", {0, 0, 0, 0.4f, 0, 0, 0.8f, 0, 0}, 0.5f, 2, {1, 1, 2}},
        {"epsilon 0 merges nothing", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 3, {1, 2, 3}},
        {"negative epsilon", {1, 1, 1, 1, 1, 1, 1, 1, 1}, -1, 3, {1, 2, 3}},
        {"exactly epsilon apart", {0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f}, 0.5f, 3, {1, 2, 3}},
    };
    GLuint corners[3] = {1, 2, 3};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _KROmodel* model = testmodel(3, c.coords, 1, corners, 0);
        kroWeld(model, c.epsilon);
        ASSERT_EQ(model->vertexcount, c.count);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(model->triangles[0].vertexidx[k], c.corners[k]) << "corner " << k;
        // The unique vectors keep their first member's coordinates.
        EXPECT_EQ(model->vertices[3], c.coords[0]);
        EXPECT_EQ(model->vertices[6], c.coords[3 * (c.corners[1] == 2 ? 1 : 2)]);
        kroDelete(model);
    }
}

TEST(WeldVectors, NoTwoEqualLeavesEveryNumberInPlace)
{
    std::vector<GLfloat> v = {0, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 6, -1, 0, 0, 7, 0, 0};
    GLuint count = 5;
    GLfloat* unique = kroWeldVectors(v.data(), &count, 0.5f);
    EXPECT_EQ(count, 5u);
    for (GLuint i = 1; i <= 5; i++)
        EXPECT_EQ(v[3 * i], (GLfloat)i);
    EXPECT_EQ(unique[3 * 5], 7.0f);
    free(unique);
}

TEST(Weld, KeepsNormalsAndLeavesAnExactVertexArray)
{
    GLfloat coords[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    GLuint corners[6] = {1, 2, 3, 3, 4, 2};
    _KROmodel* model = testmodel(4, coords, 2, corners, 0);
    model->triangles[1].normalidx[0] = 5;
    kroWeld(model, 1e-5f);
    EXPECT_EQ(model->vertexcount, 2u);
    EXPECT_EQ(model->triangles[1].vertexidx[0], 1u);
    EXPECT_EQ(model->triangles[1].vertexidx[1], 2u);
    EXPECT_EQ(model->triangles[1].normalidx[0], 5u);
    kroDelete(model);
}

// A full reading's lines and points are renumbered with the triangles; each welded vertex keeps the
// colour and weight of the first of its merged ones, whose position it keeps. A quad made of two
// vertices that each repeat one before them stays one face, now of fewer distinct vertices.
TEST(Weld, FullReadingsLinesPointsColoursAndWeightsFollowTheRepresentative)
{
    _KROmodel* model = fullbyhand("v 0 0 0 1 0 0\n"     // 1, red
                                  "v 1 0 0 0.5\n"       // 2, weight 0.5
                                  "v 0 0 0.001 0.25\n"  // 3: welds into 1
                                  "v 1 1 0\n"           // 4, white
                                  "v 1.001 0 0 0 1 0\n" // 5: welds into 2
                                  "v 0 1 0 0 0 0\n"     // 6, black
                                  "f 3 2 4 6\n"
                                  "l 5 3 4 9\n" // 9 names no vertex: kept as it is
                                  "p 6 5 1\n");
    kroWeld(model, 0.01f);
    _KROfull* full = model->full;
    ASSERT_EQ(model->vertexcount, 4u);
    bool whole = false;
    EXPECT_EQ(facetext(model, 0, &whole), "1 2 3 4");
    EXPECT_TRUE(whole);
    EXPECT_EQ(std::vector<GLuint>(full->linecorners, full->linecorners + 8), (std::vector<GLuint>{2, 0, 1, 0, 3, 0, 9, 0}));
    EXPECT_EQ(std::vector<GLuint>(full->points, full->points + 3), (std::vector<GLuint>{4, 2, 1}));
    EXPECT_EQ(std::vector<GLfloat>(full->colors + 3, full->colors + 15), (std::vector<GLfloat>{1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<GLfloat>(full->weights + 1, full->weights + 5), (std::vector<GLfloat>{1, 0.5f, 1, 1}));
    kroDelete(model);
}

// ---- The grid against the scan --------------------------------------------------------------------------

TEST(WeldVectors, MatchesTheScanOnClusteredPoints)
{
    // Offsets on a quarter-epsilon lattice around a few centres: many pairs exactly epsilon apart,
    // many within it, chains of near neighbours and the boundaries of grid cells.
    std::mt19937 random(12345);
    for (GLfloat epsilon : {0.25f, 0.1f, 1e-5f, 3.0f})
    {
        SCOPED_TRACE(testing::Message() << "epsilon " << epsilon);
        std::vector<GLfloat> points;
        std::uniform_int_distribution<int> centre(-3, 3);
        std::uniform_int_distribution<int> step(-8, 8);
        for (int i = 0; i < 3000; i++)
            for (int a = 0; a < 3; a++)
                points.push_back((GLfloat)centre(random) * 7 * epsilon + (GLfloat)step(random) * (epsilon / 4));
        expectsameweld(points, epsilon);
    }
}

TEST(WeldVectors, MatchesTheScanOnExactDuplicatesAndNearMisses)
{
    std::mt19937 random(777);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    std::vector<GLfloat> pool;
    for (int i = 0; i < 300; i++)
        pool.push_back(coordinate(random));
    std::vector<GLfloat> points;
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> nudge(-2, 2);
    for (int i = 0; i < 4000; i++)
    {
        int p = pick(random);
        bool near = i % 5 == 0;
        for (int a = 0; a < 3; a++)
        {
            GLfloat c = pool[3 * p + a];
            // A few ulps off, and sometimes the other zero.
            if (near)
                c = nextafterf(c, nudge(random) > 0 ? 2.0f : -2.0f);
            if (i % 17 == 0 && a == 1)
                c = -0.0f;
            points.push_back(c);
        }
    }
    for (GLfloat epsilon : {1e-7f, 1e-6f, 0.05f})
    {
        SCOPED_TRACE(testing::Message() << "epsilon " << epsilon);
        expectsameweld(points, epsilon);
    }
}

TEST(WeldVectors, MatchesTheScanOnOddValuesAndEpsilons)
{
    // Not-a-number and infinite components equal nothing, not even themselves; huge coordinates are
    // beyond the grid's cell numbers; tiny and huge epsilons reach the ends of the cell sizes.
    std::vector<GLfloat> points = {
        0, 0, 0, -0.0f, 0, -0.0f, NAN, 0, 0, NAN, 0, 0, INFINITY, 0, 0, INFINITY, 0, 0,
        -INFINITY, 1, 1, 1e30f, 2e30f, 0, 1e30f, 2e30f, 0, 1e30f, 2e30f, 1e-6f,
        nextafterf(1e30f, 0), 2e30f, 0, 3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f,
        1e-45f, 0, 0, 2e-45f, 0, 0, 5e-39f, 5e-39f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
        // Around 2^29 cells of 4 x 1e-5, where cells give way to the floats themselves: on both sides,
        // pairs that share x and are within epsilon on another axis.
        21474.5f, 1, 1, 21474.5f, 1, 1.000005f, 21475.5f, 1, 1, 21475.5f, 1.000005f, 1,
        21480, 1, 1, nextafterf(21480, 0), 1, 1, 21474.5f, 1.00002f, 1};
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, (int)(points.size() / 3) - 1);
    for (size_t i = 0; i < 200; i++)
    {
        int p = pick(random);
        for (int a = 0; a < 3; a++)
            points.push_back(points[3 * p + a]);
    }
    for (GLfloat epsilon : {1e-5f, 1e-45f, 1e-38f, 1.0f, 1e30f, 3.4e38f, INFINITY, 0.0f, -1.0f, NAN})
    {
        SCOPED_TRACE(testing::Message() << "epsilon " << epsilon);
        expectsameweld(points, epsilon);
    }
}

TEST(WeldVectors, EmptyArray)
{
    GLfloat spare[3] = {4, 5, 6};
    GLuint count = 0;
    GLfloat* unique = kroWeldVectors(spare, &count, 1.0f);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(unique[0], 4.0f);
    free(unique);
}

// ---- Beyond what a float can number ---------------------------------------------------------------------

TEST(Weld, RenumbersExactlyBeyondFloatIntegers)
{
    // 16777220 vertices on an integer lattice, all distinct except the last, which repeats vertex
    // 16777219: a float would round that number to 16777220.
    const GLuint n = 16777220;
    GLfloat* coords = (GLfloat*)malloc(3 * sizeof(GLfloat) * n);
    for (GLuint i = 1; i <= n; i++)
    {
        GLuint at = i == n ? n - 1 : i;
        coords[3 * (i - 1)] = (GLfloat)(at % 4096);
        coords[3 * (i - 1) + 1] = (GLfloat)(at / 4096 % 4096);
        coords[3 * (i - 1) + 2] = (GLfloat)(at / 16777216);
    }
    GLuint corners[6] = {16777217, 16777218, 16777219, n, 3, n - 2};
    _KROmodel* model = testmodel(n, coords, 2, corners, 0);
    free(coords);
    kroWeld(model, 0.5f);
    EXPECT_EQ(model->vertexcount, n - 1);
    EXPECT_EQ(model->triangles[0].vertexidx[0], 16777217u);
    EXPECT_EQ(model->triangles[0].vertexidx[1], 16777218u);
    EXPECT_EQ(model->triangles[0].vertexidx[2], 16777219u);
    EXPECT_EQ(model->triangles[1].vertexidx[0], 16777219u);
    EXPECT_EQ(model->triangles[1].vertexidx[1], 3u);
    EXPECT_EQ(model->triangles[1].vertexidx[2], 16777218u);
    kroDelete(model);
}

TEST(WeldVectors, NumbersBeyondFloatIntegersAreRefused)
{
    // The array interface hands numbers back as floats. Many vectors that all repeat the first still
    // number exactly: every representative is 1.
    const size_t n = 16777218;
    GLfloat* vectors = (GLfloat*)calloc(3 * (n + 1), sizeof(GLfloat));
    GLuint count = (GLuint)n;
    testing::internal::CaptureStderr();
    GLfloat* unique = kroWeldVectors(vectors, &count, 1e-5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(vectors[3 * n], 1.0f);
    free(unique);

    // With epsilon 0 every vector is its own unique vector, and number 16777217 has no float: refused,
    // with the input and the count as they were.
    for (size_t i = 1; i <= n; i++)
        vectors[3 * i] = 0.0f;
    count = (GLuint)n;
    testing::internal::CaptureStderr();
    unique = kroWeldVectors(vectors, &count, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kroWeldVectors(): 16777218 unique vectors: numbers above 16777216 do not fit a float; nothing welded.\n");
    EXPECT_EQ(unique, nullptr);
    EXPECT_EQ(count, (GLuint)n);
    EXPECT_EQ(vectors[3 * n], 0.0f);
    free(vectors);
}
