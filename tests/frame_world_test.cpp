// The matrix and vector routines of the world-space view.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/settings_test.h"

static void expect_matrix(const double* got, const double* want)
{
    for (int i = 0; i < 16; i++)
    {
        SCOPED_TRACE(testing::Message() << "element " << i);
        EXPECT_DOUBLE_EQ(got[i], want[i]);
    }
}

TEST(Identity, OnesOnTheDiagonalOnly)
{
    double m[16];
    memset(m, 0x7f, sizeof m);
    identity(m);
    const double want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expect_matrix(m, want);
}

TEST(Invert, IdentityGivesIdentity)
{
    double m[16], dst[16];
    identity(m);
    memset(dst, 0, sizeof dst);
    EXPECT_TRUE(invert(m, dst));
    expect_matrix(dst, m);
}

TEST(Invert, ZeroFirstColumnFailsWithIdentityLeft)
{
    // No row has a non-zero entry in column 0, so the first pivot is an exact zero.
    const double src[16] = {0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15};
    double dst[16];
    double id[16];
    identity(id);
    EXPECT_FALSE(invert(src, dst));
    expect_matrix(dst, id);
}

TEST(Invert, AllZeroFailsWithIdentityLeft)
{
    const double src[16] = {0};
    double dst[16], id[16];
    identity(id);
    EXPECT_FALSE(invert(src, dst));
    expect_matrix(dst, id);
}

TEST(Invert, PermutationGivesItsTranspose)
{
    // Rows 0 and 2 exchanged, then 1 and 3: every column needs a row exchange.
    const double src[16] = {0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0};
    const double want[16] = {0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0};
    // This permutation is its own transpose; a cyclic one is not.
    const double cycle[16] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    const double cycle_t[16] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    double dst[16];
    EXPECT_TRUE(invert(src, dst));
    expect_matrix(dst, want);
    EXPECT_TRUE(invert(cycle, dst));
    expect_matrix(dst, cycle_t);
}

TEST(Invert, ProductWithTheSourceIsTheIdentity)
{
    // A rotation, a scale and a translation together, as the screen view records them (column-major),
    // and a perspective matrix, whose last row is not (0, 0, 0, 1).
    const double view[16] = {0.6, 0, -0.8, 0, 0, 2, 0, 0, 0.8, 0, 0.6, 0, 1, -2, -3, 1};
    const double perspective[16] = {1.299, 0, 0, 0, 0, 1.732, 0, 0, 0, 0, -1.133, -1, 0, 0, -1.066, 0};
    for (const double* src : {view, perspective})
    {
        double dst[16];
        EXPECT_TRUE(invert(src, dst));
        for (int r = 0; r < 4; r++)
        {
            for (int c = 0; c < 4; c++)
            {
                double sum = 0;
                for (int k = 0; k < 4; k++)
                {
                    sum += src[4 * r + k] * dst[4 * k + c];
                }
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << "at " << r << "," << c;
            }
        }
    }
}

TEST(Invert, SingularAfterSomeStepsFails)
{
    // Row 3 is the sum of rows 0 and 1: the elimination runs until the last pivot, which is zero.
    const double src[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0};
    double dst[16];
    EXPECT_FALSE(invert(src, dst));
}

TEST(Normalize, ScalesToUnitAndReturnsTheLength)
{
    float v[3] = {3, 4, 0};
    EXPECT_EQ(normalize(v), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
    EXPECT_EQ(v[2], 0.0f);

    float d[3] = {0, 0, -3};
    EXPECT_EQ(normalize(d), 3.0f);
    EXPECT_EQ(d[2], -1.0f);
}
