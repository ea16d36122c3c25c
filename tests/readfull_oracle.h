// A slow reference for the full reading: the file split into lines, the lines a backslash joins put
// together, each statement taken apart into words and read on its own, in file order, with nothing kept
// but what the statements say. Numbers go through the readers' scanner; faces are cut by ear clipping
// of its own, done the slow way.
#pragma once

#include <string>
#include <vector>

#include "kro/kro.h"

// What a full reading gives, in plain containers: the error, or every field of the model and its record.
struct OracleFull
{
    bool refused = false;
    std::string error;

    std::vector<GLfloat> vertices, texcoords, normals, colours, weights; // with the spare slot; empty when null
    std::vector<_KROtriangle> triangles;
    GLuint facecount = 0;
    std::vector<GLuint> facetriangles, polygonfaces, polygonstart, polygoncorners; // empty when null
    std::vector<GLuint> linestart, linecorners, pointstart, points;
    std::vector<std::string> objects, groupsets; // without entry 0
    struct Stretch
    {
        GLuint face, line, point, object, groups, material, smoothing;
        std::string group;
    };
    std::vector<Stretch> stretches;
    struct Group
    {
        std::string name;
        GLuint material;
        std::vector<GLuint> triangles;
    };
    std::vector<Group> groups; // as the model lists them, the newest first
    bool hasmaterials = false;
    std::vector<_KROmaterial> materials; // names in materialnames
    std::vector<std::string> materialnames;
    std::vector<bool> hastext;
    std::vector<std::string> materialtexts;
    std::vector<std::string> libraries, librarytexts;
    std::vector<bool> libraryread;
    struct Notice
    {
        std::string text;
        GLuint line, count;
    };
    std::vector<Notice> notices;
    bool hasmtllib = false;
    std::string mtllib;
};

// Reads the file at file as the model named path, as kroReadOBJFull does.
OracleFull oracleReadFull(const std::string& file, const std::string& path);

// Fails the current test unless the model (or null, with its error) is what the oracle read.
void expectSameAsOracle(_KROmodel* model, const char* error, const OracleFull& oracle);

// Reads path with kroReadOBJFull and with the oracle and fails the current test unless both agree.
void expectFullReadAsOracle(const std::string& path);

// Fails the current test unless both fully read models are the same, field by field and bit by bit.
void expectSameFull(_KROmodel* a, _KROmodel* b);

// The generated files: seeds 1 to seeds, each beside its libraries (lib.mtl, other.mtl; missing.mtl is
// missing), check run on each under a trace naming the seed and the text, stopping at the first failure.
void fullEachGenerated(unsigned seeds, void (*check)(const std::string& path));

// One generated file's text and its libraries', for the fuzz seeds and the tests.
std::string fullGeneratedText(unsigned seed, std::string* library, std::string* other);

// The reference's own judging of a face's fan and its ear clipping, for a face whose corners name the
// vertices v (three floats each in vertices): the same answers as the library's, bit for bit.
bool oracleFanCovers(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, double* normal);
bool oracleClipEars(const std::vector<GLfloat>& vertices, const std::vector<GLuint>& v, const double* normal, std::vector<GLuint>* cut);
