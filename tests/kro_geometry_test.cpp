#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

static bool allfinite(const GLfloat* f, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(f[i]))
            return false;
    return true;
}

static bool samebits(GLfloat a, GLfloat b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// ---- Vector helpers -------------------------------------------------------------------------------------

TEST(VectorHelpers, AbsAndMaxKeepTheirOddCases)
{
    EXPECT_EQ(kroAbs(-2.5f), 2.5f);
    EXPECT_EQ(kroAbs(3.0f), 3.0f);
    // -0 is not below 0, so it comes back with its sign; so does a value that is not a number.
    EXPECT_TRUE(signbit(kroAbs(-0.0f)));
    EXPECT_TRUE(isnan(kroAbs(-NAN)));
    EXPECT_EQ(kroMax(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(kroMax(2.0f, 1.0f), 2.0f);
    // Ties and comparisons with NaN give the first argument.
    EXPECT_TRUE(signbit(kroMax(-0.0f, 0.0f)));
    EXPECT_EQ(kroMax(1.0f, NAN), 1.0f);
    EXPECT_TRUE(isnan(kroMax(NAN, 1.0f)));
}

TEST(VectorHelpers, DotSumsFromLeftToRightInSinglePrecision)
{
    // (1e8 + 1) rounds back to 1e8 in float before the third term cancels it; other orders give 1.
    GLfloat u[3] = {1e8f, 1.0f, -1e8f};
    GLfloat v[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(kroDot(u, v), 0.0f);
    GLfloat w[3] = {2.0f, 3.0f, 4.0f};
    EXPECT_EQ(kroDot(w, w), 29.0f);
}

TEST(VectorHelpers, CrossAndNormalize)
{
    GLfloat x[3] = {1, 0, 0};
    GLfloat y[3] = {0, 1, 0};
    GLfloat n[3];
    kroCross(x, y, n);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], 1.0f);
    // The output may be one of the inputs.
    GLfloat u[3] = {0, 2, 0};
    GLfloat v[3] = {0, 0, 3};
    kroCross(u, v, u);
    EXPECT_EQ(u[0], 6.0f);
    EXPECT_EQ(u[1], 0.0f);
    EXPECT_EQ(u[2], 0.0f);

    GLfloat a[3] = {3, 0, 4};
    kroNormalize(a);
    EXPECT_EQ(a[0], 0.6f);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(a[2], 0.8f);
    GLfloat b[3] = {1, 1, 0};
    kroNormalize(b);
    EXPECT_EQ(b[0], 1.0f / sqrtf(2.0f));
    EXPECT_EQ(b[1], 1.0f / sqrtf(2.0f));
}

TEST(VectorHelpers, NormalizeNeverMakesNaNOrInfinity)
{
    // A zero vector stays zero; vectors whose squares under- or overflow a float still become unit
    // vectors instead of infinities or zeros.
    const struct
    {
        GLfloat in[3];
        GLfloat out[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3e-30f, 0, 4e-30f}, {0.6f, 0, 0.8f}},
        {{0, -1e-40f, 0}, {0, -1, 0}},
        {{3e30f, 0, 4e30f}, {0.6f, 0, 0.8f}},
        {{3.4e38f, 3.4e38f, 0}, {1.0f / sqrtf(2.0f), 1.0f / sqrtf(2.0f), 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " " << c.in[2]);
        GLfloat v[3] = {c.in[0], c.in[1], c.in[2]};
        kroNormalize(v);
        for (int a = 0; a < 3; a++)
            EXPECT_FLOAT_EQ(v[a], c.out[a]);
    }
}

// ---- Bounding box, unitize, scale -----------------------------------------------------------------------

TEST(Unitize, MeasuresAndCentresAsDocumented)
{
    const struct
    {
        const char* name;
        GLfloat in[6];
        GLfloat dims[3];
        GLfloat scale;
        GLfloat out[6];
    } cases[] = {
        // Extents are |max| + |min|: a box from 2 to 4 is 6 wide.
        {"two to four", {2, 0, 0, 4, 0, 0}, {6, 0, 0}, (GLfloat)(2.0 / 6.0), {-(GLfloat)(2.0 / 6.0), 0, 0, (GLfloat)(2.0 / 6.0), 0, 0}},
        {"box around zero", {-1, -1, -1, 3, 1, 1}, {4, 2, 2}, 0.5f, {-1, -0.5f, -0.5f, 1, 0.5f, 0.5f}},
        {"one to three", {1, 1, 1, 3, 1, 1}, {4, 2, 2}, 0.5f, {-0.5f, 0, 0, 0.5f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _KROmodel* model = testmodel(2, c.in, 0, nullptr, 0);
        GLfloat dims[3];
        kroDimensions(model, dims);
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(dims[a], c.dims[a]);
        EXPECT_EQ(kroUnitize(model), c.scale);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(model->vertices[3 + i], c.out[i]) << "component " << i;
        kroDelete(model);
    }
}

TEST(Unitize, BoxStartsFromVertexOneAndIgnoresSlotZero)
{
    // Slot 0 holds rubbish that must not widen the box.
    GLfloat coords[6] = {1, 2, 3, 1, 2, 5};
    _KROmodel* model = testmodel(2, coords, 0, nullptr, 0);
    model->vertices[0] = -100;
    model->vertices[1] = 100;
    GLfloat dims[3];
    kroDimensions(model, dims);
    EXPECT_EQ(dims[0], 2.0f);
    EXPECT_EQ(dims[1], 4.0f);
    EXPECT_EQ(dims[2], 8.0f);
    kroDelete(model);
}

TEST(Unitize, EmptyAndCollapsedModelsStayFinite)
{
    _KROmodel* empty = testmodel(0, nullptr, 0, nullptr, 0);
    GLfloat dims[3] = {7, 7, 7};
    kroDimensions(empty, dims);
    EXPECT_EQ(dims[0], 0.0f);
    EXPECT_EQ(dims[1], 0.0f);
    EXPECT_EQ(dims[2], 0.0f);
    EXPECT_EQ(kroUnitize(empty), 1.0f);
    kroDelete(empty);

    // All at the origin: 2 / 0 would send them to NaN; the factor is 1 and nothing moves.
    GLfloat origin[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    GLuint corners[3] = {1, 2, 3};
    _KROmodel* model = testmodel(3, origin, 1, corners, 1);
    kroDimensions(model, dims);
    EXPECT_EQ(dims[0], 0.0f);
    EXPECT_EQ(kroUnitize(model), 1.0f);
    EXPECT_TRUE(allfinite(&model->vertices[3], 9));
    EXPECT_EQ(memcmp(&model->vertices[3], origin, sizeof origin), 0);
    kroFacetNormals(model);
    EXPECT_TRUE(allfinite(&model->facetnorms[3], 3));
    kroDelete(model);

    // All at one point away from the origin: they move to the origin.
    GLfloat point[6] = {2, -3, 4, 2, -3, 4};
    model = testmodel(2, point, 0, nullptr, 0);
    kroUnitize(model);
    EXPECT_TRUE(allfinite(&model->vertices[3], 6));
    EXPECT_EQ(model->vertices[3], 0.0f);
    kroDelete(model);
}

TEST(Unitize, HugeCoordinatesStayFinite)
{
    // The single-precision sums of these extremes overflow.
    GLfloat coords[6] = {3e38f, 3e38f, -3e38f, 3.4e38f, 3.4e38f, 3e38f};
    _KROmodel* model = testmodel(2, coords, 0, nullptr, 0);
    GLfloat scale = kroUnitize(model);
    EXPECT_TRUE(isfinite(scale));
    EXPECT_GT(scale, 0.0f);
    EXPECT_TRUE(allfinite(&model->vertices[3], 6));
    for (int i = 0; i < 6; i++)
        EXPECT_LE(kroAbs(model->vertices[3 + i]), 1.0f);
    kroDelete(model);
}

TEST(Unitize, SubnormalExtentsComeOutAsTheUnitBox)
{
    // 2e-40 across: the factor, 1e40, fits no float; the vertices must still land on the unit box.
    GLfloat coords[9] = {-1e-40f, 0, 0, 1e-40f, 0, 0, 0, 0, 0};
    _KROmodel* model = testmodel(3, coords, 0, nullptr, 0);
    kroUnitize(model);
    ASSERT_TRUE(allfinite(&model->vertices[3], 9));
    EXPECT_NEAR(model->vertices[3], -1.0f, 1e-6f);
    EXPECT_NEAR(model->vertices[6], 1.0f, 1e-6f);
    EXPECT_EQ(model->vertices[9], 0.0f);
    kroDelete(model);

    // From 0 to the smallest subnormal: the centre, half of it, is no float; the box is still [-1, 1].
    GLfloat least[6] = {0, 0, 0, 1e-45f, 0, 0};
    model = testmodel(2, least, 0, nullptr, 0);
    kroUnitize(model);
    EXPECT_EQ(model->vertices[3], -1.0f);
    EXPECT_EQ(model->vertices[6], 1.0f);
    kroDelete(model);
}

// The box of a large model is measured in blocks, joined in vertex order: with the blocks cut small and
// any count of threads, it must find what one pass from vertex 1 finds, down to which of two equal
// zeros wins and which values that are not numbers count. Each row puts such values where a block
// boundary falls.
TEST(Unitize, BlocksAndThreadsMeasureAsOnePass)
{
    const GLuint count = 1000;
    const struct
    {
        const char* name;
        GLfloat (*value)(GLuint vertex, int axis);
    } rows[] = {
        {"plain numbers", [](GLuint i, int a)
         { return (GLfloat)((i * 7919 + a * 131) % 1013) / 97.0f - 5.0f; }},
        // A value that is not a number at vertex 1 starts the pass and stays.
        {"not a number at vertex 1", [](GLuint i, int a)
         { return i == 1 && a == 0 ? NAN : (GLfloat)(i % 17) - (GLfloat)a; }},
        // Elsewhere they are passed over, also at the start of every block and through whole blocks.
        {"not a number at block starts", [](GLuint i, int a)
         { return i % 4 == 1 && i > 1 ? NAN : a == 2 && i > 40 && i < 60 ? NAN
                                                                         : (GLfloat)(i % 29) * 0.5f; }},
        // Only zeros: the first of the equal extremes (vertex 1's) decides the sign of the centre, and
        // the last block starts with the other zero.
        {"signed zeros", [](GLuint i, int a)
         { return i == 1 || i % 7 == (GLuint)a ? -0.0f : 0.0f; }},
        {"extremes late", [](GLuint i, int a)
         { return i == 999 ? 3e38f : i == 998 ? -3e38f
                                              : (GLfloat)a; }},
    };
    std::vector<GLfloat> coords(3 * count);
    struct Unitized
    {
        GLfloat dims[3];
        GLfloat scale;
        std::vector<GLfloat> vertices;
    };
    auto unitize = [&](int threads, size_t least)
    {
        kroSetThreads(threads);
        kroGeometryLeast = least;
        _KROmodel* model = testmodel(count, coords.data(), 0, nullptr, 0);
        Unitized u;
        kroDimensions(model, u.dims);
        u.scale = kroUnitize(model);
        u.vertices.assign(model->vertices + 3, model->vertices + 3 * (count + 1));
        kroDelete(model);
        kroGeometryLeast = 0;
        kroSetThreads(0);
        return u;
    };
    for (const auto& row : rows)
    {
        for (GLuint i = 1; i <= count; i++)
            for (int a = 0; a < 3; a++)
                coords[3 * (i - 1) + a] = row.value(i, a);
        // A model this small is one block by default: one pass, the reference.
        Unitized one = unitize(1, 0);
        for (size_t least : {1, 3})
            for (int threads : {1, 2, 3, 0})
            {
                SCOPED_TRACE(testing::Message() << row.name << ", blocks of " << least << ", " << threads << " threads");
                Unitized many = unitize(threads, least);
                EXPECT_EQ(memcmp(many.dims, one.dims, sizeof one.dims), 0);
                EXPECT_TRUE(samebits(many.scale, one.scale));
                EXPECT_EQ(memcmp(many.vertices.data(), one.vertices.data(), one.vertices.size() * sizeof(GLfloat)), 0);
            }
    }
}

TEST(Scale, MultipliesVerticesOnly)
{
    GLfloat coords[6] = {1, -2, 3, 0.5f, 0, -0.25f};
    _KROmodel* model = testmodel(2, coords, 0, nullptr, 0);
    model->normalcount = 1;
    model->normals = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->normals[3] = 1;
    kroScale(model, 1.0f);
    EXPECT_EQ(memcmp(&model->vertices[3], coords, sizeof coords), 0);
    kroScale(model, -1.0f);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(model->vertices[3 + i], -coords[i]);
    kroScale(model, 4.0f);
    EXPECT_EQ(model->vertices[3], -4.0f);
    EXPECT_EQ(model->normals[3], 1.0f);
    kroDelete(model);
}

// ---- Winding and facet normals --------------------------------------------------------------------------

TEST(FacetNormals, CounterClockwiseFacesTheViewerAndReversalFlipsIt)
{
    GLfloat coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLuint corners[3] = {1, 2, 3};
    _KROmodel* model = testmodel(3, coords, 1, corners, 1);
    kroFacetNormals(model);
    ASSERT_EQ(model->facetnormcount, 1u);
    EXPECT_EQ(model->triangles[0].facetnormidx, 1u);
    EXPECT_EQ(model->facetnorms[3], 0.0f);
    EXPECT_EQ(model->facetnorms[4], 0.0f);
    EXPECT_EQ(model->facetnorms[5], 1.0f);

    kroReverseWinding(model);
    EXPECT_EQ(model->triangles[0].vertexidx[0], 3u);
    EXPECT_EQ(model->triangles[0].vertexidx[1], 2u);
    EXPECT_EQ(model->triangles[0].vertexidx[2], 1u);
    EXPECT_TRUE(samebits(model->facetnorms[3], -0.0f));
    EXPECT_TRUE(samebits(model->facetnorms[4], -0.0f));
    EXPECT_EQ(model->facetnorms[5], -1.0f);
    EXPECT_EQ(model->triangles[0].facetnormidx, 1u);
    kroDelete(model);
}

TEST(FacetNormals, RecomputingGivesTheSameValues)
{
    GLfloat coords[12] = {0, 0, 0, 1, 0.5f, 0, 0.3f, 1, 0.2f, -1, 0.1f, 2};
    GLuint corners[6] = {1, 2, 3, 1, 3, 4};
    _KROmodel* model = testmodel(4, coords, 2, corners, 2);
    kroFacetNormals(model);
    GLfloat first[6];
    memcpy(first, &model->facetnorms[3], sizeof first);
    // The second call replaces the array; the sanitizer build checks that the first is released.
    kroFacetNormals(model);
    EXPECT_EQ(model->facetnormcount, 2u);
    EXPECT_EQ(memcmp(first, &model->facetnorms[3], 6 * sizeof(GLfloat)), 0);
    EXPECT_EQ(model->triangles[1].facetnormidx, 2u);
    // Unit length, from the single-precision cross product of the two edges out of corner 0.
    GLfloat u[3] = {1, 0.5f, 0};
    GLfloat v[3] = {0.3f, 1, 0.2f};
    GLfloat n[3];
    kroCross(u, v, n);
    kroNormalize(n);
    EXPECT_EQ(memcmp(n, &model->facetnorms[3], sizeof n), 0);
    kroDelete(model);
}

TEST(FacetNormals, HugeTrianglesGetUnitNormals)
{
    // Edges of 1e20 and more overflow a single-precision cross product; the directions are plain.
    const struct
    {
        const char* name;
        GLfloat coords[9];
        GLfloat normal[3];
    } cases[] = {
        {"in the x = 0 plane", {0, 0, 0, 0, 1e20f, 0, 0, 0, 1e20f}, {1, 0, 0}},
        {"near the top of the range", {3e38f, 0, 0, 0, 3e38f, 0, 0, 0, 0}, {0, 0, 1}},
        // On a line, with an edge that overflows: no direction, as for any degenerate triangle.
        {"degenerate", {-3e38f, 0, 0, 3e38f, 0, 0, 0, 0, 0}, {0, 0, 0}},
    };
    GLuint corners[3] = {1, 2, 3};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _KROmodel* model = testmodel(3, c.coords, 1, corners, 1);
        kroFacetNormals(model);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(model->facetnorms[3 + k], c.normal[k]);
        kroDelete(model);
    }
}

TEST(FacetNormals, DegenerateTrianglesGetNoNaN)
{
    // A triangle on a line, one with a repeated corner, a tiny but proper one, and hand-made ones
    // naming vertices that the model does not have.
    GLfloat coords[15] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 1e-20f, 0, 1e-20f, 0, 0};
    GLuint corners[15] = {1, 2, 3, 1, 1, 2, 1, 5, 4, 1, 2, 6, 0, 2, 3};
    _KROmodel* model = testmodel(5, coords, 5, corners, 5);
    kroFacetNormals(model);
    EXPECT_TRUE(allfinite(&model->facetnorms[3], 15));
    for (int i = 3; i < 9; i++)
        EXPECT_EQ(model->facetnorms[i], 0.0f);
    EXPECT_EQ(model->facetnorms[11], 1.0f);
    for (int i = 12; i < 18; i++)
        EXPECT_EQ(model->facetnorms[i], 0.0f);
    kroDelete(model);
}

TEST(ReverseWinding, TwiceRestoresEveryBit)
{
    GLfloat coords[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f};
    GLuint corners[6] = {1, 2, 3, 1, 3, 4};
    _KROmodel* model = testmodel(4, coords, 2, corners, 2);
    kroFacetNormals(model);
    model->normalcount = 2;
    model->normals = (GLfloat*)calloc(9, sizeof(GLfloat));
    model->normals[3] = 0.0f;
    model->normals[4] = -0.0f;
    model->normals[5] = 1.0f;
    model->normals[6] = NAN;
    model->texcoordcount = 1;
    model->texcoords = (GLfloat*)calloc(4, sizeof(GLfloat));
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++)
        {
            model->triangles[i].normalidx[k] = 1 + (k & 1);
            model->triangles[i].texcoordidx[k] = 10 * i + k;
        }
    _KROtriangle triangles[2];
    memcpy(triangles, model->triangles, sizeof triangles);
    GLfloat normals[9];
    memcpy(normals, model->normals, sizeof normals);
    GLfloat facetnorms[9];
    memcpy(facetnorms, model->facetnorms, sizeof facetnorms);

    kroReverseWinding(model);
    EXPECT_EQ(model->triangles[1].texcoordidx[0], 12u);
    EXPECT_EQ(model->triangles[1].texcoordidx[2], 10u);
    EXPECT_TRUE(samebits(model->normals[3], -0.0f));
    EXPECT_TRUE(samebits(model->normals[4], 0.0f));
    kroReverseWinding(model);
    EXPECT_EQ(memcmp(triangles, model->triangles, sizeof triangles), 0);
    EXPECT_EQ(memcmp(normals, model->normals, sizeof normals), 0);
    EXPECT_EQ(memcmp(facetnorms, model->facetnorms, sizeof facetnorms), 0);
    kroDelete(model);
}

TEST(ReverseWinding, SwapsOnlyTheKindsTheModelCounts)
{
    // Texture coordinates but no normals: the normal numbers are not meaningful and stay put.
    GLfloat coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLuint corners[3] = {1, 2, 3};
    _KROmodel* model = testmodel(3, coords, 1, corners, 1);
    model->texcoordcount = 3;
    model->texcoords = (GLfloat*)calloc(8, sizeof(GLfloat));
    _KROtriangle* t = &model->triangles[0];
    for (int k = 0; k < 3; k++)
    {
        t->normalidx[k] = 4 + k;
        t->texcoordidx[k] = 1 + k;
    }
    kroReverseWinding(model);
    EXPECT_EQ(t->vertexidx[0], 3u);
    EXPECT_EQ(t->vertexidx[2], 1u);
    EXPECT_EQ(t->texcoordidx[0], 3u);
    EXPECT_EQ(t->texcoordidx[1], 2u);
    EXPECT_EQ(t->texcoordidx[2], 1u);
    EXPECT_EQ(t->normalidx[0], 4u);
    EXPECT_EQ(t->normalidx[2], 6u);
    kroDelete(model);
}

// ---- Preconditions --------------------------------------------------------------------------------------

TEST(GeometryDeathTest, PreconditionsNameTheExpression)
{
    _KROmodel* bare = baremodel("bare.obj");
    GLfloat dims[3];
    GLfloat v[3] = {1, 0, 0};
    EXPECT_DEATH(kroUnitize(nullptr), "geometry\\.cpp.*kroUnitize.*Assertion `model' failed");
    EXPECT_DEATH(kroUnitize(bare), "geometry\\.cpp.*kroUnitize.*Assertion `model->vertices' failed");
    EXPECT_DEATH(kroDimensions(nullptr, dims), "kroDimensions.*Assertion `model' failed");
    EXPECT_DEATH(kroDimensions(bare, dims), "kroDimensions.*Assertion `model->vertices' failed");
    _KROmodel* model = testmodel(1, v, 0, nullptr, 0);
    EXPECT_DEATH(kroDimensions(model, nullptr), "kroDimensions.*Assertion `dimensions' failed");
    EXPECT_DEATH(kroReverseWinding(nullptr), "kroReverseWinding.*Assertion `model' failed");
    EXPECT_DEATH(kroFacetNormals(nullptr), "kroFacetNormals.*Assertion `model' failed");
    EXPECT_DEATH(kroFacetNormals(bare), "kroFacetNormals.*Assertion `model->vertices' failed");
    EXPECT_DEATH(kroCross(nullptr, v, v), "kroCross.*Assertion `u' failed");
    EXPECT_DEATH(kroCross(v, nullptr, v), "kroCross.*Assertion `v' failed");
    EXPECT_DEATH(kroCross(v, v, nullptr), "kroCross.*Assertion `n' failed");
    EXPECT_DEATH(kroNormalize(nullptr), "kroNormalize.*Assertion `v' failed");
    EXPECT_DEATH(kroDot(nullptr, v), "kroDot.*Assertion `u' failed");
    EXPECT_DEATH(kroDot(v, nullptr), "kroDot.*Assertion `v' failed");
    kroDelete(model);
    kroDelete(bare);
}
