// Private to the kro library and its tests: the always-on precondition check, the one fatal exit and the
// helpers that several areas share. The frame and the programs never include this header.
#pragma once

// Preconditions stay on in every build type: undefine NDEBUG before <assert.h>, and include this header
// first in every library source, before anything else can pull <assert.h> in with NDEBUG set.
#undef NDEBUG
#include <assert.h>
#include <stdio.h>

#include "kro/kro.h"

// ---- The fatal exit -------------------------------------------------------------------------------------
// Prints the formatted message on stream, then ends the process with status 1. Every fatal path of the
// library goes through here, so death tests and the fuzz harness have one seam.
[[noreturn]] void kroFail(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// When set, kroFail calls this after printing instead of exiting; it must not return (the fuzz harness
// jumps back to its entry point from here). Null in every normal run.
extern void (*kroFailHook)(void);

// ---- Vector helpers (geometry.cpp) ----------------------------------------------------------------------
GLfloat kroAbs(GLfloat f);
GLfloat kroMax(GLfloat a, GLfloat b);
void kroCross(GLfloat* u, GLfloat* v, GLfloat* n);
void kroNormalize(GLfloat* v);
GLfloat kroDot(GLfloat* u, GLfloat* v);

// ---- Material libraries (readmtl.cpp, writeobj.cpp) -----------------------------------------------------
// A malloc'd copy of path cut just after its last "/", or "" when it has none. The caller frees it.
char* kroDirName(const char* path);

// Reads the library `name`, found in the directory of model->path, into model->materials, replacing any
// table the model held.
void kroReadMTL(_KROmodel* model, const char* name);

// Writes the model's materials to the library `name` beside the OBJ file at path.
void kroWriteMTL(_KROmodel* model, const char* path, const char* name);

// ---- Welding (weld.cpp) ---------------------------------------------------------------------------------
// True when u and v differ by less than epsilon on every axis.
bool kroEqual(GLfloat* u, GLfloat* v, GLfloat epsilon);
