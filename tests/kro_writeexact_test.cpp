// The exact writer on fully read models: faces with their corners, lines, points, the statements between
// them and the vertices' colours and weights, written back as the file gave them.
#include "kro/kro_internal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace
{
// The file the model writes, at path (by default one of a folder of this program's own).
std::string writeexact(_KROmodel* model, GLuint mode, const char* mtllib = nullptr, std::string path = "")
{
    static std::string dir = testdir();
    if (path.empty())
        path = dir + "/exact.obj";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kroWriteOBJExact(model, fd, mode, mtllib), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    close(fd);
    return readfile(path);
}

// What follows the blank line ahead of the elements: nothing else in the file has none after it.
std::string elements(const std::string& text)
{
    size_t blank = text.rfind("\n\n");
    return blank == std::string::npos ? "(no blank line)" : text.substr(blank + 2);
}

const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
const std::string pairs = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0.6 0.8\n";
// A pentagon with its fourth corner pointing in, ear-clipped into triangles none of which is around
// its first corner.
const std::string concave = "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 1 0\nv 0 2 0\nf 1 2 3 4 5\ne 3 4 0 0 1 3 1 2 3\n";

void reverse(_KROmodel* model)
{
    kroReverseWinding(model);
}

// Face 0's second triangle takes another normal at the corner it shares with the first.
void splitnormal(_KROmodel* model)
{
    model->triangles[1].normalidx[0] = 2;
}

// A stretch that holds nothing, as a reading may keep one: the material changes before the group.
void emptystretch(_KROmodel* model)
{
    _KROfull* full = model->full;
    full->stretches = (_KROstretch*)realloc(full->stretches, (full->stretchcount + 1) * sizeof(_KROstretch));
    full->stretches[2] = full->stretches[1];
    full->stretches[1].groups = 0;
    full->stretchcount++;
}

const std::string statements = quad +
                               "f 1 2 3\n"
                               "o body\ng a  b\nusemtl red\ns 1\nf 1 2 3 4\nl 1 2\n"
                               "usemtl blue\nf 1 3 4\n"
                               "s off\ng a b\no body\np 4\n"
                               "g c\nusemtl red\nf 2 3 4\n";

const struct
{
    const char* what;
    std::string text;
    void (*change)(_KROmodel*);
    GLuint mode;
    const char* written;
} faces[] = {
    {"a quad stays a quad", quad + "f 1 2 3 4\n", nullptr, KRO_NONE, "f 1 2 3 4\n"},
    {"a quad as its triangles", quad + "f 1 2 3 4\n", nullptr, KRO_TRIANGLES, "f 1 2 3\nf 1 3 4\n"},
    {"every kind", quad + pairs + "f 1/1/1 2/2/1 3/3/2 4/4/2\n", nullptr, KRO_SMOOTH | KRO_TEXTURE, "f 1/1/1 2/2/1 3/3/2 4/4/2\n"},
    {"normals only", quad + pairs + "f 1/1/1 2/2/1 3/3/2 4/4/2\n", nullptr, KRO_SMOOTH, "f 1//1 2//1 3//2 4//2\n"},
    {"pairs only", quad + pairs + "f 1/1/1 2/2/1 3/3/2 4/4/2\n", nullptr, KRO_TEXTURE, "f 1/1 2/2 3/3 4/4\n"},
    {"vertices only", quad + pairs + "f 1/1/1 2/2/1 3/3/2 4/4/2\n", nullptr, KRO_NONE, "f 1 2 3 4\n"},
    {"a corner without a pair, as the file gave it", quad + pairs + "f 1/1 2/2 3/3 4\n", nullptr, KRO_TEXTURE, "f 1/1 2/2 3/3 4\n"},
    {"an ear-clipped face stays one face", concave, nullptr, KRO_NONE, "f 1 2 3 4 5\n"},
    {"an ear-clipped face as its triangles", concave, nullptr, KRO_TRIANGLES, "f 4 5 1\nf 1 2 4\nf 2 3 4\n"},
    {"a reversed quad", quad + "f 1 2 3 4\n", reverse, KRO_NONE, "f 1 4 3 2\n"},
    {"a reversed quad as its triangles", quad + "f 1 2 3 4\n", reverse, KRO_TRIANGLES, "f 3 2 1\nf 4 3 1\n"},
    {"a reversed ear-clipped face", concave, reverse, KRO_NONE, "f 1 5 4 3 2\n"},
    {"a face its normals split", quad + pairs + "f 1//1 2//1 3//1 4//1\n", splitnormal, KRO_SMOOTH, "f 1//1 2//1 3//1\nf 1//2 3//1 4//1\n"},
    {"a face its normals split, written without them", quad + pairs + "f 1//1 2//1 3//1 4//1\n", splitnormal, KRO_NONE, "f 1 2 3 4\n"},
    {"a flat quad's one facet normal", quad + "f 1 2 3 4\n", kroFacetNormals, KRO_FLAT, "f 1//1 2//1 3//1 4//1\n"},
    {"a bent quad's two facet normals", "v 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\nf 1 2 3 4\n", kroFacetNormals, KRO_FLAT,
     "f 1//1 2//1 3//1\nf 1//2 3//2 4//2\n"},
    {"lines with their pairs, and points", quad + pairs + "l 1/1 2/2 3\np 1 2\np 4\n", nullptr, KRO_TEXTURE, "l 1/1 2/2 3\np 1 2\np 4\n"},
    {"lines without pairs written", quad + pairs + "l 1/1 2/2 3\n", nullptr, KRO_NONE, "l 1 2 3\n"},
    {"in a stretch, faces, then lines, then points", quad + "p 2\nl 1 2\nf 1 2 3\nl 3 4\n", nullptr, KRO_NONE, "f 1 2 3\nl 1 2\nl 3 4\np 2\n"},
    {"statements where they change, with materials", statements, nullptr, KRO_MATERIAL,
     "f 1 2 3\n"
     "o body\ng a b\nusemtl red\ns 1\nf 1 2 3 4\nl 1 2\n"
     "usemtl blue\nf 1 3 4\n"
     "s off\np 4\n"
     "g c\nusemtl red\nf 2 3 4\n"},
    {"statements where they change, without materials", statements, nullptr, KRO_NONE,
     "f 1 2 3\n"
     "o body\ng a b\ns 1\nf 1 2 3 4\nl 1 2\n"
     "f 1 3 4\n"
     "s off\np 4\n"
     "g c\nf 2 3 4\n"},
    {"a stretch with nothing in it keeps its statements", quad + "usemtl red\nf 1 2 3\ng a\nusemtl blue\nf 1 3 4\n", emptystretch, KRO_MATERIAL,
     "usemtl red\nf 1 2 3\nusemtl blue\ng a\nf 1 3 4\n"},
    {"an object left for none", quad + "o x\nf 1 2 3\no\nf 1 3 4\no x\nl 1 2\n", nullptr, KRO_NONE, "o x\nf 1 2 3\no\nf 1 3 4\no x\nl 1 2\n"},
    {"names no stretch selects, in their places", quad + "o x\ng a\nf 1 2 3\ng b\ng c\no y\no z\nf 1 3 4\ng d\no w\n", nullptr, KRO_NONE,
     "o x\ng a\nf 1 2 3\no y\ng b\no z\ng c\nf 1 3 4\no w\ng d\n"},
    // A backslash at a line's end joins the next line to it: the name loses it rather than take in the face.
    {"a name without words, and one that ends in a backslash", quad + "g\no name\\\nf 1 2 3\n", nullptr, KRO_NONE, "o name\ng\nf 1 2 3\n"},
};
} // namespace

TEST(WriteOBJExactFull, ElementsAsTheFileGaveThem)
{
    for (const auto& row : faces)
    {
        SCOPED_TRACE(row.what);
        _KROmodel* model = fullbyhand(row.text);
        if (row.change)
            row.change(model);
        EXPECT_EQ(elements(writeexact(model, row.mode)), row.written);
        kroDelete(model);
    }
}

// Colours and weights, each vertex with what it holds. A line gives a vertex a colour or a weight, not
// both: where the record has both, a vertex is written with its weight where that is all it holds apart
// from the others, else with its colour, so that every colour a file gave, white included, is given
// again, and both arrays come back.
TEST(WriteOBJExactFull, VerticesWithTheirColoursAndWeights)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* written;
    } rows[] = {
        {"colours", "v 0 0 0 1 0 0.5\nv 1 0 0\n", "v 0 0 0 1 0 0.5\nv 1 0 0 1 1 1\n"},
        {"weights", "v 0 0 0 0.5\nv 1 0 0\n", "v 0 0 0 0.5\nv 1 0 0 1\n"},
        {"both", "v 0 0 0 0.5\nv 1 0 0 1 1 1\nv 2 0 0\nv 3 0 0 0 1 0\n",
         "v 0 0 0 0.5\nv 1 0 0 1 1 1\nv 2 0 0 1 1 1\nv 3 0 0 0 1 0\n"},
        {"both, every weight 1", "v 0 0 0 1\nv 1 0 0 1 1 1\nv 2 0 0 0 1 0\n", "v 0 0 0 1\nv 1 0 0 1 1 1\nv 2 0 0 0 1 0\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        _KROmodel* model = fullbyhand(std::string(row.text) + "p 1\n");
        std::string text = writeexact(model, KRO_NONE);
        size_t from = text.find("\n\n") + 2;
        EXPECT_EQ(text.substr(from, text.rfind("\n\n") + 1 - from), row.written);
        kroDelete(model);
    }
}

// What the tutors read of the written file is what they read of the file the model came from, where the
// file is one they read right: the statements come back in the file's order, faces with their corners.
TEST(WriteOBJExactFull, TheTutorsReadTheWrittenFileAsTheSource)
{
    std::string dir = testdir();
    testfile(dir, "src.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    const std::string text = "mtllib src.mtl\n"
                             "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0\nv 0 1 0 0.5\nv 0.5 0.5 1 0 0 1\n" +
                             pairs +
                             "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
                             "o house\ng wall\nusemtl red\ns 1\nf 1/1/2 2/2/2 5/3/2\nl 1 2 3\n"
                             "usemtl blue\nf 2//1 3//1 5//1\np 4 5\n"
                             "g roof top\nusemtl red\ns off\nf 3 4 5\nf 1 2 3 4 5\n"
                             "g wall\nf 4/4 1/1 5/3\n";
    std::string source = testfile(dir, "src.obj", text);
    _KROmodel* tutors = kroReadOBJ(source.c_str());
    _KROmodel* model = fullbyhand(text);
    std::string written = writeexact(model, KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL, "src.mtl", dir + "/out.obj");
    _KROmodel* back = kroReadOBJ((dir + "/out.obj").c_str());
    expectsamemodel(back, tutors);
    // The file holds every face whole and the source's statements.
    EXPECT_NE(written.find("\nf 1/1/1 2/2/1 3/3/1 4/4/1\no house\ng wall\nusemtl red\ns 1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nf 1 2 3 4 5\ng wall\nf 4/4 1/1 5/3\n"), std::string::npos) << written;
    kroDelete(back);
    kroDelete(model);
    kroDelete(tutors);
}

// Pieces of elements begin at fixed positions, so the bytes do not depend on the threads; stretches
// begin on a piece's first element and in the middle of pieces.
TEST(WriteOBJExactFull, TheSameBytesWithAnyCountOfThreads)
{
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "v " + std::to_string(i % 7) + " " + std::to_string(i / 7) + " " + std::to_string(i % 3) + " 0.5 0.25 " + std::to_string(i) + "\n";
    for (int e = 0; e < 30000; e++)
    {
        if (e % 8192 == 0 || e % 1000 == 999)
            text += "usemtl m" + std::to_string(e % 5) + "\ng part" + std::to_string(e % 3) + "\n";
        if (e % 13 == 0)
            text += "l " + std::to_string(1 + e % 40) + " " + std::to_string(1 + (e + 3) % 40) + "\n";
        else if (e % 17 == 0)
            text += "p " + std::to_string(1 + e % 40) + "\n";
        else if (e % 2)
            text += "f 1 " + std::to_string(2 + e % 38) + " " + std::to_string(3 + e % 37) + " 40\n";
        else
            text += "f 2 " + std::to_string(3 + e % 36) + " 39\n";
    }
    _KROmodel* model = fullbyhand(text);
    ASSERT_GT(model->full->stretchcount, 30u);
    kroReverseWinding(model);
    std::string once = writeexact(model, KRO_MATERIAL);
    size_t faces = 0;
    for (size_t at = once.find("\nf "); at != std::string::npos; at = once.find("\nf ", at + 1))
        faces++;
    EXPECT_EQ(faces, model->full->facecount);
    for (int threads : {1, 3, 0})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        kroSetThreads(threads);
        EXPECT_TRUE(writeexact(model, KRO_MATERIAL) == once);
    }
    kroSetThreads(0);
    kroDelete(model);
}

// A model of many more pieces than threads, so that the ring of slots fills and threads wait for theirs
// (sleeping, after a few turns): the same bytes on any count of threads, and a write that fails halfway
// (a file-size limit, as a full disk would) stops every thread and says why, where a thread left asleep
// would never return.
TEST(WriteOBJExactFull, AFullRingOfPiecesWritesTheSameBytesAndStopsAtAFailedWrite)
{
    std::string text;
    for (int i = 0; i < 400000; i++)
        text += "v " + std::to_string(i % 1000) + ".125 " + std::to_string(i / 1000) + " -" + std::to_string(i % 17) + "e-3\n";
    for (int i = 1; i + 3 <= 400000; i += 3)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    _KROmodel* model = fullbyhand(text);
    kroSetThreads(1);
    std::string once = writeexact(model, KRO_NONE);
    ASSERT_GT(once.size(), (size_t)4 << 20);
    for (int threads : {2, 5, 16, 0})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        kroSetThreads(threads);
        EXPECT_TRUE(writeexact(model, KRO_NONE) == once);
    }

    std::string path = testdir() + "/limited.obj";
    for (int threads : {1, 16})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        pid_t pid = fork();
        if (pid == 0)
        {
            // A thread that never wakes ends the child by the alarm, not the test by its timeout.
            alarm(60);
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {(rlim_t)1 << 20, (rlim_t)1 << 20};
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(2);
            kroSetThreads(threads);
            _exit(kroWriteOBJExact(model, fd, KRO_NONE, nullptr) == EFBIG ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // What was written is the text's beginning, up to the limit.
        std::string part = readfile(path);
        EXPECT_EQ(part.size(), (size_t)1 << 20);
        EXPECT_TRUE(once.compare(0, part.size(), part) == 0);
    }
    kroSetThreads(0);
    kroDelete(model);
}

// ---- Through the full reading ------------------------------------------------------------------------------

namespace
{
_KROmodel* readfull(const std::string& path)
{
    char error[512] = "";
    _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
    EXPECT_TRUE(model) << error;
    return model;
}

// Every face of the model written whole: its corners give each one value.
void expectwhole(_KROmodel* model)
{
    for (GLuint f = 0; f < model->full->facecount; f++)
    {
        bool whole = false;
        facetext(model, f, &whole);
        EXPECT_TRUE(whole) << "face " << f;
    }
}

// Everything the model holds, as the tool writes it.
GLuint heldmode(_KROmodel* model)
{
    return (model->materials ? KRO_MATERIAL : 0) | (model->normals ? KRO_SMOOTH : 0) | (model->texcoords ? KRO_TEXTURE : 0);
}

const char* library = "newmtl red\nKd 1 0 0\nmap_Kd -s 2 2 1 red.png\nnewmtl blue\nKd 0 0 1\nd 0.5\nnewmtl green\nKd 0 1 0\n";

// One of each kind the record keeps, each a file the tutors also read right.
const struct
{
    const char* what;
    const char* text;
} sources[] = {
    {"an exporter's: objects, a material per face, no groups",
     "mtllib lib.mtl\n"
     "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 1.5\nv 0 0 -1.25\n"
     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
     "vn 0 0 1\nvn 0 0.6 0.8\nvn 0.6 0 -0.8\n"
     "o pyramid\nusemtl red\nf 1/1/2 2/2/2 5/3/2\nf 2/2/2 3/3/2 5/4/2\nusemtl blue\nf 3/3/2 4/4/2 5/1/2\nusemtl red\nf 4/4/2 1/1/2 5/2/2\n"
     "usemtl green\nf 4/4/1 3/3/1 2/2/1 1/1/1\n"
     "o keel\nf 1//3 2//3 6//3\nusemtl blue\nf 3//3 4//3 6//3\n"},
    {"vertex colours and weights",
     "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0\nv 2 0 0 0.5\nv 2 1 0\n"
     "f 1 2 3 4\nf 2 5 6 3\n"},
    {"lines and points",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
     "f 1 2 3\nl 1/1 2/2 3/1 4/2\nl 4 1\np 1 3\np 2\ng wire\nl 2 4\np 4\n"},
    {"concave faces, cut by their ears",
     "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\n"
     "v 10 0 0\nv 11 2 0\nv 13 2 0\nv 11.5 3 0\nv 12.5 5 0\nv 10 3.5 0\nv 7.5 5 0\nv 8.5 3 0\nv 7 2 0\nv 9 2 0\n"
     "f 1 2 3 4 5\nf 6 7 8 9 10 11 12 13 14 15\nf 3 5 1\n"},
    {"groups with several names, smoothing groups, a group met again",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
     "g front left\ns 1\nf 1 2 3\ns off\nf 1 3 4\ng back\ns 2\nf 1 2 5\ng front left\nf 2 3 5\ns 0\nf 3 4 5\n"},
};
} // namespace

// A full reading written and read again is the same reading to the bit, with every face whole; what
// the tutors read of the written file is what they read of the source.
TEST(WriteOBJExactFull, AFullReadingWrittenReadsBackTheSame)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    for (const auto& s : sources)
    {
        SCOPED_TRACE(s.what);
        std::string source = testfile(dir, "source.obj", s.text);
        _KROmodel* first = readfull(source);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->full->noticecount, 0u);
        GLuint mode = heldmode(first);
        std::string written = writeexact(first, mode, first->mtllib ? "lib.mtl" : nullptr, dir + "/written.obj");
        _KROmodel* second = readfull(dir + "/written.obj");
        expectsamefull(second, first);
        expectwhole(second);
        EXPECT_EQ(writeexact(second, mode, second->mtllib ? "lib.mtl" : nullptr, dir + "/again.obj"), written);

        _KROmodel* tutors = kroReadOBJ(source.c_str());
        _KROmodel* back = kroReadOBJ((dir + "/written.obj").c_str());
        expectsamemodel(back, tutors);
        kroDelete(back);
        kroDelete(tutors);
        kroDelete(first);
        kroDelete(second);
    }
}

// A model the tutors read whose table holds only the default material, written under a library statement:
// every group takes the default in both readings of the written file, as in the source, with no
// selection of it that the source never made. Without the library statement a selection is what gives
// the full reading its table.
TEST(WriteOBJExactFull, ATableOfTheDefaultAloneIsNotSelectedUnderALibrary)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "# no materials\n");
    std::string source = testfile(dir, "source.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a\nf 1 2 3\ng b c\nf 3 2 1\n");
    _KROmodel* tutors = kroReadOBJ(source.c_str());
    ASSERT_EQ(tutors->materialcount, 1u);
    std::string written = writeexact(tutors, KRO_MATERIAL, "lib.mtl", dir + "/written.obj");
    EXPECT_EQ(written.find("usemtl"), std::string::npos) << written;
    _KROmodel* back = kroReadOBJ((dir + "/written.obj").c_str());
    expectsamemodel(back, tutors);
    _KROmodel* full = readfull(source);
    _KROmodel* fullback = readfull(dir + "/written.obj");
    expectsamefull(fullback, full);
    kroDelete(fullback);
    kroDelete(full);
    kroDelete(back);

    written = writeexact(tutors, KRO_MATERIAL, nullptr, dir + "/bare.obj");
    EXPECT_NE(written.find("usemtl default\n"), std::string::npos) << written;
    fullback = readfull(dir + "/bare.obj");
    EXPECT_EQ(fullback->materialcount, 1u);
    kroDelete(fullback);
    kroDelete(tutors);
}

// The operations on a full reading, written and read again: what they made of the faces, lines, points,
// colours and weights comes back. Scaling, centring and welding (the sources repeat no vertex, so a
// weld of copies merges exactly the copies) keep the triangles too; a reversal's faces come back
// reversed, each its fan, so only their corners can be compared.
TEST(WriteOBJExactFull, OperationsComeBackThroughAFullReading)
{
    const struct
    {
        const char* what;
        std::function<void(_KROmodel*)> run;
        bool triangles;
    } steps[] = {
        {"unitize", [](_KROmodel* m)
         { kroUnitize(m); },
         true},
        {"scale", [](_KROmodel* m)
         { kroScale(m, 0.375f); },
         true},
        {"reverse", kroReverseWinding, false},
        {"reverse twice", [](_KROmodel* m)
         { kroReverseWinding(m); kroReverseWinding(m); },
         true},
        {"weld", [](_KROmodel* m)
         { kroWeld(m, 1e-4f); },
         true},
    };
    std::string dir = testdir();
    testfile(dir, "lib.mtl", library);
    for (const auto& s : sources)
        for (const auto& step : steps)
        {
            SCOPED_TRACE(std::string(s.what) + ", " + step.what);
            // A copy of every vertex after the faces: the weld must merge them, and renumber the
            // second face, line and point, which name the copies.
            std::string text = s.text;
            _KROmodel* plain = readfull(testfile(dir, "plain.obj", text));
            ASSERT_TRUE(plain);
            GLuint n = plain->vertexcount;
            kroDelete(plain);
            for (GLuint v = 1; v <= n && step.what == std::string("weld"); v++)
                text += "v " + std::to_string(v) + " 0 0\n";

            _KROmodel* model = readfull(testfile(dir, "source.obj", text));
            ASSERT_TRUE(model);
            step.run(model);
            GLuint mode = heldmode(model);
            writeexact(model, mode, model->mtllib ? "lib.mtl" : nullptr, dir + "/operated.obj");
            _KROmodel* back = readfull(dir + "/operated.obj");
            expectsamefull(back, model, step.triangles ? 0 : SAME_BUT_TRIANGLES);
            expectwhole(back);
            kroDelete(back);
            kroDelete(model);
        }
}

// Vertex normals at a crease split a face whose triangles bend more than it: the face goes out as its
// triangles and comes back as faces of one triangle each. A face whose triangles have copies of one
// normal at a corner they share stays whole, with the first triangle's copy.
TEST(WriteOBJExactFull, NormalsThatSplitAFaceWriteItAsItsTriangles)
{
    std::string dir = testdir();
    // A flat quad, and a quad bent along its diagonal by 90 degrees that shares a corner with it.
    std::string source = testfile(dir, "bent.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 0 1\nv 3 1 1\n"
                                                   "f 1 2 3 4\nf 5 6 7 3\n");
    _KROmodel* model = readfull(source);
    ASSERT_TRUE(model);
    kroFacetNormals(model);
    kroVertexNormals(model, 30);
    std::string text = writeexact(model, KRO_SMOOTH, nullptr, dir + "/split.obj");
    const char* faces[] = {"1//1 2//2 3//5 4//6", "5//8 6//9 7//11", "5//7 7//10 3//3"};
    EXPECT_EQ(elements(text), "f " + std::string(faces[0]) + "\nf " + faces[1] + "\nf " + faces[2] + "\n");
    _KROmodel* back = readfull(dir + "/split.obj");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->full->facecount, 3u);
    for (GLuint f = 0; f < 3; f++)
    {
        bool whole = false;
        EXPECT_EQ(facetext(back, f, &whole), faces[f]);
        EXPECT_TRUE(whole);
    }
    kroDelete(back);
    kroDelete(model);
}
