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
#include <limits.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
// What one run of the tool left behind, read from the shell's status and the two capture files.
struct Outcome
{
    // Exit status as the shell reports it, or -1 when the shell itself did not end by exiting.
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
                    "       kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE] [--triangulate] [--strict] [--force]\n"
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

// The texture maps the fixtures' libraries name, in a folder a library is copied into, so that the
// copy has nothing to warn about.
void texture_maps(const std::string& dir)
{
    mkdir((dir + "/textures").c_str(), 0755);
    for (const char* map : {"textures/red wall.png", "bump.png", "blue.png", "red.png"})
        testfile(dir, map, "");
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

// ---- Full readings -------------------------------------------------------------------------------------

_KROmodel* read_full(const std::string& path)
{
    char error[1024] = "";
    _KROmodel* model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
    EXPECT_TRUE(model) << error;
    return model;
}

// What the library's exact writer makes of the model, as text.
std::string exact_text(_KROmodel* model, GLuint mode, const char* mtllib)
{
    FILE* f = tmpfile();
    EXPECT_TRUE(f);
    if (!f)
        return "";
    EXPECT_EQ(kroWriteOBJExact(model, fileno(f), mode, mtllib), 0);
    std::string text;
    char buffer[4096];
    rewind(f);
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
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
        {{"--threads", "-1", "check", "box.obj"}, "kro: --threads: -1 is out of range (0 to 4096)", "check"},
        {{"check", "box.obj", "--threads=5000"}, "kro: --threads: 5000 is out of range (0 to 4096)", "check"},
        {{"--threads", "two", "check", "box.obj"}, "kro: --threads needs a count from 0 to 4096, not \"two\"", "check"},
        {{"--frob"}, "kro: unknown option \"--frob\"", nullptr},
        {{"frob"}, "kro: unknown command \"frob\"", nullptr},
        {{"frob", "--help"}, "kro: unknown command \"frob\"", nullptr},
        {{"help", "frob"}, "kro: help: unknown command \"frob\"", nullptr},
        {{"help", "check", "info"}, "kro: help: one command at most, not 2", "help"},
        {{"check", "--strict=yes", "box.obj"}, "kro: --strict takes no value", "check"},
        {{"check"}, "kro: check: no model files given", "check"},
        {{"info", "--json"}, "kro: info: no model files given", "info"},
        {{"check", "--json", "box.obj"}, "kro: check: unknown option \"--json\"", "check"},
        {{"info", "-x", "box.obj"}, "kro: info: unknown option \"-x\"", "info"},
        {{"--json", "check", "box.obj"}, "kro: check: unknown option \"--json\"", "check"},
        {{"convert"}, "kro: convert: no input file and no output file given", "convert"},
        {{"convert", "box.obj"}, "kro: convert: no output file given after the input \"box.obj\"", "convert"},
        {{"convert", "box.obj", "a.obj", "b.obj"}, "kro: convert: one input and one output file, and \"b.obj\" is one too many", "convert"},
        {{"convert", "box.obj", "out.obj", "--frob"}, "kro: convert: unknown option \"--frob\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale"}, "kro: --scale needs a value", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "two"}, "kro: --scale needs a number, not \"two\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "2x"}, "kro: --scale needs a number, not \"2x\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale", "1e40"}, "kro: --scale: 1e40 is out of range for a float", "convert"},
        {{"convert", "box.obj", "out.obj", "--scale=-inf"}, "kro: --scale: -inf is out of range for a float", "convert"},
        {{"convert", "box.obj", "out.obj", "--weld", "nan"}, "kro: --weld needs a number, not \"nan\"", "convert"},
        {{"convert", "box.obj", "out.obj", "--weld", "-0.1"}, "kro: --weld: -0.1 is out of range (0 or more)", "convert"},
        {{"convert", "box.obj", "out.obj", "--normals=181"}, "kro: --normals: 181 is out of range (0 to 180 degrees)", "convert"},
        {{"convert", "box.obj", "out.obj", "--unitize=1"}, "kro: --unitize takes no value", "convert"},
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
        // Help anywhere before "--", before or after the command.
        {{"--help", "check"}, "check"},
        {{"info", "box.obj", "-h", "--json"}, "info"},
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
        EXPECT_EQ(run.out.find("--json") != std::string::npos, !h.command || strcmp(h.command, "info") == 0);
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
    // The library's own message as it was, after the file's name, then the tool's line with the
    // system's reason where the system refused.
    EXPECT_EQ(run.err, "bad.obj: kroFirstPass(): Unknown token \"vx\".\n"
                       "kro: bad.obj: not read: the reader's message says why\n"
                       "missing.obj: kroReadOBJ() failed: can't open data file \"missing.obj\".\n"
                       "kro: missing.obj: No such file or directory\n"
                       "adir.obj: kroReadOBJ() failed: can't open data file \"adir.obj\".\n"
                       "kro: adir.obj: Is a directory\n"
                       "secret.obj: kroReadOBJ() failed: can't open data file \"secret.obj\".\n"
                       "kro: secret.obj: Permission denied\n"
                       "lost.obj: kroReadMTL() failed: can't open material file \"lost.mtl\".\n"
                       "kro: lost.mtl: No such file or directory\n");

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
    expectbits(got->vertices + 3, want->vertices + 3, 27, "vertex");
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
                       "  full reading:\n"
                       "    faces:             4 (4 of 4 corners)\n"
                       "    vertex colours:    no\n"
                       "    lines:             0 (0 corners)\n"
                       "    points:            0 (in 0 statements)\n"
                       "    objects:           0\n"
                       "    smoothing groups:  0\n"
                       "    faces by material: \"red\" 1, \"blue\" 3\n"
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
                       "  group \"default\": 1 triangles, material (none)\n"
                       "  full reading:\n"
                       "    faces:             1 (1 of 3 corners)\n"
                       "    vertex colours:    no\n"
                       "    lines:             0 (0 corners)\n"
                       "    points:            0 (in 0 statements)\n"
                       "    objects:           0\n"
                       "    smoothing groups:  0\n"
                       "    faces by material: (none) 1\n");
    EXPECT_EQ(run.err, "");
}

TEST(KroTool, InfoIsTheSameWithAnyCountOfThreads)
{
    std::string dir = fixtures();
    // The run on one thread is the reference; the others must match it in both streams.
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
                       "    ],\n"
                       "    \"full\": {\"faces\": 4, \"corners\": {\"4\": 4}, \"colors\": false, \"lines\": 0, \"linecorners\": 0, \"points\": 0, \"pointlists\": 0, \"objects\": 0, \"smoothing\": 0,\n"
                       "      \"materials\": [{\"name\": \"red\", \"faces\": 1}, {\"name\": \"blue\", \"faces\": 3}]}\n"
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
                       "    ],\n"
                       "    \"full\": {\"faces\": 1, \"corners\": {\"3\": 1}, \"colors\": false, \"lines\": 0, \"linecorners\": 0, \"points\": 0, \"pointlists\": 0, \"objects\": 0, \"smoothing\": 0,\n"
                       "      \"materials\": [{\"name\": null, \"faces\": 1}]}\n"
                       "  },\n"
                       "  {\n"
                       "    \"file\": \"empty.obj\",\n"
                       "    \"counts\": {\"vertices\": 0, \"normals\": 0, \"texcoords\": 0, \"triangles\": 0, \"groups\": 1, \"materials\": 0},\n"
                       "    \"mtllib\": null,\n"
                       "    \"bounds\": null,\n"
                       "    \"extents\": [0, 0, 0],\n"
                       "    \"groups\": [\n"
                       "      {\"name\": \"default\", \"triangles\": 0, \"material\": null}\n"
                       "    ],\n"
                       "    \"full\": {\"faces\": 0, \"corners\": {}, \"colors\": false, \"lines\": 0, \"linecorners\": 0, \"points\": 0, \"pointlists\": 0, \"objects\": 0, \"smoothing\": 0,\n"
                       "      \"materials\": []}\n"
                       "  }\n"
                       "]\n");
}

// A model file's names may hold any byte; the text report must not pass a terminal's control bytes on.
// (The full reading refuses such a file as binary, so only the tutors' names are shown here.)
TEST(KroTool, InfoTextEscapesControlBytesAndQuotesInNames)
{
    std::string dir = fixtures();
    testfile(dir, "controls.obj", "mtllib \x1b[2Jlib.mtl\nv 1 1 1\ng a\"b\\c\td\x1b]0;x\x07\xc3\xa9\nusemtl m\x7f\nf 1 1 1\n");
    testfile(dir, "\x1b[2Jlib.mtl", "newmtl m\x7f\nKd 1 0 0\n");
    Outcome run = kro(dir, {"info", "controls.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x7f'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  material library:    \\x1b[2Jlib.mtl\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  group \" a\\\"b\\\\c\\td\\x1b]0;x\\x07\xc3\xa9\": 1 triangles, material \"m\\x7f\"\n"), std::string::npos)
        << run.out;
}

// Beside the model the tutors read, what the full reading finds the file writes: faces by their corner
// count, colours, lines, points, objects, smoothing groups and the faces of each material; or, for a
// file the tutors read and the full reading refuses, why.
TEST(KroTool, InfoTellsWhatTheFullReadingFindsOrWhyItRefusesTheFile)
{
    std::string dir = testdir();
    testfile(dir, "kept.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    testfile(dir, "all.obj", "mtllib kept.mtl\nv 0 0 0 1 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 2 2 2\n"
                             "o body\nusemtl red\ns 1\nf 1 2 3 4\nf 1 2 5\nusemtl blue\nf 2 3 5\ns 2\nf 3 4 5 1 6\ns off\nf 1 3 5\n"
                             "o tail\nl 1 2 3\nl 4 5\np 4 5 6\np 1\n");
    testfile(dir, "wrap.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4294967299\n");
    const struct
    {
        const char* file;
        std::string text; // the lines after the tutors' groups
        std::string json; // the value of "full"
    } cases[] = {
        {"all.obj",
         "  full reading:\n"
         "    faces:             5 (3 of 3 corners, 1 of 4 corners, 1 of 5 corners)\n"
         "    vertex colours:    yes\n"
         "    lines:             2 (5 corners)\n"
         "    points:            4 (in 2 statements)\n"
         "    objects:           2\n"
         "    smoothing groups:  2\n"
         "    faces by material: \"red\" 2, \"blue\" 3\n",
         "{\"faces\": 5, \"corners\": {\"3\": 3, \"4\": 1, \"5\": 1}, \"colors\": true, \"lines\": 2, \"linecorners\": 5, \"points\": 4, \"pointlists\": 2, \"objects\": 2, \"smoothing\": 2,\n"
         "      \"materials\": [{\"name\": \"red\", \"faces\": 2}, {\"name\": \"blue\", \"faces\": 3}]}"},
        // The tutors take the index past 32 bits for vertex 3.
        {"wrap.obj", "  full reading:        refused: wrap.obj:4: vertex index 4294967299 does not fit in 32 bits\n",
         "{\"refused\": \"wrap.obj:4: vertex index 4294967299 does not fit in 32 bits\"}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        Outcome text = kro(dir, {"info", c.file});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, "");
        ASSERT_GE(text.out.size(), c.text.size());
        EXPECT_EQ(text.out.substr(text.out.size() - c.text.size()), c.text);
        Outcome json = kro(dir, {"info", "--json", c.file});
        EXPECT_EQ(json.status, 0);
        std::string tail = "    \"full\": " + c.json + "\n  }\n]\n";
        ASSERT_GE(json.out.size(), tail.size());
        EXPECT_EQ(json.out.substr(json.out.size() - tail.size()), tail);
    }
}

TEST(KroTool, InfoReportsEachFileThatReadsAndSaysWhyForEachThatDoesNot)
{
    std::string dir = fixtures();
    testfile(dir, "bare.obj", "v -1 -2 -3\nv 1 0 -1\nf 1 2 1\n");
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.obj", "missing.obj: kroReadOBJ() failed: can't open data file \"missing.obj\".\nkro: missing.obj: No such file or directory\n"},
        // The reader prints this one on standard output; the tool keeps its own output for results.
        {"bad.obj", "bad.obj: kroFirstPass(): Unknown token \"vx\".\nkro: bad.obj: not read: the reader's message says why\n"},
        {"lost.obj", "lost.obj: kroReadMTL() failed: can't open material file \"lost.mtl\".\nkro: lost.mtl: No such file or directory\n"},
    };
    for (const char* json : {"--json", "--"})
    {
        // The report of the good files around a bad one is theirs alone.
        Outcome both = kro(dir, {"info", json, "box.obj", "bare.obj"});
        ASSERT_EQ(both.status, 0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.file << " " << json);
            Outcome run = kro(dir, {"info", json, "box.obj", c.file, "bare.obj"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.message);
            EXPECT_EQ(run.out, both.out);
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
    };
    for (const auto& c : cases)
    {
        std::string row;
        for (const std::string& a : c.args)
            row += a + " ";
        SCOPED_TRACE(row);
        std::string out = testdir();
        texture_maps(out);
        std::vector<std::string> args = {"convert", "box.obj", out + "/box.obj"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = kro(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        // The file is what the library's exact writer makes of the full reading put through the same
        // operations: the faces with their corners, in the mode the row says.
        _KROmodel* want = read_full(dir + "/box.obj");
        ASSERT_TRUE(want);
        c.steps(want);
        std::string written = readfile(out + "/box.obj");
        EXPECT_TRUE(written == exact_text(want, c.mode, c.mode & KRO_MATERIAL ? "box.mtl" : nullptr)) << written;
        _KROmodel* got = read_full(out + "/box.obj");
        ASSERT_TRUE(got);
        ASSERT_EQ(got->vertexcount, want->vertexcount);
        expectbits(got->vertices + 3, want->vertices + 3, 3 * (size_t)want->vertexcount, "vertex");
        EXPECT_EQ(got->trianglecount, want->trianglecount);
        EXPECT_EQ(got->normalcount != 0, (c.mode & (KRO_SMOOTH | KRO_FLAT)) != 0);
        EXPECT_EQ(got->texcoordcount != 0, (c.mode & KRO_TEXTURE) != 0);
        // The library goes beside the output with the model, and only then, holding the source's text.
        EXPECT_EQ(got->mtllib != nullptr, (c.mode & KRO_MATERIAL) != 0);
        EXPECT_EQ(readfile(out + "/box.mtl"), c.mode & KRO_MATERIAL ? box_mtl : "");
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
    expectsamemodel(got, want);
    kroDelete(got);
    kroDelete(want);
}

namespace
{
// Files that show what a trip through the tool used to lose, and what people's files hold.
// Each read fully the same from the convert as from the source; where check gives the source no warning of
// a misreading, the tutors' reading is the same too.
const struct
{
    const char* name;
    const char* obj;
    const char* warnings; // what check says of the source, each line after "NAME.obj:"
} trips[] = {
    {"box", nullptr, ""},
    // Numbers that six decimals would collapse or lose, and ones at the ends of the float's range.
    {"digits", "v 1e-06 2e-06 3.0000001e-06\nv 1e-30 -1e-38 1e-45\nv 3e38 -3.4028235e38 1.17549435e-38\n"
               "v 0.1 -0 123456.789\nvt 0.333333343 1e-07\nvn 0.577350269 -0.577350269 0.577350269\n"
               "f 1/1/1 2/1/1 3/1/1\nf 4 1 2\n",
     ""},
    // Triangles before the first group, groups that come back, a group made but left empty, a material
    // chosen before any group, CRLF, tabs, negative indices and a face of five corners. The tutors keep
    // the blanks around a group's name and take "g" alone for a group of no name: the full reading and
    // so the convert trim them and take "default".
    {"groups", "mtllib groups.mtl\r\nusemtl blue\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nv 0.5 1.5 0\r\n"
               "f 1 2 3\r\ng\tempty\r\ng a\r\nusemtl red\r\nf -3 -2 -1\r\ng b b2\r\nf 1 2 3 4 5\r\ng a\r\nf 1 3 4\r\n"
               "g  spaced name  \r\nf 2 3 4\r\ng\r\nf 1 2 4\r\n",
     "9: warning: \"g\" names the group \"empty\": the reader reads \"\\tempty\", not \" empty\"\n"
     "14: warning: concave face of 5 corners: the fan folds over it\n"
     "17: warning: \"g\" names the group \"spaced name\": the reader reads \"  spaced name  \", not \" spaced name\"\n"
     "19: warning: \"g\" alone names the group \"default\": the reader reads \"\", not \" default\"\n"},
    // Groups made in one order and filled in another.
    {"order", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng first\ng second\nf 1 2 3\ng first\nf 3 2 1\ng third\n", ""},
    // The tutors keep the rest of a "g" line whole, the blank after the keyword included: a group of
    // several names, each after one blank, reads the same from the convert; every other spacing is a
    // group the convert cannot give them back, and check says so.
    {"group of names", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng left arm\nf 1 2 3\ng default\nf 3 2 1\n", ""},
    {"group alone", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng\nf 3 2 1\n",
     "5: warning: \"g\" alone names the group \"default\": the reader reads \"\", not \" default\"\n"},
    {"group after a tab", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng\tarm\nf 1 2 3\n",
     "4: warning: \"g\" names the group \"arm\": the reader reads \"\\tarm\", not \" arm\"\n"},
    {"blanks around a group", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng   arm \nf 1 2 3\ng arm\nf 3 2 1\n",
     "4: warning: \"g\" names the group \"arm\": the reader reads \"   arm \", not \" arm\"\n"},
    {"blanks between names", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng left \t arm\nf 1 2 3\n",
     "4: warning: \"g\" names the group \"left arm\": the reader reads \" left \\t arm\", not \" left arm\"\n"},
    {"comment after a group", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm # left\nf 1 2 3\n",
     "4: warning: \"g\" names the group \"arm\": the reader reads \" arm # left\", not \" arm\"\n"},
};

// The warnings check gives the file, each line after "NAME:".
std::string check_warnings(const std::string& dir, const std::string& name)
{
    Outcome run = kro(dir, {"check", name});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string lines, prefix = name + ":";
    for (size_t start = 0; start < run.err.size();)
    {
        size_t end = run.err.find('\n', start);
        end = end == std::string::npos ? run.err.size() : end + 1;
        std::string line = run.err.substr(start, end - start);
        lines += line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
        start = end;
    }
    return lines;
}

std::string trip_dir()
{
    std::string dir = fixtures();
    testfile(dir, "groups.mtl", "newmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKd 0 0 1\n");
    for (const auto& t : trips)
        if (t.obj)
            testfile(dir, std::string(t.name) + ".obj", t.obj);
    return dir;
}

// a -> b -> c: b and c the same bytes but for their "mtllib" lines, and b reads fully as a did, to the
// bit; with tutors, to the tutors too.
void expect_stable_trip(const std::string& dir, const std::string& source, const std::string& out, bool tutors)
{
    texture_maps(out);
    Outcome run = kro(dir, {"convert", source, out + "/b.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = kro(out, {"convert", "b.obj", "c.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string b = readfile(out + "/b.obj"), c = readfile(out + "/c.obj");
    EXPECT_EQ(without_mtllib(b), without_mtllib(c));
    EXPECT_EQ(readfile(out + "/b.mtl"), readfile(out + "/c.mtl"));
    std::string path = source[0] == '/' ? source : dir + "/" + source;
    _KROmodel* full = read_full(path);
    _KROmodel* back = read_full(out + "/b.obj");
    expectsamefull(back, full, SAME_BUT_LIBRARIES);
    kroDelete(back);
    kroDelete(full);
    _KROmodel* want = read_model(path);
    _KROmodel* got = read_model(out + "/b.obj");
    if (tutors)
        expectsamemodel(got, want);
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
        std::string source = std::string(t.name) + ".obj";
        std::string warned = check_warnings(dir, source);
        EXPECT_EQ(warned, t.warnings);
        expect_stable_trip(dir, source, testdir(), warned.empty());
    }
    // Nothing is added on the way: no group for the triangles ahead of the first "g", no material for
    // the reader's own. The one "default" is the file's own "g" alone.
    std::string out = testdir();
    kro(dir, {"convert", "groups.obj", out + "/b.obj"});
    std::string b = readfile(out + "/b.obj");
    EXPECT_EQ(b.find("default"), b.rfind("g default\n") + 2) << b;
}

TEST(KroTool, ConvertOfEverySampleModelIsStable)
{
    const char* models[] = {"soccerball", "fedorix", "f-16", "dolphins", "flowers", "porsche", "rose+vase"};
    for (const char* m : models)
    {
        SCOPED_TRACE(m);
        expect_stable_trip(KRO_DATA, std::string(KRO_DATA) + "/" + m + ".obj", testdir(), true);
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
    expectsamemodel(got, want);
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
    testfile(dir, "far.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n");
    testfile(dir, "out.obj", "mtllib out.mtl\n# the user's own\n");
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
        // The full reading refuses the file: nothing is written at all.
        {dir, {"convert", "far.obj", "out.obj"}, How(), "kro: far.obj:4: vertex index 4 reaches no vertex (the file has 3)\n"},
        // What the full reading could not find, with --strict.
        {dir, {"convert", "lost.obj", "out.obj", "--strict"}, How(), "lost.obj:1: warning: can't open material library \"lost.mtl\": No such file or directory\nkro: out.obj: not written: --strict refuses what is said above\n"},
        {dir, {"convert", "box.obj", "nowhere/out.obj"}, How(), "kro: nowhere/out.obj: can't create a file in its folder: No such file or directory\n"},
        // A library named after the output would not read back.
        {dir, {"convert", "box.obj", "my box.obj"}, How(), "kro: my box.obj: the material library's name \"my box.mtl\" would hold blanks, which no reader takes back: name the output without them\n"},
        {dir, {"convert", "box.obj", std::string(130, 'b') + ".obj"}, How(), "kro: " + std::string(130, 'b') + ".obj: the material library's name would be longer than the 127 characters a reader takes: give the output a shorter name\n"},
        {dir, {"convert", "box.obj", "out.obj", "--spheremap-texture", "--mode", "flat"}, How(), ""},
        {dir, {"convert", "far.obj", "out.obj", "--unitize"}, How(), "kro: far.obj:4: vertex index 4 reaches no vertex (the file has 3)\n"},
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

TEST(KroTool, ConvertSaysWhichModesWriteNothingAndStrictRefusesThem)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const struct
    {
        const char* file;
        const char* mode;
        const char* note;
    } cases[] = {
        {"flat.obj", "smooth", "kro: flat.obj: --mode smooth writes nothing: the model has no vertex normals (give --normals ANGLE)\n"},
        {"flat.obj", "flat", "kro: flat.obj: --mode flat writes nothing: the model has no facet normals (give --facet-normals)\n"},
        {"flat.obj", "texture", "kro: flat.obj: --mode texture writes nothing: the model has no texture coordinates (give --linear-texture or --spheremap-texture)\n"},
        {"flat.obj", "material", "kro: flat.obj: --mode material writes nothing: the model has no materials\n"},
        // Colours are a material's: a model that has them still gets none from "color".
        {"box.obj", "color", "kro: box.obj: --mode color writes nothing: an OBJ file holds colours only in its materials (--mode material)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        std::string out = testdir();
        ASSERT_EQ(kro(dir, {"convert", c.file, out + "/none.obj", "--mode", "none"}).status, 0);
        Outcome run = kro(dir, {"convert", c.file, out + "/out.obj", "--mode", c.mode});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.note);
        EXPECT_EQ(readfile(out + "/out.obj"), readfile(out + "/none.obj"));
        auto before = snapshot(out);
        run = kro(dir, {"convert", c.file, out + "/strict.obj", "--strict", "--mode", c.mode});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string(c.note) + "kro: " + out + "/strict.obj: not written: --strict refuses what is said above\n");
        EXPECT_EQ(snapshot(out), before);
    }
}

TEST(KroTool, ConvertPassesTheWritersWarningsOnAfterTheOutputsName)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Outcome run = kro(dir, {"convert", "flat.obj", "out.obj", "--facet-normals", "--normals", "30", "--mode", "flat,smooth"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "out.obj: kroWriteOBJ() warning: flat normal output requested and smooth normal output requested (using smooth).\n");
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

namespace
{
// Runs the tool in dir with standard output closed (for a null path) or pointed at path; standard
// error is kept.
Outcome kro_to(const std::string& dir, const std::vector<std::string>& args, const char* path)
{
    std::string streams = testdir();
    std::string err = streams + "/err";
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd2 < 0 || dup2(fd2, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        close(1);
        if (path && open(path, O_WRONLY) != 1)
            _exit(127);
        std::vector<char*> argv = {(char*)KRO_TOOL};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(KRO_TOOL, argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", readfile(err)};
}

// Starts the tool in dir, its streams on the null device; finish() waits for it and gives its status.
pid_t start(const std::string& dir, const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv = {(char*)KRO_TOOL};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(KRO_TOOL, argv.data());
        _exit(127);
    }
    // A failed fork's -1 is no child: a kill of it would reach every process the test may signal.
    if (pid < 0)
    {
        perror("fork");
        abort();
    }
    return pid;
}

int finish(pid_t pid)
{
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Opens the FIFO's other end for a moment, so that a process still waiting to open it (because the tool
// never did) goes on instead of waiting for ever; one that has its end already is not disturbed.
void release_fifo(const std::string& fifo, int flags)
{
    int fd = open(fifo.c_str(), flags | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
}

// The names in dir with the tool's mark for a temporary file: ".NAME.kro-" and six letters or digits.
std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
    {
        std::string name = e->d_name;
        size_t mark = name.rfind(".kro-");
        if (name[0] == '.' && mark != std::string::npos && mark > 0 && name.size() == mark + 11)
            found.push_back(name);
    }
    if (d)
        closedir(d);
    return found;
}
} // namespace

// A file system that fills up halfway through the model: the write fails with the system's reason, on
// one thread and on many, with a temporary file with or without a name, and the folder is as it was:
// no part of the model, no temporary file, the old output untouched. The full file system is a small
// tmpfs of the test's own, which only a privileged run may mount.
TEST(KroTool, AConvertOntoAFullFileSystemFailsAndLeavesTheFolderAsItWas)
{
    std::string source = testdir();
    std::string obj;
    for (int i = 0; i < 40000; i++)
        obj += "v " + std::to_string(i * 0.001) + " " + std::to_string(i % 7) + " 1e-" + std::to_string(i % 38) + "\n";
    for (int i = 1; i + 2 <= 40000; i += 2)
        obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    testfile(source, "big.obj", obj);
    std::string dir = testdir();
    if (mount("kro-full", dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
        GTEST_SKIP() << "can't mount a small tmpfs on " << dir << " (" << strerror(errno) << "): a full file system is not tried";

    const struct
    {
        const char* threads;
        bool replaced, named;
    } cases[] = {{"1", false, false}, {"0", false, false}, {"0", true, false}, {"1", true, true}, {"0", false, true}, {"0", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << (c.replaced ? "replaced" : "new") << (c.named ? ", named temporary" : ""));
        unlink((dir + "/out.obj").c_str());
        if (c.replaced)
            testfile(dir, "out.obj", "# the user's own\n");
        auto before = snapshot(dir);
        struct statvfs was, is;
        ASSERT_EQ(statvfs(dir.c_str(), &was), 0);
        std::string err = source + "/err";
        pid_t pid = fork();
        if (pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (null < 0 || errors < 0 || dup2(null, 1) < 0 || dup2(errors, 2) < 0 || chdir(dir.c_str()) != 0)
                _exit(127);
            output_named_temps = c.named;
            std::string in = source + "/big.obj";
            const char* argv[] = {"kro", "--threads", c.threads, "convert", in.c_str(), "out.obj", nullptr};
            _exit(kro_tool(6, (char**)argv));
        }
        EXPECT_EQ(finish(pid), 1);
        EXPECT_EQ(readfile(err), "kro: out.obj: No space left on device\n");
        EXPECT_EQ(snapshot(dir), before);
        // Every block the temporary file took is free again.
        ASSERT_EQ(statvfs(dir.c_str(), &is), 0);
        EXPECT_EQ(is.f_bfree, was.f_bfree);
    }
    umount2(dir.c_str(), MNT_DETACH);
}

// ---- Conventions ------------------------------------------------------------------------------------------

TEST(KroTool, OptionsGoAnywhereInBothFormsAsGetoptLongTakesThem)
{
    std::string dir = fixtures();
    const std::vector<std::vector<std::string>> checks = {
        {"--threads", "2", "check", "box.obj"},
        {"check", "--threads", "2", "box.obj"},
        {"check", "box.obj", "--threads=2"},
        {"check", "--", "box.obj"},
    };
    for (const auto& args : checks)
    {
        SCOPED_TRACE(args[1]);
        Outcome run = kro(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "box.obj: ok\n");
    }
    EXPECT_EQ(kro(dir, {"info", "box.obj", "--json"}).out, kro(dir, {"--json", "info", "box.obj"}).out);
    Outcome one = kro(dir, {"convert", "box.obj", "--scale=2", "one.obj", "--mode", "smooth"});
    Outcome two = kro(dir, {"convert", "--mode=smooth", "--scale", "2", "box.obj", "two.obj"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(readfile(dir + "/one.obj"), readfile(dir + "/two.obj"));
}

TEST(KroTool, AFailedWriteToStandardOutputIsAnErrorWithStatus1)
{
    std::string dir = fixtures();
    const std::vector<std::vector<std::string>> runs = {
        {"--help"}, {"--version"}, {"help", "check"}, {"check", "box.obj"}, {"info", "box.obj"}, {"convert", "box.obj", "-"}};
    const struct
    {
        const char* path;
        const char* reason;
    } outs[] = {{nullptr, "Bad file descriptor"}, {"/dev/full", "No space left on device"}};
    for (const auto& o : outs)
        for (const auto& args : runs)
        {
            SCOPED_TRACE(testing::Message() << args[0] << " to " << (o.path ? o.path : "a closed standard output"));
            Outcome run = kro_to(dir, args, o.path);
            EXPECT_EQ(run.status, 1);
            std::string last = "kro: <stdout>: " + std::string(o.reason) + "\n";
            ASSERT_GE(run.err.size(), last.size()) << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last) << run.err;
        }
}

// ---- Reading files that are not regular files ----------------------------------------------------------

TEST(KroTool, InputsThatAreNoFilesAreReadOnceAsStandardInputIs)
{
    std::string dir = fixtures();
    How empty;
    Outcome piped = kro(dir, {"info", "-"}, empty);
    Outcome null = kro(dir, {"info", "/dev/null"});
    EXPECT_EQ(null.status, 0) << null.err;
    std::string expected = piped.out;
    expected.replace(0, strlen("<stdin>"), "/dev/null");
    EXPECT_EQ(null.out, expected);

    // A FIFO, with a writer at its other end: read once, the warnings made from the same text, the
    // library found in the folder of the name given.
    const char* model = "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nusemtl red\nf 1 2 3\n";
    std::string fifo = dir + "/pipe.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const char* command : {"check", "info", "convert"})
    {
        SCOPED_TRACE(command);
        pid_t writer = fork();
        if (writer == 0)
        {
            int fd = open(fifo.c_str(), O_WRONLY);
            _exit(fd >= 0 && write(fd, model, strlen(model)) == (ssize_t)strlen(model) ? 0 : 1);
        }
        std::vector<std::string> args = {command, "pipe.obj"};
        if (strcmp(command, "convert") == 0)
            args.push_back("out.obj");
        Outcome run = kro(dir, args);
        release_fifo(fifo, O_RDONLY);
        EXPECT_EQ(finish(writer), 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("can't read"), std::string::npos) << run.err;
        // What the tutors pass over the full reading keeps: only check warns of it.
        bool warns = strcmp(command, "check") == 0;
        EXPECT_EQ(run.err.find("pipe.obj:5: warning: \"l\" statement passed over by the reader (lines are not drawn)\n") != std::string::npos, warns) << run.err;
        EXPECT_EQ(run.out, strcmp(command, "check") == 0 ? "pipe.obj: ok\n" : strcmp(command, "info") == 0 ? run.out
                                                                                                           : "");
    }
    _KROmodel* got = read_model(dir + "/out.obj");
    EXPECT_EQ(got->trianglecount, 1u);
    EXPECT_EQ(got->materialcount, 3u);
    kroDelete(got);
}

// check holds the text it read against the full reading whatever the text came through: a file, standard
// input, a FIFO (read once, from the copy the tool kept of it).
TEST(KroTool, CheckHoldsEveryInputAgainstTheFullReading)
{
    std::string dir = testdir();
    // The tutors read "vtx" as "vt"; the file has no texture coordinate, which only the full reading
    // tells.
    const char* model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvtx 0.5 0.5\nf 1/1 2/1 3/1\n";
    testfile(dir, "file.obj", model);
    auto warnings = [](const std::string& name)
    {
        return name + ":4: warning: \"vtx\" is read as \"vt\"\n" + name +
               ":5: warning: the full reading refuses the file here: texture coordinate index 1 reaches no texture coordinate (the file has 0)\n";
    };
    Outcome run = kro(dir, {"check", "file.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, warnings("file.obj"));

    How piped;
    piped.input = model;
    run = kro(dir, {"check", "-"}, piped);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "<stdin>: ok\n");
    EXPECT_EQ(run.err, warnings("<stdin>"));

    std::string fifo = dir + "/pipe.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    pid_t writer = fork();
    if (writer == 0)
    {
        int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 && write(fd, model, strlen(model)) == (ssize_t)strlen(model) ? 0 : 1);
    }
    run = kro(dir, {"check", "pipe.obj"});
    release_fifo(fifo, O_RDONLY);
    EXPECT_EQ(finish(writer), 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, warnings("pipe.obj"));
}

// ---- What the library says -----------------------------------------------------------------------------

TEST(KroTool, TheLibrarysMessagesComeAfterTheFilesNameARepeatOnceWithItsCount)
{
    std::string dir = fixtures();
    std::string lone = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (int i = 0; i < 5000; i++)
        lone += "v 1 1 1\n";
    testfile(dir, "lone.obj", lone);
    testfile(dir, "wood.obj", "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wood\nf 1 2 3\n");
    const std::string repeated = "lone.obj: kroVertexNormals(): vertex w/o a triangle (5000 times)\n";
    const std::string unknown = "wood.obj: kroFindMaterial():  can't find material \"wood\".\n";
    const struct
    {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"check", "lone.obj"}, repeated},
        {{"convert", "lone.obj", "out.obj", "--normals", "30"}, repeated},
        {{"info", "wood.obj"}, unknown},
        // The full reading prints nothing: what it could not find is a warning of the tool's.
        {{"convert", "wood.obj", "wood_out.obj"}, "wood.obj:5: warning: no library defines material \"wood\"\n"
                                                  "kro: wood_out.obj: the model written lacks what the warnings above say\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome run = kro(dir, c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(KroTool, AMissingLibraryAndAnUnreadableOneSayWhyEachInItsOwnWords)
{
    std::string dir = fixtures();
    testfile(dir, "secret.obj", "mtllib secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    testfile(dir, "secret.mtl", box_mtl);
    chmod((dir + "/secret.mtl").c_str(), 0);
    open_to_all(dir);
    How unprivileged;
    unprivileged.unprivileged = true;
    // To the full reading, and so to convert, a library it cannot open is a warning with the system's
    // reason, which --strict refuses.
    const struct
    {
        const char* file;
        const char* err;
        const char* warning;
    } libraries[] = {
        {"lost.obj", "lost.obj: kroReadMTL() failed: can't open material file \"lost.mtl\".\nkro: lost.mtl: No such file or directory\n",
         "lost.obj:1: warning: can't open material library \"lost.mtl\": No such file or directory\n"},
        {"secret.obj", "secret.obj: kroReadMTL() failed: can't open material file \"secret.mtl\".\nkro: secret.mtl: Permission denied\n",
         "secret.obj:1: warning: can't open material library \"secret.mtl\": Permission denied\n"},
    };
    std::string never = testdir();
    chmod(never.c_str(), 0777);
    for (const auto& l : libraries)
        for (const char* command : {"check", "info", "convert"})
        {
            SCOPED_TRACE(testing::Message() << command << " " << l.file);
            std::vector<std::string> args = {command, l.file};
            bool convert = strcmp(command, "convert") == 0;
            if (convert)
                args.insert(args.end(), {never + "/out.obj", "--strict"});
            Outcome run = kro(dir, args, unprivileged);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, convert ? std::string(l.warning) + "kro: " + never + "/out.obj: not written: --strict refuses what is said above\n" : l.err);
            EXPECT_EQ(snapshot(never).size(), 0u);
        }
}

// ---- Only the named output, and only files -------------------------------------------------------------

TEST(KroTool, ConvertWritesThroughAFifoToItsReaderWithoutALibrary)
{
    std::string dir = fixtures();
    std::string pipes = testdir();
    std::string fifo = pipes + "/pipe.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string got = testdir() + "/got";
    pid_t reader = fifocopier(fifo, got);
    ASSERT_GT(reader, 0);
    Outcome run = kro(dir, {"convert", "box.obj", fifo});
    // The FIFO is still one; a reader left waiting on one replaced would wait for ever.
    struct stat st;
    bool fifo_kept = lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    EXPECT_TRUE(fifo_kept);
    if (fifo_kept)
        release_fifo(fifo, O_WRONLY);
    else
        kill(reader, SIGKILL);
    EXPECT_EQ(finish(reader), 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kro: " + fifo + ": materials not written: a FIFO holds the model alone\n");
    // The reader got the model that standard output gets, and the FIFO is alone in its folder.
    Outcome piped = kro(dir, {"convert", "box.obj", "-"});
    EXPECT_EQ(readfile(got), piped.out);
    // Standard output by the system's name for it is standard output, with nothing written beside it.
    Outcome named = kro(dir, {"convert", "box.obj", "/dev/stdout"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, piped.out);
    EXPECT_EQ(named.err, piped.err);
    EXPECT_NE(lstat("/dev/stdout.mtl", &st), 0);
    DIR* d = opendir(pipes.c_str());
    int entries = 0;
    while (readdir(d))
        entries++;
    closedir(d);
    EXPECT_EQ(entries, 3);
}

TEST(KroTool, ConvertWritesThroughADeviceNodeAndNeverReplacesIt)
{
    if (getuid() != 0)
        GTEST_SKIP() << "device nodes are made with mknod, which needs root: the device cases are skipped";
    std::string dir = fixtures();
    std::string nodes = testdir();
    const struct
    {
        const char* name;
        unsigned minor; // of the memory devices: 3 is the null device, 7 the full one
        int status;
        const char* err;
    } devices[] = {
        {"null", 3, 0, "materials not written: a device holds the model alone\n"},
        {"full", 7, 1, "materials not written: a device holds the model alone\nkro: @: No space left on device\n"},
    };
    for (const auto& d : devices)
    {
        SCOPED_TRACE(d.name);
        std::string node = nodes + "/" + d.name;
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, d.minor)), 0);
        Outcome run = kro(dir, {"convert", "box.obj", node});
        EXPECT_EQ(run.status, d.status);
        std::string err = "kro: " + node + ": " + d.err;
        size_t at = err.find('@');
        if (at != std::string::npos)
            err.replace(at, 1, node);
        EXPECT_EQ(run.err, err);
        struct stat st;
        ASSERT_EQ(lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, d.minor));
        EXPECT_NE(lstat((node + ".mtl").c_str(), &st), 0);
    }
}

TEST(KroTool, ConvertRefusesASocketWithTheSystemsReason)
{
    std::string dir = fixtures();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string path = dir + "/sock.obj";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, (struct sockaddr*)&address, sizeof address), 0);
    auto before = snapshot(dir);
    Outcome run = kro(dir, {"convert", "box.obj", "sock.obj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kro: sock.obj: No such device or address\n");
    EXPECT_EQ(snapshot(dir), before);
    close(fd);
}

TEST(KroTool, ConvertNeverWritesOverTheSourcesLibraryOrMakesTheSourceALibrary)
{
    std::string dir = fixtures();
    ASSERT_EQ(symlink("box.mtl", (dir + "/link.mtl").c_str()), 0);
    ASSERT_EQ(link((dir + "/box.mtl").c_str(), (dir + "/hard.mtl").c_str()), 0);
    // An OBJ file under a library's name: the output "model.obj" would have it as its library.
    testfile(dir, "model.mtl", box_obj);
    const std::string library = ": not replaced: it is the material library of box.obj; give another output name\n";
    const struct
    {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"convert", "box.obj", "box.mtl"}, "kro: box.mtl" + library},
        {{"convert", "box.obj", "./box.mtl"}, "kro: ./box.mtl" + library},
        {{"convert", "box.obj", dir + "/box.mtl"}, "kro: " + dir + "/box.mtl" + library},
        {{"convert", "box.obj", "link.mtl"}, "kro: link.mtl" + library},
        {{"convert", "box.obj", "hard.mtl"}, "kro: hard.mtl" + library},
        // Even a model written without materials would be written over it.
        {{"convert", "box.obj", "box.mtl", "--mode", "none"}, "kro: box.mtl" + library},
        {{"convert", "model.mtl", "model.obj"}, "kro: model.obj: not written: its material library would be model.mtl, the model being converted; give another output name\n"},
        {{"convert", "model.mtl", "./model"}, "kro: ./model: not written: its material library would be ./model.mtl, the model being converted; give another output name\n"},
    };
    auto before = snapshot(dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[2]);
        Outcome run = kro(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(KroTool, ConvertReplacesOnlyTheLibraryThatTheOutputNames)
{
    const char* foreign = "newmtl paint\nKd 1 1 0\n";
    const char* triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct
    {
        const char* car; // car.obj as it is before, or null for none
        bool force;
        bool replaced;
    } cases[] = {
        {nullptr, false, false},
        {"mtllib other.mtl\n", false, false},
        {"# mtllib car.mtl\n", false, false},
        {"mtllib car.mtl\n", false, true},
        {"  mtllib  car.mtl\n", false, true},
        {nullptr, true, true},
        {"mtllib other.mtl\n", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.car ? c.car : "no car.obj") << (c.force ? " --force" : ""));
        std::string dir = fixtures();
        // Another model's library, of the name that the output's would have.
        testfile(dir, "car_v1.obj", std::string("mtllib car.mtl\n") + triangle);
        testfile(dir, "car.mtl", foreign);
        if (c.car)
            testfile(dir, "car.obj", std::string(c.car) + triangle);
        auto before = snapshot(dir);
        std::vector<std::string> args = {"convert", "box.obj", "car.obj"};
        if (c.force)
            args.push_back("--force");
        Outcome run = kro(dir, args);
        if (c.replaced)
        {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readfile(dir + "/car.mtl"), box_mtl);
            EXPECT_NE(readfile(dir + "/car.obj").find("mtllib car.mtl\n"), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kro: car.mtl: not replaced: car.obj does not name it as its library (it may be another model's); give --force to replace it, or another output name\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(KroTool, ConvertThroughALinkReplacesTheFileItPointsToAndReadsBackByTheLinksName)
{
    std::string root = testdir();
    std::string models = root + "/models", real = root + "/real";
    mkdir(models.c_str(), 0755);
    mkdir(real.c_str(), 0755);
    testfile(models, "box.obj", box_obj);
    testfile(models, "box.mtl", box_mtl);
    testfile(real, "target.obj", "# the file the link points to\n");
    ASSERT_EQ(symlink("../real/target.obj", (models + "/link.obj").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.obj", (models + "/dangling.obj").c_str()), 0);

    Outcome run = kro(models, {"convert", "box.obj", "link.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    char target[PATH_MAX] = {0};
    ASSERT_GT(readlink((models + "/link.obj").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../real/target.obj");
    // The library lies beside the link's name, so that the model read by that name finds it.
    EXPECT_EQ(readfile(models + "/link.mtl"), box_mtl);
    struct stat st;
    EXPECT_NE(stat((real + "/target.mtl").c_str(), &st), 0);
    _KROmodel* got = read_model(models + "/link.obj");
    _KROmodel* want = read_model(models + "/box.obj");
    expectsamemodel(got, want);
    kroDelete(got);
    kroDelete(want);
    EXPECT_EQ(temporaries(real).size(), 0u);

    auto before = snapshot(root);
    run = kro(models, {"convert", "box.obj", "dangling.obj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kro: dangling.obj: a symbolic link to a file that does not exist: not written through it\n");
    EXPECT_EQ(snapshot(root), before);
}

TEST(KroTool, ConvertSaysThatAHardLinkedOutputsOtherNamesKeepTheOldText)
{
    std::string dir = fixtures();
    testfile(dir, "out.obj", "# old\n");
    ASSERT_EQ(link((dir + "/out.obj").c_str(), (dir + "/other.obj").c_str()), 0);
    Outcome run = kro(dir, {"convert", "box.obj", "out.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kro: out.obj: its 1 other name (hard link) keeps the old text\n");
    EXPECT_EQ(readfile(dir + "/other.obj"), "# old\n");
    EXPECT_NE(readfile(dir + "/out.obj"), "# old\n");
}

// ---- One convert at a time, and no leftovers ---------------------------------------------------------------

TEST(KroTool, ConcurrentConvertsToOneOutputEachPutTheirModelBesideTheirLibrary)
{
    // Two models of some size, so that the two runs' writes overlap, each with a library of its own.
    std::string dir = testdir();
    for (const char* name : {"a", "b"})
    {
        std::string obj = std::string("mtllib ") + name + ".mtl\nusemtl " + name + "\n";
        for (int i = 0; i < 3000; i++)
            obj += "v " + std::to_string(i) + " " + std::to_string(i % 17 + (name[0] == 'a' ? 0 : 100)) + " 0\n";
        for (int i = 1; i + 2 <= 3000; i++)
            obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
        testfile(dir, std::string(name) + ".obj", obj);
        testfile(dir, std::string(name) + ".mtl", std::string("newmtl ") + name + "\nKd 1 0 0\n");
    }
    // What each run alone leaves.
    std::map<std::string, std::string> pairs;
    for (const char* name : {"a", "b"})
    {
        std::string alone = testdir();
        ASSERT_EQ(kro(dir, {"convert", std::string(name) + ".obj", alone + "/out.obj"}).status, 0);
        pairs[readfile(alone + "/out.obj")] = readfile(alone + "/out.mtl");
    }
    ASSERT_EQ(pairs.size(), 2u);
    for (int round = 0; round < 150; round++)
    {
        SCOPED_TRACE(round);
        pid_t a = start(dir, {"convert", "a.obj", "out.obj"});
        pid_t b = start(dir, {"convert", "b.obj", "out.obj"});
        ASSERT_EQ(finish(a), 0);
        ASSERT_EQ(finish(b), 0);
        auto pair = pairs.find(readfile(dir + "/out.obj"));
        ASSERT_NE(pair, pairs.end());
        ASSERT_EQ(readfile(dir + "/out.mtl"), pair->second);
        ASSERT_EQ(temporaries(dir).size(), 0u);
    }
}

TEST(KroTool, AConvertKilledAnywhereLeavesOldOrWholeFilesAndNoTemporaryPastTheNextConvert)
{
    std::string dir = fixtures();
    std::string obj = "mtllib box.mtl\n";
    for (int i = 0; i < 200000; i++)
        obj += "v " + std::to_string(i * 0.001) + " " + std::to_string(i % 101) + " 0.5\n";
    for (int i = 1; i + 2 <= 200000; i++)
        obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    testfile(dir, "big.obj", obj);
    testfile(dir, "out.obj", "# the user's own, named by nothing\n");
    ASSERT_EQ(kro(dir, {"convert", "big.obj", "whole.obj"}).status, 0);
    const std::string whole = without_mtllib(readfile(dir + "/whole.obj"));

    // Killed once its output has been opened, in a few places of its run; wherever the kill lands, the
    // folder holds what it held, or the whole new output and its library.
    for (int round = 0; round < 6; round++)
    {
        SCOPED_TRACE(round);
        auto before = snapshot(dir);
        pid_t pid = start(dir, {"convert", "big.obj", "out.obj"});
        // Until its new file is open (a descriptor of a file in dir with no name), or a marked one is
        // there, or the run has ended.
        std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        bool opened = false, ended = false;
        while (!opened && !ended)
        {
            DIR* d = opendir(fds.c_str());
            while (dirent* e = d ? readdir(d) : nullptr)
            {
                char target[PATH_MAX] = {0};
                std::string link = fds + "/" + e->d_name;
                if (readlink(link.c_str(), target, sizeof target - 1) > 0 && strstr(target, dir.c_str()) && strstr(target, "(deleted)"))
                    opened = true;
            }
            if (d)
                closedir(d);
            opened = opened || !temporaries(dir).empty();
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
        }
        for (int wait = 0; wait < round * 20000; wait++)
            getppid();
        if (!ended)
        {
            kill(pid, SIGKILL);
            finish(pid);
        }
        // Only a kill in the instant after a finished file is named to be renamed into place leaves
        // anything: that marked file, which the next convert into the folder removes.
        std::vector<std::string> left = temporaries(dir);
        EXPECT_LE(left.size(), 2u);
        if (!left.empty())
        {
            ASSERT_EQ(kro(dir, {"convert", "box.obj", "clean.obj"}).status, 0);
            EXPECT_EQ(temporaries(dir).size(), 0u);
            unlink((dir + "/clean.obj").c_str());
            unlink((dir + "/clean.mtl").c_str());
        }
        // Compared whole, not shown: a difference of files this size is no message to print.
        auto after = snapshot(dir);
        if (after["out.obj"] != before["out.obj"])
        {
            EXPECT_TRUE(without_mtllib(after["out.obj"]) == whole) << "out.obj is neither the old file nor the whole new one";
            EXPECT_EQ(after["out.mtl"], box_mtl);
        }
        after.erase("out.obj");
        after.erase("out.mtl");
        before.erase("out.obj");
        before.erase("out.mtl");
        EXPECT_TRUE(after == before) << "the folder's other files changed";
    }
}

TEST(KroTool, TheNextConvertRemovesATemporaryFileWhoseWriterIsGoneAndNoOther)
{
    std::string dir = fixtures();
    // Temporary files named from the start, as where a file system cannot make one without a name: one
    // whose writer was killed, one whose writer lives on. Each child opens its output and stops there.
    // A child holds its file until the test's end of the hold pipe closes, which the test's own end
    // does too: no writer outlives the test.
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    pid_t writers[2];
    for (pid_t& writer : writers)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        writer = fork();
        if (writer == 0)
        {
            close(hold[1]);
            output_named_temps = true;
            _output file;
            bool opened = output_open(&file, dir + "/out.obj", "out.obj") && write_all(file.fd, "v 0 0 0\n", 8);
            char never;
            if (write(ready[1], opened ? "y" : "n", 1) != 1 || read(hold[0], &never, 1) != 0)
                _exit(1);
            _exit(0);
        }
        ASSERT_GT(writer, 0);
        close(ready[1]);
        char said = 0;
        ssize_t got = read(ready[0], &said, 1);
        close(ready[0]);
        ASSERT_EQ(got, 1);
        ASSERT_EQ(said, 'y');
    }
    close(hold[0]);
    kill(writers[0], SIGKILL);
    finish(writers[0]);
    std::vector<std::string> left = temporaries(dir);
    ASSERT_EQ(left.size(), 2u);
    auto before = snapshot(dir);

    // Whichever output the next convert makes in that folder, the dead writer's file goes; the live
    // writer's stays, and so does everything else.
    Outcome run = kro(dir, {"convert", "box.obj", "other.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> kept = temporaries(dir);
    ASSERT_EQ(kept.size(), 1u);
    auto after = snapshot(dir);
    for (const std::string& name : left)
        if (name != kept[0])
            before.erase(name);
    after.erase("other.obj");
    after.erase("other.mtl");
    EXPECT_EQ(after, before);
    // Once its writer is gone too, the one left goes with the next convert.
    close(hold[1]);
    finish(writers[1]);
    run = kro(dir, {"convert", "box.obj", "other.obj"});
    EXPECT_EQ(temporaries(dir).size(), 0u);
}

TEST(KroTool, ConvertPutsItsFilesInPlaceAsAnOrdinaryUserAndWithNamedTemporaries)
{
    // An ordinary user links a file that has no name yet through /proc, as a privileged one may too.
    std::string dir = fixtures();
    chmod(dir.c_str(), 0777);
    How unprivileged;
    unprivileged.unprivileged = true;
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        Outcome run = kro(dir, {"convert", "box.obj", "out.obj"}, unprivileged);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readfile(dir + "/out.mtl"), box_mtl);
        EXPECT_EQ(temporaries(dir).size(), 0u);
    }
    // Where the file system cannot make a file without a name, the marked ones go in place the same way.
    for (const char* out : {"named.obj", "named.obj"})
    {
        pid_t pid = fork();
        if (pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
                _exit(127);
            output_named_temps = true;
            const char* argv[] = {"kro", "convert", "box.obj", out, "--scale", "2", nullptr};
            _exit(kro_tool(6, (char**)argv));
        }
        EXPECT_EQ(finish(pid), 0);
        EXPECT_EQ(readfile(dir + "/named.mtl"), box_mtl);
        EXPECT_NE(readfile(dir + "/named.obj").find("mtllib named.mtl\n"), std::string::npos);
        EXPECT_EQ(temporaries(dir).size(), 0u);
    }
}

// ---- What the full reading keeps ---------------------------------------------------------------------------

namespace
{
// One fixture per kind the full reading keeps, and one of them all, each a file the tutors read without
// a misreading (what they pass over they pass over in the convert too).
const char* kept_library = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nd 0.5\n";
const struct
{
    const char* what;
    const char* obj;
} kept[] = {
    {"vertex colours", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"},
    {"weights", "v 0 0 0 0.5\nv 1 0 0\nv 0 1 0 2\nf 1 2 3\n"},
    {"lines with texture coordinates", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nf 1 2 3\nl 1/1 2/2 3/1\nl 3 1\n"},
    {"points", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\np 1 2\np 3\n"},
    // As exporters write them: a material per face under objects, no group.
    {"an exporter's objects and materials",
     "mtllib kept.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
     "o first\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\nusemtl red\nf 1 2 5\no second\nf 2 3 5\nusemtl blue\nf 3 4 5\n"},
    {"smoothing groups", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ns 1\nf 1 2 3\ns off\nf 1 3 4\ns 2\nf 2 3 4\ns 0\nf 1 2 4\n"},
    // Quads and a pentagon stay what they are; the concave hexagon too, cut by its ears.
    {"faces of every corner count",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nv 4 0 0\nv 8 0 0\nv 8 4 0\nv 6 1 0\nv 4 4 0\nv 5 2 0\n"
     "f 1 2 3 4\nf 1 2 3 5 4\nf 6 7 8 9 10 11\n"},
    {"groups of several names, met again", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng front left\nf 1 2 3\ng back\nf 1 3 4\ng front left\nf 2 3 4\n"},
    {"all of them",
     "mtllib kept.mtl\nv 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
     "o body\ng top side\nusemtl red\ns 1\nf 1/1/1 2/2/1 3/3/1 4/1/1\nusemtl blue\nf 1/1 2/2 5/3\ns off\nl 1/1 2/2 3/3\np 4 5\n"
     "o tail\ng tail\nf 2 3 5\nl 4 5\n"},
};
} // namespace

// A convert writes all the file says back, exact: the full reading of the convert is the full reading of
// the source, the tutors read the convert as the source, and a convert of the convert is the same bytes.
TEST(KroTool, ConvertWritesBackAllTheFullReadingKeeps)
{
    for (const auto& k : kept)
    {
        SCOPED_TRACE(k.what);
        std::string dir = testdir();
        testfile(dir, "kept.mtl", kept_library);
        testfile(dir, "source.obj", k.obj);
        Outcome run = kro(dir, {"convert", "source.obj", "out.obj"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        _KROmodel* source = read_full(dir + "/source.obj");
        _KROmodel* back = read_full(dir + "/out.obj");
        expectsamefull(back, source, SAME_BUT_LIBRARIES);
        kroDelete(back);
        kroDelete(source);

        _KROmodel* tutors = read_model(dir + "/source.obj");
        _KROmodel* converted = read_model(dir + "/out.obj");
        expectsamemodel(converted, tutors);
        kroDelete(converted);
        kroDelete(tutors);

        ASSERT_EQ(kro(dir, {"convert", "out.obj", "again.obj"}).status, 0);
        EXPECT_EQ(without_mtllib(readfile(dir + "/again.obj")), without_mtllib(readfile(dir + "/out.obj")));
        EXPECT_EQ(readfile(dir + "/out.mtl"), strstr(k.obj, "mtllib") ? kept_library : "");
    }
}

// The output's one library holds every library the source names, in the order named, each read once.
// A library's lines before its first "newmtl" set the default material: they go first, so that they
// do not become the lines of the material before them.
TEST(KroTool, ConvertWritesOneLibraryHoldingEveryLibraryTheSourceNames)
{
    std::string dir = testdir();
    testfile(dir, "a.mtl", "newmtl red\nKd 1 0 0\nNs 10\n");
    testfile(dir, "b.mtl", "# b's own\nKa 0.5 0.5 0.5\nnewmtl blue\nKd 0 0 1\nnewmtl red\nKd 0 1 0\n");
    // The last without a line end at its end, which none is added to.
    testfile(dir, "c.mtl", "newmtl green\nKd 0 1 0");
    testfile(dir, "source.obj", "mtllib a.mtl b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\nmtllib c.mtl a.mtl\nusemtl green\nf 3 2 1\nusemtl blue\nf 1 3 2\n");
    Outcome run = kro(dir, {"convert", "source.obj", "out.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readfile(dir + "/out.mtl"), "# b's own\nKa 0.5 0.5 0.5\nnewmtl red\nKd 1 0 0\nNs 10\nnewmtl blue\nKd 0 0 1\nnewmtl red\nKd 0 1 0\nnewmtl green\nKd 0 1 0");
    _KROmodel* source = read_full(dir + "/source.obj");
    _KROmodel* back = read_full(dir + "/out.obj");
    ASSERT_TRUE(source && back);
    expectsamefull(back, source, SAME_BUT_LIBRARIES);
    ASSERT_EQ(back->full->librarycount, 1u);
    EXPECT_STREQ(back->full->libraries[0], "out.mtl");
    kroDelete(back);
    kroDelete(source);
}

// --triangulate writes every face as its triangles, the ones the full reading made: a concave face's
// ears, which the tutors then read in place of their fan.
TEST(KroTool, ConvertTriangulateWritesTheFacesTriangles)
{
    std::string dir = testdir();
    testfile(dir, "source.obj", "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\nv 0 0 1\n"
                                "f 1 2 3 4 5\nf 1 2 6\nf 2 3 6 1\nl 1 2 3\np 4\n");
    Outcome run = kro(dir, {"convert", "--triangulate", "source.obj", "out.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    _KROmodel* source = read_full(dir + "/source.obj");
    _KROmodel* back = read_full(dir + "/out.obj");
    ASSERT_TRUE(source && back);
    EXPECT_EQ(source->full->facecount, 3u);
    EXPECT_EQ(back->full->facecount, source->trianglecount);
    EXPECT_FALSE(back->full->facetriangles);
    EXPECT_EQ(back->full->linecount, 1u);
    EXPECT_EQ(back->full->pointcount, 1u);
    _KROmodel* tutors = read_model(dir + "/out.obj");
    for (_KROmodel* m : {back, tutors})
    {
        ASSERT_EQ(m->trianglecount, source->trianglecount);
        for (GLuint t = 0; t < m->trianglecount; t++)
            EXPECT_EQ(memcmp(m->triangles[t].vertexidx, source->triangles[t].vertexidx, sizeof source->triangles[t].vertexidx), 0) << "triangle " << t;
    }
    kroDelete(tutors);
    kroDelete(back);
    kroDelete(source);
}

// What the full reading does not keep, or could not find, is said as a warning at the line of its
// first place, counted; the model written lacks it, and --strict writes nothing. Comments are no data.
TEST(KroTool, ConvertSaysWhatTheFullReadingDidNotKeepAndStrictRefusesIt)
{
    const char* triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct
    {
        const char* name;
        std::string obj;
        const char* says; // null for nothing
    } cases[] = {
        {"freeform", std::string(triangle) + "f 1 2 3\ncstype bezier\ncurv 0 1 1 2\ncurv 0 1 2 3\n",
         "freeform.obj:5: warning: free-form geometry (cstype)\nfreeform.obj:6: warning: free-form geometry (curv) (2 times)\n"},
        {"unknown", std::string(triangle) + "zz 1\nf 1 2 3\nzz 2\n", "unknown.obj:4: warning: unknown statement (zz) (2 times)\n"},
        {"third", std::string(triangle) + "vt 0 0 0.5\nf 1/1 2/1 3/1\n", "third.obj:4: warning: third texture coordinate (vt u v w: w not kept)\n"},
        {"alpha", "v 0 0 0 1 0 0 0.5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "alpha.obj:1: warning: vertex colour alpha (v x y z r g b a: a not kept)\n"},
        {"nolibrary", std::string("mtllib none.mtl\n") + triangle + "f 1 2 3\n", "nolibrary.obj:1: warning: can't open material library \"none.mtl\": No such file or directory\n"},
        {"nomaterial", std::string(triangle) + "usemtl wood\nf 1 2 3\n", "nomaterial.obj:4: warning: no library defines material \"wood\"\n"},
        {"comments", std::string("# made by hand\n") + triangle + "# the face\nf 1 2 3\n", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string dir = testdir();
        std::string file = std::string(c.name) + ".obj";
        testfile(dir, file, c.obj);
        Outcome run = kro(dir, {"convert", file, "out.obj"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.says ? std::string(c.says) + "kro: out.obj: the model written lacks what the warnings above say\n" : "");
        if (!c.says)
            continue;
        auto before = snapshot(dir);
        run = kro(dir, {"convert", "--strict", file, "strict.obj"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string(c.says) + "kro: strict.obj: not written: --strict refuses what is said above\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(KroTool, ALibraryCopiedIntoAnotherFolderWarnsOfEachTextureMapNotFoundThere)
{
    std::string dir = fixtures();
    mkdir((dir + "/textures").c_str(), 0755);
    testfile(dir, "textures/red wall.png", "");
    std::string out = testdir();
    testfile(out, "blue.png", "");
    Outcome run = kro(dir, {"convert", "box.obj", out + "/box.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, out + "/box.mtl:10: warning: texture map \"textures/red wall.png\" not found from this library's folder\n" +
                           out + "/box.mtl:11: warning: texture map \"bump.png\" not found from this library's folder\n"
                                 "kro: " +
                           out + "/box.obj: the model written lacks what the warnings above say\n");
    EXPECT_EQ(readfile(out + "/box.mtl"), box_mtl);
    // In the same folder the maps are what they were, found or not.
    run = kro(dir, {"convert", "box.obj", "copy.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string strict = testdir();
    run = kro(dir, {"convert", "box.obj", strict + "/box.obj", "--strict"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(snapshot(strict).size(), 0u);
}
