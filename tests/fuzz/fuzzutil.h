// What the fuzz targets share: a private temporary folder for the files they read and write, the jump
// back from the library's fatal exit, and the checks that every model must pass.
#pragma once

#include "kro/kro.h"

#include <setjmp.h>
#include <stddef.h>

#include <string>

// A new folder under $TMPDIR (or /dev/shm, or /tmp), removed with everything in it when the process ends.
std::string fuzzFolder(const char* name);

// Writes size bytes to path, or aborts: a harness that cannot write its input tests nothing.
void fuzzWrite(const std::string& path, const void* data, size_t size);

// Where the library's fatal exits land: call fuzzCatch(), then `if (setjmp(fuzzBack) == 0)` around the
// calls that may fail, and fuzzRelease() after. The library releases what it holds before it fails, so
// leak detection stays on.
extern jmp_buf fuzzBack;
void fuzzCatch();
void fuzzRelease();

// Aborts unless every index of the model lies in its array (corner indices of a kind the model lacks
// must be 0), every group lists triangles that exist and names a material of the table, and the groups
// list every triangle once.
void fuzzCheckModel(const _KROmodel* model);

// Aborts when any of count values is not a number.
void fuzzCheckNumbers(const GLfloat* values, size_t count, const char* what);
