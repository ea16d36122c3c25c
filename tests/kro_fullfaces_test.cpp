// Judging and cutting single faces, the library's way against the reference reader's, on many generated
// faces: concave and convex ones in tilted planes, and the awkward ones (corners on a line, corners at one
// place, a corner named twice, crossing edges, numbers not finite, huge and tiny ones).
#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "tests/readfull_oracle.h"

namespace
{
// One generated face: its vertices (slot 0 spare) and its corners' vertex numbers.
struct Face
{
    std::vector<GLfloat> vertices;
    std::vector<GLuint> corners;
};

// A face of n corners in the given style, from rng.
Face makeFace(std::mt19937& rng, int style, GLuint n)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> small(-2, 2);
    Face face;
    face.vertices.assign(3, 0);
    // A star-shaped ring in a tilted plane, some corners pulled in: concave where they are.
    float tilt[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            tilt[r][c] = unit(rng);
    const float scales[6] = {1, 1, 1, 1, 1e30f, 1e-30f};
    float scale = scales[style];
    for (GLuint k = 0; k < n; k++)
    {
        float p[3];
        if (style == 0 || style >= 4)
        {
            float angle = 6.2831853f * (float)k / (float)n, radius = (rng() % 3 == 0) ? 0.2f + 0.3f * (unit(rng) + 1) : 1;
            float x = radius * cosf(angle), y = radius * sinf(angle);
            for (int r = 0; r < 3; r++)
                p[r] = scale * (tilt[r][0] * x + tilt[r][1] * y);
        }
        else if (style == 1)
        {
            // Small whole numbers in a plane of the axes or not: on a line, at one place, crossing.
            for (int r = 0; r < 3; r++)
                p[r] = (float)small(rng);
            if (rng() % 2)
                p[rng() % 3] = 0;
        }
        else if (style == 2)
            for (int r = 0; r < 3; r++)
                p[r] = unit(rng);
        else
        {
            // A flat ring with one corner put back on a neighbour or in the middle of an edge.
            float angle = 6.2831853f * (float)k / (float)n;
            p[0] = cosf(angle);
            p[1] = (rng() % 2) ? 0.25f * sinf(angle) : sinf(angle);
            p[2] = 0;
        }
        face.vertices.insert(face.vertices.end(), p, p + 3);
    }
    for (GLuint k = 0; k < n; k++)
        face.corners.push_back(k + 1);
    // Now and then a corner names another's vertex, or a number is not finite.
    if (rng() % 4 == 0)
        face.corners[rng() % n] = face.corners[rng() % n];
    if (style == 3 && n > 4)
    {
        GLuint k = rng() % n, next = (k + 1) % n, after = (k + 2) % n;
        for (int r = 0; r < 3; r++)
            face.vertices[3 * (k + 1) + r] = (face.vertices[3 * (next + 1) + r] + face.vertices[3 * (after + 1) + r]) / 2;
    }
    if (rng() % 8 == 0)
    {
        const float odd[] = {NAN, INFINITY, -INFINITY, -0.0f, 3e38f, 1e-45f};
        face.vertices[3 + rng() % (3 * n)] = odd[rng() % 6];
    }
    return face;
}

bool sameNumber(double a, double b)
{
    return a == b || (isnan(a) && isnan(b));
}

// Every face judged and cut by the library (with its corners one or three numbers apart) and by the
// reference, which must agree on the verdict, the normal, whether it can be cut and the triangles.
TEST(FullFaces, JudgingAndCuttingAgreeWithTheReference)
{
    std::mt19937 rng(20270105);
    const GLuint sizes[] = {4, 4, 4, 4, 5, 6, 6, 7, 8, 9, 12, 15, 16, 17, 40, 70};
    int cut = 0, refused = 0;
    for (int trial = 0; trial < 60000; trial++)
    {
        int style = trial % 6;
        GLuint n = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        Face face = makeFace(rng, style, n);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", style " + std::to_string(style) + ", " + std::to_string(n) + " corners");
        size_t stride = trial % 2 ? 3 : 1;
        std::vector<GLuint> corners;
        for (GLuint v : face.corners)
        {
            corners.push_back(v);
            if (stride == 3)
                corners.insert(corners.end(), {v + 100, v + 200});
        }

        double normal[3], expected[3];
        bool covers = kroFanCovers(face.vertices.data(), corners.data(), n, stride, normal);
        ASSERT_EQ(covers, oracleFanCovers(face.vertices, face.corners, expected));
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(sameNumber(normal[k], expected[k])) << k << ": " << normal[k] << " against " << expected[k];
        if (covers)
            continue;

        std::vector<GLuint> triangles(3 * (n - 2), 0xdeadbeef), want;
        std::vector<double> space(kroEarBytes(n) / sizeof(double) + 1);
        bool clipped = kroClipEars(face.vertices.data(), corners.data(), n, stride, kroEarPlane(normal), triangles.data(), space.data());
        ASSERT_EQ(clipped, oracleClipEars(face.vertices, face.corners, expected, &want));
        if (!clipped)
        {
            refused++;
            continue;
        }
        cut++;
        ASSERT_EQ(triangles, want);
    }
    // The generated faces reach both outcomes of the cut, often.
    EXPECT_GT(cut, 5000);
    EXPECT_GT(refused, 500);
}

// The plane of a normal: its largest axis (the first of equal ones) and its sign, whatever its numbers.
TEST(FullFaces, PlaneOfNormal)
{
    const struct
    {
        double normal[3];
        int plane;
    } rows[] = {
        {{1, 0, 0}, 1},
        {{-1, 0, 0}, 2},
        {{0, 2, 1}, 3},
        {{0.5, -2, 1}, 4},
        {{0, 0, 3}, 5},
        {{1, 1, -1}, 1},
        {{-1, 1, 1}, 2},
        {{0, 1, -1}, 3},
        {{0, -1, -1}, 4},
        {{-0.0, 0, 0}, 1},
        {{NAN, 1, 0}, 1},
        {{0, NAN, 2}, 5},
        {{INFINITY, 1, 0}, 1},
        {{1, 1, -INFINITY}, 6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.normal[0]) + " " + std::to_string(row.normal[1]) + " " + std::to_string(row.normal[2]));
        EXPECT_EQ(kroEarPlane(row.normal), row.plane);
    }
}
} // namespace
