/*
 * Runs two generators of texture coordinates, one projecting vertex positions onto the XZ plane
 * and one mapping normals, on small models built in memory. A test builds its model with
 * testmodel, installs normals through setnormals where the mapping needs them, calls the
 * generator, then reads back the pairs and the corner numbers in the triangles. Entry 0 of the
 * coordinate and normal arrays is unused, so reading starts at entry 1. Where rounding matters,
 * expectbits compares the floats by their bytes.
 */
#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// Gives the model count normals in place of those it had. One triple more than count is allocated
// so that the first normal lands at entry 1, the number a normalidx of 1 refers to; entry 0 stays
// zero.
static void setnormals(_KROmodel* model, GLuint count, const GLfloat* normals)
{
    free(model->normals);
    model->normalcount = count;
    model->normals = (GLfloat*)calloc(3 * (count + 1), sizeof(GLfloat));
    memcpy(&model->normals[3], normals, 3 * count * sizeof(GLfloat));
}

// Bit for bit, so that -0 against 0 or a last-place difference fails.
static void expectbits(GLfloat actual, GLfloat expected, const char* what)
{
    EXPECT_EQ(memcmp(&actual, &expected, sizeof actual), 0) << what << ": " << std::hexfloat << actual << " expected " << expected;
}

TEST(LinearTexture, ProjectsOntoXZWithTheLargestExtent)
{
    const struct
    {
        const char* name;
        GLfloat coords[9];
        // One (u, v) for each vertex, u from x and v from z, as (scale * coordinate + 1) / 2 with
        // a scale of 2 over the largest extent. In the second row the scale is 2/6, so x = 4 gives
        // (4/3 + 1) / 2 = 1.1667.
        GLfloat pairs[6];
    } cases[] = {
        // Unitized: the largest extent is 2 and the scale 1; y plays no part.
        {"unit box", {-1, 0.7f, 1, 0.5f, -0.3f, -0.5f, 1, 0, 0}, {0, 1, 0.75f, 0.25f, 1, 0.5f}},
        // x from 2 to 4: the width is |4| + |2| = 6 and u runs partly outside the square.
        {"off centre", {2, 0, 0, 3, 0, 0, 4, 0, 0}, {0.83333337f, 0.5f, 1, 0.5f, 1.1666667f, 0.5f}},
        // Subnormal extents (2e-40 across): the factor 1e40 fits no float, yet the pairs are the
        // unit box's.
        {"subnormal", {-1e-40f, 0, 1e-40f, 0, 0, 0, 1e-40f, 0, -1e-40f}, {0, 1, 0.5f, 0.5f, 1, 0}},
    };
    GLuint corners[3] = {1, 2, 3};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _KROmodel* model = testmodel(3, c.coords, 1, corners, 1);
        kroLinearTexture(model);
        ASSERT_EQ(model->texcoordcount, 3u);
        for (int i = 0; i < 6; i++)
            expectbits(model->texcoords[2 + i], c.pairs[i], "pair element");
        // Coordinates are made one for each vertex, so a corner takes its vertex number as its
        // texture coordinate number.
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(model->triangles[0].texcoordidx[k], corners[k]);
        kroDelete(model);
    }
}

TEST(LinearTexture, CollapsedAndEmptyModelsGiveFinitePairs)
{
    // Both points are the origin, one written with negative zeros, so the extents are 0 and 2 over
    // the extent has no finite value. The centre of the square, 0.5, is expected instead.
    GLfloat origin[6] = {0, 0, 0, -0.0f, 0, -0.0f};
    _KROmodel* model = testmodel(2, origin, 0, nullptr, 0);
    kroLinearTexture(model);
    ASSERT_EQ(model->texcoordcount, 2u);
    for (int i = 2; i < 6; i++)
        EXPECT_EQ(model->texcoords[i], 0.5f);
    kroDelete(model);

    // Without vertices the count is 0, yet the coordinate array must still be allocated.
    _KROmodel* empty = testmodel(0, nullptr, 0, nullptr, 0);
    kroLinearTexture(empty);
    EXPECT_EQ(empty->texcoordcount, 0u);
    EXPECT_NE(empty->texcoords, nullptr);
    kroDelete(empty);
}

TEST(SpheremapTexture, GivesTheShortConstantResultsBitForBit)
{
    const struct
    {
        // Normals along x give (0, 0) from either side. For (0, 0.6, 0.8) the angle from z is
        // acos(0.8) = 0.6435, and 0.5 + 0.6435 / pi is the 0.7048 expected for u.
        GLfloat n[3];
        GLfloat u, v;
    } cases[] = {
        {{0, 0, 1}, 0.49999994f, 0.5f},
        {{0, 0, -1}, 0.49999994f, 0.5f},
        {{1, 0, 0}, 0, 0},
        {{-1, 0, 0}, 0, 0},
        {{0, 1, 0}, 1, 0.5f},
        {{0, -1, 0}, -5.7133331e-10f, 0.5f},
        {{0, 0.6f, 0.8f}, 0.70483279f, 0.5f},
        {{0.6f, 0.8f, 0}, 1, 0.29516724f},
        {{0, 0, 0}, 0, 0}, // a zero normal: rho is 0
    };
    const GLuint count = sizeof cases / sizeof cases[0];
    GLfloat normals[3 * count];
    for (GLuint i = 0; i < count; i++)
        memcpy(&normals[3 * i], cases[i].n, sizeof cases[i].n);
    GLfloat coords[3] = {0, 0, 0};
    // One vertex and no triangles are enough, because the pairs are counted by normals and not by
    // vertices.
    _KROmodel* model = testmodel(1, coords, 0, nullptr, 0);
    setnormals(model, count, normals);
    kroSpheremapTexture(model);
    ASSERT_EQ(model->texcoordcount, count);
    for (GLuint i = 0; i < count; i++)
    {
        SCOPED_TRACE(testing::Message() << cases[i].n[0] << " " << cases[i].n[1] << " " << cases[i].n[2]);
        expectbits(model->texcoords[2 * (i + 1)], cases[i].u, "u");
        expectbits(model->texcoords[2 * (i + 1) + 1], cases[i].v, "v");
    }
    kroDelete(model);
}

TEST(SpheremapTexture, TinyAndHugeNormalsGiveFinitePairs)
{
    // Squares in the subnormal range round so badly that a component can exceed its length.
    GLfloat normals[] = {0, 1e-20f, 1e-21f, 3e-20f, 1e-20f, 0, 1e-22f, 1e-23f, 1e-22f,
                         0, 3e20f, 1e19f, 3e30f, -1e30f, 0, -1e-19f, 0, 1e-20f};
    // Six normals, so the loop below covers elements 2 to 13. The huge ones overflow when squared
    // as floats: 3e30 squared is 9e60.
    GLuint count = sizeof normals / sizeof normals[0] / 3;
    GLfloat coords[3] = {0, 0, 0};
    _KROmodel* model = testmodel(1, coords, 0, nullptr, 0);
    setnormals(model, count, normals);
    kroSpheremapTexture(model);
    for (GLuint i = 2; i < 2 * (count + 1); i++)
        EXPECT_TRUE(isfinite(model->texcoords[i])) << "element " << i;
    kroDelete(model);
}

TEST(TextureCoordinates, ReplaceFileCoordinatesAndRenumberGroupedCornersOnly)
{
    GLfloat coords[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    GLuint corners[6] = {1, 2, 3, 1, 3, 4};
    _KROmodel* model = testmodel(4, coords, 2, corners, 1);
    // Coordinates as a file gives them; triangle 1 belongs to no group and keeps its numbers.
    model->texcoordcount = 1;
    model->texcoords = (GLfloat*)calloc(4, sizeof(GLfloat));
    for (GLuint t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++)
        {
            model->triangles[t].texcoordidx[k] = 1;
            // Corner k names normal 3 - k, the reverse of the vertex order, so the numbers show
            // whether a generator copied them from the normals or from the vertices.
            model->triangles[t].normalidx[k] = 3 - k;
        }
    GLfloat normals[9] = {0, 1, 0, 0, -1, 0, 1, 0, 0};
    setnormals(model, 3, normals);

    kroLinearTexture(model);
    EXPECT_EQ(model->texcoordcount, 4u);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(model->triangles[0].texcoordidx[k], corners[k]);
        EXPECT_EQ(model->triangles[1].texcoordidx[k], 1u);
    }

    // Runs on the result of the first generator, so four pairs must give way to three, and the
    // ungrouped triangle must still hold the 1 set above.
    kroSpheremapTexture(model);
    EXPECT_EQ(model->texcoordcount, 3u);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(model->triangles[0].texcoordidx[k], 3u - k);
        EXPECT_EQ(model->triangles[1].texcoordidx[k], 1u);
    }
    // Normal 1 is (0, 1, 0), which has u = 1 in the table of bit-for-bit results.
    EXPECT_EQ(model->texcoords[2], 1.0f);
    kroDelete(model);
}

TEST(TextureCoordinatesDeathTest, PreconditionsNameTheExpression)
{
    EXPECT_DEATH(kroLinearTexture(nullptr), "texcoords\\.cpp.*kroLinearTexture.*Assertion `model' failed");
    EXPECT_DEATH(kroSpheremapTexture(nullptr), "texcoords\\.cpp.*kroSpheremapTexture.*Assertion `model' failed");
    GLfloat coords[3] = {0, 0, 0};
    // This model has no normals, which breaks the other precondition. EXPECT_DEATH makes the call
    // in a child process, so the model here is untouched and still has to be deleted.
    _KROmodel* model = testmodel(1, coords, 0, nullptr, 0);
    EXPECT_DEATH(kroSpheremapTexture(model), "kroSpheremapTexture.*Assertion `model->normals' failed");
    kroDelete(model);
}
