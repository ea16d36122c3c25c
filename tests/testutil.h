// Helpers shared by the tests: fixtures are a few lines of text written to a private temporary folder.
// testutil.cpp also holds the one main of every test program, which sets the death-test style.
#pragma once

#include <initializer_list>
#include <string>

#include "kro/kro.h"
#include "tests/files.h"

// A new empty folder under the system's temporary directory, removed at the end of the test program.
std::string testdir();

// Writes text to dir/name, exactly as given, and returns the path.
std::string testfile(const std::string& dir, const std::string& name, const std::string& text);

// A child process that reads the FIFO at fifo to its end and copies what it reads into a new file at got,
// for tests of a writer whose output is a FIFO; it exits 0 when both opened. Returns its pid, or -1 when
// it could not be started.
int fifocopier(const std::string& fifo, const std::string& got);

// A death-test message matched as it is, from its first character to its last. Death tests run in a
// fresh process, which makes fixture folders of its own: "@" stands for the folder in a message.
std::string exactly(const std::string& text);

// ---- Models built by hand, as the library's header allows (everything malloc'd) ---------------------------

// A malloc'd array holding the values, in order.
GLfloat* floats(std::initializer_list<GLfloat> values);

// A model holding only its path: no vertices, triangles, groups or materials.
_KROmodel* baremodel(const char* path);

// Vertices 1..vertexcount from coords (three floats each), triangles from corner numbers (three each),
// and a group "default" that lists the first `grouped` triangles.
_KROmodel* testmodel(GLuint vertexcount, const GLfloat* coords, GLuint trianglecount, const GLuint* corners, GLuint grouped);

// Adds (or finds) the group `name`, listing the given triangles, with the given material.
_KROgroup* addgroup(_KROmodel* model, const char* name, std::initializer_list<GLuint> triangles, GLuint material);

// Replaces the model's material table with one material for each name, in order, each holding the
// default material's values.
void addmaterials(_KROmodel* model, std::initializer_list<const char*> names);

// ---- Fully read models built by hand ----------------------------------------------------------------------

// The model that a full reading of text keeps, built without the reader, so that operations, writers and
// drawing can be tried on every kind the record holds. One statement a line:
//   v X Y Z [W | R G B [A]]   vt U V   vn X Y Z
//   f C C C ...   corners V, V/T, V/T/N or V//N; the face's triangles are its fan
//   e P P P ...   the last face's triangles instead: three of its corner positions (from 0) each
//   l C C ...     corners V or V/T
//   p V V ...     o NAME   g NAME ...   usemtl NAME   s off | s N
// Every name "usemtl" gives has a material of the default values (entry 0 is "default"); the names of a
// "g" and the material met together have one group, named "NAMES@MATERIAL" ("default" for no names).
// Objects and group sets are numbered in the order first met ("o" without a name is no object); a
// stretch begins at each statement that changes one of them (in place of one with nothing in it yet).
_KROmodel* fullbyhand(const std::string& text);

// The corners kroFaceCorners gives for the face, as a face statement writes them ("1/2/3 4//5 6"), and
// whether it is whole.
std::string facetext(_KROmodel* model, GLuint face, bool* whole);

// ---- Comparing models ------------------------------------------------------------------------------------

// The bits of count floats, the first that differs reported as what[i].
void expectbits(const GLfloat* got, const GLfloat* want, size_t count, const char* what);

// Two models the same to the bit: arrays, triangles, groups in their order with their names, triangles
// and materials, and the material table with its names and values; paths and library names aside.
void expectsamemodel(_KROmodel* got, _KROmodel* want);

// What expectsamefull leaves out: the triangles, for faces turned around (a reversed face read again is
// its fan from its first corner, the same triangles begun elsewhere), and the libraries' names and
// texts with the notices, which a convert puts into one library of its own and of what it could not
// write.
enum
{
    SAME_BUT_TRIANGLES = 1,
    SAME_BUT_LIBRARIES = 2
};

// Two full readings the same to the bit: what expectsamemodel compares, and every field of the record,
// the faces also as their corners give them and stretches by what they point at; leave says what not.
void expectsamefull(_KROmodel* got, _KROmodel* want, int leave = 0);
