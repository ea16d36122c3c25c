#include "kro/kro_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/readobj_oracle.h"
#include "tests/testutil.h"

namespace
{
const char* const library = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// Writes text as name in a fresh folder beside a material library lib.mtl and reads it.
_KROmodel* readText(const std::string& text, const std::string& name = "model.obj")
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    return kroReadOBJ(testfile(dir, name, text).c_str());
}

std::vector<GLuint> vertexIndices(_KROmodel* model)
{
    std::vector<GLuint> v;
    for (GLuint i = 0; i < model->trianglecount; i++)
        v.insert(v.end(), model->triangles[i].vertexidx, model->triangles[i].vertexidx + 3);
    return v;
}

std::vector<std::string> groupNames(_KROmodel* model)
{
    std::vector<std::string> names;
    for (_KROgroup* g = model->groups; g; g = g->next)
        names.push_back(g->name);
    return names;
}

// The named group; a missing one fails the test and reads as an empty group.
_KROgroup* groupNamed(_KROmodel* model, const std::string& name)
{
    static _KROgroup none = {(char*)"", 0, nullptr, 0, nullptr};
    _KROgroup* group = kroFindGroup(model, name.c_str());
    if (!group)
    {
        ADD_FAILURE() << "no group \"" << name << "\"";
        return &none;
    }
    return group;
}

std::vector<GLuint> groupTriangles(_KROgroup* group)
{
    return std::vector<GLuint>(group->triangleidx, group->triangleidx + group->trianglecount);
}

// For a message meant for standard output: stdout goes where the death test listens, stderr nowhere.
void onlyStdout()
{
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(2, 1);
    dup2(null, 2);
}

const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
} // namespace

TEST(ReadOBJ, EmptyFileGivesTheDefaultGroupAndASpareVertexSlot)
{
    std::string dir = testdir();
    std::string path = testfile(dir, "empty.obj", "");
    _KROmodel* model = kroReadOBJ(path.c_str());
    EXPECT_STREQ(model->path, path.c_str());
    EXPECT_EQ(model->mtllib, nullptr);
    EXPECT_EQ(model->vertexcount, 0u);
    EXPECT_NE(model->vertices, nullptr);
    EXPECT_EQ(model->normalcount, 0u);
    EXPECT_EQ(model->normals, nullptr);
    EXPECT_EQ(model->texcoordcount, 0u);
    EXPECT_EQ(model->texcoords, nullptr);
    EXPECT_EQ(model->facetnormcount, 0u);
    EXPECT_EQ(model->facetnorms, nullptr);
    EXPECT_EQ(model->trianglecount, 0u);
    EXPECT_EQ(model->materialcount, 0u);
    EXPECT_EQ(model->materials, nullptr);
    ASSERT_EQ(model->groupcount, 1u);
    EXPECT_STREQ(model->groups->name, "default");
    EXPECT_EQ(model->groups->trianglecount, 0u);
    EXPECT_EQ(model->groups->next, nullptr);
    kroDelete(model);
}

TEST(ReadOBJ, CoordinatesGoToTheirSlotsFromOne)
{
    _KROmodel* model = readText("v 1 2 3\nv -4.5 5e1 .25\nvn 0 0 1\nvt 0.5 1\nvt 1 0\nv 7 8\n");
    ASSERT_EQ(model->vertexcount, 3u);
    ASSERT_EQ(model->normalcount, 1u);
    ASSERT_EQ(model->texcoordcount, 2u);
    const GLfloat vertices[] = {1, 2, 3, -4.5f, 50, 0.25f, 7, 8, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(model->vertices[3 + i], vertices[i]) << i;
    EXPECT_EQ(model->normals[5], 1.0f);
    EXPECT_EQ(model->texcoords[2], 0.5f);
    EXPECT_EQ(model->texcoords[3], 1.0f);
    EXPECT_EQ(model->texcoords[4], 1.0f);
    kroDelete(model);
}

TEST(ReadOBJ, FacesBecomeFans)
{
    const struct
    {
        const char* face;
        std::vector<GLuint> vertices;
    } cases[] = {
        {"f 1 2 3\n", {1, 2, 3}},
        {"f 1 2 3 4\n", {1, 2, 3, 1, 3, 4}},
        {"f 1 2 3 4 5\n", {1, 2, 3, 1, 3, 4, 1, 4, 5}},
        {"f -3 -2 -1\n", {3, 4, 5}},
        {"f 1 2\ng next\n", {1, 2, 2}},
        {"f 1\n", {1, 1, 1}},
        {"f 1 2 3 # 4 5\n", {1, 2, 3}},
        {"f 1 2\n3\n4\nv 0 0 0\n", {1, 2, 3, 1, 3, 4}},
        {"f 1 2 3 4/5\n", {1, 2, 3, 1, 3, 4}},
        {"fo 3 4 5", {3, 4, 5}},
        // Narrowed to int as "%d" stores it, 4294967301 names vertex 5.
        {"f 1 2 3 4294967301\n", {1, 2, 3, 1, 3, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        _KROmodel* model = readText(square + "v 2 2 2\n" + c.face);
        EXPECT_EQ(vertexIndices(model), c.vertices);
        kroDelete(model);
    }
}

TEST(ReadOBJ, CornerFormsSetTheIndicesTheyCarry)
{
    const std::string items = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0 0\nvt 1 0\n"
                              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    const struct
    {
        const char* face;
        GLuint t[3], n[3];
    } cases[] = {
        {"f 1/4/7 2/5/8 3/6/9\n", {4, 5, 6}, {7, 8, 9}},
        {"f 1//7 2//8 3//9\n", {0, 0, 0}, {7, 8, 9}},
        {"f 1/4 2/5 3/6\n", {4, 5, 6}, {0, 0, 0}},
        {"f 1 2 3\n", {0, 0, 0}, {0, 0, 0}},
        {"f -3/-3/-3 -2/-2/-2 -1/-1/-1\n", {4, 5, 6}, {7, 8, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        _KROmodel* model = readText(items + c.face);
        ASSERT_EQ(model->trianglecount, 1u);
        const _KROtriangle& t = model->triangles[0];
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(t.vertexidx[k], (GLuint)k + 1);
            EXPECT_EQ(t.texcoordidx[k], c.t[k]);
            EXPECT_EQ(t.normalidx[k], c.n[k]);
        }
        EXPECT_EQ(t.facetnormidx, 0u);
        kroDelete(model);
    }
}

TEST(ReadOBJ, NegativeIndicesCountFromTheItemsReadSoFar)
{
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "v 0 0 0\n";
    text += "f -3 -2 -1\nv 1 1 1\nf -1 -2 -11\n";
    _KROmodel* model = readText(text);
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{8, 9, 10, 11, 10, 1}));
    kroDelete(model);
}

TEST(ReadOBJ, GroupsTakeTheWholeRestOfTheirLine)
{
    std::string longName(300, 'n');
    _KROmodel* model = readText(square + "f 1 2 3\ng body\nf 1 2 3\ng left arm \nf 1 3 4\ng body\nf 2 3 4\n"
                                         "g  default\ng " +
                                longName + "\nf 1 1 1\ng");
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"", " " + longName, "  default", " left arm ", " body", "default"}));
    EXPECT_EQ(model->groupcount, 6u);
    EXPECT_EQ(groupTriangles(groupNamed(model, "default")), (std::vector<GLuint>{0}));
    EXPECT_EQ(groupTriangles(groupNamed(model, " body")), (std::vector<GLuint>{1, 3}));
    EXPECT_EQ(groupTriangles(groupNamed(model, " left arm ")), (std::vector<GLuint>{2}));
    EXPECT_EQ(groupTriangles(groupNamed(model, " " + longName)), (std::vector<GLuint>{4}));
    EXPECT_EQ(groupNamed(model, "  default")->trianglecount, 0u);
    kroDelete(model);
}

// With "\r\n" line ends a file reads as it does with "\n": group names keep no carriage return.
TEST(ReadOBJ, CarriageReturnsDoNotReachNames)
{
    const std::string text = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng left arm\nusemtl blue\nf 1 2 3\ng \n"
                             "usemtl\nf 1 1 1\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    _KROmodel* model = readText(crlf);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{" ", " left arm", "default"}));
    EXPECT_STREQ(model->mtllib, "lib.mtl");
    EXPECT_EQ(groupNamed(model, " left arm")->material, 2u);
    kroDelete(model);

    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    expectSameRead(testfile(dir, "crlf.obj", crlf));
}

TEST(ReadOBJ, SelectionGivesTheCurrentGroupItsMaterial)
{
    testing::internal::CaptureStdout();
    _KROmodel* model = readText(square + "mtllib lib.mtl\nusemtl red\ng a\nf 1 2 3\ng b\nf 1 2 3\ng c\nusemtl blue\n"
                                         "g d\nusemtl green\nf 1 2 3\ng a\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"green\".\n");
    EXPECT_STREQ(model->mtllib, "lib.mtl");
    ASSERT_EQ(model->materialcount, 3u);
    EXPECT_EQ(groupNamed(model, "default")->material, 1u);
    EXPECT_EQ(groupNamed(model, " b")->material, 1u);
    EXPECT_EQ(groupNamed(model, " c")->material, 2u);
    EXPECT_EQ(groupNamed(model, " d")->material, 0u);
    // "g a" at the end makes a current again with the material selected last.
    EXPECT_EQ(groupNamed(model, " a")->material, 0u);
    kroDelete(model);
}

TEST(ReadOBJ, LibraryAndSelectionNamesTakeTheSecondWord)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    testfile(dir, "other.mtl", "newmtl green\n");
    testing::internal::CaptureStdout();
    _KROmodel* model = kroReadOBJ(testfile(dir, "two.obj", "mfoo other.mtl lib.mtl\nusemtl green blue\nmtllib lib.mtl\n"
                                                           "mtllib lib.mtl other.mtl\nusemtl\n")
                                      .c_str());
    fflush(stdout);
    // The last library decides the table; a selection with no word names the line end.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"blue\".\n"
                                                      "kroFindMaterial():  can't find material \"\n\".\n");
    EXPECT_STREQ(model->mtllib, "other.mtl");
    ASSERT_EQ(model->materialcount, 2u);
    EXPECT_STREQ(model->materials[1].name, "green");
    kroDelete(model);
}

TEST(ReadOBJ, OtherStatementsArePassedOver)
{
    _KROmodel* model = readText(square + "s 1\no thing\nl 1 2\np 1\nV 9 9 9\nVN 1 1 1\nF 1 2 3\nusemtl\n# v 5 5 5\n"
                                         "3 4 5\n-1\nvn 0 0 1 extra\nf 1 2 3\n");
    EXPECT_EQ(model->vertexcount, 4u);
    EXPECT_EQ(model->normalcount, 1u);
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{1, 2, 3}));
    kroDelete(model);
}

// The tail of a long line is dropped with it, whatever it holds.
TEST(ReadOBJ, LongLinesAreDroppedWhole)
{
    std::string filler(200, '-');
    _KROmodel* model = readText(square + "# " + filler + " f 1 2 3 vp 1\ns " + filler + " f 1 1 1\no " + filler +
                                " g hidden\nf 1 2 3\n");
    EXPECT_EQ(model->trianglecount, 1u);
    EXPECT_EQ(model->groupcount, 1u);
    kroDelete(model);
}

// A word longer than 127 characters keeps its first 127; the rest of it is never a word of its own.
TEST(ReadOBJ, LongWordsAreCut)
{
    // The first corner keeps 127 of its digits, which saturate as strtol does and narrow to -1: the
    // last vertex. The corners after it are read in order, and a long comment word stays a comment.
    std::string digits(200, '1');
    _KROmodel* model = readText(square + "f " + digits + "2 3 4\n#" + digits + " f 1 1 1\nf 1 2 3\n");
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{4, 3, 4, 1, 2, 3}));
    kroDelete(model);

    model = readText(square + "x" + std::string(300, 'f') + " 1 2 3\nf 2 3 4\n");
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{2, 3, 4}));
    kroDelete(model);
}

// Words after the numbers of an item are statements in the second pass only; nothing the first pass did
// not count or create is stored.
TEST(ReadOBJ, PassesThatReadDifferentlyStoreOnlyWhatWasCounted)
{
    _KROmodel* model = readText("v 1 2 3 v 4 5 6\nv 7 8 9 f 1 1 1\nvn 0 0 1 vn 1 0 0\nvt 1 1 vt 2 2\n"
                                "v 0 0 1 g ghost\nf 1 2 3\nv 1 1\n-f 1 1 1\n");
    EXPECT_EQ(model->vertexcount, 4u);
    EXPECT_EQ(model->normalcount, 1u);
    EXPECT_EQ(model->texcoordcount, 1u);
    // The second pass meets five vertices and two faces where the first counted four and one: slots fill
    // in its order, and what has no slot is read and dropped.
    EXPECT_EQ(model->vertices[3 * 2], 4.0f);
    EXPECT_EQ(model->vertices[3 * 3], 7.0f);
    EXPECT_EQ(model->vertices[3 * 4 + 2], 1.0f);
    EXPECT_EQ(model->normals[3 + 2], 1.0f);
    EXPECT_EQ(model->texcoords[2], 1.0f);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"default"}));
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{1, 1, 1}));
    EXPECT_EQ(model->groups->trianglecount, 1u);
    kroDelete(model);
}

// Where the two passes would read alike, one pass reads; where they could part, or a fault may be
// found only once the whole file is read, the two passes do (that they then read the same model is the
// oracle's to show).
TEST(ReadOBJ, OnePassWhereThePassesReadAlike)
{
    const struct
    {
        const char* text;
        bool once;
    } cases[] = {
        {"v 1 2 3\nvn 0 0 1\r\nvt 0.5 0.5 0\nf 1/1/1 1/1/1 1/1/1 # c\n", true},
        {"v 1 2 3 4\nv 1 2 3 mtllib x\nv\t1\t2\t3\r\nf -1 -2 -3\nv 1 2 3", true},
        {"f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", true},
        {"usemtl red\nmtllib lib.mtl\ng a\nusemtl blue\n", true},
        {"v 1 2\nv 3 4 5\n", false},
        {"v 1\n2 3\n", false},
        {"v 1 2 3 f 1 1 1\n", false},
        {"v 1 2 3 usemtl red\n", false},
        {"v 1 2 3 g a\n", false},
        {"v 1 2 x\n", false},
        {"vp 1 2 3\n", false},
        {"v 0 0 0\nf 1 1 2\n", false},
        {"v 0 0 0\nf 0 1 1\n", false},
    };
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "newmtl red\nnewmtl blue\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string path = testfile(dir, "once.obj", c.text);
        unsigned long before = kroOnePassReads;
        ReadResult r = readCaptured(path);
        EXPECT_EQ(kroOnePassReads - before, c.once ? 1u : 0u);
        if (r.model)
            kroDelete(r.model);
    }
}

TEST(ReadOBJ, NulBytesAndMissingLineEndsAreSafe)
{
    const char text[] = "v 1 2 3\nv\0 4 5 6\ng a\0b\nf 1 2 2\n\0f 1 1 1\nf 1 2";
    _KROmodel* model = readText(std::string(text, sizeof text - 1));
    EXPECT_EQ(model->vertexcount, 2u);
    EXPECT_EQ(model->vertices[3 * 2 + 2], 6.0f);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{" a", "default"}));
    EXPECT_EQ(vertexIndices(model), (std::vector<GLuint>{1, 2, 2, 1, 2, 2}));
    kroDelete(model);
}

// Every prefix of a file that uses every statement, each its own exact-size file: a clean read or a
// reported exit, the same as the reference reader's, and in the sanitizer build no report.
TEST(ReadOBJ, EveryPrefixReadsSafely)
{
    const std::string text = "# every statement\r\nmtllib lib.mtl\nv 1.5 -2e1 0x1p-2\nv 2 3 4\nv 5 6 7\nvn 0 0 1\n"
                             "vt 0.5 0.5\ng left arm\nusemtl red\nf 1/1/1 2/1/1 3/1/1\nf -1//1 -2//1 -3//1 1//1\n"
                             "s off\ng\nf 1/1 2/1\n3/1\nusemtl blue\nf 1 2 3 # end\n";
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    for (size_t n = 0; n <= text.size(); n++)
    {
        SCOPED_TRACE(testing::Message() << "prefix of " << n);
        expectSameRead(testfile(dir, "prefix" + std::to_string(n) + ".obj", text.substr(0, n)));
    }
}

TEST(ReadOBJDeathTest, FileThatCannotBeOpened)
{
    // A forked child's exit would remove the parent's fixture folders; a fresh process owns none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    EXPECT_EXIT(kroReadOBJ((dir + "/none.obj").c_str()), testing::ExitedWithCode(1),
                exactly("kroReadOBJ() failed: can't open data file \"@/none.obj\".\n"));
    EXPECT_EXIT(kroReadOBJ(dir.c_str()), testing::ExitedWithCode(1),
                exactly("kroReadOBJ() failed: can't open data file \"@\".\n"));
}

TEST(ReadOBJDeathTest, UnknownVertexKeywordOnStandardOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    std::string path = testfile(dir, "vp.obj", "v 0 0 0\nvp 0.5 0.5\n");
    EXPECT_EXIT((onlyStdout(), kroReadOBJ(path.c_str())), testing::ExitedWithCode(1),
                exactly("kroFirstPass(): Unknown token \"vp\".\n"));
    // A keyword longer than the word buffer is named by its first 127 characters.
    std::string word = "vx" + std::string(200, 'y');
    path = testfile(dir, "long.obj", word + "\n");
    EXPECT_EXIT((onlyStdout(), kroReadOBJ(path.c_str())), testing::ExitedWithCode(1),
                exactly("kroFirstPass(): Unknown token \"" + word.substr(0, 127) + "\".\n"));
}

TEST(ReadOBJDeathTest, MissingMaterialLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    std::string path = testfile(dir, "m.obj", "v 0 0 0\nmtllib none.mtl\n");
    EXPECT_EXIT(kroReadOBJ(path.c_str()), testing::ExitedWithCode(1),
                exactly("kroReadMTL() failed: can't open material file \"@/none.mtl\".\n"));
    // A library statement with no name at the end of the file names the model's own folder.
    path = testfile(dir, "empty.obj", "mtllib");
    EXPECT_EXIT(kroReadOBJ(path.c_str()), testing::ExitedWithCode(1),
                exactly("kroReadMTL() failed: can't open material file \"@/\".\n"));
}

TEST(ReadOBJDeathTest, CornerIndexOutsideItsArray)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* face;
        const char* message;
    } cases[] = {
        {"f 0 1 2\n", "vertex index 0"},
        {"f 1 2 4\n", "vertex index 4"},
        {"f 1 2 -4\n", "vertex index -4"},
        {"f x y z\n", "vertex index 0"},
        {"f 1//1 2//1 3//1\n", "normal index 1"},
        {"f 1/1 2/1 3/1\n", "texture coordinate index 1"},
        {"vt 0 0\nf 1/1 2/0 3/1\n", "texture coordinate index 0"},
        {"vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/2 3/1/1\n", "normal index 2"},
        {"f 1 2 3 2147483648\n", "vertex index -2147483648"},
        {"f 1 2 3 3\ng 1 1 1\nf 1 2 3 4\n", "vertex index 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        std::string dir = testdir();
        std::string path = testfile(dir, "bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + std::string(c.face));
        EXPECT_EXIT(kroReadOBJ(path.c_str()), testing::ExitedWithCode(1),
                    exactly("kroReadOBJ() failed: " + std::string(c.message) + " out of range in \"@/bad.obj\".\n"));
    }
}

// Every allocation of a read failing in turn: never a crash, and (in the sanitizer build) nothing left
// behind, until the read needs no more and succeeds. A failure in the one-pass read is taken up by the
// two passes, which need less; a failure there is the out-of-memory message. The second file's item
// runs across a line end, so that its one-pass try gives up and the two passes' allocations fail too.
TEST(ReadOBJ, EachFailingAllocationIsReportedWithNothingLeft)
{
    const std::string body = "vn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1 4/1/1\ng a\nf 1 2 3\ng " + std::string(200, 'n') + "\nf 3 2 1\n";
    // In one pass at the least the model, its path, the groups and their names fail with the message; in
    // two passes also the four arrays, the index arrays, the long group name and the rooms.
    const struct
    {
        std::string text;
        long least;
    } files[] = {{square + body, 5}, {"v 0 0\n0\n" + square.substr(0, square.rfind("v ")) + body, 10}};
    for (const auto& [text, least] : files)
    {
        SCOPED_TRACE(text.substr(0, 12));
        std::string dir = testdir();
        std::string path = testfile(dir, "alloc.obj", text);
        long failing = 1, reported = 0;
        for (;; failing++)
        {
            SCOPED_TRACE(testing::Message() << "allocation " << failing);
            kroAllocFailAt = failing;
            ReadResult r = readCaptured(path);
            bool failed = kroAllocFailAt == 0;
            kroAllocFailAt = 0;
            if (r.model)
            {
                EXPECT_EQ(r.model->trianglecount, 4u);
                EXPECT_EQ(r.err, "");
                kroDelete(r.model);
                if (!failed)
                    break;
                continue;
            }
            reported++;
            EXPECT_EQ(r.err.rfind("kroReadOBJ() failed: out of memory (", 0), 0u) << r.err;
        }
        EXPECT_GT(reported, least) << "of " << failing;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// A file that opens but cannot be mapped for want of address space is out of memory, not unopenable.
TEST(ReadOBJDeathTest, FileThatCannotBeMappedIsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    std::string path = testfile(dir, "huge.obj", "");
    ASSERT_EQ(truncate(path.c_str(), (off_t)1 << 32), 0);
    auto limited = [&]()
    {
        struct rlimit limit = {(rlim_t)1 << 31, (rlim_t)1 << 31};
        setrlimit(RLIMIT_AS, &limit);
        return kroReadOBJ(path.c_str());
    };
    EXPECT_EXIT(limited(), testing::ExitedWithCode(1), exactly("kroReadOBJ() failed: out of memory (4294967296 bytes).\n"));
}
#endif
