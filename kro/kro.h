// kro: a small library that reads, processes, draws and writes Wavefront OBJ models with their MTL
// material libraries, and reads raw PPM images.
//
// Memory: a model owns every string and array reachable from it; all of them, the array that
// kroWeldVectors returns and the buffer that kroReadPPM returns are allocated with malloc and released
// with free, so a caller may build a model by hand and hand it to any operation.
//
// Vertex, normal, texture-coordinate and facet-normal arrays count from 1; slot 0 is spare. Triangles,
// materials and the triangle positions that groups list count from 0.
//
// Messages begin with the name of the function that prints them followed by "()". A file that cannot
// be opened ends the program with exit status 1; a broken precondition stops it through an assertion
// that stays on in every build.
#pragma once

#include <GL/gl.h>

// ---- Version --------------------------------------------------------------------------------------------
// The release this header belongs to; the build reads its version from these three lines.
#define KRO_VERSION_MAJOR 1
#define KRO_VERSION_MINOR 0
#define KRO_VERSION_PATCH 0

// ---- Mode bits: what kroDraw sends and kroWriteOBJ writes ---------------------------------------------
#define KRO_NONE 0      // positions only
#define KRO_FLAT 1      // one facet normal per triangle
#define KRO_SMOOTH 2    // one vertex normal per corner
#define KRO_TEXTURE 4   // one texture-coordinate pair per corner
#define KRO_COLOR 8     // each group's material diffuse colour as the current colour
#define KRO_MATERIAL 16 // each group's whole material

// ---- Records --------------------------------------------------------------------------------------------
// A material; entry 0 of every table is named "default". Alpha stays 1.0: libraries set colours as RGB.
struct _KROmaterial
{
    char* name;
    GLfloat diffuse[4];
    GLfloat ambient[4];
    GLfloat specular[4];
    GLfloat shininess; // 0 to 128
};

// What every material holds before its library sets anything: the values the reader starts each entry
// with. The name is null, for the caller to give.
extern const _KROmaterial kroDefaultMaterial;

// Corner k uses vertexidx[k], normalidx[k] and texcoordidx[k] together; all 1-based.
struct _KROtriangle
{
    GLuint vertexidx[3];
    GLuint normalidx[3];
    GLuint texcoordidx[3];
    GLuint facetnormidx;
};

// A named set of triangles drawn and written with one material (0-based into the model's table).
struct _KROgroup
{
    char* name;
    GLuint trianglecount;
    GLuint* triangleidx; // 0-based positions in the model's triangles
    GLuint material;
    _KROgroup* next;
};

// Vertex, normal, texture-coordinate and facet-normal arrays hold count + 1 entries; entry 0 is spare.
struct _KROmodel
{
    char* path;
    char* mtllib; // null when the file names no material library

    GLuint vertexcount;
    GLfloat* vertices; // 3 floats each

    GLuint normalcount;
    GLfloat* normals; // 3 floats each, or null

    GLuint texcoordcount;
    GLfloat* texcoords; // 2 floats each, or null

    GLuint facetnormcount;
    GLfloat* facetnorms; // 3 floats each, or null

    GLuint trianglecount;
    _KROtriangle* triangles;

    GLuint materialcount;
    _KROmaterial* materials; // or null

    GLuint groupcount;
    _KROgroup* groups; // most recently created first; "default" last
};

// ---- Model record and lookups ---------------------------------------------------------------------------
// Reads an OBJ file and the material library it names. Never returns null: a file that cannot be opened
// or read ends the program with its message and exit status 1. The caller owns the model.
_KROmodel* kroReadOBJ(const char* path);

// As kroReadOBJ, but reads the file at `file` for the model named `path`: the model's path, its messages
// and where its material library is looked for follow `path` (a model piped in, read through
// "/dev/stdin" and named "<stdin>", finds its library in the working folder).
// Needs: file, path.
_KROmodel* kroReadOBJNamed(const char* file, const char* path);

// How many threads kroReadOBJ, kroUnitize, kroDimensions, kroFacetNormals and kroVertexNormals may use
// from now on: 1 works on the caller's thread alone, 0 (the default) as many as the cores the process may
// run on; a file of less than a few MB reads on one thread. The model is the same, byte for byte, with any
// count; each call still returns only when its work is whole, with no thread left running.
// Needs: count >= 0.
void kroSetThreads(int count);

// Releases the model and everything it owns.
// Needs: model.
void kroDelete(_KROmodel* model);

// The group whose name equals name byte for byte, or null.
// Needs: model.
_KROgroup* kroFindGroup(_KROmodel* model, const char* name);

// The group of that name, created at the head of the list when there is none.
// Needs: model.
_KROgroup* kroAddGroup(_KROmodel* model, const char* name);

// The lowest index of a material named name; 0 with a message on standard output when there is none.
GLuint kroFindMaterial(_KROmodel* model, const char* name);

// ---- Writing --------------------------------------------------------------------------------------------
// Writes the model as OBJ, with the parts that mode asks for and the model holds; with KRO_MATERIAL and a
// material library name, also the MTL library beside the OBJ file.
// Needs: model.
void kroWriteOBJ(_KROmodel* model, const char* path, GLuint mode);

// Writes the model as OBJ to the open file descriptor fd, with the parts that mode asks for and the model
// holds, so that reading it back gives the same model to the bit: every number in the fewest digits that
// read back to the same float, the triangles in the model's order, each group's "g" line where its
// triangles begin (the triangles of the reader's own "default" group first, under no "g" line) and, with
// KRO_MATERIAL, its material's "usemtl" line after it. Each triangle's corners carry the texture
// coordinates and normals that all three have. mtllib, when not null, is the name in the "mtllib" line;
// no material library is written. The text is formatted on as many threads as kroSetThreads allows,
// the same bytes for any count. Returns 0, or the errno of the write that failed (ENOMEM when memory
// ran out); fd is left open.
// Needs: model, fd >= 0.
int kroWriteOBJExact(_KROmodel* model, int fd, GLuint mode, const char* mtllib);

// ---- Text as the readers take it --------------------------------------------------------------------------
// The name that a "mtllib", "usemtl" or "newmtl" statement takes from the rest of its line, from p up to
// end, as the readers take it: of its first two words the second replaces the first, and a line without
// a word is itself the name; at most 127 characters, up to a NUL byte. Returns where the next line
// begins. For tools that follow a file the way the readers read it.
// Needs: p <= end, name with room for 128 characters.
const char* kroScanName(const char* p, const char* end, char* name);

// ---- Geometry -------------------------------------------------------------------------------------------
// Centres the model on the origin and scales it into the cube from -1 to 1; returns the scale factor.
// Needs: model, model->vertices.
GLfloat kroUnitize(_KROmodel* model);

// Width, height and depth: for each axis |maximum| + |minimum|.
// Needs: model, model->vertices, dimensions (3 floats).
void kroDimensions(_KROmodel* model, GLfloat* dimensions);

// Multiplies every vertex by scale.
void kroScale(_KROmodel* model, GLfloat scale);

// Reverses the corner order of every triangle and negates facet normals and normals.
// Needs: model.
void kroReverseWinding(_KROmodel* model);

// One unit normal per triangle: facet normal t + 1 belongs to triangle t. Replaces model->facetnorms.
// Needs: model, model->vertices.
void kroFacetNormals(_KROmodel* model);

// What the tutors do with every model they load: kroUnitize, kroFacetNormals, then kroVertexNormals at a
// crease of 90 degrees.
// Needs: model, model->vertices.
void kroPrepare(_KROmodel* model);

// ---- Normals --------------------------------------------------------------------------------------------
// Smooth corner normals with a crease: at each vertex, triangles whose facet normals lie within `angle`
// degrees of the reference triangle share one averaged normal; the rest keep their own.
// Needs: model, model->facetnorms (run kroFacetNormals first).
// Replaces model->normals and sets every triangle's normalidx.
void kroVertexNormals(_KROmodel* model, GLfloat angle);

// ---- Texture coordinates --------------------------------------------------------------------------------
// One pair per vertex from the projection onto the x-z plane. Replaces model->texcoords.
// Needs: model.
void kroLinearTexture(_KROmodel* model);

// One pair per vertex normal from its spherical angles. Replaces model->texcoords.
// Needs: model, model->normals.
void kroSpheremapTexture(_KROmodel* model);

// ---- Welding --------------------------------------------------------------------------------------------
// Merges vectors equal within epsilon on every axis. Returns the unique vectors (count + 1 entries, the
// caller frees them); *count becomes their number and the first component of every input vector its
// representative's number. More than 16777216 unique vectors would need numbers that a float cannot hold:
// then it returns null with a message on standard error and changes nothing (kroWeld has no such limit).
GLfloat* kroWeldVectors(GLfloat* vectors, GLuint* count, GLfloat epsilon);

// Welds the model's vertices and renumbers every triangle's vertexidx.
void kroWeld(_KROmodel* model, GLfloat epsilon);

// ---- Drawing --------------------------------------------------------------------------------------------
// Sends the model to OpenGL in immediate mode, group by group, with what mode asks for and the model has.
// Needs: model, model->vertices.
void kroDraw(_KROmodel* model, GLuint mode);

// Records kroDraw into a new display list and returns its name; the caller owns the list.
GLuint kroList(_KROmodel* model, GLuint mode);

// ---- Images ---------------------------------------------------------------------------------------------
// Reads a raw (P6) PPM file: width x height pixels of three bytes, first row first. Returns null with a
// message on standard error when the file cannot be opened or read; width and height are written only on
// success. The caller frees the buffer.
GLubyte* kroReadPPM(const char* path, int* width, int* height);
