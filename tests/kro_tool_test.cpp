// The kro command-line tool, run as its own process on fixture files: what it prints, where, and with
// which status; converted files read back with the library and compared with the same operations done
// in-process.
#include "kro/kro_internal.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#ifndef KRO_TOOL
#error "KRO_TOOL must name the kro program"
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

// Runs the tool in dir with the given arguments; standard output and error are kept apart.
Outcome kro(const std::string& dir, const std::vector<std::string>& args)
{
    // The cd makes relative names in the arguments, and in the messages that repeat them, resolve
    // inside dir. KRO_TOOL has to be a string literal for the pieces to join at compile time. Each
    // word is put in single quotes without escaping, so neither dir nor an argument may contain a
    // single quote.
    std::string command = "cd '" + dir + "' && '" KRO_TOOL "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    // Both captures go into dir under fixed names and are overwritten by the next run there, which
    // is why they are read into the Outcome before returning.
    command += " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    // The value from system() is a wait status, not an exit status, so it has to be taken apart
    // with WIFEXITED and WEXITSTATUS.
    int raw = system(command.c_str());
    Outcome run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readfile(dir + "/.out"), readfile(dir + "/.err")};
    return run;
}

// Has to match the tool's text to the letter: it is compared in full after an error line and as
// the beginning of the help text. A change to the tool's usage has to be made here as well.
const char* usage = "usage: kro [--threads N] check FILE.obj...\n"
                    "       kro [--threads N] info [--json] FILE.obj...\n"
                    "       kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE]\n"
                    "       kro -h | --help | --version\n";

// A box from (0, 0, 0) to (2, 4, 2) with normals, texture coordinates, three groups and two materials.
// Vertex 9 lies 0.001 from vertex 7, so that welding has something to merge.
const char* box_obj = "mtllib box.mtl\n"
                      "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 0 4 0\nv 0 0 2\nv 2 0 2\nv 2 4 2\nv 0 4 2\nv 2.001 4 2\n"
                      "vn 0 0 -1\nvn 0 0 1\n"
                      "vt 0 0\nvt 1 0\nvt 1 1\n"
                      "g bottom\nusemtl red\nf 1/1/1 4/3/1 3/2/1 2/2/1\n"
                      "g top\nusemtl blue\nf 5/1/2 6/2/2 9/3/2 8/3/2\n"
                      "g sides\nf 1/1/1 2/2/1 6/3/2 5/1/2\nf 4/1/1 8/2/2 7/3/2 3/1/1\n";
// Two materials, although info counts three for the box: the reader adds one called "default",
// which the group "default" then shows.
const char* box_mtl = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// A folder holding box.obj with its library, a file the reader refuses, and one naming a missing library.
std::string fixtures()
{
    // The bad file stops at the unknown keyword "vx" on its second line. The lost one has sound
    // geometry, so its missing library is the only reason for it to fail.
    std::string dir = testdir();
    testfile(dir, "box.obj", box_obj);
    testfile(dir, "box.mtl", box_mtl);
    testfile(dir, "bad.obj", "v 0 0 0\nvx 1 2 3\n");
    testfile(dir, "lost.obj", "mtllib lost.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    return dir;
}
} // namespace

// ---- Command line ---------------------------------------------------------------------------------------

TEST(KroTool, BadCommandLinesGiveOneLineAndTheUsageWithStatus2)
{
    std::string dir = fixtures();
    // Rows pair an argument list with the first line expected on standard error. They fix some
    // rules of the parser: --threads counts only before the command, a number must use up its
    // whole word ("2x" fails) and fit a float ("1e99" fails), and a trailing comma in a mode list
    // leaves an empty mode name, which is refused.
    const struct
    {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "kro: no command given"},
        {{"--threads"}, "kro: --threads needs a value"},
        {{"--threads", "2"}, "kro: no command given"},
        {{"--threads", "-1", "check", "box.obj"}, "kro: --threads needs a count from 0 to 4096, not \"-1\""},
        {{"--threads", "two", "check", "box.obj"}, "kro: --threads needs a count from 0 to 4096, not \"two\""},
        {{"check", "--threads", "2", "box.obj"}, "kro: check: unknown option \"--threads\""},
        {{"frob"}, "kro: unknown command \"frob\""},
        {{"check"}, "kro: check: no model files given"},
        {{"info", "--json"}, "kro: info: no model files given"},
        {{"check", "--json", "box.obj"}, "kro: check: unknown option \"--json\""},
        {{"info", "-x", "box.obj"}, "kro: info: unknown option \"-x\""},
        {{"convert", "box.obj"}, "kro: convert needs an input and an output file, not 1 file names"},
        {{"convert", "box.obj", "a.obj", "b.obj"}, "kro: convert needs an input and an output file, not 3 file names"},
        {{"convert", "box.obj", "out.obj", "--frob"}, "kro: convert: unknown option \"--frob\""},
        {{"convert", "box.obj", "out.obj", "--scale"}, "kro: --scale needs a value"},
        {{"convert", "box.obj", "out.obj", "--scale", "two"}, "kro: --scale needs a number, not \"two\""},
        {{"convert", "box.obj", "out.obj", "--scale", "2x"}, "kro: --scale needs a number, not \"2x\""},
        {{"convert", "box.obj", "out.obj", "--scale", "1e99"}, "kro: --scale needs a number, not \"1e99\""},
        {{"convert", "box.obj", "out.obj", "--weld", "nan"}, "kro: --weld needs a number, not \"nan\""},
        {{"convert", "box.obj", "out.obj", "--weld", "-0.1"}, "kro: --weld needs an epsilon of 0 or more, not -0.1"},
        {{"convert", "box.obj", "out.obj", "--normals", "181"}, "kro: --normals needs an angle from 0 to 180 degrees, not 181"},
        {{"convert", "box.obj", "out.obj", "--mode"}, "kro: --mode needs a value"},
        {{"convert", "box.obj", "out.obj", "--mode", "smooth,shiny"}, "kro: --mode: unknown mode \"shiny\" (flat, smooth, texture, color, material or none)"},
        {{"convert", "box.obj", "out.obj", "--mode", "smooth,"}, "kro: --mode: unknown mode \"\" (flat, smooth, texture, color, material or none)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        Outcome run = kro(dir, c.args);
        // Status 2 is kept for a command line that cannot be used; files that fail to read or
        // write give 1 in the tests below.
        EXPECT_EQ(run.status, 2);
        // The whole stream is compared, so a second error line or a reader message mixed in would
        // fail too.
        EXPECT_EQ(run.err, std::string(c.error) + "\n" + usage);
        EXPECT_EQ(run.out, "");
    }
    // Nothing was written by the refused conversions.
    EXPECT_EQ(readfile(dir + "/out.obj"), "");
}

TEST(KroTool, HelpAndVersionPrintAndExit0)
{
    std::string dir = testdir();
    // Help is asked for before a command, after one, and after a file name. The folder is empty
    // and the convert row names one file only, so help has to win over the check on the number of
    // files and over opening any of them.
    const std::vector<std::string> helps[] = {{"-h"}, {"--help"}, {"convert", "a.obj", "--help"}, {"check", "-h"}};
    for (const auto& args : helps)
    {
        SCOPED_TRACE(args.back());
        Outcome run = kro(dir, args);
        EXPECT_EQ(run.status, 0);
        // Only the beginning is compared, since the help goes on after the usage; one option from
        // that further part is looked for next.
        EXPECT_EQ(run.out.compare(0, strlen(usage), usage), 0) << run.out;
        EXPECT_NE(run.out.find("--spheremap-texture"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    Outcome run = kro(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    // Built from the library's version macros, so a new version number needs no edit here.
    EXPECT_EQ(run.out, "kro " + std::to_string(KRO_VERSION_MAJOR) + "." + std::to_string(KRO_VERSION_MINOR) + "." + std::to_string(KRO_VERSION_PATCH) + "\n");
}

// ---- check ----------------------------------------------------------------------------------------------

TEST(KroTool, CheckReportsEachFileAndGoesOnPastOnesThatEndTheReader)
{
    std::string dir = fixtures();
    // A file that reads stands before and after three that fail for different reasons. The last
    // "ok" shows that a failure, which in the library ends the process, does not stop the files
    // after it.
    Outcome run = kro(dir, {"check", "box.obj", "bad.obj", "missing.obj", "lost.obj", "box.obj"});
    // One failed file is enough for status 1, even though the last file reads well.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "box.obj: ok\n"
                       "bad.obj: kroFirstPass(): Unknown token \"vx\".\n"
                       "bad.obj: failed (status 1)\n"
                       "missing.obj: kroReadOBJ() failed: can't open data file \"missing.obj\".\n"
                       "missing.obj: failed (status 1)\n"
                       "lost.obj: kroReadMTL() failed: can't open material file \"lost.mtl\".\n"
                       "lost.obj: failed (status 1)\n"
                       "box.obj: ok\n");
    // Messages the library sends to standard error also arrive on standard output here, each line
    // with its file name in front, so the report stays in one stream and in file order.
    EXPECT_EQ(run.err, "");

    // The name is repeated as it was given, so the same file shows once with its relative and once
    // with its absolute path.
    run = kro(dir, {"check", "box.obj", dir + "/box.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "box.obj: ok\n" + dir + "/box.obj: ok\n");
}

TEST(KroTool, CheckPassesOnTheWarningsOfAFileThatReads)
{
    std::string dir = fixtures();
    // Names a material that box.mtl does not define. That is a warning and not a failure: the line
    // is passed on with the file name in front, and the file still counts as ok with status 0.
    testfile(dir, "odd.obj", "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl green\nf 1 2 3\n");
    Outcome run = kro(dir, {"check", "odd.obj"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "odd.obj: kroFindMaterial():  can't find material \"green\".\nodd.obj: ok\n");
}

// ---- info -----------------------------------------------------------------------------------------------

TEST(KroTool, InfoTellsCountsBoxLibraryAndGroupsInFileOrder)
{
    std::string dir = fixtures();
    testfile(dir, "bare.obj", "v -1 -2 -3\nv 1 0 -1\nf 1 2 1\n");
    // Each of the four faces in the box has four corners and becomes two triangles, hence 8 in
    // total and 4 in "sides", which keeps blue because no usemtl follows its g line. In the bare
    // file z runs from -3 to -1, so its extent is |-1| + |-3| = 4 while the box itself is only 2
    // deep.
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
    // Holds only a comment, yet it has to read: the result is a model without vertices that still
    // has its "default" group.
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
        {"missing.obj", "kroReadOBJ() failed: can't open data file \"missing.obj\".\n"},
        // The reader prints this one on standard output; the tool keeps its own output for results.
        {"bad.obj", "kroFirstPass(): Unknown token \"vx\".\n"},
        {"lost.obj", "kroReadMTL() failed: can't open material file \"lost.mtl\".\n"},
    };
    for (const auto& c : cases)
    {
        // The "--" only ends the options, so the second round asks for the plain report with an
        // argument list of the same shape.
        for (const char* json : {"--json", "--"})
        {
            SCOPED_TRACE(testing::Message() << c.file << " " << json);
            // The good file comes first on purpose. With standard output expected empty, the tool
            // has to hold back its results until the last file has been read.
            Outcome run = kro(dir, {"info", json, "box.obj", c.file});
            EXPECT_EQ(run.status, 1);
            // Unlike in check, the message stands alone, with no file name in front and no line of
            // the tool's own.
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

// Compares n floats one by one, with a trace that names the array and the element, so that a
// failure tells which coordinate is off.
void expect_floats(const GLfloat* got, const GLfloat* want, size_t n, const char* what)
{
    for (size_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(testing::Message() << what << "[" << i << "]");
        // The writer prints six decimals.
        EXPECT_NEAR(got[i], want[i], 1e-5f);
    }
}

// The parts the writer wrote of `want`, as `got` read them back.
void expect_same_model(_KROmodel* got, _KROmodel* want, GLuint mode)
{
    // The counts are asserted before the arrays are walked, because the loops run to the wanted
    // count and would read past a shorter array. A failed ASSERT leaves this function only; the
    // caller goes on and still deletes both models.
    ASSERT_EQ(got->vertexcount, want->vertexcount);
    // Starts 3 floats in, since vertex numbers begin at 1. Vertices are compared by position in
    // the array, so the writer must keep their order.
    expect_floats(got->vertices + 3, want->vertices + 3, 3 * (size_t)want->vertexcount, "vertex");
    ASSERT_EQ(got->trianglecount, want->trianglecount);
    // The writer sends out groups newest first, so triangles come back in another order: compare the
    // triangles of each named group.
    for (_KROgroup* g = want->groups; g; g = g->next)
    {
        // A group without triangles, such as "default" in the box, has nothing to compare and need
        // not come back from the file.
        if (g->trianglecount == 0)
            continue;
        // A name read back keeps the blank the writer put after "g".
        std::string name = g->name[0] == ' ' ? g->name : std::string(" ") + g->name;
        // Both models were read from files, so " bottom" already has its blank and is looked up as
        // it is, while "default" is looked up as " default".
        _KROgroup* h = kroFindGroup(got, name.c_str());
        SCOPED_TRACE(testing::Message() << "group \"" << g->name << "\"");
        ASSERT_TRUE(h);
        ASSERT_EQ(h->trianglecount, g->trianglecount);
        // Triangles are paired by their place in the group, so the order inside a group must
        // survive writing and reading even though the order of the groups does not.
        for (GLuint i = 0; i < g->trianglecount; i++)
        {
            _KROtriangle* a = &got->triangles[h->triangleidx[i]];
            _KROtriangle* b = &want->triangles[g->triangleidx[i]];
            for (int k = 0; k < 3; k++)
            {
                // Vertex numbers must be equal, as the vertices kept their order. Normals and
                // texture coordinates are compared by the values they lead to, so a different
                // numbering in the file would still pass.
                EXPECT_EQ(a->vertexidx[k], b->vertexidx[k]);
                if (mode & KRO_SMOOTH)
                    expect_floats(&got->normals[3 * a->normalidx[k]], &want->normals[3 * b->normalidx[k]], 3, "normal");
                // The file format has one kind of normal only. Facet normals therefore come back
                // as ordinary ones, and each corner must lead to the facet normal of its triangle.
                if (mode & KRO_FLAT)
                    expect_floats(&got->normals[3 * a->normalidx[k]], &want->facetnorms[3 * b->facetnormidx], 3, "facet normal");
                if (mode & KRO_TEXTURE)
                    expect_floats(&got->texcoords[2 * a->texcoordidx[k]], &want->texcoords[2 * b->texcoordidx[k]], 2, "texcoord");
            }
            if (mode & KRO_MATERIAL)
            {
                // Materials are compared by name, because the index depends on the order of each
                // model's own list.
                EXPECT_STREQ(got->materials[h->material].name, want->materials[g->material].name);
            }
        }
    }
    // These check the other direction too: a part that the mode leaves out must be missing from
    // the file, not just unchecked.
    EXPECT_EQ(got->normalcount != 0, (mode & (KRO_SMOOTH | KRO_FLAT)) != 0);
    EXPECT_EQ(got->texcoordcount != 0, (mode & KRO_TEXTURE) != 0);
    EXPECT_EQ(got->mtllib != nullptr, (mode & KRO_MATERIAL) != 0);
}
} // namespace

TEST(KroTool, ConvertAppliesEachOperationInOrderAndWritesWhatTheModelHolds)
{
    // A row gives the options for the tool and the library calls that should have the same effect
    // on a copy read here. In the long row welding still has a pair to merge: unitizing scales the
    // box by 2/4 and --scale by 3, so the gap of 0.001 becomes 0.0015, below the 0.01 asked for.
    std::string dir = fixtures();
    const struct
    {
        std::vector<std::string> args;
        // The library calls the options stand for, in the same order.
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
        // The output needs a folder of its own: dir already holds a box.mtl, so the check for the
        // library written beside the output would mean nothing there.
        std::string out = testdir();
        std::vector<std::string> args = {"convert", "box.obj", out + "/box.obj"};
        // The options go after both file names here; the last test of the file puts them before.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = kro(dir, args);
        // Asserted, because without an output file kroReadOBJ below would end the whole test
        // program and not just this row.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");

        // Reads the untouched input again for each row, since the steps change the model in place.
        _KROmodel* want = kroReadOBJ((dir + "/box.obj").c_str());
        c.steps(want);
        // When the file names a library, this read also needs the copy beside it, so a library
        // left unwritten would show up here as well.
        _KROmodel* got = kroReadOBJ((out + "/box.obj").c_str());
        expect_same_model(got, want, c.mode);
        // The material library goes beside the output with the model, and only then.
        EXPECT_EQ(readfile(out + "/box.mtl") != "", (c.mode & KRO_MATERIAL) != 0);
        kroDelete(got);
        kroDelete(want);
    }
}

TEST(KroTool, ConvertLeavesOutNormalsAndTexturesThatOnlySomeCornersHave)
{
    std::string dir = testdir();
    // The first face names a normal and a texture coordinate at each corner, the second names
    // neither. Without a --mode the tool writes a part only when the corners all have it, so both
    // must go while the two triangles stay.
    testfile(dir, "part.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\nf 1 3 2\n");
    Outcome run = kro(dir, {"convert", "part.obj", "out.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    _KROmodel* got = kroReadOBJ((dir + "/out.obj").c_str());
    EXPECT_EQ(got->trianglecount, 2u);
    EXPECT_EQ(got->normalcount, 0u);
    EXPECT_EQ(got->texcoordcount, 0u);
    kroDelete(got);
}

TEST(KroTool, ConvertScalesAndUnitizesToTheExpectedBox)
{
    std::string dir = fixtures();
    // The same two operations in both orders. The largest extent is 4 along y, so unitizing scales
    // by 2/4 and puts the top at y = 1; tripling then gives 3. In the other order the tripled box,
    // 12 high, is brought back to 1.
    kro(dir, {"convert", "box.obj", "a.obj", "--unitize", "--scale", "3"});
    kro(dir, {"convert", "box.obj", "b.obj", "--scale", "3", "--unitize"});
    // The box spans 2.001, 4 and 2: unitized it spans 1.0005, 2 and 1 around the origin.
    _KROmodel* a = kroReadOBJ((dir + "/a.obj").c_str());
    _KROmodel* b = kroReadOBJ((dir + "/b.obj").c_str());
    // The y of vertex 3, which is (2, 4, 0) in the fixture and so lies on the top of the box.
    GLfloat ya = a->vertices[3 * 3 + 1], yb = b->vertices[3 * 3 + 1];
    EXPECT_NEAR(ya, 3.0f, 1e-5f);
    EXPECT_NEAR(yb, 1.0f, 1e-5f);
    kroDelete(a);
    kroDelete(b);
}

TEST(KroTool, ConvertEndsWithTheLibrarysMessageAndStatus1)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const struct
    {
        // What follows "convert" on the command line; the loop puts the command in front.
        std::vector<std::string> args;
        // The last row is the tool's own message. kroSpheremapTexture asserts that the model has
        // normals, so the tool has to look for them first to end with a message and status 1
        // instead of an abort.
        std::string message;
    } cases[] = {
        {{"missing.obj", "out.obj"}, "kroReadOBJ() failed: can't open data file \"missing.obj\".\n"},
        {{"bad.obj", "out.obj"}, "kroFirstPass(): Unknown token \"vx\".\n"},
        {{"lost.obj", "out.obj"}, "kroReadMTL() failed: can't open material file \"lost.mtl\".\n"},
        {{"box.obj", "nowhere/out.obj"}, "kroWriteOBJ() failed: can't open file \"nowhere/out.obj\" to write.\n"},
        {{"flat.obj", "out.obj", "--spheremap-texture"}, "kro convert: --spheremap-texture needs vertex normals: \"flat.obj\" has none (give --normals ANGLE first).\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = kro(dir, args);
        EXPECT_EQ(run.status, 1);
        // The text for bad.obj is expected here although the reader prints it on standard output,
        // so convert has to redirect it as info does.
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // Four of the five rows name out.obj as their output, and none of them may leave anything in
    // it; the fifth aims at a folder that does not exist.
    EXPECT_EQ(readfile(dir + "/out.obj"), "");
}

TEST(KroTool, ConvertPassesTheWritersWarningsToStandardError)
{
    std::string dir = fixtures();
    testfile(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Asks by name for normals the model does not have. An explicit mode is handed on to the
    // writer, which warns, and the conversion still counts as done with status 0.
    Outcome run = kro(dir, {"convert", "flat.obj", "out.obj", "--mode", "smooth"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kroWriteOBJ() warning: smooth normal output requested with no normals defined.\n");
    EXPECT_EQ(run.out, "");
    // After "--" a name that begins with "-" is a file.
    testfile(dir, "-in.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The option stands before "--" and both names after it, so "-in.obj" and "-out.obj" are not
    // taken for unknown options.
    run = kro(dir, {"convert", "--unitize", "--", "-in.obj", "-out.obj"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The triangle spans 0 to 1 in x and y, so unitizing moves its centre (0.5, 0.5) to the origin
    // and scales by 2: vertex 2 goes from (1, 0, 0) to (1, -1, 0), written with six decimals.
    EXPECT_NE(readfile(dir + "/-out.obj").find("v 1.000000 -1.000000 0.000000"), std::string::npos);
}
