// Running short of memory: every operation of the library, with each of its allocations failing in
// turn, and the programs' load sequence on a large model under real address-space limits. Either the
// operation completes, or it prints the library's out-of-memory message and ends with status 1; it never
// crashes, and (in the sanitizer build) it leaves no leaked block behind.
//
// Only the public behaviour is tested: how many allocations an operation makes is measured, not assumed.
#include "kro/kro_internal.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/testutil.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

namespace
{
// ---- Running a piece of the library in a child process --------------------------------------------------

struct Ending
{
    int status; // exit status, or -1 when a signal ended the child
    int signal;
    std::string errors; // all the child wrote on standard error
};

// Runs body in a child whose standard output is discarded and whose standard error is kept. The child
// ends with exit, not _exit, so that the leak checker of the sanitizer build looks at it too.
Ending inchild(void (*body)(void*), void* data)
{
    fflush(stdout);
    fflush(stderr);
    int pipes[2];
    if (pipe(pipes) != 0)
        abort();
    pid_t pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0)
    {
        close(pipes[0]);
        dup2(pipes[1], 2);
        close(pipes[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        body(data);
        exit(0);
    }
    close(pipes[1]);
    Ending ending = {-1, 0, ""};
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof buffer)) > 0)
        ending.errors.append(buffer, (size_t)n);
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        ending.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        ending.signal = WTERMSIG(status);
    return ending;
}

// The library's last words when memory runs out, in the name of one of the functions listed (a regular
// expression alternation), after whatever it printed before.
bool outofmemory(const std::string& errors, const std::string& functions)
{
    std::regex message("(^|[\\s\\S]*\n)(" + functions + ")\\(\\) failed: out of memory \\([0-9]+ bytes\\)\\.\n");
    return std::regex_match(errors, message);
}

// ---- Fixtures: a model file with its library, and an image ----------------------------------------------

std::string dir;
std::string objpath;
std::string ppmpath;
std::string outpath;

// Everything the operations work on lives in globals, so that what a failed operation leaves in the
// model it was given is still referenced when the child ends: that is not a leak.
_KROmodel* model = nullptr;
GLfloat* welded = nullptr;
GLfloat* vectors = nullptr;
GLubyte* image = nullptr;

void makefixtures()
{
    if (!dir.empty())
        return;
    dir = testdir();
    testfile(dir, "lib.mtl",
             "Kd 0.5 0.5 0.5\n"
             "newmtl red\nKa 0.1 0 0\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 200\n"
             "newmtl blue\nKd 0 0 1\n");
    // Two groups with a material each, normals and texture coordinates given, and a repeated vertex
    // (9 repeats 1) for welding to merge.
    objpath = testfile(dir, "box.obj",
                       "mtllib lib.mtl\n"
                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nv 0 0 0\n"
                       "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                       "g front\nusemtl red\n"
                       "f 9/1/1 2/2/1 3/3/1 4/4/1\n"
                       "f 5/1/2 6/2/2 7/3/2\n"
                       "g back side\nusemtl blue\n"
                       "f 1//3 5//3 8//3 4//3\n"
                       "f 2 6 7\nf 2 7 3\nf 8 7 6\n");
    outpath = dir + "/out.obj";
    ppmpath = testfile(dir, "image.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x7f'));
}

void release()
{
    if (model)
        kroDelete(model);
    model = nullptr;
    free(welded);
    welded = nullptr;
    free(vectors);
    vectors = nullptr;
    free(image);
    image = nullptr;
    kroSetThreads(0);
    kroGeometryLeast = 0;
}

// ---- The operations -------------------------------------------------------------------------------------

void readmodel()
{
    model = kroReadOBJ(objpath.c_str());
}

// The model as the programs hold it once loaded, with every optional part.
void fullmodel()
{
    readmodel();
    kroFacetNormals(model);
    kroVertexNormals(model, 90);
    kroLinearTexture(model);
}

// A full reading's model with everything its record holds: coloured and weighted vertices, a quad, an
// ear-clipped face, lines, points and statements between them.
void fullreading()
{
    model = fullbyhand("v 0 0 0 1 0 0\nv 1 0 0 0.5\nv 1 1 0\nv 0 1 0 0 1 0 1\nv 0 0 0 0 0 1\nv 0.5 0.5 0\n"
                       "vt 0 0\nvt 1 1\nvn 0 0 1\n"
                       "o box\ng front side\nusemtl red\ns 1\nf 5/1/1 2/2/1 3/1/1 4/2/1\n"
                       "usemtl blue\nf 1 2 3 6 4\ne 3 4 0 0 1 3 1 2 3\nl 1/1 5/2 3\np 6 5\n");
}

// A model holding only its path, beside the material library.
void pathonly()
{
    model = baremodel(objpath.c_str());
}

// Vertex 0 and one empty group: nothing a mode could ask for.
void baremesh()
{
    pathonly();
    model->vertices = floats({0, 0, 0});
    kroAddGroup(model, "default");
}

void withfacets()
{
    readmodel();
    kroFacetNormals(model);
}

// As withfacets, with the steps split into ranges of one item over three threads, so that memory runs
// out while the team of a step is running.
void withfacetsonthreads()
{
    withfacets();
    kroSetThreads(3);
    kroGeometryLeast = 1;
}

void withnormals()
{
    withfacets();
    kroVertexNormals(model, 90);
}

void makevectors()
{
    vectors = floats({0, 0, 0, 1, 2, 3, 1, 2, 3.0001f, 4, 5, 6, 1, 2, 3});
}

struct Operation
{
    const char* name;
    void (*setup)();       // what the operation works on (its allocations are not failed)
    void (*run)();         // the operation itself
    const char* names;     // the functions its out-of-memory message may name
    bool unwound;          // whether its failure is taken back out of its frames (see trial)
    bool recovers = false; // whether a failure may be taken up and the operation complete (the OBJ reader's
                           // one-pass try, which gives way to the two passes)
};

GLuint writemode = 0;
void writemodel()
{
    kroWriteOBJ(model, outpath.c_str(), writemode);
}

const Operation operations[] = {
    {"read OBJ with materials", nullptr, readmodel, "kroReadOBJ|kroAddGroup", false, true},
    {"read MTL", pathonly, []
     { kroReadMTL(model, "lib.mtl"); },
     "kroReadOBJ", true},
    {"unitize", readmodel, []
     { kroUnitize(model); },
     "kroUnitize", true},
    {"dimensions", readmodel, []
     {
         GLfloat d[3];
         kroDimensions(model, d);
     },
     "kroDimensions", true},
    {"scale", readmodel, []
     { kroScale(model, 2); },
     "kroScale", true},
    {"reverse winding", fullmodel, []
     { kroReverseWinding(model); },
     "kroReverseWinding", true},
    {"facet normals", readmodel, []
     { kroFacetNormals(model); },
     "kroFacetNormals", true},
    {"facet normals again", withfacets, []
     { kroFacetNormals(model); },
     "kroFacetNormals", true},
    {"vertex normals", withfacets, []
     { kroVertexNormals(model, 90); },
     "kroVertexNormals", true},
    {"vertex normals on threads", withfacetsonthreads, []
     { kroVertexNormals(model, 90); },
     "kroVertexNormals", true},
    {"vertex normals again", withnormals, []
     { kroVertexNormals(model, 30); },
     "kroVertexNormals", true},
    {"linear texture", readmodel, []
     { kroLinearTexture(model); },
     "kroLinearTexture", true},
    {"spheremap texture", withnormals, []
     { kroSpheremapTexture(model); },
     "kroSpheremapTexture", true},
    {"weld", readmodel, []
     { kroWeld(model, 0.001f); },
     "kroWeld", true},
    {"weld nothing", readmodel, []
     { kroWeld(model, 0); },
     "kroWeld", true},
    {"weld a full reading", fullreading, []
     { kroWeld(model, 0.001f); },
     "kroWeld", true},
    {"weld vectors", makevectors, []
     {
         GLuint count = 4;
         welded = kroWeldVectors(vectors, &count, 0.001f);
     },
     "kroWeldVectors", true},
    {"add group", pathonly, []
     { kroAddGroup(model, "extra"); },
     "kroAddGroup", true},
    {"find group and material", fullmodel, []
     {
         kroFindGroup(model, "front");
         kroFindMaterial(model, "blue");
     },
     "kroFindGroup|kroFindMaterial", true},
    {"delete", fullmodel, []
     {
         kroDelete(model);
         model = nullptr;
     },
     "kroDelete", true},
};

// The allocations an operation makes, counted by the seam in this process.
long allocations(void (*setup)(), void (*run)())
{
    testing::internal::CaptureStdout();
    if (setup)
        setup();
    kroAllocFailAt = LONG_MAX;
    run();
    long count = LONG_MAX - kroAllocFailAt;
    kroAllocFailAt = 0;
    release();
    testing::internal::GetCapturedStdout();
    return count;
}

struct Trial
{
    void (*setup)();
    void (*run)();
    long failat;
    bool unwound;
};

jmp_buf failed;

void onfailure()
{
    longjmp(failed, 1);
}

// Runs the operation with allocation failat failing. An unwound operation's fatal exit is taken back
// here, out of its frames, so that what it held only there is out of reach and the leak checker sees
// whether it was released. The OBJ reader is left to end in place, as the programs end: it keeps its
// half-made model in its own frames while the group and material code it calls can fail.
void trial(void* data)
{
    Trial* t = (Trial*)data;
    if (t->setup)
        t->setup();
    if (t->unwound)
    {
        kroFailHook = onfailure;
        if (setjmp(failed) != 0)
            exit(1);
    }
    kroAllocFailAt = t->failat;
    t->run();
    kroAllocFailAt = 0;
    kroFailHook = nullptr;
    release();
}

// Fails allocation 1, 2, ... of the operation, then runs it with none failing.
void failingeach(const char* name, void (*setup)(), void (*run)(), const std::string& names, bool unwound = true,
                 bool recovers = false)
{
    long count = allocations(setup, run);
    for (long n = 1; n <= count + 1; n++)
    {
        SCOPED_TRACE(std::string(name) + ", allocation " + std::to_string(n) + " of " + std::to_string(count) + " failing");
        Trial t = {setup, run, n, unwound};
        Ending e = inchild(trial, &t);
        EXPECT_EQ(e.signal, 0) << e.errors;
        if (n <= count && !(recovers && e.status == 0))
        {
            EXPECT_EQ(e.status, 1) << e.errors;
            EXPECT_TRUE(outofmemory(e.errors, names)) << e.errors;
        }
        else
            EXPECT_EQ(e.status, 0) << e.errors;
    }
}
} // namespace

TEST(OutOfMemory, EveryOperationAndEveryAllocationEndsWithTheMessage)
{
    makefixtures();
    for (const Operation& op : operations)
        failingeach(op.name, op.setup, op.run, op.names, op.unwound, op.recovers);
}

// Every mode, on a model that has every part and a library to write beside it, and on one that has none
// of the optional parts.
TEST(OutOfMemory, WritingWithEveryModeEndsWithTheMessage)
{
    makefixtures();
    for (GLuint mode = 0; mode < 32; mode++)
    {
        writemode = mode;
        std::string name = "write, mode " + std::to_string(mode);
        failingeach(name.c_str(), fullmodel, writemodel, "kroWriteOBJ");
        failingeach((name + ", bare model").c_str(), baremesh, writemodel, "kroWriteOBJ");
    }
}

// The exact writer survives its caller's lack of memory: each allocation failing in turn gives ENOMEM and
// leaves nothing held, and with memory enough it writes the same bytes again.
TEST(OutOfMemory, ExactWriterGivesENOMEMAndHoldsNothingBack)
{
    makefixtures();
    const struct
    {
        const char* what;
        void (*setup)();
    } models[] = {{"model with every part", fullmodel}, {"full reading", fullreading}};
    for (const auto& m : models)
    {
        SCOPED_TRACE(m.what);
        m.setup();
        auto write = [&]()
        {
            int fd = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int error = kroWriteOBJExact(model, fd, KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL, "lib.mtl");
            close(fd);
            return error;
        };
        kroAllocFailAt = LONG_MAX;
        EXPECT_EQ(write(), 0);
        long count = LONG_MAX - kroAllocFailAt;
        kroAllocFailAt = 0;
        EXPECT_GT(count, 0);
        std::string whole = readfile(outpath);
        for (long n = 1; n <= count; n++)
        {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << count << " failing");
            kroAllocFailAt = n;
            EXPECT_EQ(write(), ENOMEM);
            kroAllocFailAt = 0;
        }
        EXPECT_EQ(write(), 0);
        EXPECT_EQ(readfile(outpath), whole);
        release();
    }
}

// The image reader survives its caller's lack of memory: it reports and gives no image.
TEST(OutOfMemory, ImageReaderReportsAndGivesNoImage)
{
    makefixtures();
    auto run = []
    {
        int width, height;
        image = kroReadPPM(ppmpath.c_str(), &width, &height);
        if (!image)
            exit(2);
    };
    long count = allocations(nullptr, run);
    ASSERT_GE(count, 1);
    for (long n = 1; n <= count + 1; n++)
    {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) + " failing");
        Trial t = {nullptr, run, n, true};
        Ending e = inchild(trial, &t);
        EXPECT_EQ(e.signal, 0) << e.errors;
        if (n <= count)
        {
            EXPECT_EQ(e.status, 2);
            EXPECT_EQ(e.errors, ppmpath + ": Image of 2 x 2 pixels is too large to allocate\n");
        }
        else
            EXPECT_EQ(e.status, 0) << e.errors;
    }
}

namespace
{
// A positions-only grid of side x side vertices in two triangles a square, about 78 bytes a vertex.
std::string largemodel(GLuint side)
{
    std::string path = testdir() + "/large.obj";
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        abort();
    static char buffer[1 << 20];
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    for (GLuint y = 0; y < side; y++)
        for (GLuint x = 0; x < side; x++)
            fprintf(file, "v %f %f %f\n", x / (double)side, y / (double)side, ((x * 7 + y * 13) % 17) / 170.0);
    for (GLuint y = 0; y + 1 < side; y++)
        for (GLuint x = 0; x + 1 < side; x++)
        {
            GLuint a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            fprintf(file, "f %u %u %u\nf %u %u %u\n", a, b, d, a, d, c);
        }
    if (fclose(file) != 0)
        abort();
    return path;
}

struct Limited
{
    const char* path;
    rlim_t limit;
};

// The programs' load sequence, then both texture generators and welding, within the address space given.
void loadwithin(void* data)
{
    Limited* l = (Limited*)data;
    struct rlimit r = {l->limit, l->limit};
    if (setrlimit(RLIMIT_AS, &r) != 0)
        abort();
    model = kroReadOBJ(l->path);
    kroUnitize(model);
    kroFacetNormals(model);
    kroVertexNormals(model, 90);
    kroLinearTexture(model);
    kroSpheremapTexture(model);
    kroWeld(model, 1e-6f);
    release();
}
} // namespace

TEST(OutOfMemory, LargeModelUnderAddressSpaceLimitsEndsWithTheMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under these limits";
#endif
    // About 100 MB of text, 1.3 million vertices and 2.5 million triangles.
    std::string path = largemodel(1130);
    const std::regex message("(^|[\\s\\S]*\n)kro[A-Za-z]+\\(\\) failed: out of memory[^\n]*\n");
    int completed = 0;
    // From short of the file itself (the reader) through short of the working tables of the normals and
    // of welding, to room for everything; each run takes most of a second.
    for (rlim_t mib : {128, 224, 256, 288, 320, 1024})
    {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        Limited l = {path.c_str(), mib << 20};
        Ending e = inchild(loadwithin, &l);
        EXPECT_EQ(e.signal, 0) << e.errors;
        if (e.status == 0)
            completed++;
        else
        {
            EXPECT_EQ(e.status, 1);
            EXPECT_TRUE(std::regex_match(e.errors, message)) << e.errors;
        }
    }
    // The largest limits leave room for the whole sequence.
    EXPECT_GE(completed, 1);
}

// A large block's room fills its mapping to a whole number of huge pages, less the allocator's header,
// and is never less than asked for; a small one, or one whose size would overflow, is left as it is.
TEST(HugeCount, LargeBlocksFillWholeHugePagesAndNeverShrink)
{
    const size_t huge = (size_t)2 << 20;
    struct Case
    {
        size_t count, size;
    } cases[] = {{1000, 12}, {(4 << 20) / 12, 12}, {(4 << 20) / 12 + 1, 12}, {1137423 * 3, 4}, {2270580, 40}, {(size_t)1 << 20, 4}, {((size_t)1 << 20) + 1, 4}, {SIZE_MAX / 8, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.size));
        size_t room = kroHugeCount(c.count, c.size);
        EXPECT_GE(room, c.count);
        if (c.count > SIZE_MAX / c.size / 2 || c.count * c.size < 2 * huge)
        {
            EXPECT_EQ(room, c.count);
            continue;
        }
        size_t mapped = (c.count * c.size + 64 + huge - 1) / huge * huge;
        EXPECT_LE(room * c.size + 64, mapped);
        EXPECT_GT((room + 1) * c.size + 64, mapped);
    }
}
