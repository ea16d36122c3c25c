// Vector maths and the primitives that fill a Builder.
#include "tools/shapes.h"

#include <math.h>

// ---- Vectors --------------------------------------------------------------------------------------------
V3 v3(double x, double y, double z)
{
    V3 v = {x, y, z};
    return v;
}

V3 add(V3 a, V3 b)
{
    return v3(a.x + b.x, a.y + b.y, a.z + b.z);
}

V3 sub(V3 a, V3 b)
{
    return v3(a.x - b.x, a.y - b.y, a.z - b.z);
}

V3 mul(V3 a, double s)
{
    return v3(a.x * s, a.y * s, a.z * s);
}

double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

V3 cross(V3 a, V3 b)
{
    return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double len(V3 a)
{
    return sqrt(dot(a, a));
}

// A zero vector comes back unchanged instead of being divided by its zero length, so the result
// has length 1 only for non-zero input.
V3 unit(V3 a)
{
    double l = len(a);
    return l > 0.0 ? mul(a, 1.0 / l) : a;
}

V3 lerp(V3 a, V3 b, double t)
{
    return add(a, mul(sub(b, a), t));
}

// Rodrigues' rotation about an axis through the origin, counter-clockwise when the axis points at
// the viewer. The axis must have length 1, which turn() ensures. Turning (1,0,0) by 90 degrees
// about (0,1,0) gives (0,0,-1).
V3 rot(V3 p, V3 axis, double deg)
{
    double a = deg * M_PI / 180.0;
    double c = cos(a), s = sin(a);
    return add(add(mul(p, c), mul(cross(axis, p), s)), mul(axis, dot(axis, p) * (1.0 - c)));
}

double clamp01(double t)
{
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

// Eases from 0 at e0 to 1 at e1 with zero slope at both ends; the edges must differ. With edges 0
// and 1, x = 0.25 gives 0.0625 * 2.5 = 0.15625.
double smooth(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Raises the magnitude and restores the sign, because pow() yields NaN for a negative base with a
// fractional exponent. For example, v = -0.25 with e = 0.5 gives -0.5.
double spow(double v, double e)
{
    return v < 0.0 ? -pow(-v, e) : pow(v, e);
}

// The table holds key, value pairs with keys in descending order, and count is the number of
// doubles, not pairs. Outside the keys the end values hold. With {1, 10, 0, 20}, x = 0.75 gives t
// = 0.25, eased to 0.15625, so 11.5625.
double lookup(const double* table, size_t count, double x)
{
    int n = (int)(count / 2);
    if (x >= table[0])
        return table[1];
    // On reaching step i, x is already known to lie below key i, so the division cannot meet two
    // equal keys; a repeated key simply makes a jump.
    for (int i = 0; i + 1 < n; i++)
        if (x >= table[2 * (i + 1)])
        {
            double t = (table[2 * i] - x) / (table[2 * i] - table[2 * (i + 1)]);
            t = t * t * (3.0 - 2.0 * t);
            return table[2 * i + 1] + (table[2 * (i + 1) + 1] - table[2 * i + 1]) * t;
        }
    return table[2 * n - 1];
}

// ---- The model being built ------------------------------------------------------------------------------

static void material(Builder& model, const char* name, V3 ka, V3 kd, V3 ks, double shininess)
{
    Material m;
    m.name = name;
    m.ka[0] = ka.x, m.ka[1] = ka.y, m.ka[2] = ka.z;
    m.kd[0] = kd.x, m.kd[1] = kd.y, m.kd[2] = kd.z;
    m.ks[0] = ks.x, m.ks[1] = ks.y, m.ks[2] = ks.z;
    m.shininess = shininess;
    model.materials.push_back(m);
}

// Appends in order, so on a fresh model a paint's position is also its material's index. The
// ambient colour is the diffuse one scaled by the paint's ambient factor.
void palette(Builder& model, const Paint* paints, size_t count)
{
    for (size_t i = 0; i < count; i++)
        material(model, paints[i].name, mul(paints[i].kd, paints[i].ambient), paints[i].kd, paints[i].ks, paints[i].shininess);
}

// A name already present returns the existing index and ignores the material argument, so the
// first call for a name settles its material.
int group(Builder& model, const char* name, int material)
{
    for (size_t i = 0; i < model.groups.size(); i++)
        if (model.groups[i].name == name)
            return (int)i;
    Group g;
    g.name = name;
    g.material = material;
    model.groups.push_back(g);
    return (int)model.groups.size() - 1;
}

// Take this before adding geometry and pass it as "from" to the transforms below, which then move
// just the vertices added since.
int mark(Builder& model)
{
    return (int)model.vertices.size();
}

// Rotates about the origin, not the piece's own centre, so turn a piece before shifting it into
// position. The axis may have any non-zero length.
void turn(Builder& model, int from, V3 axis, double deg)
{
    for (size_t i = from; i < model.vertices.size(); i++)
        model.vertices[i] = rot(model.vertices[i], unit(axis), deg);
}

void shift(Builder& model, int from, V3 d)
{
    for (size_t i = from; i < model.vertices.size(); i++)
        model.vertices[i] = add(model.vertices[i], d);
}

// Scales about the origin. An odd number of negative factors mirrors the piece and so reverses its
// winding.
void stretch(Builder& model, int from, V3 s)
{
    for (size_t i = from; i < model.vertices.size(); i++)
    {
        V3 p = model.vertices[i];
        model.vertices[i] = v3(p.x * s.x, p.y * s.y, p.z * s.z);
    }
}

// The corners are absolute vertex numbers. Triangle t owns corners 3t to 3t+2 and entry t of
// trianglegroup, so the two lists must grow together.
void triangle(Builder& model, int a, int b, int c, int g)
{
    model.corners.push_back(a);
    model.corners.push_back(b);
    model.corners.push_back(c);
    model.trianglegroup.push_back(g);
}

// ---- Grids ----------------------------------------------------------------------------------------------
Grid grid(int rows, int cols, int cap0, int cap1)
{
    // Points are stored row by row. cap0 says how the first row is closed and cap1 the last; tags
    // start at 0 and matter only when addgrid() splits the surface between two groups.
    Grid g;
    g.rows = rows;
    g.cols = cols;
    g.cap0 = cap0;
    g.cap1 = cap1;
    g.p.assign(rows * cols, v3(0, 0, 0));
    g.tag.assign(rows * cols, 0.0);
    return g;
}

V3& at(Grid& g, int r, int c)
{
    return g.p[r * g.cols + c];
}

// A negative groupb switches the split off. Otherwise a triangle gets groupa only if its three
// tags all exceed the threshold; a tag equal to it gives groupb. Corners are absolute, hence the
// subtraction of base.
static int pickgroup(const std::vector<double>& vtag, int base, int groupa, int groupb, double threshold, int a,
                     int b, int c)
{
    if (groupb < 0)
        return groupa;
    // The lowest corner decides, so that both halves of a grid quad always go the same way.
    double t = fmin(vtag[a - base], fmin(vtag[b - base], vtag[c - base]));
    return t > threshold ? groupa : groupb;
}

void addgrid(Builder& model, Grid& g, int groupa, int groupb, double threshold)
{
    Piece piece;
    piece.firstvertex = mark(model);
    piece.firsttriangle = (int)model.trianglegroup.size();

    // Vertex number of every grid point: a pole row shares one vertex.
    std::vector<int> index(g.rows * g.cols);
    // Gets one entry per vertex pushed, in the same order, so vtag[v - base] is the tag of vertex
    // v. The fan centres below must keep this up.
    std::vector<double> vtag;
    for (int r = 0; r < g.rows; r++)
    {
        // Only column 0 of a pole row is stored. Points in its other columns are ignored, so tiny
        // rounding differences between them cannot open a hole.
        bool pole = (r == 0 && g.cap0 == POLE) || (r == g.rows - 1 && g.cap1 == POLE);
        for (int c = 0; c < g.cols; c++)
        {
            if (pole && c > 0)
            {
                index[r * g.cols + c] = index[r * g.cols];
                continue;
            }
            index[r * g.cols + c] = (int)model.vertices.size();
            model.vertices.push_back(g.p[r * g.cols + c]);
            vtag.push_back(g.tag[r * g.cols + c]);
        }
    }

    int base = piece.firstvertex;

    // cap0 alone decides whether the last row joins back to the first: 4 wrapped rows make 4
    // bands, otherwise 3.
    int rowpairs = g.cap0 == WRAP ? g.rows : g.rows - 1;
    for (int r = 0; r < rowpairs; r++)
    {
        int r1 = (r + 1) % g.rows;
        for (int c = 0; c < g.cols; c++)
        {
            int c1 = (c + 1) % g.cols;
            int a = index[r * g.cols + c], b = index[r * g.cols + c1];
            int cc = index[r1 * g.cols + c1], d = index[r1 * g.cols + c];
            // Beside a pole two corners of the quad are the same vertex. These two tests drop the
            // half that would have no area, leaving one triangle per column.
            if (a != b)
                triangle(model, a, b, cc, pickgroup(vtag, base, groupa, groupb, threshold, a, b, cc));
            if (cc != d)
                triangle(model, a, cc, d, pickgroup(vtag, base, groupa, groupb, threshold, a, cc, d));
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
        int k = (int)model.vertices.size();
        model.vertices.push_back(mul(centre, 1.0 / g.cols));
        vtag.push_back(t / g.cols);
        for (int c = 0; c < g.cols; c++)
        {
            int a = index[r * g.cols + c], b = index[r * g.cols + (c + 1) % g.cols];
            // The quads run the first row's edge from a to b and the last row's from b to a. Each
            // cap runs it the other way, as neighbours in a consistently wound surface must.
            if (end == 0)
                triangle(model, k, b, a, pickgroup(vtag, base, groupa, groupb, threshold, k, b, a));
            else
                triangle(model, k, a, b, pickgroup(vtag, base, groupa, groupb, threshold, k, a, b));
        }
    }

    piece.trianglecount = (int)model.trianglegroup.size() - piece.firsttriangle;
    model.pieces.push_back(piece);
}

// ---- Grid makers ----------------------------------------------------------------------------------------
Grid sphere(int rows, int cols)
{
    // Rows include both poles, so at least 2 are needed; 5 rows fall at 0, 45, 90, 135 and 180
    // degrees from the top. The tag is the height, from 1 down to -1.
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

// size holds half extents. e1 shapes the vertical profile and e2 the horizontal outline: 1 gives
// an ellipsoid, smaller values approach a box. Tags ignore size and stay within -1 to 1.
Grid superellipsoid(int rows, int cols, V3 size, double e1, double e2)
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

// The profile holds radius, height pairs, and count is the number of doubles. An end radius of
// exactly 0 closes in a point, any other in a flat fan. Tags are the profile heights, so a split
// threshold is given in those units.
Grid lathe(const double* profile, size_t count, int cols)
{
    int n = (int)(count / 2);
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

// R is the radius of the ring's centre line, a the section's half height and b its half width.
// Both directions wrap, so no caps are needed. Tags remain 0.
Grid torus(double R, double a, double b, double e, int rows, int cols)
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

// Needs at least two path points and one rx and ry per point. rx is measured sideways and ry along
// up; the tag runs from 1 on the up side to -1 opposite.
Grid tube(const std::vector<V3>& path, const std::vector<double>& rx, const std::vector<double>& ry,
          V3 uphint, int cols, double e)
{
    int n = (int)path.size();
    Grid g = grid(n, cols, rx[0] == 0.0 ? POLE : FAN, rx[n - 1] == 0.0 ? POLE : FAN);
    for (int i = 0; i < n; i++)
    {
        // The direction spans both neighbours, or the single one at an end, so sections tilt
        // halfway through a bend.
        V3 t = unit(sub(path[i < n - 1 ? i + 1 : i], path[i > 0 ? i - 1 : i]));
        // Removing the part of the hint along the path makes up perpendicular to it. A hint
        // parallel to the path would leave nothing and flatten the section to a point.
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

// ---- Shapes ---------------------------------------------------------------------------------------------
void ellipsoid(Builder& model, V3 centre, V3 size, int rows, int cols, int g, V3 axis, double deg)
{
    // The order matters: scaling acts along the sphere's own axes, the turn happens while it is
    // still centred on the origin, and the shift comes last.
    int m = mark(model);
    Grid s = sphere(rows, cols);
    for (size_t i = 0; i < s.p.size(); i++)
        s.p[i] = v3(s.p[i].x * size.x, s.p[i].y * size.y, s.p[i].z * size.z);
    addgrid(model, s, g);
    turn(model, m, axis, deg);
    shift(model, m, centre);
}

// Rounds both ends over "taper" points, which must not exceed the path's length. With taper 3 the
// factors are 0, 0.707 and 0.931; the exact 0 makes tube() close in a pole. Taper 0 leaves flat
// ends.
void rod(Builder& model, const std::vector<V3>& path, double radius, int taper, int cols, int g)
{
    int n = (int)path.size();
    std::vector<double> r(n, radius);
    for (int i = 0; i < taper; i++)
    {
        double f = sqrt(sin(M_PI / 2.0 * i / taper));
        r[i] = r[n - 1 - i] = radius * f;
    }
    V3 d = unit(sub(path[n - 1], path[0]));
    // Within about 26 degrees of vertical the Y axis would be too close to the rod's direction to
    // serve as a hint, so X takes over. Only the end points are compared.
    V3 hint = fabs(d.y) < 0.9 ? YAXIS : XAXIS;
    Grid t = tube(path, r, r, hint, cols);
    addgrid(model, t, g);
}

// Quadratic Bezier curve from a to c, pulled towards b without generally reaching it; the midpoint
// is a/4 + b/2 + c/4. n must be at least 2.
std::vector<V3> curve(V3 a, V3 b, V3 c, int n)
{
    std::vector<V3> p;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / (n - 1);
        p.push_back(add(add(mul(a, (1 - t) * (1 - t)), mul(b, 2 * t * (1 - t))), mul(c, t * t)));
    }
    return p;
}

// Maps local X onto dir, Y onto the part of up perpendicular to dir, and Z onto their cross
// product, then moves the origin to pos. Unlike aim(), this fixes the roll too. dir and up must
// not be parallel.
void place(Builder& model, int from, V3 dir, V3 up, V3 pos)
{
    V3 x = unit(dir);
    V3 y = unit(sub(up, mul(x, dot(up, x))));
    V3 z = cross(x, y);
    for (size_t i = from; i < model.vertices.size(); i++)
    {
        V3 p = model.vertices[i];
        model.vertices[i] = add(pos, add(mul(x, p.x), add(mul(y, p.y), mul(z, p.z))));
    }
}

void aim(Builder& model, int from, V3 dir, V3 pos)
{
    V3 d = unit(dir);
    V3 axis = cross(YAXIS, d);
    // With no usable axis the turn is skipped. The clamp keeps rounding from pushing d.y past 1,
    // where acos() returns NaN.
    if (len(axis) > 1e-9)
        turn(model, from, axis, acos(fmax(-1.0, fmin(1.0, d.y))) * 180.0 / M_PI);
    shift(model, from, pos);
}

// Reshapes a sphere into a leaf lying along +X from the origin, its width along Z. Higher point
// values narrow the ends more, cup lifts the edges with the square of their distance from the
// midline, and droop lowers the tip: length 10 and droop 0.2 sink it by 2.
void blade(Builder& model, double length, double width, double thick, double point, double cup, double droop, int rows,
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
    addgrid(model, s, g);
}

// Each row is a closed section, running from the leading edge along the normal's side to the
// trailing edge and back. back and normal should have length 1, as they scale chord and thickness.
void wing(Builder& model, V3 rootlead, double rootchord, V3 tiplead, double tipchord, V3 back, V3 normal, double t, int rows,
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
            // Cosine spacing crowds points at the leading and trailing edges, where the outline
            // bends most.
            double s = (1.0 - cos(ph)) / 2.0;
            // The last factor thins the section towards the back. At mid-chord, chord 10 and t 0.1
            // give 10 * 0.1 * 0.725 = 0.725 on either side.
            double half = chord * t * sin(ph) * (1.0 - 0.55 * s);
            at(w, r, c) = add(add(lead, mul(back, chord * s)), mul(normal, half));
        }
    }
    addgrid(model, w, g);
}
