// A full reading's faces, lines and points through the operations: kroFaceCorners reads a face back from
// its triangles, so whatever an operation does to the triangles must come out right in the faces.
#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// One face of each shape: a triangle, a quad and a pentagon as fans, and a concave pentagon (corner 4,
// at 1 1, points inwards) whose triangles are ear-clipped, none of them around its first corner.
// Triangles 0 | 1 2 | 3 4 5 | 6 7 8.
const char* shapes = "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 1 0\nv 0 2 0\nv 3 1 0\n"
                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                     "vn 0 0 1\nvn 0 0.6 0.8\n"
                     "f 1/1/1 2/2/1 3/3/2\n"
                     "f 1/1/1 2/2/1 3/3/1 5/4/2\n"
                     "f 1//1 2//1 6//1 3//2 5//2\n"
                     "f 1 2 3 4 5\ne 3 4 0 0 1 3 1 2 3\n";

// The corners of every face with the vertex alone, and whether each is whole in its vertices.
std::vector<std::string> vertextexts(_KROmodel* model, bool* whole)
{
    std::vector<std::string> texts;
    *whole = true;
    for (GLuint f = 0; f < model->full->facecount; f++)
    {
        GLuint corners[3 * 64];
        bool one;
        GLuint n = kroCorners(model, f, corners, 64, &one, 0);
        std::string text;
        for (GLuint q = 0; q < n; q++)
            text += (q ? " " : "") + std::to_string(corners[3 * q]);
        texts.push_back(text);
        *whole = *whole && one;
    }
    return texts;
}
} // namespace

TEST(FaceCorners, EachShapeAsWrittenAndBackwardsOnceReversed)
{
    const struct
    {
        const char* forward;
        const char* reversed; // the first corner stays, the others run backwards
    } faces[] = {
        {"1/1/1 2/2/1 3/3/2", "1/1/1 3/3/2 2/2/1"},
        {"1/1/1 2/2/1 3/3/1 5/4/2", "1/1/1 5/4/2 3/3/1 2/2/1"},
        {"1//1 2//1 6//1 3//2 5//2", "1//1 5//2 3//2 6//1 2//1"},
        {"1 2 3 4 5", "1 5 4 3 2"},
    };
    _KROmodel* model = fullbyhand(shapes);
    ASSERT_EQ(model->full->facecount, 4u);
    for (int turn = 0; turn < 3; turn++)
    {
        SCOPED_TRACE(testing::Message() << turn << " reversals");
        for (GLuint f = 0; f < 4; f++)
        {
            SCOPED_TRACE(testing::Message() << "face " << f);
            bool whole = false;
            EXPECT_EQ(facetext(model, f, &whole), turn % 2 ? faces[f].reversed : faces[f].forward);
            EXPECT_TRUE(whole);
        }
        kroReverseWinding(model);
    }
    kroDelete(model);
}

// A face is whole while every corner it shares among its triangles has one value there; a corner only
// one triangle gives may change freely and shows in the face.
TEST(FaceCorners, ACornerItsTrianglesGiveDifferentValuesMakesTheFaceNotWhole)
{
    const struct
    {
        const char* what;
        GLuint face, triangle;
        int corner, kind; // kind 0 vertex, 1 texture coordinate, 2 normal
        GLuint value;
        bool whole;
        const char* text;
    } cases[] = {
        {"the fan's first corner, its normal", 1, 2, 0, 2, 2, false, "1/1/1 2/2/1 3/3/1 5/4/2"},
        {"the corner two fan triangles share", 1, 2, 1, 0, 4, false, "1/1/1 2/2/1 3/3/1 5/4/2"},
        {"the shared corner's texture coordinate", 2, 4, 1, 1, 3, false, "1//1 2//1 6//1 3//2 5//2"},
        {"the fan's last corner, which one triangle gives", 2, 5, 2, 0, 4, true, "1//1 2//1 6//1 3//2 4//2"},
        {"an ear's corner that another ear shares", 3, 6, 2, 0, 6, false, "6 2 3 4 5"},
        {"the ear's corner only it gives", 3, 6, 1, 0, 6, true, "1 2 3 4 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _KROmodel* model = fullbyhand(shapes);
        _KROtriangle* t = &model->triangles[c.triangle];
        GLuint* field = c.kind == 0 ? t->vertexidx : c.kind == 1 ? t->texcoordidx
                                                                 : t->normalidx;
        field[c.corner] = c.value;
        bool whole = !c.whole;
        EXPECT_EQ(facetext(model, c.face, &whole), c.text);
        EXPECT_EQ(whole, c.whole);
        kroDelete(model);
    }
}

// A kind the model does not have reads as 0 and is not compared: the reversal leaves such numbers as
// they are, so they mean nothing.
TEST(FaceCorners, KindsTheModelLacksReadAsNothing)
{
    _KROmodel* model = fullbyhand("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    model->triangles[1].normalidx[0] = 7;
    model->triangles[0].texcoordidx[1] = 3;
    bool whole = false;
    EXPECT_EQ(facetext(model, 0, &whole), "1 2 3 4");
    EXPECT_TRUE(whole);
    kroDelete(model);
}

// Corners past the caller's room are not written, and still count towards whether the face is whole:
// for a fan, and for an ear-clipped face of more corners than the windows it is judged in.
TEST(FaceCorners, ShortRoomTakesWhatFitsAndJudgesTheWholeFace)
{
    std::string big;
    for (int i = 0; i < 300; i++)
        big += "v " + std::to_string(cos(i * 0.021)) + " " + std::to_string(sin(i * 0.021)) + " 0\n";
    big += "f";
    for (int i = 1; i <= 300; i++)
        big += " " + std::to_string(i);
    // Every triangle ends at the last corner, so the face is no fan around its first.
    big += "\ne";
    for (int k = 0; k < 298; k++)
        big += " " + std::to_string(k) + " " + std::to_string(k + 1) + " 299";
    big += "\n";

    const struct
    {
        const char* what;
        const char* text;
        GLuint face, corners, triangle;
        int corner;
    } cases[] = {
        {"pentagon fan", shapes, 2, 5, 5, 1},
        {"ear-clipped 300-gon", big.c_str(), 0, 300, 291, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _KROmodel* model = fullbyhand(c.text);
        for (bool broken : {false, true})
        {
            SCOPED_TRACE(broken ? "one shared corner changed" : "as built");
            if (broken)
                model->triangles[c.triangle].vertexidx[c.corner] = 1;
            GLuint corners[3 * 4];
            for (GLuint& x : corners)
                x = 99;
            bool whole = broken;
            EXPECT_EQ(kroFaceCorners(model, c.face, corners, 2, &whole), c.corners);
            EXPECT_EQ(whole, !broken);
            EXPECT_EQ(corners[0], 1u);
            EXPECT_EQ(corners[3], 2u);
            EXPECT_EQ(corners[6], 99u);
            EXPECT_EQ(kroFaceCorners(model, c.face, corners, 0, &whole), c.corners);
            EXPECT_EQ(whole, !broken);
        }
        kroDelete(model);
    }
}

// A record that was not built as the header says gives what it can, never a read outside its arrays.
TEST(FaceCorners, ARecordOutOfShapeReadsNothingOutside)
{
    _KROmodel* model = fullbyhand(shapes);
    bool whole = true;
    GLuint corners[3 * 8];
    model->full->facetriangles[4] = 99;
    EXPECT_EQ(kroFaceCorners(model, 3, corners, 8, &whole), 0u);
    EXPECT_FALSE(whole);
    model->full->facetriangles[4] = 9;
    model->full->polygonstart[1] = 6;
    EXPECT_EQ(kroFaceCorners(model, 3, corners, 8, &whole), 5u);
    EXPECT_FALSE(whole);
    model->full->polygonstart[1] = 9;
    model->full->polygoncorners[4] = 5;
    EXPECT_EQ(kroFaceCorners(model, 3, corners, 8, &whole), 5u);
    EXPECT_FALSE(whole);
    kroDelete(model);
}

TEST(FaceCornersDeathTest, PreconditionsNameTheExpression)
{
    GLuint corners[9];
    bool whole;
    _KROmodel* plain = baremodel("plain.obj");
    EXPECT_DEATH(kroFaceCorners(nullptr, 0, corners, 3, &whole), "kroFaceCorners.*Assertion `model' failed");
    EXPECT_DEATH(kroFaceCorners(plain, 0, corners, 3, &whole), "kroFaceCorners.*Assertion `model->full' failed");
    kroDelete(plain);
    _KROmodel* model = fullbyhand(shapes);
    EXPECT_DEATH(kroFaceCorners(model, 4, corners, 3, &whole), "kroFaceCorners.*Assertion `face < model->full->facecount' failed");
    EXPECT_DEATH(kroFaceCorners(model, 0, nullptr, 3, &whole), "kroFaceCorners.*Assertion `corners' failed");
    EXPECT_DEATH(kroFaceCorners(model, 0, corners, 3, nullptr), "kroFaceCorners.*Assertion `whole' failed");
    kroDelete(model);
}

// ---- Operations -------------------------------------------------------------------------------------------

// Every operation that leaves the vertex numbers alone leaves every face whole with the same corners,
// and the lines and points with theirs. The normals of these flat faces are shared at every corner, so
// the faces stay whole in them too.
TEST(FullOperations, EachKeepsFacesLinesAndPointsWhole)
{
    const std::string text = std::string(shapes) + "l 1/1 2/2 6\np 3 4\np 5\n";
    const struct
    {
        const char* name;
        std::function<void(_KROmodel*)> run;
    } steps[] = {
        {"unitize", kroUnitize},
        {"scale", [](_KROmodel* m)
         { kroScale(m, -3); }},
        {"facet normals", kroFacetNormals},
        {"vertex normals", [](_KROmodel* m)
         { kroVertexNormals(m, 90); }},
        {"linear texture", kroLinearTexture},
        {"sphere map", kroSpheremapTexture},
        {"prepare", kroPrepare},
    };
    _KROmodel* model = fullbyhand(text);
    bool whole;
    std::vector<std::string> before = vertextexts(model, &whole);
    ASSERT_TRUE(whole);
    std::vector<GLuint> lines(model->full->linecorners, model->full->linecorners + 6);
    std::vector<GLuint> points(model->full->points, model->full->points + 3);
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.run(model);
        EXPECT_EQ(vertextexts(model, &whole), before);
        EXPECT_TRUE(whole);
        for (GLuint f = 0; f < model->full->facecount; f++)
        {
            GLuint corners[3 * 8];
            kroFaceCorners(model, f, corners, 8, &whole);
            EXPECT_TRUE(whole) << "face " << f << " in all its kinds";
        }
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(model->full->linecorners[2 * c], lines[2 * c]);
        EXPECT_EQ(std::vector<GLuint>(model->full->points, model->full->points + 3), points);
    }
    kroDelete(model);
}

// The pairs a line names belong to the array a texture generation replaces: a line corner takes its
// vertex's pair, as a triangle corner does, and none from a sphere map, which maps normals.
TEST(FullOperations, TextureGenerationRenumbersTheLinesPairs)
{
    _KROmodel* model = fullbyhand("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/2/1\nl 3/1 1/2 2\n");
    kroLinearTexture(model);
    EXPECT_EQ(std::vector<GLuint>(model->full->linecorners, model->full->linecorners + 6), (std::vector<GLuint>{3, 3, 1, 1, 2, 2}));
    kroSpheremapTexture(model);
    EXPECT_EQ(std::vector<GLuint>(model->full->linecorners, model->full->linecorners + 6), (std::vector<GLuint>{3, 0, 1, 0, 2, 0}));
    kroDelete(model);
}

// At a crease of 0 degrees every corner has a normal of its own. A flat quad's two triangles then give
// the corners they share two numbers of one normal, and the quad stays whole; a bent one's give two
// normals, and it is whole only in its vertices.
TEST(FullOperations, NormalsThatSplitAFaceLeaveItWholeOnlyInItsVertices)
{
    const struct
    {
        const char* what;
        const char* text;
        bool whole;
    } quads[] = {
        {"flat", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", true},
        {"bent", "v 0 0 0\nv 1 0 0\nv 1 1 1\nv 0 1 0\nf 1 2 3 4\n", false},
    };
    for (const auto& q : quads)
    {
        SCOPED_TRACE(q.what);
        _KROmodel* model = fullbyhand(q.text);
        kroFacetNormals(model);
        kroVertexNormals(model, 0);
        ASSERT_NE(model->triangles[0].normalidx[0], model->triangles[1].normalidx[0]);
        bool whole = !q.whole;
        std::string text = facetext(model, 0, &whole);
        EXPECT_EQ(whole, q.whole);
        if (q.whole)
        {
            EXPECT_EQ(text, "1//2 2//3 3//5 4//6");
        }
        GLuint corners[3 * 4];
        EXPECT_EQ(kroCorners(model, 0, corners, 4, &whole, 0), 4u);
        EXPECT_TRUE(whole);
        kroDelete(model);
    }
}
