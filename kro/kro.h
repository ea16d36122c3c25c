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
//   (each stretch below names its group). The first material met with a group set names the group as
//   the set does ("default" before the first "g"); each further one "SET:MATERIAL"; a name some other
//   group has taken already gets ":2", ":3" ... until it is free. "default" is made first, so that it
//   ends the list;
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

    // Every "mtllib" name in file order (a name named again is not listed again), and the whole text of
    // each library (null where it could not be read); per material, the statements of its library block
    // after "newmtl" as written (null for entry 0 and for a name no library defines).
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

// The two readings. kroReadOBJ reads a file as the tutors' programs always have, misreadings and all (the
// first letter of a keyword decides, a number runs on past its line, an index wraps, a face is a fan, one
// material per group), and ends the program on a file it cannot read: use it to draw a model as the
// tutors do. kroReadOBJFull reads every statement by its whole keyword, line by line, and keeps what the
// file says; it refuses what it cannot read exactly, with the file and the line, and returns to the
// caller: use it in tools and programs that must keep a model whole, or tell a user what is wrong with a
// file. The model it gives works with every operation, kroDraw and the writers as kroReadOBJ's does.
//
// Reads everything the OBJ file at `file` says about geometry and grouping, as the model named `path`
// (as kroReadOBJNamed names it), with its material libraries: see _KROfull. Returns null when the file
// cannot be read or is refused, with the reason in error ("PATH:LINE: ..." for the file's text, "PATH:
// <the system's reason>" for the system's refusal) and nothing printed. A library that cannot be read, a
// material that no library defines and a statement it does not keep are notices of the model, not
// refusals. The caller owns the model.
// How it reads:
// - A statement is a line and every line that a backslash ending the line before joins to it (a comment
//   line joins nothing); a word that begins with "#" begins a comment, to the end of the statement.
//   Line ends may be CRLF; blanks may be tabs; a mark of UTF-8 at the file's start is passed over.
// - "v" takes 3 numbers, 4 (a weight), 6 (a colour) or 7 (a colour and an alpha, which is not kept);
//   "vt" 1 to 3 (w is not kept); "vn" exactly 3. A number is a word that the readers' scanner and
//   strtof both take whole.
// - "f" takes at least 3 corners, "l" at least 2, "p" at least 1; a corner is "v", "v/vt", "v/vt/vn" or
//   "v//vn" ("l" takes no normal, "p" only vertices), forms mixed as written. An index counts from 1, or
//   back from the items before its line when negative; one that is 0, does not fit in 32 bits or names
//   no item of the file is refused.
// - "o" alone ends the object, "g" alone is the group "default", "usemtl" alone the default material;
//   "s" takes "off" or a number. "mtllib" names any number of libraries, each read once, relative names
//   from the model's folder.
// - A face of more than 4096 corners whose fan does not cover it keeps its fan, with a notice.
// - A file with bytes no text holds, or with more than 64 different unknown statements, is refused as
//   no OBJ file, once.
// Needs: file, path, error with room for size characters, size > 0.
_KROmodel* kroReadOBJFull(const char* file, const char* path, char* error, size_t size);

// The corners of face `face` of a fully read model as its triangles give them now: three indices each
// (vertex, texture coordinate, normal; 0 for a kind the triangles do not carry), in the face's order
// (after kroReverseWinding its first corner, then the others backwards, so that the fan of the corners
// is the fan of the reversed triangles), for at most capacity corners. Returns the face's corner count;
// *whole is false when its triangles give one corner two different values, which an operation can do
// (the face can then be written only as its triangles). Two texture coordinates or normals of the same
// bits are one value whatever their numbers; the corner then has the first triangle's number.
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
// KRO_MATERIAL, its material's "usemtl" line after it (none for a table of the default material alone
// with a "mtllib" line, which leaves every group the default). Each triangle's corners carry the texture
// coordinates and normals that all three have. mtllib, when not null, is the name in the "mtllib" line;
// no material library is written. The text is formatted on as many threads as kroSetThreads allows,
// the same bytes for any count. Returns 0, or the errno of the write that failed (ENOMEM when memory
// ran out); fd is left open.
// A fully read model is written as its file gave it instead of group by group: its "v" lines with the
// colours or the weights the record holds (where it holds both, a vertex of white colour and a weight
// other than 1 with its weight, every other with its colour), then stretch by stretch its faces, lines
// and points, after the "o", "g", "usemtl" (with KRO_MATERIAL) and "s" statements that change where
// the stretch begins. Each face goes out with its corners as kroFaceCorners gives them, each corner
// with the texture coordinate and normal it has of those written; a face that is not whole in what is
// written, or every face with KRO_TRIANGLES, goes out as its triangles.
// Needs: model, fd >= 0.
int kroWriteOBJExact(_KROmodel* model, int fd, GLuint mode, const char* mtllib);

// ---- Text as the readers take it --------------------------------------------------------------------------
// The name that a "mtllib", "usemtl" or "newmtl" statement takes from the rest of its line, from p up to
// end, as the readers take it: of its first two words the second replaces the first, and a line without
// a word is itself the name; at most 127 characters, up to a NUL byte. Returns where the next line
// begins. For tools that follow a file the way the readers read it.
// Needs: p <= end, name with room for 128 characters.
const char* kroScanName(const char* p, const char* end, char* name);

// ---- Following a file as the reader reads it -------------------------------------------------------------
// For tools that follow a file the way the readers read it: kroTraceOBJ reads an OBJ text as kroReadOBJ
// reads it, in its two passes on one thread (the first counts the items and triangles, makes the groups
// and reads the material library; the second fills the arrays), and tells a visitor of every statement
// either pass meets, in file order, with what the reader took from it. The passes meet the same
// statements except after the numbers of an item: the first drops the rest of the item's line, the
// second reads on from where the numbers end, past line ends when they run on.

// What the reader makes of a statement, by the first letter of its keyword (and, after "v", the second).
enum
{
    KRO_STATEMENT_PASSED,    // the rest of its line dropped: no statement begins with the keyword
    KRO_STATEMENT_VERTEX,    // "v"
    KRO_STATEMENT_NORMAL,    // a "v" word whose second letter is "n"
    KRO_STATEMENT_TEXCOORD,  // a "v" word whose second letter is "t"
    KRO_STATEMENT_LIBRARY,   // "m": a material library, read by the first pass alone
    KRO_STATEMENT_SELECTION, // "u": a material for the current group, taken by the second pass alone
    KRO_STATEMENT_GROUP,     // "g"
    KRO_STATEMENT_FACE,      // "f"
    KRO_STATEMENT_MATERIAL   // "n" in a material library: a material's name
};

// Which of the reader's passes meet a statement.
#define KRO_PASS_COUNT 1
#define KRO_PASS_FILL 2

// One statement. Text pointers point into the text being read (a material's into its library's text)
// and, like the names, hold only while the visitor runs.
struct _KROstatement
{
    int kind;
    int passes;        // KRO_PASS_COUNT, KRO_PASS_FILL or both (a material: its library's second pass)
    const char* file;  // the model's path; for a material, its library's file as the reader opened it
    size_t line;       // of at, counting "\n" from 1
    const char* at;    // the keyword's first character
    const char* rest;  // where the keyword ends: the reader keeps at most 127 characters of it
    const char* stop;  // where the reader leaves the statement; null for one the second pass does not meet
    char keyword[128]; // as the reader keeps it: up to a NUL byte, at most 127 characters

    // "v", "vn" and "vt", as the second pass reads them: a number that cannot be read ends the statement
    // where its read stopped, and it and those after it keep the values they had (0 in a new slot).
    GLuint item;               // its slot among the items of its kind, from 1; 0 where the first pass counted none
    int numbers;               // the numbers its kind takes: 3, or 2 for a texture coordinate
    int read;                  // how many the reader read
    const char* numberat[3];   // where each read began (blanks skipped), for the read ones and the failed one
    const char* numberstop[3]; // where it ended
    GLfloat values[3];         // what the item holds after it

    // "mtllib", "usemtl", "g" and a library's "newmtl", as the second pass takes them (a library's
    // name as the first would: only it reads libraries).
    const char* name; // the name the reader takes
    const char* path; // "mtllib": the file the reader looks for, in the folder of the model's path
    GLuint material;  // "usemtl": the entry it selects (0 where no material has the name); "newmtl": its
                      // entry, 0 where the first pass counted no room for it (it is then not kept)
    bool found;       // "usemtl": a material has the name; "g": the first pass made the group

    // "f": a fan over its corners.
    int form;       // as the first corner decides it: 1 "v", 2 "v/vt", 3 "v/vt/vn", 4 "v//vn"
    GLuint corners; // the corners the reader takes: the fan has two triangles fewer
};

// One corner of a face as the second pass reads it.
struct _KROtracecorner
{
    const char* at;                  // where its read began, blanks skipped
    const char* stop;                // where the read ended
    const char* next;                // where the reader reads on: stop, except after the first corner, read as a word
    int yielded;                     // numbers the read gave; those it did not give keep the ones of the corner before
    int index[3];                    // the vertex, texture-coordinate and normal numbers as read (as "%d" stores them)
    GLuint vertex, texcoord, normal; // what they resolve to; 0 for what the form does not carry
};

// The visitor: statement() for every statement (a face's after its corners), corner() for every corner
// of a face, the k-th from 0 (when not null), both with data.
struct _KROtrace
{
    void (*statement)(void* data, const _KROstatement* statement);
    void (*corner)(void* data, const _KROstatement* face, GLuint k, const _KROtracecorner* corner);
    void* data;
};

// Reads the OBJ text [text, text + size) as kroReadOBJNamed reads the model named `path` (its material
// library looked for in the folder of path), telling trace of each statement. A library's material names
// come as the first pass reads it, before the statements of the file; the rest in file order. Returns
// the model kroReadOBJ would return, or null where it would end the program, with its message in error
// as "PATH:LINE: <the reader's message>"; it prints nothing, and running short of memory ends the
// program as kroReadOBJ does. The caller owns the model; the text stays the caller's.
// Needs: text or size 0, path, trace, trace->statement, error with room for errorsize characters, errorsize > 0.
_KROmodel* kroTraceOBJ(const char* text, size_t size, const char* path, const _KROtrace* trace, char* error, size_t errorsize);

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
// A fully read model's lines (a line strip each) and points follow its triangles, each in its stretch's
// material; with KRO_VERTEXCOLOR and the record's colours, every vertex is sent with its colour, which
// under lighting stands for the ambient and diffuse colour (the colour-material setting, the current
// colour and the material are as before once the model is drawn).
// Needs: model, model->vertices.
void kroDraw(_KROmodel* model, GLuint mode);

// Records kroDraw into a new display list and returns its name; the caller owns the list.
GLuint kroList(_KROmodel* model, GLuint mode);

// ---- Images ---------------------------------------------------------------------------------------------
// Reads a raw (P6) PPM file: width x height pixels of three bytes, first row first. Returns null with a
// message on standard error when the file cannot be opened or read; width and height are written only on
// success. The caller frees the buffer.
GLubyte* kroReadPPM(const char* path, int* width, int* height);
