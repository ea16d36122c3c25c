// genmodels: builds the seven sample models of data/ from geometric primitives and writes each one, with
// its material library, through kroWriteOBJ into the folder named on the command line.
//
//     genmodels DIR
//
// Everything here is computed, nothing is random, so every run writes the same bytes; the tests regenerate
// the files and compare them with data/ to keep the two from drifting apart.
//
// Each model is a set of closed pieces (spheres, lathes, swept tubes, lofts, thin lenses): every piece owns
// its vertices, its winding is settled from its signed volume once it sits in place, and every triangle
// belongs to one named group drawn with one material.
#include "kro/kro.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// ---- Vectors --------------------------------------------------------------------------------------------
struct V3
{
    double x, y, z;
};

static V3 v3(double x, double y, double z)
{
    V3 v = {x, y, z};
    return v;
}

static V3 add(V3 a, V3 b)
{
    return v3(a.x + b.x, a.y + b.y, a.z + b.z);
}

static V3 sub(V3 a, V3 b)
{
    return v3(a.x - b.x, a.y - b.y, a.z - b.z);
}

static V3 mul(V3 a, double s)
{
    return v3(a.x * s, a.y * s, a.z * s);
}

static double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static V3 cross(V3 a, V3 b)
{
    return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

static double len(V3 a)
{
    return sqrt(dot(a, a));
}

static V3 unit(V3 a)
{
    double l = len(a);
    return l > 0.0 ? mul(a, 1.0 / l) : a;
}

static V3 lerp(V3 a, V3 b, double t)
{
    return add(a, mul(sub(b, a), t));
}

// Rotation of p about a unit axis through the origin by deg degrees (right-handed).
static V3 rot(V3 p, V3 axis, double deg)
{
    double a = deg * M_PI / 180.0;
    double c = cos(a), s = sin(a);
    return add(add(mul(p, c), mul(cross(axis, p), s)), mul(axis, dot(axis, p) * (1.0 - c)));
}

static const V3 XAXIS = {1, 0, 0};
static const V3 YAXIS = {0, 1, 0};
static const V3 ZAXIS = {0, 0, 1};

static double clamp01(double t)
{
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

static double smooth(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Signed power: keeps the sign, raises the magnitude; the superellipse's building block.
static double spow(double v, double e)
{
    return v < 0.0 ? -pow(-v, e) : pow(v, e);
}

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

static Builder build;

static void begin()
{
    build = Builder();
}

static int material(const char* name, V3 ka, V3 kd, V3 ks, double shininess)
{
    Material m;
    m.name = name;
    m.ka[0] = ka.x, m.ka[1] = ka.y, m.ka[2] = ka.z;
    m.kd[0] = kd.x, m.kd[1] = kd.y, m.kd[2] = kd.z;
    m.ks[0] = ks.x, m.ks[1] = ks.y, m.ks[2] = ks.z;
    m.shininess = shininess;
    build.materials.push_back(m);
    return (int)build.materials.size() - 1;
}

// The group of that name, made with the given material the first time it is asked for.
static int group(const char* name, int mat)
{
    for (size_t i = 0; i < build.groups.size(); i++)
        if (build.groups[i].name == name)
            return (int)i;
    Group g;
    g.name = name;
    g.material = mat;
    build.groups.push_back(g);
    return (int)build.groups.size() - 1;
}

// Where the next piece's vertices start: the handle that the placing operations below take.
static int mark()
{
    return (int)build.vertices.size();
}

static void turn(int from, V3 axis, double deg)
{
    for (size_t i = from; i < build.vertices.size(); i++)
        build.vertices[i] = rot(build.vertices[i], unit(axis), deg);
}

static void shift(int from, V3 d)
{
    for (size_t i = from; i < build.vertices.size(); i++)
        build.vertices[i] = add(build.vertices[i], d);
}

static void stretch(int from, V3 s)
{
    for (size_t i = from; i < build.vertices.size(); i++)
    {
        V3 p = build.vertices[i];
        build.vertices[i] = v3(p.x * s.x, p.y * s.y, p.z * s.z);
    }
}

static void triangle(int a, int b, int c, int g)
{
    build.corners.push_back(a);
    build.corners.push_back(b);
    build.corners.push_back(c);
    build.trianglegroup.push_back(g);
}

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

static Grid grid(int rows, int cols, int cap0, int cap1)
{
    Grid g;
    g.rows = rows;
    g.cols = cols;
    g.cap0 = cap0;
    g.cap1 = cap1;
    g.p.assign(rows * cols, v3(0, 0, 0));
    g.tag.assign(rows * cols, 0.0);
    return g;
}

static V3& at(Grid& g, int r, int c)
{
    return g.p[r * g.cols + c];
}

static int pickgroup(const std::vector<double>& vtag, int base, int groupa, int groupb, double threshold, int a,
                     int b, int c)
{
    if (groupb < 0)
        return groupa;
    // The lowest corner decides, so that both halves of a grid quad always go the same way.
    double t = fmin(vtag[a - base], fmin(vtag[b - base], vtag[c - base]));
    return t > threshold ? groupa : groupb;
}

static void addgrid(Grid& g, int groupa, int groupb = -1, double threshold = 0.0)
{
    Piece piece;
    piece.firstvertex = mark();
    piece.firsttriangle = (int)build.trianglegroup.size();

    // Vertex number of every grid point: a pole row shares one vertex.
    std::vector<int> index(g.rows * g.cols);
    std::vector<double> vtag;
    for (int r = 0; r < g.rows; r++)
    {
        bool pole = (r == 0 && g.cap0 == POLE) || (r == g.rows - 1 && g.cap1 == POLE);
        for (int c = 0; c < g.cols; c++)
        {
            if (pole && c > 0)
            {
                index[r * g.cols + c] = index[r * g.cols];
                continue;
            }
            index[r * g.cols + c] = (int)build.vertices.size();
            build.vertices.push_back(g.p[r * g.cols + c]);
            vtag.push_back(g.tag[r * g.cols + c]);
        }
    }

    int base = piece.firstvertex;

    int rowpairs = g.cap0 == WRAP ? g.rows : g.rows - 1;
    for (int r = 0; r < rowpairs; r++)
    {
        int r1 = (r + 1) % g.rows;
        for (int c = 0; c < g.cols; c++)
        {
            int c1 = (c + 1) % g.cols;
            int a = index[r * g.cols + c], b = index[r * g.cols + c1];
            int cc = index[r1 * g.cols + c1], d = index[r1 * g.cols + c];
            if (a != b)
                triangle(a, b, cc, pickgroup(vtag, base, groupa, groupb, threshold, a, b, cc));
            if (cc != d)
                triangle(a, cc, d, pickgroup(vtag, base, groupa, groupb, threshold, a, cc, d));
        }
    }

    // Fan caps around the centroid of their row; the winding follows the neighbouring quads.
    for (int end = 0; end < 2; end++)
    {
        int cap = end == 0 ? g.cap0 : g.cap1;
        if (cap != FAN)
            continue;
        int r = end == 0 ? 0 : g.rows - 1;
        V3 centre = v3(0, 0, 0);
        double t = 0.0;
        for (int c = 0; c < g.cols; c++)
        {
            centre = add(centre, g.p[r * g.cols + c]);
            t += g.tag[r * g.cols + c];
        }
        int k = (int)build.vertices.size();
        build.vertices.push_back(mul(centre, 1.0 / g.cols));
        vtag.push_back(t / g.cols);
        for (int c = 0; c < g.cols; c++)
        {
            int a = index[r * g.cols + c], b = index[r * g.cols + (c + 1) % g.cols];
            if (end == 0)
                triangle(k, b, a, pickgroup(vtag, base, groupa, groupb, threshold, k, b, a));
            else
                triangle(k, a, b, pickgroup(vtag, base, groupa, groupb, threshold, k, a, b));
        }
    }

    piece.trianglecount = (int)build.trianglegroup.size() - piece.firsttriangle;
    build.pieces.push_back(piece);
}

// ---- Grid makers ----------------------------------------------------------------------------------------
// A unit sphere from the pole (0, 1, 0) down to (0, -1, 0); the tag is the height.
static Grid sphere(int rows, int cols)
{
    Grid g = grid(rows, cols, POLE, POLE);
    for (int r = 0; r < rows; r++)
    {
        double th = M_PI * r / (rows - 1);
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            at(g, r, c) = v3(sin(th) * cos(ph), cos(th), -sin(th) * sin(ph));
            g.tag[r * cols + c] = cos(th);
        }
    }
    return g;
}

// A superellipsoid with semi-axes a (x), b (y), c (z): e1 shapes the rows, e2 the columns; 1 is round,
// towards 0 boxy with rounded edges.
static Grid superellipsoid(int rows, int cols, V3 size, double e1, double e2)
{
    Grid g = grid(rows, cols, POLE, POLE);
    for (int r = 0; r < rows; r++)
    {
        double be = M_PI / 2.0 - M_PI * r / (rows - 1);
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            double cb = spow(cos(be), e1), sb = spow(sin(be), e1);
            at(g, r, c) = v3(size.x * cb * spow(cos(ph), e2), size.y * sb, -size.z * cb * spow(sin(ph), e2));
            g.tag[r * cols + c] = sb;
        }
    }
    return g;
}

// A solid of revolution about the y axis through the profile points (radius, height), listed from the
// bottom up; an end at radius 0 is a pole, any other end a flat cap.
static Grid lathe(const double* profile, int n, int cols)
{
    Grid g = grid(n, cols, profile[0] == 0.0 ? POLE : FAN, profile[2 * (n - 1)] == 0.0 ? POLE : FAN);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            at(g, r, c) = v3(profile[2 * r] * cos(ph), profile[2 * r + 1], -profile[2 * r] * sin(ph));
            g.tag[r * cols + c] = profile[2 * r + 1];
        }
    return g;
}

// A torus about the y axis: ring radius R, a cross-section superellipse of half-width a (along the axis)
// and half-height b (radial) with exponent e.
static Grid torus(double R, double a, double b, double e, int rows, int cols)
{
    Grid g = grid(rows, cols, WRAP, WRAP);
    for (int r = 0; r < rows; r++)
    {
        double ps = 2.0 * M_PI * r / rows;
        double rr = R + b * spow(cos(ps), e), y = a * spow(sin(ps), e);
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            at(g, r, c) = v3(rr * cos(ph), y, -rr * sin(ph));
        }
    }
    return g;
}

// A tube swept along a path: row i is an ellipse of half-axes rx[i] (along the side vector) and ry[i]
// (along the up vector) around path[i], square-ish for exponent e below 1. The up vector of each row is
// the hint made square to the path. An end of zero size is a pole, any other end a flat cap. The tag is
// the height in the up direction, from -1 to 1.
static Grid tube(const std::vector<V3>& path, const std::vector<double>& rx, const std::vector<double>& ry,
                 V3 uphint, int cols, double e = 1.0)
{
    int n = (int)path.size();
    Grid g = grid(n, cols, rx[0] == 0.0 ? POLE : FAN, rx[n - 1] == 0.0 ? POLE : FAN);
    for (int i = 0; i < n; i++)
    {
        V3 t = unit(sub(path[i < n - 1 ? i + 1 : i], path[i > 0 ? i - 1 : i]));
        V3 up = unit(sub(uphint, mul(t, dot(uphint, t))));
        V3 side = cross(t, up);
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            double cx = spow(cos(ph), e), cy = spow(sin(ph), e);
            at(g, i, c) = add(path[i], add(mul(side, rx[i] * cx), mul(up, ry[i] * cy)));
            g.tag[i * cols + c] = cy;
        }
    }
    return g;
}

// ---- Finishing and writing ------------------------------------------------------------------------------
static void die(const char* model, const char* what)
{
    fprintf(stderr, "genmodels: %s: %s\n", model, what);
    exit(1);
}

static char* copy(const std::string& s)
{
    char* c = (char*)malloc(s.size() + 1);
    memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// The file keeps six decimals; round here so that the checks below judge the geometry that is written.
static void quantize()
{
    for (size_t i = 0; i < build.vertices.size(); i++)
    {
        V3& p = build.vertices[i];
        p = v3(round(p.x * 1e6) / 1e6, round(p.y * 1e6) / 1e6, round(p.z * 1e6) / 1e6);
    }
}

static V3 corner(int t, int k)
{
    return build.vertices[build.corners[3 * t + k]];
}

// Outward winding: a closed piece wound counter-clockwise seen from outside encloses a positive volume.
static void orient(const char* name)
{
    for (size_t i = 0; i < build.pieces.size(); i++)
    {
        Piece& piece = build.pieces[i];
        double volume = 0.0;
        V3 o = build.vertices[piece.firstvertex];
        for (int t = piece.firsttriangle; t < piece.firsttriangle + piece.trianglecount; t++)
            volume += dot(sub(corner(t, 0), o), cross(sub(corner(t, 1), o), sub(corner(t, 2), o)));
        if (fabs(volume) < 1e-12)
            die(name, "a piece encloses no volume");
        if (volume < 0.0)
            for (int t = piece.firsttriangle; t < piece.firsttriangle + piece.trianglecount; t++)
            {
                int swap = build.corners[3 * t + 1];
                build.corners[3 * t + 1] = build.corners[3 * t + 2];
                build.corners[3 * t + 2] = swap;
            }
    }
}

// Refuses a model that breaks the rules the sample files promise: closed pieces, no sliver, no vertex
// left over, a triangle count the programs handle with ease.
static void check(const char* name)
{
    int n = (int)build.trianglegroup.size();
    if (n < 1000 || n > 40000)
    {
        fprintf(stderr, "genmodels: %s: %d triangles\n", name, n);
        exit(1);
    }

    V3 lo = build.vertices[0], hi = build.vertices[0];
    for (size_t i = 0; i < build.vertices.size(); i++)
    {
        V3 p = build.vertices[i];
        lo = v3(fmin(lo.x, p.x), fmin(lo.y, p.y), fmin(lo.z, p.z));
        hi = v3(fmax(hi.x, p.x), fmax(hi.y, p.y), fmax(hi.z, p.z));
    }
    double size = len(sub(hi, lo));
    if (fmax(fmax(fabs(lo.x), fabs(lo.y)), fmax(fmax(fabs(lo.z), fabs(hi.x)), fmax(fabs(hi.y), fabs(hi.z)))) > 8.0)
        die(name, "coordinates beyond 8 lose their sixth decimal");

    std::vector<int> used(build.vertices.size(), 0);
    for (int t = 0; t < n; t++)
    {
        double area = len(cross(sub(corner(t, 1), corner(t, 0)), sub(corner(t, 2), corner(t, 0)))) / 2.0;
        if (area < 1e-8 * size * size)
        {
            fprintf(stderr, "genmodels: %s: sliver triangle %d in group %s (area %g)\n", name, t,
                    build.groups[build.trianglegroup[t]].name.c_str(), area);
            exit(1);
        }
        for (int k = 0; k < 3; k++)
            used[build.corners[3 * t + k]]++;
    }
    for (size_t i = 0; i < used.size(); i++)
        if (!used[i])
            die(name, "a vertex that no triangle uses");

    // Every edge of a closed, consistently wound piece is walked once in each direction.
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < n; t++)
        for (int k = 0; k < 3; k++)
            edges[std::make_pair(build.corners[3 * t + k], build.corners[3 * t + (k + 1) % 3])]++;
    for (std::map<std::pair<int, int>, int>::iterator e = edges.begin(); e != edges.end(); ++e)
    {
        std::map<std::pair<int, int>, int>::iterator back = edges.find(std::make_pair(e->first.second, e->first.first));
        if (e->second != 1 || back == edges.end() || back->second != 1)
        {
            V3 p = build.vertices[e->first.first];
            fprintf(stderr, "genmodels: %s: open or doubled edge near %g %g %g\n", name, p.x, p.y, p.z);
            exit(1);
        }
    }
}

// Area-weighted vertex normals: the file carries them for readers that draw it as it is; the programs
// make their own with a crease angle.
static std::vector<V3> vertexnormals()
{
    std::vector<V3> normals(build.vertices.size(), v3(0, 0, 0));
    for (size_t t = 0; t < build.trianglegroup.size(); t++)
    {
        V3 n = cross(sub(corner(t, 1), corner(t, 0)), sub(corner(t, 2), corner(t, 0)));
        for (int k = 0; k < 3; k++)
            normals[build.corners[3 * t + k]] = add(normals[build.corners[3 * t + k]], n);
    }
    for (size_t i = 0; i < normals.size(); i++)
        normals[i] = unit(normals[i]);
    return normals;
}

// Hands the finished model to kroWriteOBJ as a model record assembled by hand: the groups in the order
// they were made, each with its own material, and the library written beside the OBJ file.
static void finish(const char* dir, const char* name)
{
    quantize();
    orient(name);
    check(name);
    std::vector<V3> normals = vertexnormals();

    std::string path = std::string(dir) + "/" + name + ".obj";
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = copy(path);
    model->mtllib = copy(std::string(name) + ".mtl");

    GLuint nv = (GLuint)build.vertices.size();
    model->vertexcount = nv;
    model->vertices = (GLfloat*)calloc(3 * (nv + 1), sizeof(GLfloat));
    model->normalcount = nv;
    model->normals = (GLfloat*)calloc(3 * (nv + 1), sizeof(GLfloat));
    for (GLuint i = 0; i < nv; i++)
    {
        V3 p = build.vertices[i], q = normals[i];
        GLfloat* v = &model->vertices[3 * (i + 1)];
        GLfloat* w = &model->normals[3 * (i + 1)];
        v[0] = (GLfloat)p.x, v[1] = (GLfloat)p.y, v[2] = (GLfloat)p.z;
        w[0] = (GLfloat)q.x, w[1] = (GLfloat)q.y, w[2] = (GLfloat)q.z;
    }

    GLuint nt = (GLuint)build.trianglegroup.size();
    model->trianglecount = nt;
    model->triangles = (_KROtriangle*)calloc(nt, sizeof(_KROtriangle));
    for (GLuint t = 0; t < nt; t++)
        for (int k = 0; k < 3; k++)
        {
            model->triangles[t].vertexidx[k] = (GLuint)build.corners[3 * t + k] + 1;
            model->triangles[t].normalidx[k] = (GLuint)build.corners[3 * t + k] + 1;
        }

    // Entry 0 is the default material with the reader's starting values; ours follow it.
    GLuint nm = (GLuint)build.materials.size() + 1;
    model->materialcount = nm;
    model->materials = (_KROmaterial*)calloc(nm, sizeof(_KROmaterial));
    for (GLuint i = 0; i < nm; i++)
    {
        _KROmaterial* m = &model->materials[i];
        if (i == 0)
        {
            GLfloat kd[4] = {0.8f, 0.8f, 0.8f, 1.0f}, ka[4] = {0.2f, 0.2f, 0.2f, 1.0f}, ks[4] = {0, 0, 0, 1};
            m->name = copy("default");
            memcpy(m->diffuse, kd, sizeof kd);
            memcpy(m->ambient, ka, sizeof ka);
            memcpy(m->specular, ks, sizeof ks);
            m->shininess = 65.0f;
            continue;
        }
        const Material& src = build.materials[i - 1];
        m->name = copy(src.name);
        for (int k = 0; k < 3; k++)
        {
            m->ambient[k] = (GLfloat)src.ka[k];
            m->diffuse[k] = (GLfloat)src.kd[k];
            m->specular[k] = (GLfloat)src.ks[k];
        }
        m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
        m->shininess = (GLfloat)src.shininess;
    }

    // The list runs head first, so the first group made goes in front: it is written first.
    model->groupcount = (GLuint)build.groups.size();
    for (int g = (int)build.groups.size() - 1; g >= 0; g--)
    {
        _KROgroup* group = (_KROgroup*)calloc(1, sizeof(_KROgroup));
        group->name = copy(build.groups[g].name);
        group->material = (GLuint)build.groups[g].material + 1;
        for (GLuint t = 0; t < nt; t++)
            if (build.trianglegroup[t] == g)
                group->trianglecount++;
        if (group->trianglecount == 0)
            die(name, "a group without triangles");
        group->triangleidx = (GLuint*)malloc(group->trianglecount * sizeof(GLuint));
        GLuint k = 0;
        for (GLuint t = 0; t < nt; t++)
            if (build.trianglegroup[t] == g)
                group->triangleidx[k++] = t;
        group->next = model->groups;
        model->groups = group;
    }

    kroWriteOBJ(model, path.c_str(), KRO_SMOOTH | KRO_MATERIAL);
    printf("%-12s %6u triangles %6u vertices %2u groups\n", name, nt, nv, model->groupcount);
    kroDelete(model);
}

// ---- Materials ------------------------------------------------------------------------------------------
// A material from its diffuse colour: the ambient colour a dimmer copy of it, the highlight its own.
static int paint(const char* name, V3 kd, double ambient, V3 ks, double shininess)
{
    return material(name, mul(kd, ambient), kd, ks, shininess);
}

// ---- soccerball -----------------------------------------------------------------------------------------
// A truncated icosahedron blown up onto a sphere: 12 pentagons and 20 hexagons, each panel cut into
// triangles and pushed out to the sphere, with a groove sunk along every seam so that the panels read as
// stitched patches even under one material.
struct Panel
{
    std::vector<int> corners; // numbers of the truncated solid's vertices, counter-clockwise from outside
    bool pentagon;
};

static V3 ballpoint(V3 q, const Panel& panel, const std::vector<V3>& solid, double radius)
{
    // Distance to the panel's outline, measured in the flat solid before it is blown up.
    double d = 1e9;
    int m = (int)panel.corners.size();
    for (int i = 0; i < m; i++)
    {
        V3 a = solid[panel.corners[i]], b = solid[panel.corners[(i + 1) % m]];
        V3 ab = sub(b, a);
        double t = clamp01(dot(sub(q, a), ab) / dot(ab, ab));
        d = fmin(d, len(sub(q, add(a, mul(ab, t)))));
    }
    double groove = 1.0 - smooth(0.0, 0.11, d);
    return mul(unit(q), radius * (1.0 - 0.03 * groove * groove * (3.0 - 2.0 * groove)));
}

static void soccerball(const char* dir)
{
    begin();
    int black = paint("pentagon", v3(0.06, 0.06, 0.07), 0.5, v3(0.55, 0.55, 0.6), 70.0);
    int white = paint("hexagon", v3(0.92, 0.92, 0.88), 0.3, v3(0.45, 0.45, 0.45), 40.0);
    int pentagons = group("pentagons", black);
    int hexagons = group("hexagons", white);

    // The icosahedron and its edges.
    const double phi = (1.0 + sqrt(5.0)) / 2.0;
    std::vector<V3> ico;
    for (int s1 = -1; s1 <= 1; s1 += 2)
        for (int s2 = -1; s2 <= 1; s2 += 2)
        {
            ico.push_back(v3(0, s1, s2 * phi));
            ico.push_back(v3(s1, s2 * phi, 0));
            ico.push_back(v3(s2 * phi, 0, s1));
        }
    int n = (int)ico.size();
    std::vector<std::vector<int>> near(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (i != j && fabs(len(sub(ico[i], ico[j])) - 2.0) < 1e-9)
                near[i].push_back(j);

    // Vertex (i, j) of the truncated solid lies a third of the way from icosahedron vertex i to j.
    std::map<std::pair<int, int>, int> cut;
    std::vector<V3> solid;
    for (int i = 0; i < n; i++)
        for (size_t k = 0; k < near[i].size(); k++)
        {
            int j = near[i][k];
            cut[std::make_pair(i, j)] = (int)solid.size();
            solid.push_back(lerp(ico[i], ico[j], 1.0 / 3.0));
        }

    std::vector<Panel> panels;
    for (int i = 0; i < n; i++)
    {
        // The pentagon round vertex i, its corners sorted by angle about the vertex's outward direction.
        V3 axis = unit(ico[i]);
        V3 e1 = unit(sub(ico[near[i][0]], mul(axis, dot(ico[near[i][0]], axis))));
        V3 e2 = cross(axis, e1);
        std::vector<std::pair<double, int>> round;
        for (size_t k = 0; k < near[i].size(); k++)
        {
            V3 p = ico[near[i][k]];
            round.push_back(std::make_pair(atan2(dot(p, e2), dot(p, e1)), cut[std::make_pair(i, near[i][k])]));
        }
        std::sort(round.begin(), round.end());
        Panel p;
        p.pentagon = true;
        for (size_t k = 0; k < round.size(); k++)
            p.corners.push_back(round[k].second);
        panels.push_back(p);
    }
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int c = b + 1; c < n; c++)
            {
                if (fabs(len(sub(ico[a], ico[b])) - 2.0) > 1e-9 || fabs(len(sub(ico[b], ico[c])) - 2.0) > 1e-9 ||
                    fabs(len(sub(ico[a], ico[c])) - 2.0) > 1e-9)
                    continue;
                int x = a, y = b, z = c;
                if (dot(cross(sub(ico[y], ico[x]), sub(ico[z], ico[x])), ico[x]) < 0.0)
                    std::swap(y, z);
                Panel p;
                p.pentagon = false;
                int ring[6][2] = {{x, y}, {y, x}, {y, z}, {z, y}, {z, x}, {x, z}};
                for (int k = 0; k < 6; k++)
                    p.corners.push_back(cut[std::make_pair(ring[k][0], ring[k][1])]);
                panels.push_back(p);
            }

    // Each panel is a fan of triangles from its centre, each cut into steps x steps smaller ones. Points
    // on a seam or a spoke are computed from their end points alone, so neighbours weld exactly.
    const int steps = 8;
    const double radius = len(solid[0]);
    int first = mark();
    std::map<std::vector<double>, int> weld;
    int firsttriangle = (int)build.trianglegroup.size();
    for (size_t pi = 0; pi < panels.size(); pi++)
    {
        const Panel& panel = panels[pi];
        int m = (int)panel.corners.size();
        V3 centre = v3(0, 0, 0);
        for (int i = 0; i < m; i++)
            centre = add(centre, mul(solid[panel.corners[i]], 1.0 / m));
        for (int f = 0; f < m; f++)
        {
            int ca = panel.corners[f], cb = panel.corners[(f + 1) % m];
            std::vector<int> id((steps + 1) * (steps + 1), -1);
            for (int i = 0; i <= steps; i++)
                for (int j = 0; i + j <= steps; j++)
                {
                    V3 q;
                    int lo = ca < cb ? ca : cb, hi = ca < cb ? cb : ca;
                    if (i + j == steps)
                        q = lerp(solid[lo], solid[hi], (double)(ca < cb ? j : i) / steps);
                    else if (j == 0)
                        q = lerp(centre, solid[ca], (double)i / steps);
                    else if (i == 0)
                        q = lerp(centre, solid[cb], (double)j / steps);
                    else
                        q = add(centre, add(mul(sub(solid[ca], centre), (double)i / steps), mul(sub(solid[cb], centre), (double)j / steps)));
                    std::vector<double> key = {q.x, q.y, q.z};
                    std::map<std::vector<double>, int>::iterator w = weld.find(key);
                    if (w == weld.end())
                    {
                        w = weld.insert(std::make_pair(key, (int)build.vertices.size())).first;
                        build.vertices.push_back(ballpoint(q, panel, solid, radius));
                    }
                    id[i * (steps + 1) + j] = w->second;
                }
            int g = panel.pentagon ? pentagons : hexagons;
            for (int i = 0; i < steps; i++)
                for (int j = 0; i + j < steps; j++)
                {
                    int a = id[i * (steps + 1) + j], b = id[(i + 1) * (steps + 1) + j], c = id[i * (steps + 1) + j + 1];
                    triangle(a, b, c, g);
                    if (i + j + 1 < steps)
                        triangle(b, id[(i + 1) * (steps + 1) + j + 1], c, g);
                }
        }
    }
    Piece piece = {first, firsttriangle, (int)build.trianglegroup.size() - firsttriangle};
    build.pieces.push_back(piece);

    // A pentagon faces the viewer, turned a little off square.
    turn(first, XAXIS, atan2(1.0, phi) * 180.0 / M_PI);
    turn(first, YAXIS, 18.0);
    turn(first, XAXIS, -12.0);
    finish(dir, "soccerball");
}

// ---- Small shape helpers --------------------------------------------------------------------------------
// An ellipsoid of semi-axes size at centre, turned deg degrees about axis.
static void ellipsoid(V3 centre, V3 size, int rows, int cols, int g, V3 axis = YAXIS, double deg = 0.0)
{
    int m = mark();
    Grid s = sphere(rows, cols);
    for (size_t i = 0; i < s.p.size(); i++)
        s.p[i] = v3(s.p[i].x * size.x, s.p[i].y * size.y, s.p[i].z * size.z);
    addgrid(s, g);
    turn(m, axis, deg);
    shift(m, centre);
}

// A round tube through the points with one radius, tapering to a point at each end over `taper` of the
// rows (0 keeps flat caps).
static void rod(const std::vector<V3>& path, double radius, int taper, int cols, int g)
{
    int n = (int)path.size();
    std::vector<double> r(n, radius);
    for (int i = 0; i < taper; i++)
    {
        double f = sqrt(sin(M_PI / 2.0 * i / taper));
        r[i] = r[n - 1 - i] = radius * f;
    }
    V3 d = unit(sub(path[n - 1], path[0]));
    V3 hint = fabs(d.y) < 0.9 ? YAXIS : XAXIS;
    Grid t = tube(path, r, r, hint, cols);
    addgrid(t, g);
}

// Points along a quadratic curve from a through control point b to c.
static std::vector<V3> curve(V3 a, V3 b, V3 c, int n)
{
    std::vector<V3> p;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / (n - 1);
        p.push_back(add(add(mul(a, (1 - t) * (1 - t)), mul(b, 2 * t * (1 - t))), mul(c, t * t)));
    }
    return p;
}

// ---- Leaves and petals ----------------------------------------------------------------------------------
// Moves the vertices built since from along local axes onto a frame: local x becomes dir, local y the
// part of up square to dir, local z their cross product, and the origin pos.
static void place(int from, V3 dir, V3 up, V3 pos)
{
    V3 x = unit(dir);
    V3 y = unit(sub(up, mul(x, dot(up, x))));
    V3 z = cross(x, y);
    for (size_t i = from; i < build.vertices.size(); i++)
    {
        V3 p = build.vertices[i];
        build.vertices[i] = add(pos, add(mul(x, p.x), add(mul(y, p.y), mul(z, p.z))));
    }
}

// Turns the vertices built since from so that local +y points along dir, then moves them to pos.
static void aim(int from, V3 dir, V3 pos)
{
    V3 d = unit(dir);
    V3 axis = cross(YAXIS, d);
    if (len(axis) > 1e-9)
        turn(from, axis, acos(fmax(-1.0, fmin(1.0, d.y))) * 180.0 / M_PI);
    shift(from, pos);
}

// A thin blade from the origin along +x, its face up +y and its width along z: a flattened sphere whose
// poles are the blade's ends. `point` sharpens the ends (0 round), `cup` lifts the edges, `droop` bends
// the blade down towards its tip.
static void blade(double length, double width, double thick, double point, double cup, double droop, int rows,
                  int cols, int g)
{
    Grid s = sphere(rows, cols);
    for (size_t i = 0; i < s.p.size(); i++)
    {
        V3 p = s.p[i];
        double u = (1.0 - p.y) / 2.0; // 0 at the base, 1 at the tip
        double taper = pow(sqrt(fmax(0.0, 1.0 - p.y * p.y)), point);
        double z = width / 2.0 * p.x * taper;
        double y = thick / 2.0 * p.z * taper + cup * (2.0 * z / width) * (2.0 * z / width) * width / 2.0 - droop * u * u * length;
        s.p[i] = v3(u * length, y, z);
    }
    addgrid(s, g);
}

// ---- fedorix --------------------------------------------------------------------------------------------
// Head and shoulders of a figure in a coat, wearing a fedora: an egg-shaped head with nose, ears, eyes,
// brows and mouth, a neck, a bust in a coat with shirt and tie, and the hat's crown, band and brim.
static double headwidth(double y)
{
    return 1.0 - 0.2 * pow(fmax(0.0, -y), 1.6);
}

// The front of the head at (x, y): where features sit.
static double headfront(double x, double y)
{
    double w = headwidth(y);
    double u = x / (0.78 * w), v = y / 1.05;
    return 0.88 * w * sqrt(fmax(0.0, 1.0 - u * u - v * v));
}

static void fedorix(const char* dir)
{
    begin();
    int skin = group("skin", paint("skin", v3(0.88, 0.66, 0.52), 0.35, v3(0.25, 0.2, 0.18), 12.0));
    int eyes = group("eyes", paint("eye", v3(0.04, 0.04, 0.06), 0.5, v3(0.8, 0.8, 0.8), 100.0));
    int brows = group("brows", paint("hair", v3(0.22, 0.13, 0.07), 0.4, v3(0.1, 0.1, 0.1), 8.0));
    int lips = group("lips", paint("lips", v3(0.68, 0.3, 0.3), 0.35, v3(0.3, 0.2, 0.2), 30.0));
    int hat = group("hat", paint("felt", v3(0.36, 0.28, 0.2), 0.4, v3(0.12, 0.1, 0.08), 10.0));
    int band = group("band", paint("band", v3(0.1, 0.06, 0.06), 0.5, v3(0.5, 0.45, 0.45), 60.0));
    int coat = group("coat", paint("coat", v3(0.16, 0.22, 0.38), 0.35, v3(0.2, 0.2, 0.25), 16.0));
    int shirt = group("shirt", paint("shirt", v3(0.94, 0.94, 0.92), 0.3, v3(0.3, 0.3, 0.3), 20.0));
    int tie = group("tie", paint("tie", v3(0.62, 0.06, 0.09), 0.35, v3(0.5, 0.4, 0.4), 50.0));

    // Head: a sphere narrowed towards the chin.
    Grid h = sphere(44, 56);
    for (size_t i = 0; i < h.p.size(); i++)
    {
        V3 p = h.p[i];
        double y = p.y * 1.05, w = headwidth(y);
        h.p[i] = v3(p.x * 0.78 * w, y, p.z * 0.88 * w);
    }
    addgrid(h, skin);

    ellipsoid(v3(0, -0.06, headfront(0, -0.06) - 0.06), v3(0.12, 0.26, 0.17), 20, 24, skin, XAXIS, -14.0);
    for (int s = -1; s <= 1; s += 2)
    {
        ellipsoid(v3(s * 0.76, 0.0, -0.05), v3(0.09, 0.25, 0.15), 16, 20, skin, YAXIS, s * 20.0);
        ellipsoid(v3(s * 0.28, 0.22, headfront(s * 0.28, 0.22) - 0.035), v3(0.085, 0.085, 0.06), 14, 18, eyes);
        std::vector<V3> brow;
        for (int i = 0; i < 9; i++)
        {
            double x = s * (0.14 + 0.3 * i / 8.0), y = 0.38 + 0.05 * sin(M_PI * i / 8.0);
            brow.push_back(v3(x, y, headfront(x, y) + 0.005));
        }
        rod(brow, 0.035, 2, 10, brows);
    }
    std::vector<V3> mouth;
    for (int i = 0; i < 11; i++)
    {
        double x = -0.24 + 0.48 * i / 10.0, y = -0.5 - 0.06 * sin(M_PI * i / 10.0);
        mouth.push_back(v3(x, y, headfront(x, y) - 0.005));
    }
    rod(mouth, 0.04, 2, 10, lips);

    // Neck and bust.
    const double neck[] = {0.36, -1.7, 0.37, -1.2, 0.38, -0.9, 0.36, -0.55};
    Grid n = lathe(neck, 4, 32);
    addgrid(n, skin);
    int m = mark();
    Grid bust = superellipsoid(40, 56, v3(1.75, 0.95, 0.8), 0.55, 0.8);
    for (size_t i = 0; i < bust.p.size(); i++)
    {
        // Shoulders fall away from the neck.
        V3 p = bust.p[i];
        double u = p.x / 1.75;
        bust.p[i] = v3(p.x, p.y - 0.35 * u * u * smooth(-0.3, 0.95, p.y / 0.95), p.z);
    }
    addgrid(bust, coat);
    shift(m, v3(0, -2.2, -0.05));
    {
        int c = mark();
        Grid collar = torus(0.46, 0.1, 0.1, 0.8, 14, 40);
        addgrid(collar, coat);
        turn(c, XAXIS, 12.0);
        shift(c, v3(0, -1.3, 0.02));
    }
    // The shirt shows in a V between the coat's fronts, the tie down its middle.
    V3 down = unit(v3(0, -0.62, 0.36)), out = unit(v3(0, 0.36, 0.62));
    int sm = mark();
    blade(0.78, 0.6, 0.08, 0.6, -0.25, 0.0, 20, 24, shirt);
    place(sm, down, out, v3(0, -1.2, 0.52));
    ellipsoid(v3(0, -1.32, 0.64), v3(0.085, 0.075, 0.06), 12, 16, tie);
    int tm = mark();
    blade(0.55, 0.17, 0.03, 0.5, -0.1, 0.0, 16, 16, tie);
    place(tm, down, out, v3(0, -1.34, 0.66));

    // Hat: crown with a dent along its top, a band, and a brim that curls up at the sides.
    const double crown[] = {0.92, 0.38, 0.92, 0.6, 0.9, 0.9, 0.87, 1.2, 0.84, 1.34, 0.79, 1.43, 0.66, 1.48, 0.4, 1.5, 0.0, 1.5};
    int hm = mark();
    Grid c = lathe(crown, 9, 64);
    for (size_t i = 0; i < c.p.size(); i++)
    {
        V3 p = c.p[i];
        double r = sqrt(p.x * p.x + p.z * p.z);
        double dent = 0.16 * exp(-(p.x / 0.28) * (p.x / 0.28)) * (1.0 - smooth(0.5, 0.86, r)) * smooth(1.2, 1.5, p.y);
        c.p[i] = v3(p.x, p.y - dent, p.z * 1.1);
    }
    addgrid(c, hat);
    Grid b = torus(0.915, 0.12, 0.04, 0.35, 16, 64);
    for (size_t i = 0; i < b.p.size(); i++)
        b.p[i] = v3(b.p[i].x, b.p[i].y + 0.7, b.p[i].z * 1.1);
    addgrid(b, band);
    const double brim[] = {0.0, 0.42, 0.8, 0.42, 1.3, 0.42, 1.5, 0.43, 1.57, 0.46, 1.56, 0.49, 1.5, 0.5, 1.3, 0.5, 0.8, 0.5, 0.0, 0.5};
    Grid r = lathe(brim, 10, 72);
    for (size_t i = 0; i < r.p.size(); i++)
    {
        V3 p = r.p[i];
        double up = 0.24 * pow(fabs(p.x) / 1.57, 2.5) - 0.07 * fmax(0.0, p.z) / 1.57;
        r.p[i] = v3(p.x, p.y + up, p.z * 1.1);
    }
    addgrid(r, hat);
    turn(hm, XAXIS, 6.0);
    shift(hm, v3(0, 0.02, -0.04));

    // A slight turn of the head and body, so that the default view shows depth.
    turn(0, YAXIS, 18.0);
    finish(dir, "fedorix");
}

// ---- f-16 -----------------------------------------------------------------------------------------------
// A single-engine jet fighter, nose along +x and up along +y: a slender fuselage on a chin intake, a
// pointed radome, a bubble canopy, cropped-delta wings with strakes ahead of them and missiles on their
// tips, swept tailplanes, one tall fin and the engine nozzle.

// A value from a table of (x, value) pairs in falling x, eased between entries.
static double lookup(const double* table, int n, double x)
{
    if (x >= table[0])
        return table[1];
    for (int i = 0; i + 1 < n; i++)
        if (x >= table[2 * (i + 1)])
        {
            double t = (table[2 * i] - x) / (table[2 * i] - table[2 * (i + 1)]);
            t = t * t * (3.0 - 2.0 * t);
            return table[2 * i + 1] + (table[2 * (i + 1) + 1] - table[2 * i + 1]) * t;
        }
    return table[2 * n - 1];
}

// A flying surface: root and tip are chord lines given by their leading edge and chord length; the
// section is a thin symmetric airfoil of thickness ratio t, in the plane square to `normal`, along which
// its thickness lies. Rows run from root to tip, which is closed by a fan.
static void wing(V3 rootlead, double rootchord, V3 tiplead, double tipchord, V3 back, V3 normal, double t, int rows,
                 int cols, int g)
{
    Grid w = grid(rows, cols, FAN, FAN);
    for (int r = 0; r < rows; r++)
    {
        double f = (double)r / (rows - 1);
        V3 lead = lerp(rootlead, tiplead, f);
        double chord = rootchord + (tipchord - rootchord) * f;
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            double s = (1.0 - cos(ph)) / 2.0;
            double half = chord * t * sin(ph) * (1.0 - 0.55 * s);
            at(w, r, c) = add(add(lead, mul(back, chord * s)), mul(normal, half));
        }
    }
    addgrid(w, g);
}

static void f16(const char* dir)
{
    begin();
    V3 grey = v3(0.6, 0.62, 0.66);
    int body = group("fuselage", paint("fuselage", grey, 0.35, v3(0.4, 0.4, 0.42), 40.0));
    int nose = group("nose_cone", paint("radome", v3(0.34, 0.35, 0.38), 0.4, v3(0.3, 0.3, 0.3), 30.0));
    int canopy = group("canopy", paint("canopy", v3(0.08, 0.07, 0.03), 0.6, v3(0.9, 0.8, 0.5), 110.0));
    int wings = group("wings", paint("wing", v3(0.52, 0.54, 0.58), 0.35, v3(0.35, 0.35, 0.37), 30.0));
    int tail = group("tailplanes", paint("tailplane", v3(0.5, 0.52, 0.56), 0.35, v3(0.35, 0.35, 0.37), 30.0));
    int fin = group("fin", paint("fin", v3(0.55, 0.57, 0.6), 0.35, v3(0.35, 0.35, 0.37), 30.0));
    int intake = group("intake", paint("intake", v3(0.03, 0.03, 0.03), 0.5, v3(0.2, 0.2, 0.2), 20.0));
    int nozzle = group("nozzle", paint("nozzle", v3(0.28, 0.25, 0.22), 0.4, v3(0.7, 0.65, 0.6), 80.0));
    int missiles = group("missiles", paint("missile", v3(0.86, 0.86, 0.84), 0.3, v3(0.5, 0.5, 0.5), 50.0));

    // Fuselage: a loft of rounded sections that widen into the wing roots and narrow to the nozzle.
    const double width[] = {2.2, 0.2, 1.8, 0.24, 1.3, 0.27, 0.8, 0.3, 0.3, 0.4, -0.4, 0.42, -1.0, 0.36, -1.6, 0.3, -2.2, 0.26, -2.6, 0.24};
    const double height[] = {2.2, 0.2, 1.8, 0.23, 1.3, 0.25, 0.8, 0.27, 0.0, 0.28, -1.0, 0.27, -1.6, 0.25, -2.2, 0.24, -2.6, 0.24};
    const double centre[] = {2.2, 0.0, 1.6, 0.04, 0.5, 0.05, -1.0, 0.03, -2.0, 0.0, -2.6, 0.0};
    std::vector<V3> path;
    std::vector<double> rx, ry;
    for (int i = 0; i < 48; i++)
    {
        double x = 2.2 - 4.8 * i / 47.0;
        path.push_back(v3(x, lookup(centre, 6, x), 0));
        rx.push_back(lookup(width, 10, x));
        ry.push_back(lookup(height, 9, x));
    }
    Grid f = tube(path, rx, ry, YAXIS, 48, 0.85);
    addgrid(f, body);

    // Radome: from the fuselage's first section to a point.
    path.clear(), rx.clear(), ry.clear();
    for (int i = 0; i < 20; i++)
    {
        double s = i / 19.0;
        path.push_back(v3(2.2 + 0.85 * s, 0.0, 0));
        double r = 0.2 * sqrt(fmax(0.0, 1.0 - pow(s, 1.6)));
        rx.push_back(r * (1.0 + 0.15 * (1.0 - s)) / 1.15 * 1.0);
        ry.push_back(r);
    }
    rx.back() = ry.back() = 0.0;
    Grid n = tube(path, rx, ry, YAXIS, 48, 0.85);
    addgrid(n, nose);

    ellipsoid(v3(1.2, 0.24, 0), v3(0.62, 0.2, 0.16), 24, 32, canopy);

    // Chin intake: a rounded box under the fuselage with a dark mouth.
    int m = mark();
    Grid in = superellipsoid(20, 32, v3(0.8, 0.15, 0.24), 0.4, 0.4);
    addgrid(in, body);
    shift(m, v3(0.3, -0.28, 0));
    ellipsoid(v3(1.1, -0.28, 0), v3(0.03, 0.12, 0.2), 12, 24, intake);

    for (int sd = -1; sd <= 1; sd += 2)
    {
        V3 back = v3(-1, 0, 0);
        wing(v3(0.9, 0.02, 0.2 * sd), 2.0, v3(-0.55, 0.02, 2.0 * sd), 0.55, back, YAXIS, 0.05, 14, 32, wings);
        // The strake that runs from beside the cockpit into the wing's leading edge.
        wing(v3(1.75, 0.03, 0.18 * sd), 1.4, v3(0.62, 0.03, 0.62 * sd), 0.3, back, YAXIS, 0.04, 8, 24, wings);
        wing(v3(-1.85, 0.0, 0.24 * sd), 0.95, v3(-2.45, -0.08, 1.2 * sd), 0.42, back, YAXIS, 0.05, 10, 24, tail);
        // Missile on the wing tip: a rod with a pointed nose and a blunt tail.
        std::vector<V3> mp;
        for (int i = 0; i < 20; i++)
            mp.push_back(v3(0.2 - 1.5 * i / 19.0, 0.0, 2.06 * sd));
        std::vector<double> mr(20, 0.045);
        for (int i = 0; i < 5; i++)
            mr[i] = 0.045 * sqrt(sin(M_PI / 2.0 * i / 5.0));
        Grid mt = tube(mp, mr, mr, YAXIS, 16);
        addgrid(mt, missiles);
    }
    wing(v3(-1.2, 0.22, 0), 1.45, v3(-2.25, 1.45, 0), 0.5, v3(-1, 0, 0), ZAXIS, 0.05, 12, 32, fin);

    // Nozzle: a short flared can, hollow at its end.
    const double can[] = {0.0, 0.0, 0.25, 0.0, 0.25, 0.08, 0.215, 0.42, 0.19, 0.43, 0.17, 0.3, 0.0, 0.3};
    m = mark();
    Grid c = lathe(can, 7, 40);
    addgrid(c, nozzle);
    turn(m, ZAXIS, 90.0);
    shift(m, v3(-2.55, 0, 0));

    // Seen from above and in front of its left wing in the default view.
    turn(0, XAXIS, 30.0);
    turn(0, YAXIS, -35.0);
    turn(0, XAXIS, 22.0);
    finish(dir, "f-16");
}

// ---- dolphins -------------------------------------------------------------------------------------------
// Three dolphins leaping one after another over one arc. Each is built straight, beak along +x and back
// along +y, then bent to follow the arc: a body with beak and melon, dark back and light belly, a
// swept dorsal fin, two flippers and the tail flukes.

// Bends a straight dolphin onto a circle of radius bend whose top is at the origin.
static void bendpiece(int from, double bend)
{
    for (size_t i = from; i < build.vertices.size(); i++)
    {
        V3 p = build.vertices[i];
        double th = p.x / bend, r = bend + p.y;
        build.vertices[i] = v3(r * sin(th), r * cos(th) - bend, p.z);
    }
}

static void dolphin(double bend, int back, int belly, int dorsal, int flippers, int flukes, int eyes)
{
    int m = mark();

    // Body: radius and centre height along the length, from the beak's tip (s = 0) to the tail stock.
    const double radius[] = {1.0, 0.0, 0.99, 0.03, 0.95, 0.045, 0.91, 0.06, 0.87, 0.13, 0.82, 0.17, 0.68, 0.235, 0.48, 0.25, 0.2, 0.19, -0.2, 0.11, -0.45, 0.075, -0.6, 0.05};
    const double lift[] = {1.0, -0.05, 0.92, -0.05, 0.82, -0.01, 0.6, 0.0, -0.6, 0.0};
    const double flat[] = {1.0, 1.0, 0.6, 0.9, 0.0, 0.78, -0.3, 0.5, -0.6, 0.42};
    std::vector<V3> path;
    std::vector<double> rx, ry;
    for (int i = 0; i < 60; i++)
    {
        double x = 1.0 - 1.6 * i / 59.0;
        path.push_back(v3(x, lookup(lift, 5, x), 0));
        double r = lookup(radius, 12, x);
        rx.push_back(r * lookup(flat, 5, x));
        ry.push_back(r);
    }
    rx[0] = ry[0] = 0.0;
    Grid b = tube(path, rx, ry, YAXIS, 40);
    addgrid(b, back, belly, -0.25);

    // Fins: thin swept surfaces; the flukes spread sideways from the tail stock.
    wing(v3(0.3, 0.16, 0), 0.4, v3(-0.05, 0.5, 0), 0.08, v3(-1, 0, 0), ZAXIS, 0.06, 10, 24, dorsal);
    for (int sd = -1; sd <= 1; sd += 2)
    {
        V3 n = unit(v3(0, 1, 0.5 * sd));
        wing(v3(0.62, -0.12, 0.12 * sd), 0.22, v3(0.38, -0.3, 0.4 * sd), 0.08, v3(-1, 0, 0), n, 0.08, 10, 20, flippers);
        wing(v3(-0.54, 0.0, 0.0), 0.18, v3(-0.8, 0.02, 0.38 * sd), 0.09, v3(-1, 0, 0), YAXIS, 0.08, 10, 20, flukes);
        ellipsoid(v3(0.8, 0.03, 0.135 * sd), v3(0.03, 0.026, 0.02), 10, 12, eyes);
    }
    bendpiece(m, bend);
}

static void dolphins(const char* dir)
{
    begin();
    int back = group("backs", paint("dolphin_back", v3(0.22, 0.27, 0.36), 0.35, v3(0.55, 0.58, 0.62), 70.0));
    int belly = group("bellies", paint("dolphin_belly", v3(0.78, 0.8, 0.84), 0.3, v3(0.5, 0.5, 0.5), 60.0));
    int fin = paint("dolphin_fin", v3(0.19, 0.23, 0.31), 0.35, v3(0.5, 0.52, 0.56), 60.0);
    int dorsal = group("dorsal_fins", fin);
    int flippers = group("flippers", fin);
    int flukes = group("flukes", fin);
    int eyes = group("eyes", paint("dolphin_eye", v3(0.02, 0.02, 0.03), 0.5, v3(0.8, 0.8, 0.8), 100.0));

    // The arc: the middle dolphin at its top, the others rising before it and diving after it.
    const double arc = 2.0;
    const double angle[3] = {-56.0, 0.0, 56.0};
    const double depth[3] = {-0.3, 0.0, 0.3};
    const double size[3] = {0.92, 1.0, 0.96};
    for (int i = 0; i < 3; i++)
    {
        int m = mark();
        dolphin(arc / size[i], back, belly, dorsal, flippers, flukes, eyes);
        stretch(m, v3(size[i], size[i], size[i]));
        turn(m, ZAXIS, -angle[i]);
        double a = angle[i] * M_PI / 180.0;
        shift(m, v3(arc * sin(a), arc * cos(a) - arc, depth[i]));
    }
    turn(0, YAXIS, -6.0);
    turn(0, XAXIS, 10.0);
    finish(dir, "dolphins");
}

// ---- flowers --------------------------------------------------------------------------------------------
// A small bunch: six daisy-like flowers in several colours on green stems that meet at a ribbon, with
// leaves along the stems.
struct Flower
{
    V3 head, face;
    int petals;
    double size;
    int colour;
};

static void flowers(const char* dir)
{
    begin();
    const char* names[6] = {"petals_red", "petals_yellow", "petals_purple", "petals_pink", "petals_white", "petals_orange"};
    const char* mats[6] = {"petal_red", "petal_yellow", "petal_purple", "petal_pink", "petal_white", "petal_orange"};
    const V3 colours[6] = {{0.85, 0.08, 0.1}, {0.95, 0.8, 0.1}, {0.5, 0.22, 0.75}, {0.95, 0.5, 0.68}, {0.95, 0.95, 0.93}, {0.98, 0.48, 0.08}};
    int petal[6];
    for (int i = 0; i < 6; i++)
        petal[i] = group(names[i], paint(mats[i], colours[i], 0.3, v3(0.3, 0.3, 0.3), 20.0));
    int centres = group("centres", paint("flower_centre", v3(0.75, 0.5, 0.08), 0.35, v3(0.2, 0.2, 0.1), 10.0));
    int stems = group("stems", paint("stem", v3(0.2, 0.5, 0.15), 0.35, v3(0.15, 0.2, 0.15), 15.0));
    int leaves = group("leaves", paint("leaf", v3(0.12, 0.45, 0.12), 0.35, v3(0.2, 0.3, 0.2), 25.0));
    int ribbon = group("ribbon", paint("ribbon", v3(0.3, 0.45, 0.9), 0.35, v3(0.6, 0.6, 0.7), 70.0));

    const Flower bunch[6] = {
        {{0.0, 2.25, 0.1}, {0.0, 0.45, 1.0}, 12, 1.0, 0},
        {{-0.95, 1.85, 0.05}, {-0.6, 0.4, 1.0}, 10, 0.9, 1},
        {{0.95, 1.95, -0.1}, {0.6, 0.5, 1.0}, 9, 0.95, 2},
        {{-0.5, 1.15, 0.75}, {-0.3, 0.05, 1.0}, 11, 0.8, 3},
        {{0.6, 1.2, 0.7}, {0.45, 0.0, 1.0}, 13, 0.85, 4},
        {{0.1, 2.7, -0.6}, {0.1, 1.0, 0.6}, 10, 0.85, 5},
    };
    const V3 tie = v3(0, -0.35, 0);
    for (int f = 0; f < 6; f++)
    {
        const Flower& fl = bunch[f];
        V3 face = unit(fl.face);

        // The head: a domed centre and a ring of petals tilted a little towards the front.
        int m = mark();
        Grid c = sphere(14, 20);
        for (size_t i = 0; i < c.p.size(); i++)
            c.p[i] = v3(c.p[i].x * 0.2, c.p[i].y * 0.09, c.p[i].z * 0.2);
        addgrid(c, centres);
        place(m, v3(1, 0, 0), v3(0, 1, 0), v3(0, 0.03, 0));
        for (int k = 0; k < fl.petals; k++)
        {
            int pm = mark();
            blade(0.5, 0.17, 0.03, 0.15, 0.25, 0.08, 10, 12, petal[fl.colour]);
            double a = 2.0 * M_PI * (k + 0.5 * (f % 2)) / fl.petals;
            V3 out = v3(cos(a), 0.2, -sin(a));
            place(pm, out, YAXIS, v3(0.13 * cos(a), 0.0, -0.13 * sin(a)));
        }
        stretch(m, v3(fl.size, fl.size, fl.size));
        aim(m, face, fl.head);

        // The stem: from behind the head to the ribbon, then on a little below it.
        V3 base = sub(fl.head, mul(face, 0.06));
        V3 low = add(tie, v3(fl.head.x * -0.25, -1.1, fl.head.z * -0.25));
        std::vector<V3> stem = curve(base, add(tie, v3(fl.head.x * 0.45, 0.9, fl.head.z * 0.3)), tie, 24);
        std::vector<V3> rest = curve(tie, lerp(tie, low, 0.5), low, 10);
        stem.insert(stem.end(), rest.begin() + 1, rest.end());
        rod(stem, 0.035, 2, 12, stems);

        // Two leaves on the stem, on alternate sides.
        for (int l = 0; l < 2; l++)
        {
            V3 at = stem[12 + 5 * l];
            V3 along = unit(sub(stem[13 + 5 * l], stem[11 + 5 * l]));
            V3 outward = unit(v3(at.x * 2.0 + (l ? 0.5 : -0.5), 0.0, at.z * 2.0 + 0.5));
            V3 dirn = unit(add(outward, mul(along, -0.9)));
            int lm = mark();
            blade(0.8, 0.3, 0.03, 1.0, 0.35, 0.15, 16, 14, leaves);
            place(lm, dirn, v3(0, 1, 0), at);
        }
    }
    int rm = mark();
    Grid r = torus(0.16, 0.08, 0.04, 0.5, 12, 32);
    addgrid(r, ribbon);
    shift(rm, tie);
    turn(0, YAXIS, 10.0);
    finish(dir, "flowers");
}

// ---- porsche --------------------------------------------------------------------------------------------
// A rounded rear-engined sports coupe, nose along +x: a low body with raised front fenders and wheel
// arches cut into its sides, a fastback cabin whose windows are sunk a little into it, round headlights, a
// tail-light bar, and four wheels with tyres, dished rims and spokes.
static const double BODYTOP[] = {2.25, 0.42, 2.12, 0.53, 1.9, 0.6, 1.3, 0.7, 0.8, 0.77, 0.0, 0.83, -0.8, 0.85, -1.4, 0.85, -1.9, 0.78, -2.14, 0.66, -2.25, 0.52};
static const double BODYBOTTOM[] = {2.25, 0.3, 2.12, 0.22, 1.9, 0.2, -1.9, 0.2, -2.14, 0.28, -2.25, 0.36};
static const double BODYWIDTH[] = {2.25, 0.6, 2.12, 0.76, 1.9, 0.84, 1.3, 0.86, 0.4, 0.84, -0.6, 0.86, -1.4, 0.9, -1.9, 0.86, -2.14, 0.76, -2.25, 0.58};
static const double WHEELX[2] = {1.42, -1.36};

// The height of the wheel arch over station x, 0 away from the wheels.
static double arch(double x)
{
    double h = 0.0;
    for (int i = 0; i < 2; i++)
    {
        double u = (x - WHEELX[i]) / 0.47;
        if (fabs(u) < 1.0)
            h = fmax(h, 0.36 + 0.41 * sqrt(1.0 - u * u));
    }
    return h;
}

static void porsche(const char* dir)
{
    begin();
    int paintwork = group("body", paint("guards_red", v3(0.78, 0.04, 0.04), 0.3, v3(0.95, 0.9, 0.9), 110.0));
    int glass = paint("glass", v3(0.06, 0.08, 0.12), 0.6, v3(0.9, 0.9, 1.0), 120.0);
    int cabin = group("cabin", build.groups[paintwork].material);
    int windshield = group("windshield", glass);
    int sidewindows = group("side_windows", glass);
    int rearwindow = group("rear_window", glass);
    int headlights = group("headlights", paint("headlight", v3(0.95, 0.95, 0.86), 0.4, v3(1.0, 1.0, 1.0), 120.0));
    int taillights = group("taillights", paint("taillight", v3(0.85, 0.08, 0.04), 0.4, v3(0.8, 0.6, 0.6), 90.0));
    int tyres = group("tyres", paint("rubber", v3(0.05, 0.05, 0.05), 0.6, v3(0.12, 0.12, 0.12), 6.0));
    int rims = group("rims", paint("alloy", v3(0.7, 0.7, 0.72), 0.35, v3(0.9, 0.9, 0.9), 90.0));

    // Body: rounded-box sections along the length, fenders raised at the front and arches let into the
    // outer part of the sides.
    const int rows = 90, cols = 56;
    Grid b = grid(rows, cols, FAN, FAN);
    for (int r = 0; r < rows; r++)
    {
        double x = 2.25 - 4.5 * r / (rows - 1);
        double top = lookup(BODYTOP, 11, x), bottom = lookup(BODYBOTTOM, 6, x), w = lookup(BODYWIDTH, 10, x);
        for (int c = 0; c < cols; c++)
        {
            double ph = 2.0 * M_PI * c / cols;
            double z = w * spow(cos(ph), 0.55);
            double v = spow(sin(ph), 0.45); // -1 at the bottom, 1 at the top
            double fender = 0.14 * pow(fabs(z) / w, 2.0) * smooth(-0.2, 0.9, v) * smooth(0.4, 1.2, x);
            double y = (top + bottom) / 2.0 + (top - bottom) / 2.0 * v + fender;
            double a = arch(x);
            if (a > bottom)
            {
                // Squeeze the side between the arch and the top instead of clipping it, so that no two
                // points meet.
                double lift = (a - bottom) * smooth(0.5 * w, 0.8 * w, fabs(z));
                double lo = bottom + lift, hi = top + fender;
                y = lo + (y - bottom) * (hi - lo) / (hi - bottom);
            }
            at(b, r, c) = v3(x, y, z);
        }
    }
    addgrid(b, paintwork);

    // Cabin: a fastback section narrowing towards its top, sunk into the body below the waist.
    const double roof[] = {0.8, 0.86, 0.55, 1.02, 0.3, 1.17, 0.0, 1.27, -0.4, 1.29, -0.8, 1.22, -1.2, 1.08, -1.6, 0.93, -1.85, 0.87};
    const double cabinwidth[] = {0.8, 0.74, 0.3, 0.76, -0.5, 0.76, -1.2, 0.74, -1.85, 0.7};
    const int crow = 60, ccol = 72;
    Grid c = grid(crow, ccol, FAN, FAN);
    for (int r = 0; r < crow; r++)
    {
        double x = 0.8 - 2.65 * r / (crow - 1);
        double top = lookup(roof, 9, x), bottom = lookup(BODYTOP, 11, x) - 0.18, w = lookup(cabinwidth, 5, x);
        for (int k = 0; k < ccol; k++)
        {
            double ph = 2.0 * M_PI * k / ccol;
            double v = spow(sin(ph), 0.5);
            double y = (top + bottom) / 2.0 + (top - bottom) / 2.0 * v;
            double z = w * spow(cos(ph), 0.5) * (1.0 - 0.16 * smooth(-0.2, 1.0, v));
            at(c, r, k) = v3(x, y, z);
        }
    }
    // Windows: the points inside each pane sink a little along the section's normal.
    std::vector<int> pane(crow * ccol, 0);
    for (int r = 0; r < crow; r++)
    {
        double x = 0.8 - 2.65 * r / (crow - 1);
        for (int k = 0; k < ccol; k++)
        {
            double deg = 360.0 * k / ccol;
            bool top = deg > 56.0 && deg < 124.0, side = deg < 50.0 || (deg > 130.0 && deg < 230.0) || deg > 310.0;
            bool low = (deg > 186.0 && deg < 354.0);
            int p = 0;
            if (top && x < 0.74 && x > 0.34)
                p = 1;
            else if (side && !low && x < 0.22 && x > -1.05)
                p = 2;
            else if (top && x < -0.95 && x > -1.62)
                p = 3;
            pane[r * ccol + k] = p;
        }
    }
    for (int r = 1; r + 1 < crow; r++)
        for (int k = 0; k < ccol; k++)
        {
            int p = pane[r * ccol + k];
            if (!p || pane[(r - 1) * ccol + k] != p || pane[(r + 1) * ccol + k] != p || pane[r * ccol + (k + 1) % ccol] != p ||
                pane[r * ccol + (k + ccol - 1) % ccol] != p)
                continue;
            V3 q = at(c, r, k);
            V3 n = unit(v3(0, q.y - 1.0, q.z));
            at(c, r, k) = sub(q, mul(n, 0.02));
        }
    int firsttriangle = (int)build.trianglegroup.size();
    int firstvertex = mark();
    addgrid(c, cabin);
    int panegroup[4] = {cabin, windshield, sidewindows, rearwindow};
    for (int t = firsttriangle; t < (int)build.trianglegroup.size(); t++)
    {
        // A triangle belongs to a pane when all its grid corners do (fan centres belong to none).
        int p = -1;
        for (int k = 0; k < 3; k++)
        {
            int v = build.corners[3 * t + k] - firstvertex;
            int q = v < crow * ccol ? pane[v] : 0;
            p = (p < 0 || p == q) ? q : 0;
        }
        build.trianglegroup[t] = panegroup[p];
    }

    // Lights.
    for (int sd = -1; sd <= 1; sd += 2)
        ellipsoid(v3(1.97, 0.66, 0.56 * sd), v3(0.12, 0.11, 0.11), 14, 18, headlights, ZAXIS, -35.0);
    int m = mark();
    Grid bar = superellipsoid(12, 24, v3(0.05, 0.05, 0.72), 0.4, 0.4);
    addgrid(bar, taillights);
    turn(m, ZAXIS, -40.0);
    shift(m, v3(-2.17, 0.64, 0));

    // Wheels: a tyre round a dished rim with five spokes, on each corner.
    const double rim[] = {0.0, -0.1, 0.25, -0.1, 0.26, 0.08, 0.22, 0.1, 0.1, 0.06, 0.06, 0.1, 0.0, 0.11};
    for (int w = 0; w < 2; w++)
        for (int sd = -1; sd <= 1; sd += 2)
        {
            V3 hub = v3(WHEELX[w], 0.36, 0.74 * sd);
            int tm = mark();
            Grid t = torus(0.27, 0.12, 0.1, 0.5, 20, 48);
            addgrid(t, tyres);
            aim(tm, v3(0, 0, sd), hub);
            int rm = mark();
            Grid rg = lathe(rim, 7, 40);
            addgrid(rg, rims);
            for (int k = 0; k < 5; k++)
            {
                int sm = mark();
                ellipsoid(v3(0.12, 0.07, 0), v3(0.12, 0.025, 0.035), 8, 12, rims);
                turn(sm, YAXIS, 72.0 * k);
            }
            aim(rm, v3(0, 0, sd), hub);
        }

    // A three-quarter view from the front left and a little above.
    turn(0, YAXIS, -32.0);
    turn(0, XAXIS, 14.0);
    finish(dir, "porsche");
}

// ---- rose+vase ------------------------------------------------------------------------------------------
// A red rose on a long stem with thorns and three leaves of three leaflets each, standing in a glazed vase.
// The bloom is rings of cupped petals wrapped round a bud, the outer rings opening and curling back.

// One petal wrapped round the bloom's axis: centred on azimuth az (degrees), spanning twice half
// (degrees), rising from radius r0 to r1 over height h, its top curling out by curl.
static void petal(V3 base, double az, double half, double r0, double r1, double h, double curl, int g)
{
    Grid s = sphere(14, 20);
    for (size_t i = 0; i < s.p.size(); i++)
    {
        V3 p = s.p[i];
        double u = (1.0 - p.y) / 2.0;
        double across = sqrt(fmax(0.0, 1.0 - p.y * p.y));
        double th = (az + p.x * half * (0.55 + 0.45 * u)) * M_PI / 180.0;
        double rho = r0 + (r1 - r0) * sin(u * M_PI / 2.0) + curl * u * u * u * u + 0.012 * p.z * across;
        s.p[i] = add(base, v3(rho * cos(th), h * u - curl * 0.5 * u * u * u * u, -rho * sin(th)));
    }
    addgrid(s, g);
}

static void rosevase(const char* dir)
{
    begin();
    int bloom = group("petals", paint("rose_red", v3(0.86, 0.04, 0.1), 0.35, v3(0.4, 0.25, 0.25), 25.0));
    int green = paint("rose_stem", v3(0.18, 0.42, 0.12), 0.35, v3(0.15, 0.2, 0.15), 15.0);
    int sepals = group("sepals", green);
    int stem = group("stem", green);
    int thorns = group("thorns", paint("thorn", v3(0.45, 0.3, 0.15), 0.35, v3(0.2, 0.2, 0.2), 20.0));
    int leaves = group("leaves", paint("rose_leaf", v3(0.08, 0.33, 0.1), 0.35, v3(0.4, 0.5, 0.4), 60.0));
    int vase = group("vase", paint("glaze", v3(0.16, 0.3, 0.66), 0.35, v3(0.85, 0.85, 0.9), 100.0));

    // The vase: one closed profile over the outside, the rim and back down the inside.
    const double wall[] = {0.0, 0.0, 0.42, 0.0, 0.5, 0.05, 0.6, 0.3, 0.65, 0.6, 0.6, 0.9, 0.46, 1.2, 0.33, 1.45, 0.3, 1.6, 0.35, 1.74,
                           0.41, 1.8, 0.39, 1.83, 0.34, 1.79, 0.27, 1.63, 0.29, 1.46, 0.41, 1.21, 0.55, 0.9, 0.6, 0.6, 0.55, 0.32,
                           0.42, 0.12, 0.0, 0.1};
    Grid v = lathe(wall, 21, 56);
    addgrid(v, vase);

    // The stem, rising from inside the vase.
    std::vector<V3> path = curve(v3(0.0, 0.5, 0.0), v3(0.22, 1.9, 0.05), v3(0.05, 3.1, 0.0), 36);
    rod(path, 0.035, 0, 12, stem);
    for (int i = 0; i < 5; i++)
    {
        int k = 14 + 4 * i;
        V3 along = unit(sub(path[k + 1], path[k - 1]));
        double a = 140.0 * i;
        V3 out = unit(rot(cross(along, ZAXIS), along, a));
        const double cone[] = {0.022, 0.0, 0.0, 0.075};
        int m = mark();
        Grid c = lathe(cone, 2, 12);
        addgrid(c, thorns);
        aim(m, add(out, mul(along, 0.5)), add(path[k], mul(out, 0.02)));
    }

    // Leaves: a stalk off the stem with a leaflet at its end and a pair on either side.
    for (int l = 0; l < 3; l++)
    {
        int k = 12 + 7 * l;
        V3 from = path[k];
        V3 along = unit(sub(path[k + 1], path[k - 1]));
        V3 out = unit(rot(v3(1, 0, 0.4), YAXIS, 120.0 * l + 30.0));
        V3 tip = add(from, add(mul(out, 0.55), mul(along, 0.15)));
        std::vector<V3> stalk = curve(from, add(from, add(mul(out, 0.2), mul(along, 0.1))), tip, 10);
        rod(stalk, 0.014, 0, 8, stem);
        V3 d = unit(sub(tip, from));
        int m = mark();
        blade(0.62, 0.38, 0.025, 1.0, 0.25, 0.06, 14, 14, leaves);
        place(m, d, YAXIS, sub(tip, mul(d, 0.02)));
        for (int sd = -1; sd <= 1; sd += 2)
        {
            V3 side = unit(cross(d, YAXIS));
            V3 dir = unit(add(mul(d, 0.6), mul(side, 0.8 * sd)));
            m = mark();
            blade(0.5, 0.3, 0.025, 1.0, 0.25, 0.06, 12, 14, leaves);
            place(m, dir, YAXIS, lerp(from, tip, 0.6));
        }
    }

    // The bloom: a green receptacle with drooping sepals, a bud, and five rings of petals, nodding a
    // little towards the viewer.
    V3 top = path.back();
    int bm = mark();
    ellipsoid(v3(0, 0.03, 0), v3(0.1, 0.08, 0.1), 10, 14, sepals);
    for (int i = 0; i < 5; i++)
    {
        int m = mark();
        blade(0.36, 0.12, 0.02, 1.0, 0.2, 0.15, 10, 10, sepals);
        V3 out = rot(v3(1, -0.35, 0), YAXIS, 72.0 * i + 10.0);
        place(m, out, YAXIS, v3(0, 0.04, 0));
    }
    ellipsoid(v3(0, 0.34, 0), v3(0.07, 0.3, 0.07), 12, 14, bloom);
    const struct
    {
        int count;
        double half, r0, r1, h, curl, twist;
    } rings[5] = {{3, 85.0, 0.03, 0.07, 0.62, 0.0, 0.0},
                  {4, 72.0, 0.06, 0.15, 0.66, 0.02, 40.0},
                  {5, 62.0, 0.09, 0.23, 0.64, 0.05, 10.0},
                  {5, 58.0, 0.12, 0.31, 0.6, 0.1, 46.0},
                  {5, 56.0, 0.14, 0.4, 0.5, 0.18, 80.0}};
    for (int r = 0; r < 5; r++)
        for (int i = 0; i < rings[r].count; i++)
            petal(v3(0, 0.03, 0), rings[r].twist + 360.0 * i / rings[r].count, rings[r].half, rings[r].r0, rings[r].r1, rings[r].h,
                  rings[r].curl, bloom);
    stretch(bm, v3(1.3, 1.3, 1.3));
    turn(bm, XAXIS, 20.0);
    shift(bm, top);

    turn(0, YAXIS, 15.0);
    turn(0, XAXIS, 8.0);
    finish(dir, "rose+vase");
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: genmodels DIR\n");
        return 2;
    }
    soccerball(argv[1]);
    fedorix(argv[1]);
    f16(argv[1]);
    dolphins(argv[1]);
    flowers(argv[1]);
    porsche(argv[1]);
    rosevase(argv[1]);
    return 0;
}
