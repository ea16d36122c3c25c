// The read over chunks on several threads against the read on one: the same messages, the same status
// and the same model, byte for byte, wherever the chunk boundaries fall. Small files read on one thread
// unless the least chunk is lowered, which every test here does.
#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/readobj_oracle.h"
#include "tests/testutil.h"

namespace
{
// Thread counts with the least chunk each runs with: two and three threads, the default, and so many
// threads that every line start that can be a boundary becomes one.
const struct
{
    int threads;
    size_t chunk;
} settings[] = {{2, 1}, {3, 1}, {3, 5}, {0, 1}, {64, 1}};

// Reads path with one thread, then with each setting, and fails unless every read prints the same and
// gives the same model. Returns how many of the reads were joined from chunks.
unsigned long expectSameOnEveryThreadCount(const std::string& path)
{
    kroSetThreads(1);
    ReadResult one = readCaptured(path);
    unsigned long before = kroChunkedReads;
    for (const auto& s : settings)
    {
        SCOPED_TRACE(testing::Message() << s.threads << " threads, chunks from " << s.chunk << " bytes");
        kroSetThreads(s.threads);
        kroChunkBytes = s.chunk;
        ReadResult many = readCaptured(path);
        kroChunkBytes = (size_t)1 << 20;
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.model == nullptr, one.model == nullptr);
        if (many.model && one.model)
            expectSameModel(many.model, one.model);
        if (many.model)
            kroDelete(many.model);
    }
    kroSetThreads(0);
    if (one.model)
        kroDelete(one.model);
    return kroChunkedReads - before;
}

std::string crlf(const std::string& text)
{
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}
} // namespace

TEST(ReadOBJThreads, ReferenceFixturesReadAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", oracleLibrary);
    for (size_t i = 0; i < oracleCaseCount; i++)
    {
        SCOPED_TRACE(oracleCases[i].name);
        expectSameOnEveryThreadCount(testfile(dir, "case.obj", oracleCases[i].text));
    }
}

TEST(ReadOBJThreads, GeneratedFilesReadAlike)
{
    oracleEachGenerated(300, [](const std::string& path)
                        { expectSameOnEveryThreadCount(path); });
}

// Each text puts a boundary candidate just after a place where a statement may reach across a line end,
// or where one statement's effect waits on another's; the surrounding lines make the other boundaries
// plain ones, so that the file does take the chunked way at least where the awkward place allows it.
TEST(ReadOBJThreads, AwkwardBoundariesReadAlike)
{
    const std::string items = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nvt 1 1\n";
    const std::string tail = "usemtl blue\nf 1 2 3\ng tail\nf -1 -2 -3\n# end\n";
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"number across a line end", "v 1 2\n3\nv 4\n5\n6\nvn 1\n\n2 3\nvt 1\n2\n"},
        {"number running into a keyword", "v 1 2\nnang x\nv 1 2\ninfo y\nv 1 2\n-f 1 2 3\n"},
        {"group and its faces", "g a\nf 1 2 3\ng b\nusemtl red\nf 1 2 3 4\ng a\nf 2 3 4\ng\nf 1 1 1\n"},
        {"face across lines", "f 1 2\n3\n4\n-1\nf 1\n2\n\n3\nf 1/1 2/2\n3/1\n"},
        {"lone face keyword", "f\nv 1 1 1\nf\n\n1 2 3\nf   \nvn 0 0 1\n"},
        {"long comment", "# a comment that runs on and on and on f 1 2 3 g hidden usemtl red v 9 9 9\nf 1 2 3\n"},
        {"words after items", "v 1 2 3 f 1 2 3\nv 1 2 3 g a\nvt 1 2 usemtl red\nv 1 2 3 4\nf 1 2 3\n"},
        {"group after an item", "g a\nf 1 2 3\ng b\nf 1 2 3\nv 1 2 3 g a\nf 1 2 3\nf 1 2 3\n"},
        {"selections without groups", "usemtl red\nf 1 2 3\nusemtl none\nf 1 2 3\nusemtl blue\n"},
        {"bad index late", "f 1 2 3\nf 1 2 3\ng x\nf 1 2 99\nusemtl none\nf 1 2 3\n"},
        {"unknown keyword late", "f 1 2 3\nusemtl none\ng x\nvp 1 2\nf 1 2 3\n"},
        {"missing library late", "f 1 2 3\nusemtl none\nmtllib none.mtl\nf 1 2 3\n"},
        {"second library", "usemtl red\nf 1 2 3\nmtllib other.mtl\nusemtl green\nf 1 2 3\n"},
    };
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    testfile(dir, "other.mtl", "newmtl green\nKd 0 1 0\n");
    unsigned long chunked = 0;
    for (const auto& c : cases)
        for (int ends = 0; ends < 2; ends++)
        {
            SCOPED_TRACE(testing::Message() << c.name << (ends ? ", CRLF" : ""));
            std::string text = items + c.text + tail;
            chunked += expectSameOnEveryThreadCount(testfile(dir, "awkward.obj", ends ? crlf(text) : text));
        }
    // Most of these files are read over chunks; the rest, refused or read differently by the two
    // passes, are read again on one thread.
    EXPECT_GT(chunked, 40u);
}

// The first pass over chunks counts the usual item and face lines from a window of 64 bytes and hands
// every other line to the statements. Each line here is one it must hand back, or one at the edge of
// what it takes, set among plain lines so that the window reaches past it; every read must give what
// the reference reader gives.
TEST(ReadOBJThreads, LinesTheQuickCountHandsBackReadAlike)
{
    const std::string items = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nvt 0 0\nvt 1 1\nvt 0 1\n";
    std::string plain;
    for (int i = 0; i < 6; i++)
        plain += "f 1 2 3\nf 1/1 2/2 3/3 4/1\nf 1//1 2//2 3//1\nf 1/1/1 2/2/2 3/3/1\nv 2 2 2\nvt 1 0\nvn 1 0 0\n";
    const struct
    {
        const char* name;
        std::string line;
    } cases[] = {
        {"comment after corners", "f 1 2 3 # 4 5\n"},
        {"backslash", "f 1 2 \\\n3 4\n"},
        {"carriage return", "f 1 2 3\r\nf 1 2 3 4\r\n"},
        {"tab between corners", "f 1\t2 3 4\n"},
        {"tab after the keyword", "f\t1 2 3\nv\t1 2 3\nvn\t1 0 0\nvt\t1 0\n"},
        {"leading blanks", "  f 1 2 3\n\tv 1 1 1\n"},
        {"number on the next line", "f 1 2 3\n4\n"},
        {"sign on the next line", "f 1 2 3\n-1\nf 1 2 3\n+2 3\n"},
        {"blank line after", "f 1 2 3\n\n  4 5\n"},
        {"corners on the next lines", "f 1 2\n3\n"},
        {"two corners", "f 1 2\nv 1 1 1\n"},
        {"keyword alone", "f\nf \nv\nvn\nvt\n"},
        {"mixed forms", "f 1/1 2 3\nf 1 2/2 3/3\nf 1//1 2/2/1 3//1\nf 1/1/1 2//2 3/3/1\n"},
        {"slash at a word edge", "f /1 2 3\nf 1/ 2/ 3/\nf 1 2 3/\n"},
        {"three slashes", "f 1///1 2///2 3///1\nf 1/1/1/1 2/2/2/2 3/3/3/3\n"},
        {"negative and signed corners", "f -1 -2 -3\nf +1 +2 +3\nf 1/-1 2/-2 3/-1\nf -1//+1 -2//-1 -3//1\n"},
        {"misplaced signs", "f 1-2 3 4\nf -/1 2 3\nf --1 2 3\nf 1/- 2/1 3/1\nf 1 2 3-\nf +-1 2 3\n"},
        {"other blanks", "f 1\v2\f3 4\nf\r1 2 3\n"},
        {"NUL in a face", std::string("f 1 2 3\0 4\n", 11)},
        {"NUL in an item", std::string("v 1 2\0 3\nv\0 1 1 1\n", 18)},
        {"other keywords of v and f", "vx 1 2 3\nfo 1 2 3\nvnn 0 0 1\nvtt 1 1\n"},
        {"letters in corners", "f 1 2 3a\nf 1 2 e3\nf 1.0 2 3\n"},
        {"words after the corners", "f 1 2 3 v 1 1 1\nf 1 2 3 f 2 3 4\n"},
        {"face past the window", "f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4\n"},
        {"face past two windows", "f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 4 3 2 1\n"},
        // Line ends at either side of the end of the first window and of the second.
        {"line end at 63", "f 1 2 3" + std::string(55, ' ') + "4\n"},
        {"line end at 64", "f 1 2 3" + std::string(56, ' ') + "4\n"},
        {"line end at 127", "f 1 2 3" + std::string(119, ' ') + "4\n"},
        {"line end at 128", "f 1 2 3" + std::string(120, ' ') + "4\n"},
        {"item past the window", "v 1.000000000000000 2.000000000000000 3.000000000000000 4.00000000000000\n"},
        {"first corner of 130 digits", "f " + std::string(129, '0') + "1 2 3\n"},
        {"corner out of range", "f 1 2 99\n"},
        {"trailing blanks", "f 1 2 3   \nv 1 1 1   \n"},
    };
    std::string dir = testdir();
    const int threads[] = {2, 3, 5};
    const size_t chunks[] = {1, 17, 64, 300};
    unsigned long chunked = kroChunkedReads;
    for (const auto& c : cases)
        for (int at = 0; at < 2; at++)
        {
            // The line among the others, and as the file's last, where the window no longer fits.
            std::string text = items + plain + c.line + (at ? "" : plain);
            std::string path = testfile(dir, "quick.obj", text);
            for (int t : threads)
                for (size_t chunk : chunks)
                {
                    SCOPED_TRACE(testing::Message() << c.name << (at ? ", last" : "") << ", " << t << " threads, chunks from " << chunk);
                    kroSetThreads(t);
                    kroChunkBytes = chunk;
                    expectSameRead(path);
                }
        }
    kroChunkBytes = (size_t)1 << 20;
    kroSetThreads(0);
    EXPECT_GT(kroChunkedReads - chunked, 300u);
}

// Files of the usual lines, some of them spoilt a byte at a time, read over chunks of many sizes on
// several threads: each read must give what the reference reader gives.
TEST(ReadOBJThreads, RandomUsualLinesReadAlike)
{
    std::string dir = testdir();
    const char spoilers[] = {' ', '\t', '\r', '\n', '#', '\\', '/', '-', '+', '0', '\0', 'x', 'f', 'v'};
    unsigned state = 12345;
    auto next = [&state](unsigned n)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    unsigned long chunked = kroChunkedReads;
    for (int file = 0; file < 60; file++)
    {
        std::string text;
        for (int i = 0; i < 8; i++)
            text += "v " + std::to_string(i) + " 0.5 -1\nvn 0 0 1\nvt 0.25 1\n";
        for (int i = 0; i < 150; i++)
        {
            std::string line;
            unsigned kind = next(5);
            if (kind == 0)
                line = "v " + std::to_string(next(1000)) + "." + std::to_string(next(100000)) + " 1 -2.5\n";
            else if (kind == 1)
                line = next(2) ? "vn 0 1 0\n" : "vt 0.5 0.5\n";
            else
            {
                static const char* const forms[] = {"%u", "%u/%u", "%u//%u", "%u/%u/%u"};
                unsigned form = next(4), corners = 3 + next(5);
                line = "f";
                for (unsigned k = 0; k < corners; k++)
                {
                    char corner[64];
                    snprintf(corner, sizeof corner, forms[form], 1 + next(8), 1 + next(8), 1 + next(8));
                    line += std::string(1 + next(4) / 3, ' ') + corner;
                }
                line += "\n";
            }
            if (next(8) == 0)
                line[next((unsigned)line.size())] = spoilers[next(sizeof spoilers)];
            text += line;
        }
        std::string path = testfile(dir, "random.obj", text);
        int threads = 2 + (int)next(4);
        size_t chunk = 1 + next(2000);
        SCOPED_TRACE(testing::Message() << "file " << file << ", " << threads << " threads, chunks from " << chunk << "\n"
                                        << text);
        kroSetThreads(threads);
        kroChunkBytes = chunk;
        expectSameRead(path);
        if (testing::Test::HasFailure())
            break;
    }
    kroChunkBytes = (size_t)1 << 20;
    kroSetThreads(0);
    EXPECT_GT(kroChunkedReads - chunked, 0u);
}

// The chunks keep the names of their groups and selections for the join: names longer than a word, cut
// at a NUL byte, ending in CRLF, met again in later chunks and new there, thousands of them, as the join
// must see them in file order, and as the reference reader reads them.
TEST(ReadOBJThreads, GroupAndSelectionNamesReadAlike)
{
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    std::string text = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string longname(300, 'x');
    for (int i = 0; i < 3000; i++)
    {
        switch (i % 6)
        {
        case 0:
            text += "g part" + std::to_string(i) + "\n";
            break;
        case 1:
            text += "g " + longname + std::to_string(i % 7) + "\r\n";
            break;
        case 2:
            text += "g cut" + std::string(1, '\0') + "after" + std::to_string(i) + "\n";
            break;
        case 3:
            text += "usemtl " + std::string(i % 4 ? "red" : "blue") + "\ng part" + std::to_string(i / 2) + "\n";
            break;
        case 4:
            text += "usemtl " + longname + "\ng  spaced  name \n";
            break;
        default:
            text += "g\n";
            break;
        }
        text += "f 1 2 3\nf -1 -2 -3\n";
    }
    std::string path = testfile(dir, "names.obj", text);
    expectSameRead(path);
    EXPECT_GT(expectSameOnEveryThreadCount(path), 0u);
}

TEST(ReadOBJThreadsDeathTest, BadFilesGiveTheSameMessageAndStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    std::string good = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a\nf 1 2 3\n";
    std::string path = testfile(dir, "bad.obj", good + good + "f 1 2 99\n" + good);
    for (int threads : {1, 2, 3, 0})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EXIT((kroSetThreads(threads), kroChunkBytes = 1, kroReadOBJ(path.c_str())), testing::ExitedWithCode(1),
                    exactly("kroReadOBJ() failed: vertex index 99 out of range in \"@/bad.obj\".\n"));
    }
}

// The read over chunks allocates the groups' index arrays on its threads: whichever allocation of a
// read of many groups fails, the read either makes the model the one-thread read makes, or ends with the
// out-of-memory message once its threads are joined, never with a write through an array it lacks.
TEST(ReadOBJThreadsDeathTest, AnyFailingAllocationOfManyGroupsEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = testdir();
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int g = 0; g < 40; g++)
        text += "g part" + std::to_string(g % 30) + "\nf 1 2 3\nf 1 2 3\n";
    std::string path = testfile(dir, "groups.obj", text);
    kroSetThreads(3);
    kroChunkBytes = 1;
    unsigned long chunked = kroChunkedReads;
    kroAllocFailAt = LONG_MAX;
    _KROmodel* whole = kroReadOBJ(path.c_str());
    long count = LONG_MAX - kroAllocFailAt;
    kroAllocFailAt = 0;
    EXPECT_GT(kroChunkedReads, chunked);
    ASSERT_EQ(whole->groupcount, 31u);
    for (long n = 1; n <= count; n++)
    {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << count << " failing");
        auto read = [&]()
        {
            kroAllocFailAt = n;
            _KROmodel* model = kroReadOBJ(path.c_str());
            kroAllocFailAt = 0;
            expectSameModel(model, whole);
            exit(testing::Test::HasFailure() ? 2 : 0);
        };
        EXPECT_EXIT(
            read(), [](int status)
            { return WIFEXITED(status) && WEXITSTATUS(status) < 2; },
            "^$|^kroReadOBJ\\(\\) failed: out of memory \\([0-9]+ bytes\\)\\.\n$");
    }
    kroDelete(whole);
    kroChunkBytes = (size_t)1 << 20;
    kroSetThreads(0);
}

// Facet and vertex normals of a model large enough to be split among threads, the same to the bit with
// any count and in either layout of the corners, messages included: a degenerate triangle, one naming no
// vertex of the model and vertices without a triangle among them.
TEST(ReadOBJThreads, NormalsAlikeOnEveryThreadCount)
{
    const GLuint vertexcount = 60000, used = 50000, trianglecount = 300000;
    std::vector<GLfloat> coords(3 * vertexcount);
    for (size_t i = 0; i < coords.size(); i++)
        coords[i] = (GLfloat)((i * 7919) % 1013) / 97.0f - 5.0f;
    std::vector<GLuint> corners(3 * trianglecount);
    for (size_t i = 0; i < corners.size(); i++)
        corners[i] = 1 + (GLuint)((i * 104729) % used);
    corners[3] = corners[4] = corners[5] = 9;
    corners[6] = vertexcount + 1;
    _KROmodel* model = testmodel(vertexcount, coords.data(), trianglecount, corners.data(), trianglecount);
    struct Normals
    {
        std::vector<GLfloat> facets, normals;
        std::vector<GLuint> indices;
        std::string messages;
    };
    auto normals = [&](int layout, int threads, GLfloat angle)
    {
        kroCornerLayout = layout;
        kroSetThreads(threads);
        Normals r;
        kroFacetNormals(model);
        testing::internal::CaptureStderr();
        kroVertexNormals(model, angle);
        r.messages = testing::internal::GetCapturedStderr();
        kroCornerLayout = 0;
        r.facets.assign(model->facetnorms, model->facetnorms + 3 * ((size_t)model->facetnormcount + 1));
        r.normals.assign(model->normals + 3, model->normals + 3 * ((size_t)model->normalcount + 1));
        for (GLuint t = 0; t < trianglecount; t++)
            r.indices.insert(r.indices.end(), {model->triangles[t].facetnormidx, model->triangles[t].normalidx[0],
                                               model->triangles[t].normalidx[1], model->triangles[t].normalidx[2]});
        return r;
    };
    for (GLfloat angle : {90.0f, 30.0f})
    {
        Normals one = normals(1, 1, angle);
        for (int layout : {1, 2})
            for (int threads : {1, 2, 3, 0})
            {
                SCOPED_TRACE(testing::Message() << (layout == 1 ? "lists, " : "buckets, ") << threads << " threads at " << angle << " degrees");
                Normals many = normals(layout, threads, angle);
                EXPECT_EQ(memcmp(many.facets.data(), one.facets.data(), one.facets.size() * sizeof(GLfloat)), 0);
                ASSERT_EQ(many.normals.size(), one.normals.size());
                EXPECT_EQ(memcmp(many.normals.data(), one.normals.data(), one.normals.size() * sizeof(GLfloat)), 0);
                EXPECT_EQ(many.indices, one.indices);
                EXPECT_EQ(many.messages, one.messages);
            }
    }
    kroSetThreads(0);
    kroDelete(model);
}

namespace
{
// Steps whose later counts are known only once the step before is done: each item of each step taken
// exactly once, and none of a step before the step ahead of it is finished.
struct StepsRun
{
    _KROstep steps[3];
    std::vector<int> seen[3];
    int stepsdone[3];
};

void stepsWork(StepsRun* run, int k, size_t from, size_t to)
{
    for (int j = 0; j < k; j++)
        EXPECT_EQ(__atomic_load_n(&run->stepsdone[j], __ATOMIC_ACQUIRE), 1);
    for (size_t i = from; i < to; i++)
        __atomic_fetch_add(&run->seen[k][i], 1, __ATOMIC_RELAXED);
}

void stepsBetween(void* data, int k)
{
    StepsRun* run = (StepsRun*)data;
    __atomic_store_n(&run->stepsdone[k], 1, __ATOMIC_RELEASE);
    run->steps[k + 1].count = run->seen[k + 1].size();
}
} // namespace

TEST(Steps, CountsSetBetweenStepsAreTakenWhole)
{
    const struct
    {
        int threads;
        size_t first, later;
    } cases[] = {{1, 1000, 5000}, {2, 1000, 5000}, {8, 1000, 100000}, {8, 1, 100000}, {8, 1000, 0}, {15, 64, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.first << " then " << c.later);
        kroSetThreads(c.threads);
        StepsRun run = {};
        run.seen[0].assign(c.first, 0);
        run.seen[1].assign(c.later, 0);
        run.seen[2].assign(c.later / 2, 0);
        run.steps[0] = {c.first, 1, [](void* d, size_t a, size_t b)
                        { stepsWork((StepsRun*)d, 0, a, b); }};
        run.steps[1] = {0, 16, [](void* d, size_t a, size_t b)
                        { stepsWork((StepsRun*)d, 1, a, b); }};
        run.steps[2] = {0, 1, [](void* d, size_t a, size_t b)
                        { stepsWork((StepsRun*)d, 2, a, b); }};
        kroSteps(run.steps, 3, stepsBetween, &run);
        for (int k = 0; k < 3; k++)
            for (size_t i = 0; i < run.seen[k].size(); i++)
                ASSERT_EQ(run.seen[k][i], 1) << "step " << k << " item " << i;
    }
    kroSetThreads(0);
}
