#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/readobj_oracle.h"
#include "tests/testutil.h"

namespace
{
// Reads the library text as name.mtl beside a model in a fresh folder.
_KROmodel* readLibrary(const std::string& text)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", text);
    _KROmodel* model = baremodel((dir + "/model.obj").c_str());
    kroReadMTL(model, "lib.mtl");
    return model;
}

void expectColour(const GLfloat* colour, GLfloat r, GLfloat g, GLfloat b)
{
    EXPECT_EQ(colour[0], r);
    EXPECT_EQ(colour[1], g);
    EXPECT_EQ(colour[2], b);
    EXPECT_EQ(colour[3], 1.0f);
}

void expectStartingValues(const _KROmaterial& m)
{
    const _KROmaterial& d = kroDefaultMaterial;
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(m.diffuse[i], d.diffuse[i]) << i;
        EXPECT_EQ(m.ambient[i], d.ambient[i]) << i;
        EXPECT_EQ(m.specular[i], d.specular[i]) << i;
    }
    EXPECT_EQ(m.shininess, d.shininess);
}
} // namespace

TEST(JoinPath, TakesTheFolderUpToTheLastSlash)
{
    const struct
    {
        const char* path;
        const char* joined;
    } cases[] = {{"models/cube.obj", "models/lib.mtl"}, {"cube.obj", "lib.mtl"}, {"/a/b/c.obj", "/a/b/lib.mtl"}, {"a/b/", "a/b/lib.mtl"}, {"", "lib.mtl"}, {"/", "/lib.mtl"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        char* joined = kroJoinPath("kroReadOBJ", c.path, "lib.mtl");
        EXPECT_STREQ(joined, c.joined);
        free(joined);
    }
}

TEST(ReadMTL, CommentsAndBlankLinesGiveOnlyTheDefault)
{
    _KROmodel* model = readLibrary("# nothing here\n\n   \r\n# newmtl is a word of a comment\n");
    ASSERT_EQ(model->materialcount, 1u);
    EXPECT_STREQ(model->materials[0].name, "default");
    expectStartingValues(model->materials[0]);
    kroDelete(model);
}

TEST(ReadMTL, MaterialsInOrderWithTheirColours)
{
    _KROmodel* model = readLibrary("Kd 1 0 0\n"
                                   "newmtl red\nKa 0.1 0.2 0.3 0.4\nKd 1 0 0\nKs 0.5 0.5 0.5\nillum 2\n"
                                   "newmtl blue\nkd 0 0 1\nKd 0 0 1\nKe 1 1 1\nd 0.5\nmap_Kd blue.ppm\n"
                                   "nfoo green\n"
                                   "newmtl red\n");
    ASSERT_EQ(model->materialcount, 5u);
    const char* names[] = {"default", "red", "blue", "green", "red"};
    for (GLuint i = 0; i < 5; i++)
        EXPECT_STREQ(model->materials[i].name, names[i]);
    // Ahead of the first name, statements change the default material.
    expectColour(model->materials[0].diffuse, 1, 0, 0);
    // Four numbers: alpha stays 1 and the fourth is a word whose line is dropped.
    expectColour(model->materials[1].ambient, 0.1f, 0.2f, 0.3f);
    expectColour(model->materials[1].diffuse, 1, 0, 0);
    expectColour(model->materials[1].specular, 0.5f, 0.5f, 0.5f);
    // "kd" in lower case is passed over; the emission colour too.
    expectColour(model->materials[2].diffuse, 0, 0, 1);
    expectColour(model->materials[2].ambient, kroDefaultMaterial.ambient[0], kroDefaultMaterial.ambient[1], kroDefaultMaterial.ambient[2]);
    expectStartingValues(model->materials[3]);
    EXPECT_EQ(kroFindMaterial(model, "red"), 1u);
    kroDelete(model);
}

// "Ns" is the shininess, taken from 0 to 1000 onto 0 to 128; other words beginning with "N", such as
// the refraction index every exporter writes after "Ns", are passed over.
TEST(ReadMTL, ShininessIsReadFromNsAlone)
{
    const struct
    {
        const char* text;
        GLfloat shininess;
    } cases[] = {
        {"newmtl a\nNs 1000\n", 128.0f},
        {"newmtl a\nNs 500\n", 64.0f},
        {"newmtl a\nNs 0\n", 0.0f},
        {"newmtl a\n", kroDefaultMaterial.shininess},
        {"newmtl a\nNs 32\nNi 1.45\n", (GLfloat)((GLfloat)(32 / 1000.0) * 128.0)},
        {"newmtl a\nNi 1.5\n", kroDefaultMaterial.shininess},
        {"newmtl a\nNs\n", (GLfloat)((GLfloat)(kroDefaultMaterial.shininess / 1000.0) * 128.0)},
        {"newmtl a\nNsx 1000\n", 128.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        _KROmodel* model = readLibrary(c.text);
        ASSERT_EQ(model->materialcount, 2u);
        EXPECT_EQ(model->materials[1].shininess, c.shininess);
        kroDelete(model);
    }
    EXPECT_FLOAT_EQ((GLfloat)((GLfloat)(kroDefaultMaterial.shininess / 1000.0) * 128.0), 8.32f);
}

TEST(ReadMTL, NamesTakeTheSecondWordAndNoCarriageReturn)
{
    std::string longName(200, 'm');
    _KROmodel* model = readLibrary("newmtl first second\r\nnewmtl\nnewmtl plain\r\nnewmtl " + longName + "\nnewmtl   \r\n");
    ASSERT_EQ(model->materialcount, 6u);
    EXPECT_STREQ(model->materials[1].name, "second");
    EXPECT_STREQ(model->materials[2].name, "\n");
    EXPECT_STREQ(model->materials[3].name, "plain");
    EXPECT_EQ(std::string(model->materials[4].name), longName.substr(0, 127));
    EXPECT_STREQ(model->materials[5].name, "   \n");
    kroDelete(model);
}

// Long lines are dropped whole: a name word in the tail of a comment makes no material.
TEST(ReadMTL, LongLinesAreDroppedWhole)
{
    _KROmodel* model = readLibrary("# " + std::string(300, '-') + " newmtl hidden\nillum " + std::string(200, '2') +
                                   " Kd 0 0 0\nnewmtl shown\n");
    ASSERT_EQ(model->materialcount, 2u);
    EXPECT_STREQ(model->materials[1].name, "shown");
    expectStartingValues(model->materials[0]);
    kroDelete(model);
}

// Words after the numbers of a colour or shininess statement are statements of the second pass only:
// a name there is not stored, and a name swallowed as a number leaves no unnamed entry behind.
TEST(ReadMTL, PassesThatReadDifferentlyStayInsideTheTable)
{
    _KROmodel* model = readLibrary("newmtl a\nKd 1 1 1 newmtl sneaky\nKs 1 1 1\nnewmtl b\nKa 0.5 0.5 0.5\n");
    ASSERT_EQ(model->materialcount, 3u);
    EXPECT_STREQ(model->materials[1].name, "a");
    // "sneaky" took the place of "b", whose statement comes after it; "b" itself has no room.
    EXPECT_STREQ(model->materials[2].name, "sneaky");
    expectColour(model->materials[2].specular, 1, 1, 1);
    expectColour(model->materials[2].ambient, kroDefaultMaterial.ambient[0], kroDefaultMaterial.ambient[1], kroDefaultMaterial.ambient[2]);
    kroDelete(model);

    // "Ns" with no number reads on into the next line, where "n" begins a number that fails ("nan"
    // expected), so the second pass never sees that "newmtl".
    model = readLibrary("newmtl a\nNs\nnewmtl hidden\nNs 1000\n");
    ASSERT_EQ(model->materialcount, 2u);
    EXPECT_STREQ(model->materials[1].name, "a");
    EXPECT_EQ(model->materials[1].shininess, 128.0f);
    kroDelete(model);
}

TEST(ReadMTL, LibraryIsLookedForInTheModelsFolder)
{
    std::string dir = testdir();
    testfile(dir, "cube.mtl", "newmtl top\n");
    _KROmodel* model = baremodel((dir + "/cube.obj").c_str());
    kroReadMTL(model, "cube.mtl");
    ASSERT_EQ(model->materialcount, 2u);
    EXPECT_STREQ(model->materials[1].name, "top");

    // A second library replaces the table; a name that is itself a path is still appended.
    std::string sub = testdir();
    testfile(sub, "other.mtl", "newmtl a\nnewmtl b\n");
    kroReadMTL(model, ("../" + sub.substr(sub.rfind('/') + 1) + "/other.mtl").c_str());
    ASSERT_EQ(model->materialcount, 3u);
    EXPECT_STREQ(model->materials[2].name, "b");
    kroDelete(model);
}

TEST(ReadMTL, AnOBJFileReadsItsLibrary)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "newmtl red\nKd 1 0 0\nNs 500\nNi 1.45\n");
    _KROmodel* model = kroReadOBJ(testfile(dir, "m.obj", "mtllib lib.mtl\nusemtl red\n").c_str());
    ASSERT_EQ(model->materialcount, 2u);
    EXPECT_EQ(model->materials[1].shininess, 64.0f);
    EXPECT_EQ(model->groups->material, 1u);
    kroDelete(model);
    expectSameRead(dir + "/m.obj");
}

TEST(ReadMTLDeathTest, LibraryThatCannotBeOpened)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    _KROmodel* model = baremodel((dir + "/model.obj").c_str());
    EXPECT_EXIT(kroReadMTL(model, "none.mtl"), testing::ExitedWithCode(1),
                exactly("kroReadMTL() failed: can't open material file \"@/none.mtl\".\n"));
    _KROmodel* bare = baremodel("model.obj");
    EXPECT_EXIT(kroReadMTL(bare, "no such.mtl"), testing::ExitedWithCode(1),
                exactly("kroReadMTL() failed: can't open material file \"no such.mtl\".\n"));
    kroDelete(bare);
    kroDelete(model);
}
