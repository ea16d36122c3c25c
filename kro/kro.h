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
#include <stddef.h>

// ---- Version --------------------------------------------------------------------------------------------
// The release this header belongs to; the build reads its version from these three lines.
#define KRO_VERSION_MAJOR 1
#define KRO_VERSION_MINOR 1
#define KRO_VERSION_PATCH 0

// ---- Mode bits: what kroDraw sends and kroWriteOBJ writes ---------------------------------------------
#define KRO_NONE 0         // positions only
#define KRO_FLAT 1         // one facet normal per triangle
#define KRO_SMOOTH 2       // one vertex normal per corner
#define KRO_TEXTURE 4      // one texture-coordinate pair per corner
#define KRO_COLOR 8        // each group's material diffuse colour as the current colour
#define KRO_MATERIAL 16    // each group's whole material
#define KRO_VERTEXCOLOR 32 // kroDraw: each vertex's own colour from a full reading (see _KROfull)
#define KRO_TRIANGLES 64   // kroWriteOBJExact: a fully read model's faces as their triangles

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

    // What kroReadOBJFull keeps beyond the fields above; null for a model read by kroReadOBJ. A model
    // built by hand must have it null: allocate the record with calloc.
    struct _KROfull* full;
};

// ---- What a full reading keeps -------------------------------------------------------------------------
// kroReadOBJ reads what the tutors draw. kroReadOBJFull reads everything a file says about geometry and
// grouping, for tools and programs that must keep it; the fields of _KROmodel above then hold the same
// kind of model as kroReadOBJ's, so that every operation, kroDraw and the writers work on it unchanged:
// - the triangles are the faces' triangles: a fan where the fan covers the polygon, ear clipping in the
//   face's plane where it does not;
// - the file's groups map to the model's groups with one material each: one group for each group
//   statement's names and material met together, which holds the triangles of every stretch with them
//   (each stretch below names its group);
// - every name a "usemtl" gives has an entry in the material table; one that no library defines holds
//   kroDefaultMaterial's values.
// Indices here are 1-based into the model's arrays, as the triangles' are; 0 where a corner gives none.

// A stretch of elements in file order over which the same object, group, material and smoothing
// statements are in force. It holds faces [face, next stretch's face), and likewise lines and points.
struct _KROstretch
{
    GLuint face, line, point;
    GLuint object;    // into _KROfull::objects; 0 before the first "o"
    GLuint groups;    // into _KROfull::groupsets; 0 before the first "g"
    GLuint material;  // into the model's materials; 0 before the first "usemtl"
    GLuint smoothing; // the smoothing group; 0 for "s off" and "s 0" and before the first "s"
    _KROgroup* group; // the model's group that holds the stretch's triangles
};

// A statement the full reading does not keep, or something it could not find: one per kind and text,
// with the line of its first occurrence and how many times it occurred.
struct _KROnotice
{
    char* text; // for example "free-form geometry (curv)" or "can't open material library \"a.mtl\": No such file or directory"
    GLuint line;
    GLuint count;
};

// Every string and array of the record is the model's, allocated with malloc; kroDelete releases them all.
struct _KROfull
{
    // Faces: face f has facetriangles[f + 1] - facetriangles[f] triangles and two corners more; its
    // corners are those of its triangles (see kroFaceCorners). facetriangles is null when every face is
    // one triangle: face f is then triangle f.
    GLuint facecount;
    GLuint* facetriangles; // facecount + 1 entries, or null

    // The faces that are not fans (ear-clipped): for each, 3 numbers per triangle, the position among the
    // face's corners (0-based) of each triangle corner. Sorted by face.
    GLuint polygoncount;
    GLuint* polygonfaces;   // polygoncount faces
    GLuint* polygonstart;   // polygoncount + 1 offsets into polygoncorners
    GLuint* polygoncorners; // 3 per triangle of those faces

    // Whether kroReverseWinding has turned every triangle (and so every face) around an odd number of times.
    bool reversed;

    // "l" polylines: line i has corners linestart[i] to linestart[i + 1] - 1, each a vertex and a texture
    // coordinate (0 when the corner gives none). "p" statements likewise, one vertex per point.
    GLuint linecount;
    GLuint* linestart;   // linecount + 1 entries, or null
    GLuint* linecorners; // 2 per corner
    GLuint pointcount;
    GLuint* pointstart; // pointcount + 1 entries, or null
    GLuint* points;     // 1 per point

    // Vertex colours (v x y z r g b) and weights (v x y z w), each vertexcount + 1 entries or null when
    // no vertex gives one; a vertex whose line gives none holds 1, 1, 1 and 1.
    GLfloat* colors;  // 3 floats each
    GLfloat* weights; // 1 float each

    // Names as written, trimmed; entry 0 of each is null (no statement yet). A group set is the names of
    // one "g" statement joined by single blanks; a face belongs to each of its names.
    GLuint objectcount;
    char** objects; // objectcount + 1 entries
    GLuint groupsetcount;
    char** groupsets; // groupsetcount + 1 entries

    GLuint stretchcount;
    _KROstretch* stretches;

    // Every "mtllib" name in file order, and the whole text of each library (null where it could not be
    // read); per material, the statements of its library block after "newmtl" as written (null for
    // entry 0 and for a name no library defines).
    GLuint librarycount;
    char** libraries;
    char** librarytexts;
    GLuint materialtextcount; // the model's materialcount when the texts were read
    char** materialtexts;     // materialtextcount entries, or null

    GLuint noticecount;
    _KROnotice* notices;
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

// Reads everything the OBJ file at `file` says about geometry and grouping, as the model named `path`
// (as kroReadOBJNamed names it), with its material libraries: see _KROfull. Returns null when the file
// cannot be read or is refused, with the reason in error ("PATH:LINE: ..." for the file's text, "PATH:
// <the system's reason>" for the system's refusal) and nothing printed. A library that cannot be read, a
// material that no library defines and a statement it does not keep are notices of the model, not
// refusals. The caller owns the model.
// Needs: file, path, error with room for size characters, size > 0.
_KROmodel* kroReadOBJFull(const char* file, const char* path, char* error, size_t size);

// The corners of face `face` of a fully read model as its triangles give them now: three indices each
// (vertex, texture coordinate, normal; 0 for a kind the triangles do not carry), in the face's order
// (reversed after kroReverseWinding), for at most capacity corners. Returns the face's corner count;
// *whole is false when its triangles give one corner two different values, which an operation can do
// (the face can then be written only as its triangles).
// Needs: model, model->full, face < model->full->facecount, corners with room for 3 x capacity, whole.
GLuint kroFaceCorners(_KROmodel* model, GLuint face, GLuint* corners, GLuint capacity, bool* whole);

// How many threads kroReadOBJ, kroUnitize, kroDimensions, kroFacetNormals and kroVertexNormals may use
// from now on: 1 works on the caller's thread alone, 0 (the default) as many as the cores the process may
// run on; a file of less than a few MB reads on one thread. The model is the same, byte for byte, with any
// count; each call still returns only when its work is whole, with no thread left running.
// Needs: count >= 0.
void kroSetThreads(int count);

// Releases the model and everything it owns, its full reading's record included.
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
// Replaces model->normals and sets every triangle's normalidx. Works in 4 bytes a vertex beside the
// model, or, where the faces come in no order, in 16 bytes a corner and 32 a vertex, released on return.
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
