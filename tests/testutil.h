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
