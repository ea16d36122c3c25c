#include "modeltool/warnings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace
{
// Four corners of a unit square in z = 0, for faces that are clean.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// The report for text read as a.obj, beside lib.mtl when a library is given; *count gets the total.
std::string warnings(const std::string& text, const std::string& library = "", size_t* count = nullptr, bool unitize = false)
{
    std::string dir = testdir();
    if (!library.empty())
        testfile(dir, "lib.mtl", library);
    _KROmodel* model = kroReadOBJ(testfile(dir, "a.obj", text).c_str());
    if (unitize)
    {
        kroUnitize(model);
        kroFacetNormals(model);
        kroVertexNormals(model, 90.0f);
    }
    std::string report;
    size_t n = warn_obj("a.obj", text.data(), text.size(), model, &report);
    kroDelete(model);
    if (count)
        *count = n;
    return report;
}

struct Case
{
    const char* what;
    std::string text;
    std::string library;
    std::string report;
    size_t count;
};

void expectCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        size_t count = 0;
        EXPECT_EQ(warnings(c.text, c.library, &count), c.report);
        EXPECT_EQ(count, c.count);
    }
}
} // namespace

TEST(WarnObj, CleanFilesGiveNothing)
{
    const std::string library = "newmtl red\nKd 1 0 0\n";
    const std::string clean = "# a square\nmtllib lib.mtl\n" + square + "vt 0 0\nvn 0 0 1\ng body\nusemtl red\nf 1/1/1 2/1/1 3/1/1 4/1/1\n\n";
    std::string crlf;
    for (char c : clean)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    expectCases({{"lf", clean, library, "", 0},
                 {"crlf", crlf, library, "", 0},
                 // Names after one blank are the groups the reader makes; a backslash at the very end
                 // joins nothing.
                 {"groups", square + "g left arm\nf 1 2 3\ng default\nf 1 3 4\ng end\\", "", "", 0},
                 // A comment after a vertex's numbers is what the reader drops it as.
                 {"comment after numbers", square + "v 0 0 1 # top\nf 1 2 3 4\n", "", "", 0},
                 // Re-selecting the material the group's faces already have is no switch.
                 {"same material again", "mtllib lib.mtl\n" + square + "usemtl red\nf 1 2 3\nusemtl red\nf 1 3 4\n", library, "", 0},
                 // A concave quad whose fan starts at its reflex corner is drawn right.
                 {"fan from the reflex corner", "v 0 0 0\nv 1 0.3 0\nv 2 0 0\nv 1 2 0\nf 2 3 4 1\n", "", "", 0},
                 // Two degrees off plane is not far.
                 {"nearly planar", "v 0 0 0\nv 1 0 0\nv 1 1 0.05\nv 0 1 0\nf 1 2 3 4\n", "", "", 0}});
}

TEST(WarnObj, StatementsPassedOverAreCountedAtTheirFirstLine)
{
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    expectCases({{"lines, objects, smoothing", tri + "l 1 2\no thing\nl 2 3\ns 1\nl 3 1\n", "",
                  "a.obj:5: warning: \"l\" statement passed over by the reader (lines are not drawn) (3 times)\n"
                  "a.obj:6: warning: \"o\" statement passed over by the reader (object names are not kept)\n"
                  "a.obj:8: warning: \"s\" statement passed over by the reader (smoothing groups are not kept)\n",
                  5},
                 {"points, free-form, other", tri + "p 1\ncstype bspline\ncurv 0 1 1 2\nxyz\n", "",
                  "a.obj:5: warning: \"p\" statement passed over by the reader (points are not drawn)\n"
                  "a.obj:6: warning: \"cstype\" statement passed over by the reader (free-form geometry is not read)\n"
                  "a.obj:7: warning: \"curv\" statement passed over by the reader (free-form geometry is not read)\n"
                  "a.obj:8: warning: \"xyz\" statement passed over by the reader\n",
                  4},
                 {"capitals", tri + "V 1 2 3\nF 1 2 3\n", "",
                  "a.obj:5: warning: \"V\" statement passed over by the reader (keywords are read with case)\n"
                  "a.obj:6: warning: \"F\" statement passed over by the reader (keywords are read with case)\n",
                  2},
                 // The continuation mark ends the face: the next line is a statement of numbers.
                 {"continued line", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 \\\n 4\n", "",
                  "a.obj:5: warning: \"\\\\\" statement passed over by the reader (a line does not go on past its end)\n"
                  "a.obj:6: warning: number \"4\" passed over by the reader (it begins no statement)\n",
                  2}});
}

TEST(WarnObj, WordsAfterAnItemsNumbers)
{
    expectCases({{"vertex colours", "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0\nf 1 2 3\n", "",
                  "a.obj:1: warning: numbers after \"v x y z\" passed over by the reader (vertex colours are not read) (2 times)\n", 2},
                 {"third texture coordinate", square + "vt 0 0 0\nf 1/1 2/1 3/1\n", "",
                  "a.obj:5: warning: numbers after \"vt u v\" passed over by the reader (a third coordinate is not read)\n", 1},
                 // The numbers run on to the next line: the colour starts there, and a number that begins a
                 // line of its own after the numbers is a statement of its own.
                 {"numbers across lines", "v 0\n0 0 0.5\nv 1 0 0\n0.5\nv 0 1 0\nf 1 2 3\n", "",
                  "a.obj:1: warning: \"v\" gives 1 of its 3 numbers on its line: the reader reads \"v 0 0 0\"\n"
                  "a.obj:2: warning: numbers after \"v x y z\" passed over by the reader (vertex colours are not read)\n"
                  "a.obj:4: warning: number \"0.5\" passed over by the reader (it begins no statement)\n",
                  3},
                 {"statements the counting pass dropped", square + "v 0 0 1 s off\nvn 0 0 1 vp 1\nf 1 2 3\n", "",
                  "a.obj:5: warning: \"s\" after the numbers of \"v\" on its line passed over by the reader\n"
                  "a.obj:6: warning: \"vp\" after the numbers of \"vn\" on its line passed over by the reader\n",
                  2},
                 // A number read that fails takes blanks and, in "in", the character after it: here the line
                 // end, yet the face still begins its own line, where both passes read it. What is said is
                 // only the numbers the reader did not get.
                 {"a failed number that takes the line end", "v 0 0 0\nv 1 0 0\nv 0 1 in\nf 1 2 3\nv 0 0\nf 1 2 3\n", "",
                  "a.obj:3: warning: \"v\" gives 2 of its 3 numbers on its line: the reader reads \"v 0 1 0\" (2 times)\n"
                  "a.obj:3: warning: number \"in\" is malformed: the reader reads nothing of it\n",
                  3},
                 // The counting pass never sees this face, so it has no room in the model.
                 {"a face the passes disagree on", "v 0 0 0\nv 1 0 0\nv 0 1 0 f 1 2 3\n", "",
                  "a.obj:1: warning: no triangles\n"
                  "a.obj:3: warning: \"f\" after the numbers of \"v\" on its line: the reader's two passes read it differently\n",
                  2}});
}

TEST(WarnObj, KeywordsReadAsOthers)
{
    const std::string library = "newmtl red\n";
    expectCases({{"u, m, g, f words", "maplib lib.mtl\n" + square + "mg 1 lib.mtl\nusemap red\ngroup arm\nfo 1 2 3\nfo 1 3 4\n", library,
                  "a.obj:1: warning: \"maplib\" is read as \"mtllib\"\n"
                  "a.obj:6: warning: \"mg\" is read as \"mtllib\"\n"
                  "a.obj:6: warning: \"mtllib\" names 2 libraries: the reader reads \"lib.mtl\" alone\n"
                  "a.obj:7: warning: \"usemap\" is read as \"usemtl\"\n"
                  "a.obj:8: warning: \"group\" is read as \"g\"\n"
                  "a.obj:9: warning: \"fo\" is read as \"f\" (2 times)\n",
                  7},
                 // Where the file says something else, the full reading finds no such item.
                 {"v words", square + "vtx 0.5 0.5\nvn2 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", "",
                  "a.obj:5: warning: \"vtx\" is read as \"vt\"\n"
                  "a.obj:6: warning: \"vn2\" is read as \"vn\"\n"
                  "a.obj:7: warning: the full reading refuses the file here: texture coordinate index 1 reaches no texture coordinate (the file has 0)\n",
                  3}});
}

// What the tutors' reader reads otherwise than the file says, each warned at its line with what the
// reader reads instead. Files beside the model are written first; "@" in a report stands for the folder.
TEST(WarnObj, MisreadingsSayWhatTheReaderReads)
{
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string text;
        std::string report;
    } cases[] = {
        // "%d" keeps the low 32 bits of a number past them, and a number past the range of long as -1.
        {"index past 32 bits", {}, tri + "f 4294967297 2 3\n", "a.obj:4: warning: vertex index 4294967297 does not fit in 32 bits: the reader takes vertex 1\n"},
        {"index past 64 bits", {}, tri + "f 99999999999999999999 1 2\n", "a.obj:4: warning: vertex index 99999999999999999999 does not fit in 32 bits: the reader takes -1, vertex 3\n"},
        // Each number on a line of its own; the same again counted.
        {"indices past 32 bits on two lines", {}, tri + "f 4294967297 2 3\nf 99999999999999999999 1 2\nf 4294967297 2 3\n", "a.obj:4: warning: vertex index 4294967297 does not fit in 32 bits: the reader takes vertex 1 (2 times)\n"
                                                                                                                            "a.obj:5: warning: vertex index 99999999999999999999 does not fit in 32 bits: the reader takes -1, vertex 3\n"},
        {"normal index past 32 bits", {}, tri + "vn 0 0 1\nf 1//4294967297 2//1 3//1\n", "a.obj:5: warning: normal index 4294967297 does not fit in 32 bits: the reader takes normal 1\n"},
        // Of a name's words the second replaces the first: both materials are "dark", and the wall's
        // selection finds the first, the wood.
        {"material names with blanks",
         {{"lib.mtl", "newmtl wood dark\nKd 0.5 0.3 0.1\nnewmtl stone dark\nKd 0.5 0.5 0.5\n"}},
         "mtllib lib.mtl\n" + tri + "g floor\nusemtl wood dark\nf 1 2 3\ng wall\nusemtl stone dark\nf 1 2 3\n",
         "a.obj:6: warning: \"usemtl\" name \"wood dark\" is read as \"dark\"\n"
         "a.obj:9: warning: \"usemtl\" name \"stone dark\" is read as \"dark\", the material of \"newmtl wood dark\" (lib.mtl:1)\n"
         "lib.mtl:1: warning: \"newmtl\" name \"wood dark\" is read as \"dark\"\n"
         "lib.mtl:3: warning: \"newmtl\" name \"stone dark\" is read as \"dark\"\n"
         "lib.mtl:3: warning: material \"dark\" is named again: \"usemtl\" takes the first, line 1\n"},
        // The library's first pass counts materials by lines that begin with "n"; its second meets "b"
        // after the colour's numbers too, and "c" finds no room left.
        {"a material after a colour's numbers", {{"lib.mtl", "newmtl a\nKd 1 1 1 newmtl b\nnewmtl c\n"}}, "mtllib lib.mtl\n" + tri + "f 1 2 3\n", "lib.mtl:3: warning: material \"c\" is not kept: the reader's two passes read the library differently\n"},
        // The reader's group is the rest of the line; the file's, its names after one blank. The
        // same names with other blanks are another group, counted as one warning with their own.
        {"groups of other blanks", {}, tri + "g\tleg\nf 1 2 3\ng   \nf 1 2 3\ng\tleg\nf 1 2 3\ng leg\nf 1 2 3\n", "a.obj:4: warning: \"g\" names the group \"leg\": the reader reads \"\\tleg\", not \" leg\" (2 times)\n"
                                                                                                                  "a.obj:6: warning: \"g\" alone names the group \"default\": the reader reads \"   \", not \" default\"\n"},
        {"group joined to the next line", {}, tri + "g left \\\n  arm\nf 1 2 3\n", "a.obj:4: warning: \"g\" names the group \"left arm\": the reader reads \" left \\\\\", not \" left arm\"\n"
                                                                                   "a.obj:5: warning: \"arm\" statement passed over by the reader\n"},
        {"face of two corners", {}, tri + "f 1 2\n", "a.obj:4: warning: face of 2 corners is read as the triangle \"f 1 2 2\"\n"},
        {"face of one corner", {}, tri + "f 3\n", "a.obj:4: warning: face of 1 corner is read as the triangle \"f 3 3 3\"\n"},
        {"normal of two numbers", {}, tri + "vn 0 0\nf 1//1 2//1 3//1\n", "a.obj:4: warning: \"vn\" gives 2 of its 3 numbers on its line: the reader reads \"vn 0 0 0\"\n"},
        {"texture coordinate of one number", {}, tri + "vt 0.5\nf 1/1 2/1 3/1\n", "a.obj:4: warning: \"vt\" gives 1 of its 2 numbers on its line: the reader reads \"vt 0.5 0\"\n"},
        // The first corner decides the form; the others' missing numbers are the corner before's.
        {"corners without texture coordinates", {}, tri + "vt 0 0\nvt 1 0\nf 1/2 2 3\n", "a.obj:6: warning: corner \"2\" has no texture coordinate, unlike its face's first \"1/2\": the reader takes texture coordinate 2 (2 times)\n"},
        {"corners without normals", {}, tri + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1 3/1/1\n", "a.obj:6: warning: corner \"2/1\" has no normal, unlike its face's first \"1/1/1\": the reader takes normal 1\n"},
        {"a corner of another form", {}, tri + "f 1 2/1 3\n", "a.obj:4: warning: corner \"2/1\" is read as \"2\": the rest is read as what follows it\n"
                                                              "a.obj:4: warning: face of 2 corners is read as the triangle \"f 1 2 2\"\n"},
        {"two libraries", {{"other.mtl", "newmtl red\n"}}, "mtllib other.mtl lib.mtl\n" + tri + "usemtl red\nf 1 2 3\n", "a.obj:1: warning: \"mtllib\" names 2 libraries: the reader reads \"lib.mtl\" alone\n"
                                                                                                                         "a.obj:5: warning: \"usemtl\" names no material of the library: \"red\"; the group takes \"default\"\n"},
        {"a second library statement", {{"other.mtl", "newmtl red\n"}}, "mtllib other.mtl\nmtllib lib.mtl\n" + tri + "f 1 2 3\n", "a.obj:2: warning: \"mtllib\" \"lib.mtl\" replaces the materials of \"other.mtl\" (line 1): the reader keeps one library\n"},
        // The reader joins the model's folder to every name: an absolute one too.
        {"absolute library", {{"sub/lib.mtl", "newmtl red\n"}}, "mtllib /sub/lib.mtl\n" + tri + "f 1 2 3\n", "a.obj:1: warning: library \"/sub/lib.mtl\" is looked for as \"@//sub/lib.mtl\", in the model's folder\n"},
        // A number whose read stops inside its word: "%f" takes "3.1", and the rest is not a colour.
        {"malformed number", {}, "v 0 0 0\nv 1 0 0\nv 0 1 3.1+e2\nf 1 2 3\n", "a.obj:3: warning: number \"3.1+e2\" is malformed: the reader reads 3.1 of it\n"},
        {"two numbers in one word", {}, "v 0 0 0\nv 1 0 0\nv 0 1-2\nf 1 2 3\n", "a.obj:3: warning: number \"1-2\" is malformed: the reader reads 1 and -2 of it\n"},
        {"exponents are numbers", {}, "v 0 0 0\nv 1 0 0\nv 0 1 3.1e+2\nf 1 2 3\n", ""},
        // A PPM image: its header is not a capitalised keyword, and its pixels are no lines to warn about.
        {"an image", {}, std::string("P6\n2 1\n255\n\xff\x10\x00\x7f v\n\x1b", 19), "a.obj:1: warning: no triangles\na.obj:4: warning: not text: binary bytes (3 times)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string dir = testdir();
        testfile(dir, "lib.mtl", "newmtl white\n");
        for (const auto& file : c.files)
        {
            size_t slash = file.first.find('/');
            if (slash != std::string::npos)
                mkdir((dir + "/" + file.first.substr(0, slash)).c_str(), 0755);
            testfile(dir, file.first, file.second);
        }
        _KROmodel* model = kroReadOBJ(testfile(dir, "a.obj", c.text).c_str());
        std::string report;
        warn_obj("a.obj", c.text.data(), c.text.size(), model, &report);
        kroDelete(model);
        std::string expected = c.report;
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, dir);
        EXPECT_EQ(report, expected);
    }
}

TEST(WarnObj, MaterialsTheGroupsEndWith)
{
    const std::string library = "newmtl red\nnewmtl blue\n";
    const std::string head = "mtllib lib.mtl\n" + square;
    expectCases({{"switch inside a group", head + "g body\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n", library,
                  "a.obj:9: warning: group \" body\" switches material from \"red\" to \"blue\"; the whole group takes \"blue\"\n", 1},
                 // Coming back to a group gives it the current material, the faces read before included.
                 {"back to a group", head + "g a\nusemtl red\nf 1 2 3\ng b\nusemtl blue\nf 1 3 4\ng a\nf 1 2 4\n", library,
                  "a.obj:12: warning: group \" a\" switches material from \"red\" to \"blue\"; the whole group takes \"blue\"\n", 1},
                 {"faces ahead of the first selection", head + "f 1 2 3\nusemtl red\nf 1 3 4\nusemtl blue\nusemtl red\n", library,
                  "a.obj:7: warning: group \"default\" switches material from \"default\" to \"red\"; the whole group takes \"red\" (2 times)\n", 2},
                 // Away and back with no face between: every face has the material the group ends with.
                 {"away and back", head + "usemtl red\nf 1 2 3\nusemtl blue\nusemtl red\nf 1 3 4\n", library, "", 0},
                 {"selection before the group", head + "usemtl red\ng a\nf 1 2 3\ng b\nf 1 3 4\n", library, "", 0},
                 {"no such material", head + "usemtl rust\nf 1 2 3\nusemtl rust\n", library,
                  "a.obj:6: warning: \"usemtl\" names no material of the library: \"rust\"; the group takes \"default\" (2 times)\n", 2},
                 {"no library", square + "usemtl red\nf 1 2 3\n", "",
                  "a.obj:5: warning: \"usemtl\" names no material: \"red\" (the file names no library); the group takes \"default\"\n", 1}});
}

TEST(WarnObj, FacesTheFanFoldsOrCreases)
{
    // A dart: its second corner is reflex, so the fan from the first folds over it.
    const std::string dart = "v 0 0 0\nv 1 0.3 0\nv 2 0 0\nv 1 2 0\n";
    const std::string twisted = "v 0 0 0\nv 1 0 0\nv 1 1 1\nv 0 1 0\n";
    expectCases({{"concave", dart + "f 1 2 3 4\nf 1 2 3 4\n", "", "a.obj:5: warning: concave face of 4 corners: the fan folds over it (2 times)\n", 2},
                 {"concave by negative numbers, across lines", dart + "f -4 -3\n-2 -1\n", "",
                  "a.obj:5: warning: \"f\" takes 2 corners from the lines after it: the reader reads them as its own\n"
                  "a.obj:5: warning: concave face of 4 corners: the fan folds over it\n",
                  2},
                 {"far from planar", twisted + "f 1 2 3 4\n", "", "a.obj:5: warning: face of 4 corners far from planar: the fan creases it\n", 1},
                 {"by corner count", dart + "v 3 3 0\nf 1 2 3 4\nf 1 2 3 5 4\n", "",
                  "a.obj:6: warning: concave face of 4 corners: the fan folds over it\n"
                  "a.obj:7: warning: concave face of 5 corners: the fan folds over it\n",
                  2}});
    // Corners strewn over a plane: no one triangle of the fan is a thousandth of its area, but together
    // the ones that face away are, and the face is flat.
    std::string strewn;
    std::mt19937 rng(4);
    for (int i = 0; i < 100; i++)
        strewn += "v " + std::to_string(rng() % 1000) + " " + std::to_string(rng() % 1000) + " 0\n";
    strewn += "f";
    for (int i = 0; i < 3000; i++)
        strewn += " " + std::to_string(1 + rng() % 100);
    EXPECT_EQ(warnings(strewn + "\n"), "a.obj:101: warning: concave face of 3000 corners: the fan folds over it\n");

    // The test is scale-free: a unitized model gives the same.
    EXPECT_EQ(warnings(dart + "f 1 2 3 4\n", "", nullptr, true), "a.obj:5: warning: concave face of 4 corners: the fan folds over it\n");
    EXPECT_EQ(warnings(twisted + "f 1 2 3 4\n", "", nullptr, true), "a.obj:5: warning: face of 4 corners far from planar: the fan creases it\n");
}

TEST(WarnObj, FilesWithoutTrianglesOrNotText)
{
    const std::string nul = square + std::string("# ") + '\0' + '\0' + "\nf 1 2 3\n";
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("v\0 \0"
                                                                       "1\0\n\0",
                                                                       8);
    expectCases({{"empty", "", "", "a.obj:1: warning: no triangles\n", 1},
                 {"vertices only", square, "", "a.obj:1: warning: no triangles\n", 1},
                 {"NUL bytes", nul, "", "a.obj:5: warning: not text: NUL bytes (2 times)\n", 2},
                 {"UTF-16", utf16, "", "a.obj:1: warning: not text: UTF-16\na.obj:1: warning: no triangles\n", 2}});
}

TEST(WarnObj, RepeatsAndSubjectsStayBounded)
{
    // A hundred thousand identical statements make one line.
    std::string many = square + "f 1 2 3\n";
    for (int i = 0; i < 100000; i++)
        many += "l 1 2\n";
    EXPECT_EQ(warnings(many), "a.obj:6: warning: \"l\" statement passed over by the reader (lines are not drawn) (100000 times)\n");

    // Past the table's room, the keywords left gather on one line at the first of them.
    std::string kinds = square + "f 1 2 3\n";
    for (int i = 0; i < 300; i++)
        kinds += "k" + std::to_string(i) + "\n";
    size_t count = 0;
    std::string report = warnings(kinds, "", &count);
    EXPECT_EQ(count, 300u);
    EXPECT_NE(report.find("a.obj:261: warning: \"k255\" statement passed over by the reader\n"), std::string::npos);
    EXPECT_NE(report.find("a.obj:262: warning: \"...\" statement passed over by the reader (44 times)\n"), std::string::npos);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 257);
}

TEST(WarnObj, AnyBytesAreScannedSafely)
{
    // Every prefix, and random bytes, each in a buffer of its exact size, against a model that does not
    // belong to them: wrong warnings at most, never a read outside the text.
    const std::string fixture = "mtllib lib.mtl\n" + square + "vt 0 0 0\ng body\r\nusemtl red\nf 1/1 2/1 3/1 -1/1\nf 1//2 2//2 3//2\n" +
                                "v 1 2 3 0.5 f 1 2\n3 4\nvn 0 0 1\nl 1 2 \\\nusemap x\nf -9 2 3 4 5\nv nan inf -infinity 0x1p3 0x\n" + "f 1 2 3 4";
    std::string dir = testdir();
    testfile(dir, "lib.mtl", "newmtl red\n");
    _KROmodel* model = kroReadOBJ(testfile(dir, "m.obj", "mtllib lib.mtl\n" + square + "g body\r\nf 1 2 3 4\n").c_str());
    _KROmodel* bare = baremodel("bare.obj");
    for (size_t n = 0; n <= fixture.size(); n++)
    {
        char* text = (char*)malloc(n ? n : 1);
        memcpy(text, fixture.data(), n);
        std::string report;
        warn_obj("p.obj", text, n, model, &report);
        warn_obj("p.obj", text, n, bare, &report);
        free(text);
    }
    std::mt19937 rng(21);
    const char alphabet[] = "vfgumtn/0123456789 .-+e\n\r\t#\\lx";
    for (int round = 0; round < 2000; round++)
    {
        size_t n = rng() % 200;
        char* text = (char*)malloc(n ? n : 1);
        for (size_t i = 0; i < n; i++)
            text[i] = round % 2 ? (char)(rng() & 0xFF) : alphabet[rng() % (sizeof alphabet - 1)];
        std::string report;
        size_t count = warn_obj("r.obj", text, n, round % 3 ? model : bare, &report);
        EXPECT_EQ(count == 0, report.empty());
        free(text);
    }
    kroDelete(model);
    kroDelete(bare);
}
