// The kro tool, run as its own process on fixture files: what it prints, where and with which status,
// the files it writes, read back to the bit, and the files it must leave alone, compared byte for byte.
#include "kro/kro_internal.h"
#include "modeltool/modeltool.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef KRO_TOOL
#error "KRO_TOOL must name the kro program"
#endif
#ifndef KRO_DATA
#error "KRO_DATA must name the sample models' folder"
#endif

namespace
{
struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

// How a run differs from a plain one: what standard input holds, a file-size limit, and whether it runs
// as an unprivileged user (so that a folder's permissions bind it even when the tests run as root).
struct How
{
    std::string input;
    long size_limit = -1;
    bool unprivileged = false;
};

const uid_t nobody = 65534;

// The program that a run as the unprivileged user executes: a copy of the tool in a folder of its own
// that anyone may enter, made once. The build folder may lie where that user cannot reach, say below a
// home folder of mode 0700, and the tool would then not even start.
std::string unprivileged_tool()
{
    static std::string copy;
    if (copy.empty())
    {
        std::string dir = testdir();
        std::string path = dir + "/kro";
        std::error_code failed;
        std::filesystem::copy_file(KRO_TOOL, path, failed);
        if (failed || chmod(path.c_str(), 0755) != 0 || chmod(dir.c_str(), 0755) != 0)
        {
            fprintf(stderr, "can't copy %s to %s: %s\n", KRO_TOOL, path.c_str(), failed ? failed.message().c_str() : strerror(errno));
            abort();
        }
        copy = path;
    }
    return copy;
}

// Runs the tool in dir with the given arguments; standard output and error are kept apart, in a folder
// of their own so that dir holds only what the tool leaves there.
Outcome kro(const std::string& dir, const std::vector<std::string>& args, const How& how = How())
{
    std::string streams = testdir();
    std::string in = testfile(streams, "in", how.input);
    std::string out = streams + "/out", err = streams + "/err";
    bool drop = how.unprivileged && getuid() == 0;
    std::string tool = drop ? unprivileged_tool() : KRO_TOOL;
    if (how.unprivileged)
        chmod(streams.c_str(), 0777);
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd0 = open(in.c_str(), O_RDONLY);
        int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd0 < 0 || fd1 < 0 || fd2 < 0 || dup2(fd0, 0) < 0 || dup2(fd1, 1) < 0 || dup2(fd2, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        if (how.size_limit >= 0)
        {
            struct rlimit limit = {(rlim_t)how.size_limit, (rlim_t)how.size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Root's own groups go too, so that nothing but the permissions for others lets the tool in.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(127);
        std::vector<char*> argv = {(char*)KRO_TOOL};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readfile(out), readfile(err)};
    return run;
}

// Every file below dir with its content ("/" for a folder): what "left alone" is compared by.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return files;
    while (dirent* e = readdir(d))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        {
            files[name] = "/";
            for (const auto& f : snapshot(path))
                files[name + "/" + f.first] = f.second;
        }
        else
            files[name] = readfile(path);
    }
    closedir(d);
    return files;
}

// A folder the unprivileged user may enter and read.
void open_to_all(const std::string& dir)
{
    chmod(dir.c_str(), 0755);
}

const char* usage = "usage: kro [--threads N] check [--strict] FILE.obj...\n"
                    "       kro [--threads N] info [--json] FILE.obj...\n"
                    "       kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE]\n"
                    "       kro [--threads N] render MODEL.obj OUT.png [OPTION...]\n"
                    "       kro [--threads N] render --sheet OUT.png MODEL.obj... [OPTION...]\n"
                    "       kro help [COMMAND]\n"
                    "       kro -h | --help | --version\n";

std::string usage_of(const char* command)
{
    std::string text = usage;
    size_t at = text.find(std::string(" ") + command + " ");
    size_t start = text.rfind('\n', at) + 1;
    size_t end = text.find('\n', at) + 1;
    return "usage: " + text.substr(start + 7, end - start - 7);
}

// A box from (0, 0, 0) to (2, 4, 2) with normals, texture coordinates, three groups and two materials.
// Vertex 9 lies 0.001 from vertex 7, so that welding has something to merge.
const char* box_obj = "mtllib box.mtl\n"
                      "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 0 4 0\nv 0 0 2\nv 2 0 2\nv 2 4 2\nv 0 4 2\nv 2.001 4 2\n"
                      "vn 0 0 -1\nvn 0 0 1\n"
                      "vt 0 0\nvt 1 0\nvt 1 1\n"
                      "g bottom\nusemtl red\nf 1/1/1 4/3/1 3/2/1 2/2/1\n"
                      "g top\nusemtl blue\nf 5/1/2 6/2/2 9/3/2 8/3/2\n"
                      "g sides\nf 1/1/1 2/2/1 6/3/2 5/1/2\nf 4/1/1 8/2/2 7/3/2 3/1/1\n";
// A library as people write them: texture maps with options, the statements the reader passes over,
// and a name that the reader takes for a colour's fourth word.
const char* box_mtl = "# made by hand\n"
                      "newmtl red\nKa 0.1 0 0\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 96\nd 0.75\nillum 2\nKe 0 0 0\n"
                      "map_Kd -s 2 2 1 -o 0.5 0 0 textures/red wall.png\nmap_Bump -bm 0.3 bump.png\n"
                      "newmtl blue\nKd 0 0 1\nTr 0.1\nNi 1.45\nPr 0.5\nPm 0.1\nmap_Kd blue.png\n";

// A folder holding box.obj with its library, a file the reader refuses, and one naming a missing library.
std::string fixtures()
{
    std::string dir = testdir();
    testfile(dir, "box.obj", box_obj);
    testfile(dir, "box.mtl", box_mtl);
    testfile(dir, "bad.obj", "v 0 0 0\nvx 1 2 3\n");
    testfile(dir, "lost.obj", "mtllib lost.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    return dir;
}

// The bits of count floats.
void expect_bits(const GLfloat* got, const GLfloat* want, size_t count, const char* what)
{
    if (count == 0)
        return;
    ASSERT_TRUE(got && want) << what;
    for (size_t i = 0; i < count; i++)
        if (memcmp(&got[i], &want[i], sizeof(GLfloat)) != 0)
        {
            ADD_FAILURE() << what << "[" << i << "]: " << got[i] << " against " << want[i];
            return;
        }
}

// Two models the same to the bit: arrays, triangles, groups with their triangles and materials, and the
// material table; paths and library names aside.
void expect_same_model(_KROmodel* got, _KROmodel* want)
{
    ASSERT_EQ(got->vertexcount, want->vertexcount);
    ASSERT_EQ(got->normalcount, want->normalcount);
    ASSERT_EQ(got->texcoordcount, want->texcoordcount);
    ASSERT_EQ(got->trianglecount, want->trianglecount);
    expect_bits(got->vertices + 3, want->vertices + 3, 3 * (size_t)want->vertexcount, "vertex");
    expect_bits(got->normals ? got->normals + 3 : nullptr, want->normals ? want->normals + 3 : nullptr, 3 * (size_t)want->normalcount, "normal");
    expect_bits(got->texcoords ? got->texcoords + 2 : nullptr, want->texcoords ? want->texcoords + 2 : nullptr, 2 * (size_t)want->texcoordcount, "texcoord");
    for (GLuint t = 0; t < want->trianglecount; t++)
    {
        const _KROtriangle& a = got->triangles[t];
        const _KROtriangle& b = want->triangles[t];
        for (int k = 0; k < 3; k++)
            if (a.vertexidx[k] != b.vertexidx[k] || a.normalidx[k] != b.normalidx[k] || a.texcoordidx[k] != b.texcoordidx[k])
            {
                ADD_FAILURE() << "triangle " << t << " corner " << k;
                return;
            }
    }
    ASSERT_EQ(got->groupcount, want->groupcount);
    for (_KROgroup *g = got->groups, *h = want->groups; g && h; g = g->next, h = h->next)
    {
        SCOPED_TRACE(testing::Message() << "group \"" << h->name << "\"");
        EXPECT_STREQ(g->name, h->name);
        EXPECT_EQ(g->material, h->material);
        ASSERT_EQ(g->trianglecount, h->trianglecount);
        EXPECT_EQ(memcmp(g->triangleidx, h->triangleidx, h->trianglecount * sizeof(GLuint)), 0);
    }
    ASSERT_EQ(got->materialcount, want->materialcount);
    for (GLuint m = 0; m < want->materialcount; m++)
    {
        const _KROmaterial &a = got->materials[m], &b = want->materials[m];
        EXPECT_STREQ(a.name, b.name);
        // The colours and the shininess, which lie one after another.
        size_t values = offsetof(_KROmaterial, shininess) + sizeof(GLfloat) - offsetof(_KROmaterial, diffuse);
        EXPECT_EQ(memcmp(a.diffuse, b.diffuse, values), 0) << "material " << m;
    }
}

_KROmodel* read_model(const std::string& path)
{
    return kroReadOBJ(path.c_str());
}

// The file without its "mtllib" line, which names each output's own library.
std::string without_mtllib(const std::string& text)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 7, "mtllib ") != 0)
            kept += text.substr(start, end - start);
        start = end;
    }
    return kept;
}
} // namespace

// ---- Command line ---------------------------------------------------------------------------------------

TEST(KroTool, BadCommandLinesGiveOneLineAndTheUsageWithStatus2)
{
    std::string dir = fixtures();
    const struct
    {
        std::vector<std::string> args;
        const char* error;
        const char* command; // whose usage follows; null for all
    } cases[] = {
        {{}, "kro: no command given", nullptr},
        {{"--threads"}, "kro: --threads needs a value", nullptr},
        {{"--threads", "2"}, "kro: no command given", nullptr},
        {{"--threads", "-1", "check", "box.obj"}, "kro: --threads needs a count from 0 to 4096, not \"-1\"", nullptr},
        {{"--threads", "two", "check", "box.obj"}, "kro: --threads needs a count from 0 to 4096, not \"two\"", nullptr},
        {{"frob"}, "kro: unknown command \"frob\"", nullptr},
        {{"frob", "--help"}, "kro: unknown command \"frob\"", nullptr},
        {{"help", "frob"}, "kro: help: unknown command \"frob\"", nullptr},
        {{"check", "--threads", "2", "box.obj"}, "kro: check: unknown option \"--threads\"", "check"},
        {{"check"}, "kro: check: no model files given", "check"},
        {{"info", "--json"}, "kro: info: no model files given", "info"},
        {{"check", "--json", "box.obj"}, "kro: check: unknown option \"--json\"", "check"},
        {{"info", "-x", "box.obj"}, "kro: info: unknown option \"-x\"", "info"},
        {{"convert", "box.obj"}, "kro: convert needs an input and an output file, not 1 file names", "convert"},
        {{"convert", "box.obj", "a.obj", "b.obj"}, "kro: convert needs an input and an output file, not 3 file names", "convert"},
        {{"convert", "box.obj", "out.obj", "--frob"}, "kro: convert: unknown option \"--frob\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale"}, "kro: --scale needs a value", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "two"}, "kro: --scale needs a number, not \"two\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "2x"}, "kro: --scale needs a number, not \"2x\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "1e99"}, "kro: --scale needs a number, not \"1e99\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--weld", "nan"}, "kro: --weld needs a number, not \"nan\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--weld", "-0.1"}, "kro: --weld needs an epsilon of 0 or more, not -0.1", "convert"},
        {{"convert", "box.obj", "out.obj", "--normals", "181"}, "kro: --normals needs an angle from 0 to 180 degrees, not 181", "convert"},
        {{"convert", "box.obj", "out.obj", "--mode"}, "kro: --mode needs a value", "convert"},
        {{"convert", "box.obj", "out.obj", "--mode", "smooth,shiny"}, "kro: --mode: unknown mode \"shiny\" (flat, smooth, texture, color, material or none)", "convert"},
        {{"convert", "box.obj", "out.obj", "--mode", "smooth,"}, "kro: --mode: unknown mode \"\" (flat, smooth, texture, color, material or none)", "convert"},
    };
    auto before = snapshot(dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        Outcome run = kro(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string(c.error) + "\n" + (c.command ? usage_of(c.command) : usage));
        EXPECT_EQ(run.out, "");
    }
    // Nothing was written by the refused conversions.
    EXPECT_EQ(snapshot(dir), before);
}

TEST(KroTool, HelpForEveryCommandOrOneAndTheVersion)
{
    std::string dir = testdir();
    const struct
    {
        std::vector<std::string> args;
        const char* command;
    } helps[] = {
        {{"-h"}, nullptr},
        {{"--help"}, nullptr},
        {{"help"}, nullptr},
        {{"help", "convert"}, "convert"},
        {{"convert", "a.obj", "--help"}, "convert"},
        {{"check", "-h"}, "check"},
        {{"info", "--json", "--help"}, "info"},
    };
    for (const auto& h : helps)
    {
        SCOPED_TRACE(h.args.back());
        Outcome run = kro(dir, h.args);
        EXPECT_EQ(run.status, 0);
        std::string lines = h.command ? usage_of(h.command) : usage;
        EXPECT_EQ(run.out.compare(0, lines.size(), lines), 0) << run.out;
        // Each command's options are there, and another command's are not.
        bool convert = !h.command || strcmp(h.command, "convert") == 0;
        EXPECT_EQ(run.out.find("--spheremap-texture") != std::string::npos, convert);
        EXPECT_EQ(run.out.find("--strict") != std::string::npos, !h.command || strcmp(h.command, "check") == 0);
        EXPECT_EQ(run.err, "");
    }
    Outcome run = kro(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kro " + std::to_string(KRO_VERSION_MAJOR) + "." + std::to_string(KRO_VERSION_MINOR) + "." + std::to_string(KRO_VERSION_PATCH) + "\n");
}

// ---- check ----------------------------------------------------------------------------------------------

TEST(KroTool, CheckGivesVerdictsOnStandardOutputAndEachReasonOnStandardError)
{
    std::string dir = fixtures();
    mkdir((dir + "/adir.obj").c_str(), 0755);
    testfile(dir, "secret.obj", box_obj);
    chmod((dir + "/secret.obj").c_str(), 0);
    open_to_all(dir);
    How unprivileged;
    unprivileged.unprivileged = true;
    Outcome run = kro(dir, {"check", "box.obj", "bad.obj", "missing.obj", "adir.obj", "secret.obj", "lost.obj", "box.obj"}, unprivileged);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "box.obj: ok\n"
                       "bad.obj: failed (status 1)\n"
                       "missing.obj: failed (status 1)\n"
                       "adir.obj: failed (status 1)\n"
                       "secret.obj: failed (status 1)\n"
                       "lost.obj: failed (status 1)\n"
                       "box.obj: ok\n");
    // The tool's line with the system's reason first, then the library's own message as it was.
    EXPECT_EQ(run.err, "bad.obj: kroFirstPass(): Unknown token \"vx\".\n"
                       "kro: missing.obj: No such file or directory\n"
                       "missing.obj: kroReadOBJ() failed: can't open data file \"missing.obj\".\n"
                       "kro: adir.obj: Is a directory\n"
                       "adir.obj: kroReadOBJ() failed: can't open data file \"adir.obj\".\n"
                       "kro: secret.obj: Permission denied\n"
                       "secret.obj: kroReadOBJ() failed: can't open data file \"secret.obj\".\n"
                       "lost.obj: kroReadMTL() failed: can't open material file \"lost.mtl\".\n");

    run = kro(dir, {"check", "box.obj", dir + "/box.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "box.obj: ok\n" + dir + "/box.obj: ok\n");
}

TEST(KroTool, CheckWarnsAfterItsVerdictInTheCompilersFormAndStrictMakesWarningsFail)
{
    std::string dir = fixtures();
    const char* odd = "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0 0.5 0.5 0.5\nl 1 2\nl 2 3\nl 3 1\n"
                      "g part\nusemap wood.png\nf 1 2 3\n";
    testfile(dir, "odd.obj", odd);
    const std::string warnings = "odd.obj:4: warning: numbers after \"v x y z\" passed over by the reader (vertex colours are not read)\n"
                                 "odd.obj:5: warning: \"l\" statement passed over by the reader (lines are not drawn) (3 times)\n"
                                 "odd.obj:9: warning: \"usemap\" is read as \"usemtl\"\n"
                                 "odd.obj:9: warning: \"usemap\" names no material of the library: \"wood.png\"; the group takes \"default\"\n";
    Outcome run = kro(dir, {"check", "odd.obj", "box.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "odd.obj: ok\nbox.obj: ok\n");
    EXPECT_EQ(run.err, "odd.obj: kroFindMaterial():  can't find material \"wood.png\".\n" + warnings);

    run = kro(dir, {"check", "--strict", "box.obj"});
    EXPECT_EQ(run.status, 0);
    run = kro(dir, {"check", "--strict", "box.obj", "odd.obj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "box.obj: ok\nodd.obj: ok\n");

    // Standard input is named as the compilers name it; a file with nothing in it says so.
    How piped;
    piped.input = odd;
    run = kro(dir, {"check", "-"}, piped);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("<stdin>:5: warning: \"l\" statement"), std::string::npos) << run.err;
    testfile(dir, "empty.obj", "");
    run = kro(dir, {"check", "--strict", "empty.obj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "empty.obj:1: warning: no triangles\n");
}

TEST(KroTool, EveryCommandReadsStandardInputForADash)
{
    std::string dir = fixtures();
    How piped;
    piped.input = box_obj;
    // A model piped in finds its library in the working folder.
    Outcome run = kro(dir, {"check", "-"}, piped);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "<stdin>: ok\n");

    run = kro(dir, {"info", "--json", "-", "box.obj", "-"}, piped);
    EXPECT_EQ(run.status, 0) << run.err;
    Outcome file = kro(dir, {"info", "--json", "box.obj"});
    std::string one = file.out.substr(2, file.out.size() - 5);
    std::string piped_one = one;
    piped_one.replace(piped_one.find("\"box.obj\""), 9, "\"<stdin>\"");
    EXPECT_EQ(run.out, "[\n" + piped_one + ",\n" + one + ",\n" + piped_one + "\n]\n");

    // The model to standard output reads back as the file's; its materials go nowhere, with a warning.
    run = kro(dir, {"convert", "-", "-"}, piped);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "kro: <stdout>: materials not written: standard output holds the model alone\n");
    std::string out = testdir();
    testfile(out, "piped.obj", run.out);
    _KROmodel* got = read_model(out + "/piped.obj");
    _KROmodel* want = read_model(dir + "/box.obj");
    EXPECT_EQ(got->mtllib, nullptr);
    expect_bits(got->vertices + 3, want->vertices + 3, 27, "vertex");
    EXPECT_EQ(got->trianglecount, want->trianglecount);
    kroDelete(got);
    kroDelete(want);

    // With an output file the piped model's library, found in the working folder, is carried over.
    run = kro(dir, {"convert", "-", out + "/box.obj"}, piped);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readfile(out + "/box.mtl"), box_mtl);
}

// ---- info -----------------------------------------------------------------------------------------------

TEST(KroTool, InfoTellsCountsBoxLibraryAndGroupsInFileOrder)
{
    std::string dir = fixtures();
    testfile(dir, "bare.obj", "v -1 -2 -3\nv 1 0 -1\nf 1 2 1\n");
    Outcome run = kro(dir, {"info", "box.obj", "bare.obj"});
    EXPECT_EQ(run.status, 0);
    // The reader keeps the blank after "g" as part of a group's name. Extents are the library's:
    // |max| + |min| per axis.
    EXPECT_EQ(run.out, "box.obj\n"
                       "  vertices:            9\n"
                       "  normals:             2\n"
                       "  texture coordinates: 3\n"
                       "  triangles:           8\n"
                       "  groups:              4\n"
                       "  materials:           3\n"
                       "  material library:    box.mtl\n"
                       "  bounding box:        0 0 0 to 2.001 4 2\n"
                       "  extents:             2.001 4 2\n"
                       "  group \"default\": 0 triangles, material \"default\"\n"
                       "  group \" bottom\": 2 triangles, material \"red\"\n"
                       "  group \" top\": 2 triangles, material \"blue\"\n"
                       "  group \" sides\": 4 triangles, material \"blue\"\n"
                       "\n"
                       "bare.obj\n"
                       "  vertices:            2\n"
                       "  normals:             0\n"
                       "  texture coordinates: 0\n"
                       "  triangles:           1\n"
                       "  groups:              1\n"
                       "  materials:           0\n"
                       "  material library:    (none)\n"
                       "  bounding box:        -1 -2 -3 to 1 0 -1\n"
                       "  extents:             2 2 4\n"
                       "  group \"default\": 1 triangles, material (none)\n");
    EXPECT_EQ(run.err, "");
}

TEST(KroTool, InfoIsTheSameWithAnyCountOfThreads)
{
    std::string dir = fixtures();
    Outcome one = kro(dir, {"--threads", "1", "info", "--json", "box.obj"});
    EXPECT_EQ(one.status, 0);
    for (const char* threads : {"0", "3"})
    {
        SCOPED_TRACE(threads);
        Outcome many = kro(dir, {"--threads", threads, "info", "--json", "box.obj"});
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
    }
}

TEST(KroTool, InfoJsonHoldsTheSameAndEscapesWhatJsonCannotHoldAsIs)
{
    std::string dir = fixtures();
    // A group name with a quote, a backslash, a tab and a byte that is not UTF-8; a model without vertices.
    testfile(dir, "names.obj", "v 1 1 1\ng a\"b\\c\td\xff\xc3\xa9\nf 1 1 1\n");
    testfile(dir, "empty.obj", "# nothing\n");
    Outcome run = kro(dir, {"info", "--json", "box.obj", "names.obj", "empty.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[\n"
                       "  {\n"
                       "    \"file\": \"box.obj\",\n"
                       "    \"counts\": {\"vertices\": 9, \"normals\": 2, \"texcoords\": 3, \"triangles\": 8, \"groups\": 4, \"materials\": 3},\n"
                       "    \"mtllib\": \"box.mtl\",\n"
                       "    \"bounds\": {\"min\": [0, 0, 0], \"max\": [2.001, 4, 2]},\n"
                       "    \"extents\": [2.001, 4, 2],\n"
                       "    \"groups\": [\n"
                       "      {\"name\": \"default\", \"triangles\": 0, \"material\": \"default\"},\n"
                       "      {\"name\": \" bottom\", \"triangles\": 2, \"material\": \"red\"},\n"
                       "      {\"name\": \" top\", \"triangles\": 2, \"material\": \"blue\"},\n"
                       "      {\"name\": \" sides\", \"triangles\": 4, \"material\": \"blue\"}\n"
                       "    ]\n"
                       "  },\n"
                       "  {\n"
                       "    \"file\": \"names.obj\",\n"
                       "    \"counts\": {\"vertices\": 1, \"normals\": 0, \"texcoords\": 0, \"triangles\": 1, \"groups\": 2, \"materials\": 0},\n"
                       "    \"mtllib\": null,\n"
                       "    \"bounds\": {\"min\": [1, 1, 1], \"max\": [1, 1, 1]},\n"
                       "    \"extents\": [2, 2, 2],\n"
                       "    \"groups\": [\n"
                       "      {\"name\": \"default\", \"triangles\": 0, \"material\": null},\n"
                       "      {\"name\": \" a\\\"b\\\\c\\u0009d\\ufffd\xc3\xa9\", \"triangles\": 1, \"material\": null}\n"
                       "    ]\n"
                       "  },\n"
                       "  {\n"
                       "    \"file\": \"empty.obj\",\n"
                       "    \"counts\": {\"vertices\": 0, \"normals\": 0, \"texcoords\": 0, \"triangles\": 0, \"groups\": 1, \"materials\": 0},\n"
                       "    \"mtllib\": null,\n"
                       "    \"bounds\": null,\n"
                       "    \"extents\": [0, 0, 0],\n"
                       "    \"groups\": [\n"
                       "      {\"name\": \"default\", \"triangles\": 0, \"material\": null}\n"
                       "    ]\n"
                       "  }\n"
                       "]\n");
}

TEST(KroTool, InfoEndsWithTheReadersMessageAndPrintsNothingWhenAFileDoesNotRead)
{
    std::string dir = fixtures();
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.obj", "kro: missing.obj: No such file or directory\nkroReadOBJ() failed: can't open data file \"missing.obj\".\n"},
        // The reader prints this one on standard output; the tool keeps its own output for results.
        {"bad.obj", "kroFirstPass(): Unknown token \"vx\".\n"},
        {"lost.obj", "kroReadMTL() failed: can't open material file \"lost.mtl\".\n"},
    };
    for (const auto& c : cases)
    {
        for (const char* json : {"--json", "--"})
        {
            SCOPED_TRACE(testing::Message() << c.file << " " << json);
            Outcome run = kro(dir, {"info", json, "box.obj", c.file});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.message);
            EXPECT_EQ(run.out, "");
        }
    }
}

// ---- convert --------------------------------------------------------------------------------------------

namespace
{
// The fixture box read in-process and put through what a row of operations should do.
typedef void (*Steps)(_KROmodel* model);
} // namespace

TEST(KroTool, ConvertAppliesEachOperationInOrderAndWritesItToTheBit)
{
    std::string dir = fixtures();
    const struct
    {
        std::vector<std::string> args;
        Steps steps;
        GLuint mode; // what the written file holds
    } cases[] = {
        {{}, [](_KROmodel*) {}, KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--unitize"}, [](_KROmodel* m)
         { kroUnitize(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--scale", "-2.5"}, [](_KROmodel* m)
         { kroScale(m, -2.5f); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--weld", "0.01"}, [](_KROmodel* m)
         { kroWeld(m, 0.01f); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--reverse"}, [](_KROmodel* m)
         { kroReverseWinding(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--facet-normals", "--mode", "flat"}, [](_KROmodel* m)
         { kroFacetNormals(m); },
         KRO_FLAT},
        // Facet normals first when there are none.
        {{"--normals", "30"}, [](_KROmodel* m)
         { kroFacetNormals(m); kroVertexNormals(m, 30.0f); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--linear-texture"}, [](_KROmodel* m)
         { kroLinearTexture(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--spheremap-texture"}, [](_KROmodel* m)
         { kroSpheremapTexture(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        // Operations run in the order given: scaling after unitizing is not unitizing after scaling.
        {{"--unitize", "--scale", "3", "--weld", "0.01", "--reverse", "--normals", "90", "--spheremap-texture"},
         [](_KROmodel* m)
         { kroUnitize(m); kroScale(m, 3.0f); kroWeld(m, 0.01f); kroReverseWinding(m); kroFacetNormals(m); kroVertexNormals(m, 90.0f); kroSpheremapTexture(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        {{"--scale", "3", "--unitize"}, [](_KROmodel* m)
         { kroScale(m, 3.0f); kroUnitize(m); },
         KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
        // Each mode names what the writer writes; "none" is positions only.
        {{"--mode", "none"}, [](_KROmodel*) {}, KRO_NONE},
        {{"--mode", "texture"}, [](_KROmodel*) {}, KRO_TEXTURE},
        {{"--facet-normals", "--mode", "smooth,material"}, [](_KROmodel* m)
         { kroFacetNormals(m); },
         KRO_SMOOTH | KRO_MATERIAL},
        {{"--mode", "color"}, [](_KROmodel*) {}, KRO_NONE},
    };
    for (const auto& c : cases)
    {
        std::string row;
        for (const std::string& a : c.args)
            row += a + " ";
        SCOPED_TRACE(row);
        std::string out = testdir();
        std::vector<std::string> args = {"convert", "box.obj", out + "/box.obj"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = kro(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        _KROmodel* want = read_model(dir + "/box.obj");
        c.steps(want);
        _KROmodel* got = read_model(out + "/box.obj");
        ASSERT_EQ(got->vertexcount, want->vertexcount);
        expect_bits(got->vertices + 3, want->vertices + 3, 3 * (size_t)want->vertexcount, "vertex");
        ASSERT_EQ(got->trianglecount, want->trianglecount);
        for (GLuint t = 0; t < want->trianglecount; t++)
            for (int k = 0; k < 3; k++)
            {
                SCOPED_TRACE(testing::Message() << "triangle " << t << " corner " << k);
                const _KROtriangle &a = got->triangles[t], &b = want->triangles[t];
                EXPECT_EQ(a.vertexidx[k], b.vertexidx[k]);
                if (c.mode & KRO_SMOOTH)
                    expect_bits(&got->normals[3 * a.normalidx[k]], &want->normals[3 * b.normalidx[k]], 3, "normal");
                if (c.mode & KRO_FLAT)
                    expect_bits(&got->normals[3 * a.normalidx[k]], &want->facetnorms[3 * b.facetnormidx], 3, "facet normal");
                if (c.mode & KRO_TEXTURE)
                    expect_bits(&got->texcoords[2 * a.texcoordidx[k]], &want->texcoords[2 * b.texcoordidx[k]], 2, "texcoord");
            }
        EXPECT_EQ(got->normalcount != 0, (c.mode & (KRO_SMOOTH | KRO_FLAT)) != 0);
        EXPECT_EQ(got->texcoordcount != 0, (c.mode & KRO_TEXTURE) != 0);
        // The library goes beside the output with the model, and only then, holding the source's text.
        EXPECT_EQ(got->mtllib != nullptr, (c.mode & KRO_MATERIAL) != 0);
        EXPECT_EQ(readfile(out + "/box.mtl"), c.mode & KRO_MATERIAL ? box_mtl : "");
        for (_KROgroup *g = got->groups, *h = want->groups; g && h && (c.mode & KRO_MATERIAL); g = g->next, h = h->next)
        {
            EXPECT_STREQ(g->name, h->name);
            EXPECT_STREQ(got->materials[g->material].name, want->materials[h->material].name);
        }
        kroDelete(got);
        kroDelete(want);
    }
}

TEST(KroTool, ConvertKeepsNormalsAndTexturesOnTheTrianglesThatHaveThem)
{
    std::string dir = testdir();
    testfile(dir, "part.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\nf 1 3 2\nf 1//1 2//1 3//1\nf 1/1 2/1 3/1\n");
    Outcome run = kro(dir, {"convert", "part.obj", "out.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    _KROmodel* got = read_model(dir + "/out.obj");
    _KROmodel* want = read_model(dir + "/part.obj");
    expect_same_model(got, want);
    kroDelete(got);
    kroDelete(want);
}

namespace
{
// Files that show what a trip through the tool used to lose, and what people's files hold.
const struct
{
    const char* name;
    const char* obj;
} trips[] = {
    {"box", nullptr},
    // Numbers that six decimals would collapse or lose, and ones at the ends of the float's range.
    {"digits", "v 1e-06 2e-06 3.0000001e-06\nv 1e-30 -1e-38 1e-45\nv 3e38 -3.4028235e38 1.17549435e-38\n"
               "v 0.1 -0 123456.789\nvt 0.333333343 1e-07\nvn 0.577350269 -0.577350269 0.577350269\n"
               "f 1/1/1 2/1/1 3/1/1\nf 4 1 2\n"},
    // Triangles before the first group, groups that come back, a group made but left empty, a material
    // chosen before any group, CRLF, tabs, negative indices and a face of five corners.
    {"groups", "mtllib groups.mtl\r\nusemtl blue\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nv 0.5 1.5 0\r\n"
               "f 1 2 3\r\ng\tempty\r\ng a\r\nusemtl red\r\nf -3 -2 -1\r\ng b b2\r\nf 1 2 3 4 5\r\ng a\r\nf 1 3 4\r\n"
               "g  spaced name  \r\nf 2 3 4\r\ng\r\nf 1 2 4\r\n"},
    // Groups made in one order and filled in another.
    {"order", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng first\ng second\nf 1 2 3\ng first\nf 3 2 1\ng third\n"},
};

std::string trip_dir()
{
    std::string dir = fixtures();
    testfile(dir, "groups.mtl", "newmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKd 0 0 1\n");
    for (const auto& t : trips)
        if (t.obj)
            testfile(dir, std::string(t.name) + ".obj", t.obj);
    return dir;
}

// a -> b -> c: b and c the same bytes but for their "mtllib" lines, and b reads as a did, to the bit.
void expect_stable_trip(const std::string& dir, const std::string& source, const std::string& out)
{
    Outcome run = kro(dir, {"convert", source, out + "/b.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = kro(out, {"convert", "b.obj", "c.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string b = readfile(out + "/b.obj"), c = readfile(out + "/c.obj");
    EXPECT_EQ(without_mtllib(b), without_mtllib(c));
    EXPECT_EQ(readfile(out + "/b.mtl"), readfile(out + "/c.mtl"));
    _KROmodel* want = read_model(source[0] == '/' ? source : dir + "/" + source);
    _KROmodel* got = read_model(out + "/b.obj");
    expect_same_model(got, want);
    // The library is the source's, statement for statement, and named after the output.
    if (want->mtllib)
    {
        EXPECT_STREQ(got->mtllib, "b.mtl");
        std::string folder = source.find('/') == std::string::npos ? dir + "/" : source.substr(0, source.rfind('/') + 1);
        EXPECT_EQ(readfile(out + "/b.mtl"), readfile(folder + want->mtllib));
    }
    kroDelete(got);
    kroDelete(want);
}
} // namespace

TEST(KroTool, ConvertOfAConvertIsTheSameBytesAndReadsAsTheSourceToTheBit)
{
    std::string dir = trip_dir();
    for (const auto& t : trips)
    {
        SCOPED_TRACE(t.name);
        expect_stable_trip(dir, std::string(t.name) + ".obj", testdir());
    }
    // Nothing is added on the way: no group for the triangles ahead of the first "g", no material for
    // the reader's own.
    std::string out = testdir();
    kro(dir, {"convert", "groups.obj", out + "/b.obj"});
    std::string b = readfile(out + "/b.obj");
    EXPECT_EQ(b.find("default"), std::string::npos) << b;
}

TEST(KroTool, ConvertOfEverySampleModelIsStable)
{
    const char* models[] = {"soccerball", "fedorix", "f-16", "dolphins", "flowers", "porsche", "rose+vase"};
    for (const char* m : models)
    {
        SCOPED_TRACE(m);
        expect_stable_trip(KRO_DATA, std::string(KRO_DATA) + "/" + m + ".obj", testdir());
    }
}

TEST(KroTool, ConvertWritesTheSameBytesWithAnyCountOfThreads)
{
    // A model of many pieces, so that the threads take them in every order.
    std::string dir = testdir();
    std::string obj;
    for (int i = 0; i < 40000; i++)
        obj += "v " + std::to_string(i * 0.001) + " " + std::to_string(i % 7) + " 1e-" + std::to_string(i % 38) + "\n";
    for (int i = 1; i + 2 <= 40000; i += 2)
        obj += (i % 5000 == 1 ? "g part" + std::to_string(i / 5000 % 3) + "\n" : std::string()) + "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    testfile(dir, "big.obj", obj);
    kro(dir, {"--threads", "1", "convert", "big.obj", "one.obj"});
    std::string one = readfile(dir + "/one.obj");
    ASSERT_NE(one, "");
    for (const char* threads : {"0", "2", "7"})
    {
        SCOPED_TRACE(threads);
        Outcome run = kro(dir, {"--threads", threads, "convert", "big.obj", "many.obj"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readfile(dir + "/many.obj") == one);
    }
    _KROmodel* got = read_model(dir + "/one.obj");
    _KROmodel* want = read_model(dir + "/big.obj");
    expect_same_model(got, want);
    kroDelete(got);
    kroDelete(want);
}

TEST(KroTool, ConvertWritesOnlyItsOutputAndItsOutputsOwnLibrary)
{
    // The source's library beside it under its own name, and one in a folder of its own above.
    std::string root = testdir();
    std::string models = root + "/models", mats = root + "/mats";
    mkdir(models.c_str(), 0755);
    mkdir(mats.c_str(), 0755);
    std::string obj = box_obj;
    testfile(models, "spider.obj", "mtllib spider.mtl\n" + obj.substr(obj.find('\n') + 1));
    testfile(models, "spider.mtl", box_mtl);
    testfile(models, "shared.obj", "mtllib ../mats/shared.mtl\n" + obj.substr(obj.find('\n') + 1));
    testfile(mats, "shared.mtl", box_mtl);
    auto before = snapshot(root);

    Outcome run = kro(models, {"convert", "spider.obj", "spider_unit.obj", "--unitize"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = kro(models, {"convert", "shared.obj", "shared_2.obj", "--scale", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    auto after = snapshot(root);
    // Two outputs, each with its own library; everything that was there is as it was.
    for (const auto& f : before)
        EXPECT_EQ(after[f.first], f.second) << f.first;
    EXPECT_EQ(after.size(), before.size() + 4);
    EXPECT_EQ(after["models/spider_unit.mtl"], box_mtl);
    EXPECT_EQ(after["models/shared_2.mtl"], box_mtl);
    EXPECT_NE(after["models/spider_unit.obj"].find("mtllib spider_unit.mtl\n"), std::string::npos);
    EXPECT_NE(after["models/shared_2.obj"].find("mtllib shared_2.mtl\n"), std::string::npos);
}

TEST(KroTool, ConvertInPlaceReplacesTheModelWhole)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    chmod((dir + "/flat.obj").c_str(), 0640);
    Outcome run = kro(dir, {"convert", "flat.obj", "flat.obj", "--scale", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    _KROmodel* got = read_model(dir + "/flat.obj");
    EXPECT_EQ(got->vertices[3 * 2], 2.0f);
    kroDelete(got);
    // The replaced file keeps its permissions; no temporary file is left.
    struct stat st;
    ASSERT_EQ(stat((dir + "/flat.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A model and its library replaced in place: the library keeps its text.
    run = kro(dir, {"convert", "box.obj", "box.obj", "--scale", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readfile(dir + "/box.mtl"), box_mtl);
    auto files = snapshot(dir);
    EXPECT_EQ(files.size(), 5u);
}

TEST(KroTool, AConvertThatFailsLeavesEveryFileAsItWas)
{
    std::string dir = fixtures();
    testfile(dir, "out.obj", "# the user's own\n");
    testfile(dir, "out.mtl", "# the user's own library\n");
    std::string locked = testdir();
    testfile(locked, "box.obj", box_obj);
    testfile(locked, "box.mtl", box_mtl);
    open_to_all(dir);
    chmod(locked.c_str(), 0555);
    std::string libdir = testdir();
    mkdir((libdir + "/out.mtl").c_str(), 0755);
    testfile(libdir, "out.obj", "# the user's own\n");

    How unprivileged, limited;
    unprivileged.unprivileged = true;
    limited.size_limit = 200;
    const struct
    {
        std::string folder;
        std::vector<std::string> args;
        How how;
        std::string message;
    } cases[] = {
        // A folder that refuses new files: neither the model nor, in place, its library is touched.
        {locked, {"convert", "box.obj", "box.obj", "--scale", "2"}, unprivileged, "kro: box.obj: can't create a file in its folder: Permission denied\n"},
        {dir, {"convert", "box.obj", locked + "/out.obj"}, unprivileged, "kro: " + locked + "/out.obj: can't create a file in its folder: Permission denied\n"},
        // A file-size limit stops the model's write halfway.
        {dir, {"convert", "box.obj", "out.obj"}, limited, "kro: out.obj: File too large\n"},
        {dir, {"convert", "box.obj", "box.obj"}, limited, "kro: box.obj: File too large\n"},
        // The output's library cannot be made: the model is not replaced either.
        {libdir, {"convert", dir + "/box.obj", "out.obj"}, How(), "kro: out.mtl: Is a directory\n"},
        // The read fails: nothing is written at all.
        {dir, {"convert", "lost.obj", "out.obj"}, How(), "kroReadMTL() failed: can't open material file \"lost.mtl\".\n"},
        {dir, {"convert", "box.obj", "nowhere/out.obj"}, How(), "kro: nowhere/out.obj: can't create a file in its folder: No such file or directory\n"},
        // A library named after the output would not read back.
        {dir, {"convert", "box.obj", "my box.obj"}, How(), "kro: my box.obj: the material library's name \"my box.mtl\" would hold blanks, which no reader takes back: name the output without them\n"},
        {dir, {"convert", "box.obj", std::string(130, 'b') + ".obj"}, How(), "kro: " + std::string(130, 'b') + ".obj: the material library's name would be longer than the 127 characters a reader takes: give the output a shorter name\n"},
        {dir, {"convert", "box.obj", "out.obj", "--spheremap-texture", "--mode", "flat"}, How(), ""},
        {dir, {"convert", "lost.obj", "out.obj", "--unitize"}, How(), "kroReadMTL() failed: can't open material file \"lost.mtl\".\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        auto before = snapshot(c.folder);
        auto other = snapshot(dir);
        Outcome run = kro(c.folder, c.args, c.how);
        if (c.message.empty())
            continue;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(snapshot(c.folder), before);
        EXPECT_EQ(snapshot(dir), other);
    }
}

TEST(KroTool, AConvertThatRunsOutOfMemoryAnywhereLeavesEveryFileAsItWas)
{
    std::string dir = fixtures();
    auto before = snapshot(dir);
    // Each allocation of the library in turn fails, until one past the last. The reader gets over some
    // failures by reading another way; a convert that does not must change nothing.
    const int untouched = 42;
    int failed = 0;
    for (long at = 1; at < 100000; at++)
    {
        SCOPED_TRACE(at);
        pid_t pid = fork();
        if (pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
                _exit(127);
            kroAllocFailAt = at;
            const char* argv[] = {"kro", "convert", "box.obj", "box.obj", "--scale", "2", "--normals", "60", nullptr};
            int status = kro_tool(8, (char**)argv);
            _exit(kroAllocFailAt > 0 ? untouched : status);
        }
        int raw = 0;
        waitpid(pid, &raw, 0);
        ASSERT_TRUE(WIFEXITED(raw));
        int status = WEXITSTATUS(raw);
        if (status == untouched)
            break;
        if (status == 0)
        {
            testfile(dir, "box.obj", box_obj);
            continue;
        }
        failed++;
        EXPECT_EQ(status, 1);
        ASSERT_EQ(snapshot(dir), before);
    }
    EXPECT_GT(failed, 10);
}

TEST(KroTool, ConvertPassesTheWritersWarningsToStandardError)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Outcome run = kro(dir, {"convert", "flat.obj", "out.obj", "--mode", "smooth"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kroWriteOBJ() warning: smooth normal output requested with no normals defined.\n");
    EXPECT_EQ(run.out, "");
    run = kro(dir, {"convert", "flat.obj", "out.obj", "--spheremap-texture"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kro: flat.obj: --spheremap-texture needs vertex normals, and the model has none (give --normals ANGLE first)\n");
    // After "--" a name that begins with "-" is a file.
    testfile(dir, "-in.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    run = kro(dir, {"convert", "--unitize", "--", "-in.obj", "-out.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readfile(dir + "/-out.obj").find("v 1 -1 0\n"), std::string::npos);
}
