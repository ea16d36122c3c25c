// Private to the kro library and its tests: the always-on precondition check, the one fatal exit and the
// helpers that several areas share. The frame and the programs never include this header.
#pragma once

// Preconditions stay on in every build type: undefine NDEBUG before <assert.h>, and include this header
// first in every library source, before anything else can pull <assert.h> in with NDEBUG set.
#undef NDEBUG
#include <assert.h>
#include <stddef.h>
#include <stdio.h>

#include "kro/kro.h"

// ---- The fatal exit -------------------------------------------------------------------------------------
// Prints the formatted message on stream, then ends the process with status 1. Every fatal path of the
// library goes through here, so death tests and the fuzz harness have one seam.
[[noreturn]] void kroFail(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// When set, kroFail calls this after printing instead of exiting; it must not return (the fuzz harness
// jumps back to its entry point from here). Null in every normal run.
extern void (*kroFailHook)(void);

// ---- Memory (model.cpp) ---------------------------------------------------------------------------------
// Every allocation of the library goes through these, so that running short of memory is a message and
// status 1, never a null dereference in the host program. Sizes are count x size, checked for overflow;
// a request for 0 bytes asks for 1, so that null always means failure.

// count x size bytes (zeroed when zero is set), or null when they cannot be had. For callers that must
// release what they hold before ending (the readers).
void* kroTryAlloc(size_t count, size_t size, bool zero);
// As kroTryAlloc, but a failure ends through kroFail: "<function>() failed: out of memory (N bytes).".
void* kroAlloc(const char* function, size_t count, size_t size);
void* kroZalloc(const char* function, size_t count, size_t size);
// Resizes block to count x size bytes; ends as kroAlloc does when that fails (block is then lost).
void* kroRealloc(const char* function, void* block, size_t count, size_t size);
// A copy of text, through kroAlloc.
char* kroStrdup(const char* function, const char* text);
// The folder of path (up to and including its last "/", or nothing) joined to name, through kroAlloc:
// where a material library named in a model file lies.
char* kroJoinPath(const char* function, const char* path, const char* name);
// [[noreturn]] report of a failed request of bytes, for callers of kroTryAlloc once they have released
// what they hold.
[[noreturn]] void kroOutOfMemory(const char* function, size_t bytes);

// Test seam: when positive, every allocation above counts it down, and the one that takes it to 0 fails
// as if memory had run out. 0 in every normal run.
extern long kroAllocFailAt;

// ---- Vector helpers (geometry.cpp) ----------------------------------------------------------------------
GLfloat kroAbs(GLfloat f);
GLfloat kroMax(GLfloat a, GLfloat b);
void kroCross(GLfloat* u, GLfloat* v, GLfloat* n);
void kroNormalize(GLfloat* v);
GLfloat kroDot(GLfloat* u, GLfloat* v);

// ---- Text scanning (readobj.cpp) ------------------------------------------------------------------------
// Both readers take a file whole into one buffer and scan it with the rules of formatted input: words as
// "%s" reads them (at most 127 characters kept), numbers as "%f" converts them. Each scanner takes the
// cursor and the end of the buffer, never reads at or past the end, and returns the cursor after what it
// read. word and name have room for 128 characters.

// The whole file at path, or null when it cannot be opened or read. Release it with kroFreeText.
const char* kroLoadText(const char* path, size_t* size);
void kroFreeText(const char* text, size_t size);

// The next word, or null at the end of the buffer.
const char* kroScanWord(const char* p, const char* end, char* word);

// Drops the rest of the line, however long.
const char* kroSkipLine(const char* p, const char* end);

// A name from the rest of the line: of its first two words the second replaces the first.
const char* kroScanName(const char* p, const char* end, char* name);

// One number; *got tells whether one was read (the value is left alone when not).
const char* kroScanFloat(const char* p, const char* end, GLfloat* value, bool* got);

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
