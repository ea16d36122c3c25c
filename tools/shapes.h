// The sample models' building blocks: vector maths in double, the model being built, and the primitives
// that fill it (grids of points closed into pieces, and the shapes made from them).
//
// A model is a set of closed pieces: every piece owns its vertices, and every triangle belongs to one
// named group drawn with one material. Vertex and material numbers count from 0 here; finishing adds the
// file's 1 and its default material. Tables of numbers are flat arrays of pairs, passed with their full
// element count (std::size of the array).
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// ---- Vectors --------------------------------------------------------------------------------------------
struct V3
{
    double x, y, z;
};

V3 v3(double x, double y, double z);
V3 add(V3 a, V3 b);
V3 sub(V3 a, V3 b);
V3 mul(V3 a, double s);
double dot(V3 a, V3 b);
V3 cross(V3 a, V3 b);
double len(V3 a);
// The unit vector along a; a zero vector stays zero.
V3 unit(V3 a);
V3 lerp(V3 a, V3 b, double t);
// Rotation of p about a unit axis through the origin by deg degrees (right-handed).
V3 rot(V3 p, V3 axis, double deg);

const V3 XAXIS = {1, 0, 0};
const V3 YAXIS = {0, 1, 0};
const V3 ZAXIS = {0, 0, 1};

double clamp01(double t);
// Hermite step from 0 at e0 to 1 at e1.
double smooth(double e0, double e1, double x);
// Signed power: keeps the sign, raises the magnitude; the superellipse's building block.
double spow(double v, double e);
// A value from a table of (x, value) pairs in falling x, eased between entries; count is the number of
// doubles in the table.
double lookup(const double* table, size_t count, double x);

// ---- The model being built ------------------------------------------------------------------------------
struct Material
{
    std::string name;
    double ka[3], kd[3], ks[3];
    double shininess; // 0 to 128, as OpenGL takes it
};

struct Group
{
    std::string name;
    int material; // index into the builder's materials; the written table puts "default" in front
};

// A closed piece: its vertices and triangles are consecutive runs of the builder's arrays.
struct Piece
{
    int firstvertex, firsttriangle, trianglecount;
};

struct Builder
{
    std::vector<V3> vertices;
    std::vector<int> corners; // three 0-based vertex numbers per triangle
    std::vector<int> trianglegroup;
    std::vector<Group> groups;
    std::vector<Material> materials;
    std::vector<Piece> pieces;
};

// A material given by its diffuse colour: the ambient colour is a dimmer copy of it (by the factor
// `ambient`), the highlight its own.
struct Paint
{
    const char* name;
    V3 kd;
    double ambient;
    V3 ks;
    double shininess;
};

// Adds the paints as materials, in table order: paint i becomes material i of a fresh builder.
void palette(Builder& model, const Paint* paints, size_t count);

// The group of that name, made with the given material the first time it is asked for.
int group(Builder& model, const char* name, int material);

// Where the next piece's vertices start: the handle that the placing operations below take.
int mark(Builder& model);

// The placing operations move every vertex built since `from`.
void turn(Builder& model, int from, V3 axis, double deg);
void shift(Builder& model, int from, V3 d);
void stretch(Builder& model, int from, V3 s);
// Local x becomes dir, local y the part of up square to dir, local z their cross product, the origin pos.
void place(Builder& model, int from, V3 dir, V3 up, V3 pos);
// Turns local +y onto dir, then moves the origin to pos.
void aim(Builder& model, int from, V3 dir, V3 pos);

void triangle(Builder& model, int a, int b, int c, int g);

// ---- Grids: rows of points joined into a closed piece ---------------------------------------------------
// Row 0 and the last row each end in a pole (the row is one point), a flat fan around the row's centre,
// or, for a torus, the rows wrap round. Columns always wrap. A tag per point lets one piece be split
// between two groups: a triangle whose corners' tags all lie above the threshold goes to the first.
enum
{
    POLE,
    FAN,
    WRAP
};

struct Grid
{
    std::vector<V3> p;
    std::vector<double> tag;
    int rows, cols;
    int cap0, cap1;
};

Grid grid(int rows, int cols, int cap0, int cap1);
V3& at(Grid& g, int r, int c);
// Adds the grid to the model as one closed piece in group groupa, or split between groupa and groupb.
void addgrid(Builder& model, Grid& g, int groupa, int groupb = -1, double threshold = 0.0);

// ---- Grid makers ----------------------------------------------------------------------------------------
// A unit sphere from the pole (0, 1, 0) down to (0, -1, 0); the tag is the height.
Grid sphere(int rows, int cols);
// A superellipsoid with semi-axes size: e1 shapes the rows, e2 the columns; 1 is round, towards 0 boxy
// with rounded edges.
Grid superellipsoid(int rows, int cols, V3 size, double e1, double e2);
// A solid of revolution about the y axis through the profile's (radius, height) pairs, listed from the
// bottom up; count is the number of doubles. An end at radius 0 is a pole, any other end a flat cap.
Grid lathe(const double* profile, size_t count, int cols);
// A torus about the y axis: ring radius R, a cross-section superellipse of half-width a (along the axis)
// and half-height b (radial) with exponent e.
Grid torus(double R, double a, double b, double e, int rows, int cols);
// A tube swept along a path: row i is an ellipse of half-axes rx[i] (along the side vector) and ry[i]
// (along the up vector) around path[i], square-ish for exponent e below 1. The up vector of each row is
// the hint made square to the path. An end of zero size is a pole, any other end a flat cap. The tag is
// the height in the up direction, from -1 to 1.
Grid tube(const std::vector<V3>& path, const std::vector<double>& rx, const std::vector<double>& ry, V3 uphint, int cols,
          double e = 1.0);

// ---- Shapes ---------------------------------------------------------------------------------------------
// An ellipsoid of semi-axes size at centre, turned deg degrees about axis.
void ellipsoid(Builder& model, V3 centre, V3 size, int rows, int cols, int g, V3 axis = YAXIS, double deg = 0.0);
// A round tube through the points with one radius, tapering to a point at each end over `taper` of the
// rows (0 keeps flat caps).
void rod(Builder& model, const std::vector<V3>& path, double radius, int taper, int cols, int g);
// Points along a quadratic curve from a through control point b to c.
std::vector<V3> curve(V3 a, V3 b, V3 c, int n);
// A thin blade from the origin along +x, its face up +y and its width along z: a flattened sphere whose
// poles are the blade's ends. `point` sharpens the ends (0 round), `cup` lifts the edges, `droop` bends
// the blade down towards its tip.
void blade(Builder& model, double length, double width, double thick, double point, double cup, double droop, int rows,
           int cols, int g);
// A flying surface: root and tip are chord lines given by their leading edge and chord length; the
// section is a thin symmetric airfoil of thickness ratio t, in the plane square to `normal`, along which
// its thickness lies. Rows run from root to tip, which is closed by a fan.
void wing(Builder& model, V3 rootlead, double rootchord, V3 tiplead, double tipchord, V3 back, V3 normal, double t,
          int rows, int cols, int g);
