// The recipes of the sample models, built from the primitives in shapes.h. Every number here is part of
// the committed data/ files: a change to one shows up in the regeneration test.
#include "tools/recipes.h"

#include <math.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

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

void soccerball(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        PENTAGON,
        HEXAGON,
    };
    const Paint paints[] = {
        {"pentagon", {0.06, 0.06, 0.07}, 0.5, {0.55, 0.55, 0.6}, 70.0},
        {"hexagon", {0.92, 0.92, 0.88}, 0.3, {0.45, 0.45, 0.45}, 40.0},
    };
    palette(model, paints, std::size(paints));
    int pentagons = group(model, "pentagons", PENTAGON);
    int hexagons = group(model, "hexagons", HEXAGON);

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
                int ring[][2] = {{x, y}, {y, x}, {y, z}, {z, y}, {z, x}, {x, z}};
                for (size_t k = 0; k < std::size(ring); k++)
                    p.corners.push_back(cut[std::make_pair(ring[k][0], ring[k][1])]);
                panels.push_back(p);
            }

    // Each panel is a fan of triangles from its centre, each cut into steps x steps smaller ones. Points
    // on a seam or a spoke are computed from their end points alone, so neighbours weld exactly.
    const int steps = 8;
    const double radius = len(solid[0]);
    int first = mark(model);
    std::map<std::vector<double>, int> weld;
    int firsttriangle = (int)model.trianglegroup.size();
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
                        w = weld.insert(std::make_pair(key, (int)model.vertices.size())).first;
                        model.vertices.push_back(ballpoint(q, panel, solid, radius));
                    }
                    id[i * (steps + 1) + j] = w->second;
                }
            int g = panel.pentagon ? pentagons : hexagons;
            for (int i = 0; i < steps; i++)
                for (int j = 0; i + j < steps; j++)
                {
                    int a = id[i * (steps + 1) + j], b = id[(i + 1) * (steps + 1) + j], c = id[i * (steps + 1) + j + 1];
                    triangle(model, a, b, c, g);
                    if (i + j + 1 < steps)
                        triangle(model, b, id[(i + 1) * (steps + 1) + j + 1], c, g);
                }
        }
    }
    Piece piece = {first, firsttriangle, (int)model.trianglegroup.size() - firsttriangle};
    model.pieces.push_back(piece);

    // A pentagon faces the viewer, turned a little off square.
    turn(model, first, XAXIS, atan2(1.0, phi) * 180.0 / M_PI);
    turn(model, first, YAXIS, 18.0);
    turn(model, first, XAXIS, -12.0);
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

void fedorix(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        SKIN,
        EYE,
        HAIR,
        LIPS,
        FELT,
        BAND,
        COAT,
        SHIRT,
        TIE,
    };
    const Paint paints[] = {
        {"skin", {0.88, 0.66, 0.52}, 0.35, {0.25, 0.2, 0.18}, 12.0},
        {"eye", {0.04, 0.04, 0.06}, 0.5, {0.8, 0.8, 0.8}, 100.0},
        {"hair", {0.22, 0.13, 0.07}, 0.4, {0.1, 0.1, 0.1}, 8.0},
        {"lips", {0.68, 0.3, 0.3}, 0.35, {0.3, 0.2, 0.2}, 30.0},
        {"felt", {0.36, 0.28, 0.2}, 0.4, {0.12, 0.1, 0.08}, 10.0},
        {"band", {0.1, 0.06, 0.06}, 0.5, {0.5, 0.45, 0.45}, 60.0},
        {"coat", {0.16, 0.22, 0.38}, 0.35, {0.2, 0.2, 0.25}, 16.0},
        {"shirt", {0.94, 0.94, 0.92}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"tie", {0.62, 0.06, 0.09}, 0.35, {0.5, 0.4, 0.4}, 50.0},
    };
    palette(model, paints, std::size(paints));
    int skin = group(model, "skin", SKIN);
    int eyes = group(model, "eyes", EYE);
    int brows = group(model, "brows", HAIR);
    int lips = group(model, "lips", LIPS);
    int hat = group(model, "hat", FELT);
    int band = group(model, "band", BAND);
    int coat = group(model, "coat", COAT);
    int shirt = group(model, "shirt", SHIRT);
    int tie = group(model, "tie", TIE);

    // Head: a sphere narrowed towards the chin.
    Grid h = sphere(44, 56);
    for (size_t i = 0; i < h.p.size(); i++)
    {
        V3 p = h.p[i];
        double y = p.y * 1.05, w = headwidth(y);
        h.p[i] = v3(p.x * 0.78 * w, y, p.z * 0.88 * w);
    }
    addgrid(model, h, skin);

    ellipsoid(model, v3(0, -0.06, headfront(0, -0.06) - 0.06), v3(0.12, 0.26, 0.17), 20, 24, skin, XAXIS, -14.0);
    for (int s = -1; s <= 1; s += 2)
    {
        ellipsoid(model, v3(s * 0.76, 0.0, -0.05), v3(0.09, 0.25, 0.15), 16, 20, skin, YAXIS, s * 20.0);
        ellipsoid(model, v3(s * 0.28, 0.22, headfront(s * 0.28, 0.22) - 0.035), v3(0.085, 0.085, 0.06), 14, 18, eyes);
        std::vector<V3> brow;
        for (int i = 0; i < 9; i++)
        {
            double x = s * (0.14 + 0.3 * i / 8.0), y = 0.38 + 0.05 * sin(M_PI * i / 8.0);
            brow.push_back(v3(x, y, headfront(x, y) + 0.005));
        }
        rod(model, brow, 0.035, 2, 10, brows);
    }
    std::vector<V3> mouth;
    for (int i = 0; i < 11; i++)
    {
        double x = -0.24 + 0.48 * i / 10.0, y = -0.5 - 0.06 * sin(M_PI * i / 10.0);
        mouth.push_back(v3(x, y, headfront(x, y) - 0.005));
    }
    rod(model, mouth, 0.04, 2, 10, lips);

    // Neck and bust.
    const double neck[] = {0.36, -1.7, 0.37, -1.2, 0.38, -0.9, 0.36, -0.55};
    Grid n = lathe(neck, std::size(neck), 32);
    addgrid(model, n, skin);
    int m = mark(model);
    Grid bust = superellipsoid(40, 56, v3(1.75, 0.95, 0.8), 0.55, 0.8);
    for (size_t i = 0; i < bust.p.size(); i++)
    {
        // Shoulders fall away from the neck.
        V3 p = bust.p[i];
        double u = p.x / 1.75;
        bust.p[i] = v3(p.x, p.y - 0.35 * u * u * smooth(-0.3, 0.95, p.y / 0.95), p.z);
    }
    addgrid(model, bust, coat);
    shift(model, m, v3(0, -2.2, -0.05));
    {
        int c = mark(model);
        Grid collar = torus(0.46, 0.1, 0.1, 0.8, 14, 40);
        addgrid(model, collar, coat);
        turn(model, c, XAXIS, 12.0);
        shift(model, c, v3(0, -1.3, 0.02));
    }
    // The shirt shows in a V between the coat's fronts, the tie down its middle.
    V3 down = unit(v3(0, -0.62, 0.36)), out = unit(v3(0, 0.36, 0.62));
    int sm = mark(model);
    blade(model, 0.78, 0.6, 0.08, 0.6, -0.25, 0.0, 20, 24, shirt);
    place(model, sm, down, out, v3(0, -1.2, 0.52));
    ellipsoid(model, v3(0, -1.32, 0.64), v3(0.085, 0.075, 0.06), 12, 16, tie);
    int tm = mark(model);
    blade(model, 0.55, 0.17, 0.03, 0.5, -0.1, 0.0, 16, 16, tie);
    place(model, tm, down, out, v3(0, -1.34, 0.66));

    // Hat: crown with a dent along its top, a band, and a brim that curls up at the sides.
    const double crown[] = {0.92, 0.38, 0.92, 0.6, 0.9, 0.9, 0.87, 1.2, 0.84, 1.34, 0.79, 1.43, 0.66, 1.48, 0.4, 1.5, 0.0, 1.5};
    int hm = mark(model);
    Grid c = lathe(crown, std::size(crown), 64);
    for (size_t i = 0; i < c.p.size(); i++)
    {
        V3 p = c.p[i];
        double r = sqrt(p.x * p.x + p.z * p.z);
        double dent = 0.16 * exp(-(p.x / 0.28) * (p.x / 0.28)) * (1.0 - smooth(0.5, 0.86, r)) * smooth(1.2, 1.5, p.y);
        c.p[i] = v3(p.x, p.y - dent, p.z * 1.1);
    }
    addgrid(model, c, hat);
    Grid b = torus(0.915, 0.12, 0.04, 0.35, 16, 64);
    for (size_t i = 0; i < b.p.size(); i++)
        b.p[i] = v3(b.p[i].x, b.p[i].y + 0.7, b.p[i].z * 1.1);
    addgrid(model, b, band);
    const double brim[] = {0.0, 0.42, 0.8, 0.42, 1.3, 0.42, 1.5, 0.43, 1.57, 0.46, 1.56, 0.49, 1.5, 0.5, 1.3, 0.5, 0.8, 0.5, 0.0, 0.5};
    Grid r = lathe(brim, std::size(brim), 72);
    for (size_t i = 0; i < r.p.size(); i++)
    {
        V3 p = r.p[i];
        double up = 0.24 * pow(fabs(p.x) / 1.57, 2.5) - 0.07 * fmax(0.0, p.z) / 1.57;
        r.p[i] = v3(p.x, p.y + up, p.z * 1.1);
    }
    addgrid(model, r, hat);
    turn(model, hm, XAXIS, 6.0);
    shift(model, hm, v3(0, 0.02, -0.04));

    // A slight turn of the head and body, so that the default view shows depth.
    turn(model, 0, YAXIS, 18.0);
}

// ---- f-16 -----------------------------------------------------------------------------------------------
// A single-engine jet fighter, nose along +x and up along +y: a slender fuselage on a chin intake, a
// pointed radome, a bubble canopy, cropped-delta wings with strakes ahead of them and missiles on their
// tips, swept tailplanes, one tall fin and the engine nozzle.
void f16(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        FUSELAGE,
        RADOME,
        CANOPY,
        WING,
        TAILPLANE,
        FIN,
        INTAKE,
        NOZZLE,
        MISSILE,
    };
    const Paint paints[] = {
        {"fuselage", {0.6, 0.62, 0.66}, 0.35, {0.4, 0.4, 0.42}, 40.0},
        {"radome", {0.34, 0.35, 0.38}, 0.4, {0.3, 0.3, 0.3}, 30.0},
        {"canopy", {0.08, 0.07, 0.03}, 0.6, {0.9, 0.8, 0.5}, 110.0},
        {"wing", {0.52, 0.54, 0.58}, 0.35, {0.35, 0.35, 0.37}, 30.0},
        {"tailplane", {0.5, 0.52, 0.56}, 0.35, {0.35, 0.35, 0.37}, 30.0},
        {"fin", {0.55, 0.57, 0.6}, 0.35, {0.35, 0.35, 0.37}, 30.0},
        {"intake", {0.03, 0.03, 0.03}, 0.5, {0.2, 0.2, 0.2}, 20.0},
        {"nozzle", {0.28, 0.25, 0.22}, 0.4, {0.7, 0.65, 0.6}, 80.0},
        {"missile", {0.86, 0.86, 0.84}, 0.3, {0.5, 0.5, 0.5}, 50.0},
    };
    palette(model, paints, std::size(paints));
    int body = group(model, "fuselage", FUSELAGE);
    int nose = group(model, "nose_cone", RADOME);
    int canopy = group(model, "canopy", CANOPY);
    int wings = group(model, "wings", WING);
    int tail = group(model, "tailplanes", TAILPLANE);
    int fin = group(model, "fin", FIN);
    int intake = group(model, "intake", INTAKE);
    int nozzle = group(model, "nozzle", NOZZLE);
    int missiles = group(model, "missiles", MISSILE);

    // Fuselage: a loft of rounded sections that widen into the wing roots and narrow to the nozzle.
    const double width[] = {2.2, 0.2, 1.8, 0.24, 1.3, 0.27, 0.8, 0.3, 0.3, 0.4, -0.4, 0.42, -1.0, 0.36, -1.6, 0.3, -2.2, 0.26, -2.6, 0.24};
    const double height[] = {2.2, 0.2, 1.8, 0.23, 1.3, 0.25, 0.8, 0.27, 0.0, 0.28, -1.0, 0.27, -1.6, 0.25, -2.2, 0.24, -2.6, 0.24};
    const double centre[] = {2.2, 0.0, 1.6, 0.04, 0.5, 0.05, -1.0, 0.03, -2.0, 0.0, -2.6, 0.0};
    std::vector<V3> path;
    std::vector<double> rx, ry;
    for (int i = 0; i < 48; i++)
    {
        double x = 2.2 - 4.8 * i / 47.0;
        path.push_back(v3(x, lookup(centre, std::size(centre), x), 0));
        rx.push_back(lookup(width, std::size(width), x));
        ry.push_back(lookup(height, std::size(height), x));
    }
    Grid f = tube(path, rx, ry, YAXIS, 48, 0.85);
    addgrid(model, f, body);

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
    addgrid(model, n, nose);

    ellipsoid(model, v3(1.2, 0.24, 0), v3(0.62, 0.2, 0.16), 24, 32, canopy);

    // Chin intake: a rounded box under the fuselage with a dark mouth.
    int m = mark(model);
    Grid in = superellipsoid(20, 32, v3(0.8, 0.15, 0.24), 0.4, 0.4);
    addgrid(model, in, body);
    shift(model, m, v3(0.3, -0.28, 0));
    ellipsoid(model, v3(1.1, -0.28, 0), v3(0.03, 0.12, 0.2), 12, 24, intake);

    for (int sd = -1; sd <= 1; sd += 2)
    {
        V3 back = v3(-1, 0, 0);
        wing(model, v3(0.9, 0.02, 0.2 * sd), 2.0, v3(-0.55, 0.02, 2.0 * sd), 0.55, back, YAXIS, 0.05, 14, 32, wings);
        // The strake that runs from beside the cockpit into the wing's leading edge.
        wing(model, v3(1.75, 0.03, 0.18 * sd), 1.4, v3(0.62, 0.03, 0.62 * sd), 0.3, back, YAXIS, 0.04, 8, 24, wings);
        wing(model, v3(-1.85, 0.0, 0.24 * sd), 0.95, v3(-2.45, -0.08, 1.2 * sd), 0.42, back, YAXIS, 0.05, 10, 24, tail);
        // Missile on the wing tip: a rod with a pointed nose and a blunt tail.
        std::vector<V3> mp;
        for (int i = 0; i < 20; i++)
            mp.push_back(v3(0.2 - 1.5 * i / 19.0, 0.0, 2.06 * sd));
        std::vector<double> mr(20, 0.045);
        for (int i = 0; i < 5; i++)
            mr[i] = 0.045 * sqrt(sin(M_PI / 2.0 * i / 5.0));
        Grid mt = tube(mp, mr, mr, YAXIS, 16);
        addgrid(model, mt, missiles);
    }
    wing(model, v3(-1.2, 0.22, 0), 1.45, v3(-2.25, 1.45, 0), 0.5, v3(-1, 0, 0), ZAXIS, 0.05, 12, 32, fin);

    // Nozzle: a short flared can, hollow at its end.
    const double can[] = {0.0, 0.0, 0.25, 0.0, 0.25, 0.08, 0.215, 0.42, 0.19, 0.43, 0.17, 0.3, 0.0, 0.3};
    m = mark(model);
    Grid c = lathe(can, std::size(can), 40);
    addgrid(model, c, nozzle);
    turn(model, m, ZAXIS, 90.0);
    shift(model, m, v3(-2.55, 0, 0));

    // Seen from above and in front of its left wing in the default view.
    turn(model, 0, XAXIS, 30.0);
    turn(model, 0, YAXIS, -35.0);
    turn(model, 0, XAXIS, 22.0);
}

// ---- dolphins -------------------------------------------------------------------------------------------
// Three dolphins leaping one after another over one arc. Each is built straight, beak along +x and back
// along +y, then bent to follow the arc: a body with beak and melon, dark back and light belly, a
// swept dorsal fin, two flippers and the tail flukes.

// Bends a straight dolphin onto a circle of radius bend whose top is at the origin.
static void bendpiece(Builder& model, int from, double bend)
{
    for (size_t i = from; i < model.vertices.size(); i++)
    {
        V3 p = model.vertices[i];
        double th = p.x / bend, r = bend + p.y;
        model.vertices[i] = v3(r * sin(th), r * cos(th) - bend, p.z);
    }
}

static void dolphin(Builder& model, double bend, int back, int belly, int dorsal, int flippers, int flukes, int eyes)
{
    int m = mark(model);

    // Body: radius and centre height along the length, from the beak's tip (s = 0) to the tail stock.
    const double radius[] = {1.0, 0.0, 0.99, 0.03, 0.95, 0.045, 0.91, 0.06, 0.87, 0.13, 0.82, 0.17, 0.68, 0.235, 0.48, 0.25, 0.2, 0.19, -0.2, 0.11, -0.45, 0.075, -0.6, 0.05};
    const double lift[] = {1.0, -0.05, 0.92, -0.05, 0.82, -0.01, 0.6, 0.0, -0.6, 0.0};
    const double flat[] = {1.0, 1.0, 0.6, 0.9, 0.0, 0.78, -0.3, 0.5, -0.6, 0.42};
    std::vector<V3> path;
    std::vector<double> rx, ry;
    for (int i = 0; i < 60; i++)
    {
        double x = 1.0 - 1.6 * i / 59.0;
        path.push_back(v3(x, lookup(lift, std::size(lift), x), 0));
        double r = lookup(radius, std::size(radius), x);
        rx.push_back(r * lookup(flat, std::size(flat), x));
        ry.push_back(r);
    }
    rx[0] = ry[0] = 0.0;
    Grid b = tube(path, rx, ry, YAXIS, 40);
    addgrid(model, b, back, belly, -0.25);

    // Fins: thin swept surfaces; the flukes spread sideways from the tail stock.
    wing(model, v3(0.3, 0.16, 0), 0.4, v3(-0.05, 0.5, 0), 0.08, v3(-1, 0, 0), ZAXIS, 0.06, 10, 24, dorsal);
    for (int sd = -1; sd <= 1; sd += 2)
    {
        V3 n = unit(v3(0, 1, 0.5 * sd));
        wing(model, v3(0.62, -0.12, 0.12 * sd), 0.22, v3(0.38, -0.3, 0.4 * sd), 0.08, v3(-1, 0, 0), n, 0.08, 10, 20, flippers);
        wing(model, v3(-0.54, 0.0, 0.0), 0.18, v3(-0.8, 0.02, 0.38 * sd), 0.09, v3(-1, 0, 0), YAXIS, 0.08, 10, 20, flukes);
        ellipsoid(model, v3(0.8, 0.03, 0.135 * sd), v3(0.03, 0.026, 0.02), 10, 12, eyes);
    }
    bendpiece(model, m, bend);
}

void dolphins(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        DOLPHIN_BACK,
        DOLPHIN_BELLY,
        DOLPHIN_FIN,
        DOLPHIN_EYE,
    };
    const Paint paints[] = {
        {"dolphin_back", {0.22, 0.27, 0.36}, 0.35, {0.55, 0.58, 0.62}, 70.0},
        {"dolphin_belly", {0.78, 0.8, 0.84}, 0.3, {0.5, 0.5, 0.5}, 60.0},
        {"dolphin_fin", {0.19, 0.23, 0.31}, 0.35, {0.5, 0.52, 0.56}, 60.0},
        {"dolphin_eye", {0.02, 0.02, 0.03}, 0.5, {0.8, 0.8, 0.8}, 100.0},
    };
    palette(model, paints, std::size(paints));
    int back = group(model, "backs", DOLPHIN_BACK);
    int belly = group(model, "bellies", DOLPHIN_BELLY);
    int dorsal = group(model, "dorsal_fins", DOLPHIN_FIN);
    int flippers = group(model, "flippers", DOLPHIN_FIN);
    int flukes = group(model, "flukes", DOLPHIN_FIN);
    int eyes = group(model, "eyes", DOLPHIN_EYE);

    // The arc: the middle dolphin at its top, the others rising before it and diving after it.
    const double arc = 2.0;
    const struct
    {
        double angle, depth, size;
    } leaps[] = {{-56.0, -0.3, 0.92}, {0.0, 0.0, 1.0}, {56.0, 0.3, 0.96}};
    for (const auto& leap : leaps)
    {
        int m = mark(model);
        dolphin(model, arc / leap.size, back, belly, dorsal, flippers, flukes, eyes);
        stretch(model, m, v3(leap.size, leap.size, leap.size));
        turn(model, m, ZAXIS, -leap.angle);
        double a = leap.angle * M_PI / 180.0;
        shift(model, m, v3(arc * sin(a), arc * cos(a) - arc, leap.depth));
    }
    turn(model, 0, YAXIS, -6.0);
    turn(model, 0, XAXIS, 10.0);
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

void flowers(Builder& model)
{
    // The palette, one material per entry, named in table order: the petals' colours first.
    enum
    {
        PETAL_RED,
        PETAL_YELLOW,
        PETAL_PURPLE,
        PETAL_PINK,
        PETAL_WHITE,
        PETAL_ORANGE,
        FLOWER_CENTRE,
        STEM,
        LEAF,
        RIBBON,
    };
    const Paint paints[] = {
        {"petal_red", {0.85, 0.08, 0.1}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"petal_yellow", {0.95, 0.8, 0.1}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"petal_purple", {0.5, 0.22, 0.75}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"petal_pink", {0.95, 0.5, 0.68}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"petal_white", {0.95, 0.95, 0.93}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"petal_orange", {0.98, 0.48, 0.08}, 0.3, {0.3, 0.3, 0.3}, 20.0},
        {"flower_centre", {0.75, 0.5, 0.08}, 0.35, {0.2, 0.2, 0.1}, 10.0},
        {"stem", {0.2, 0.5, 0.15}, 0.35, {0.15, 0.2, 0.15}, 15.0},
        {"leaf", {0.12, 0.45, 0.12}, 0.35, {0.2, 0.3, 0.2}, 25.0},
        {"ribbon", {0.3, 0.45, 0.9}, 0.35, {0.6, 0.6, 0.7}, 70.0},
    };
    palette(model, paints, std::size(paints));
    // One group of petals per colour, drawn with that colour's material.
    const char* petalgroups[] = {"petals_red", "petals_yellow", "petals_purple", "petals_pink", "petals_white", "petals_orange"};
    int petal[std::size(petalgroups)];
    for (size_t i = 0; i < std::size(petalgroups); i++)
        petal[i] = group(model, petalgroups[i], PETAL_RED + (int)i);
    int centres = group(model, "centres", FLOWER_CENTRE);
    int stems = group(model, "stems", STEM);
    int leaves = group(model, "leaves", LEAF);
    int ribbon = group(model, "ribbon", RIBBON);

    const Flower bunch[] = {
        {{0.0, 2.25, 0.1}, {0.0, 0.45, 1.0}, 12, 1.0, 0},
        {{-0.95, 1.85, 0.05}, {-0.6, 0.4, 1.0}, 10, 0.9, 1},
        {{0.95, 1.95, -0.1}, {0.6, 0.5, 1.0}, 9, 0.95, 2},
        {{-0.5, 1.15, 0.75}, {-0.3, 0.05, 1.0}, 11, 0.8, 3},
        {{0.6, 1.2, 0.7}, {0.45, 0.0, 1.0}, 13, 0.85, 4},
        {{0.1, 2.7, -0.6}, {0.1, 1.0, 0.6}, 10, 0.85, 5},
    };
    const V3 tie = v3(0, -0.35, 0);
    for (size_t f = 0; f < std::size(bunch); f++)
    {
        const Flower& fl = bunch[f];
        V3 face = unit(fl.face);

        // The head: a domed centre and a ring of petals tilted a little towards the front.
        int m = mark(model);
        Grid c = sphere(14, 20);
        for (size_t i = 0; i < c.p.size(); i++)
            c.p[i] = v3(c.p[i].x * 0.2, c.p[i].y * 0.09, c.p[i].z * 0.2);
        addgrid(model, c, centres);
        place(model, m, v3(1, 0, 0), v3(0, 1, 0), v3(0, 0.03, 0));
        for (int k = 0; k < fl.petals; k++)
        {
            int pm = mark(model);
            blade(model, 0.5, 0.17, 0.03, 0.15, 0.25, 0.08, 10, 12, petal[fl.colour]);
            double a = 2.0 * M_PI * (k + 0.5 * (f % 2)) / fl.petals;
            V3 out = v3(cos(a), 0.2, -sin(a));
            place(model, pm, out, YAXIS, v3(0.13 * cos(a), 0.0, -0.13 * sin(a)));
        }
        stretch(model, m, v3(fl.size, fl.size, fl.size));
        aim(model, m, face, fl.head);

        // The stem: from behind the head to the ribbon, then on a little below it.
        V3 base = sub(fl.head, mul(face, 0.06));
        V3 low = add(tie, v3(fl.head.x * -0.25, -1.1, fl.head.z * -0.25));
        std::vector<V3> stem = curve(base, add(tie, v3(fl.head.x * 0.45, 0.9, fl.head.z * 0.3)), tie, 24);
        std::vector<V3> rest = curve(tie, lerp(tie, low, 0.5), low, 10);
        stem.insert(stem.end(), rest.begin() + 1, rest.end());
        rod(model, stem, 0.035, 2, 12, stems);

        // Two leaves on the stem, on alternate sides.
        for (int l = 0; l < 2; l++)
        {
            V3 at = stem[12 + 5 * l];
            V3 along = unit(sub(stem[13 + 5 * l], stem[11 + 5 * l]));
            V3 outward = unit(v3(at.x * 2.0 + (l ? 0.5 : -0.5), 0.0, at.z * 2.0 + 0.5));
            V3 dirn = unit(add(outward, mul(along, -0.9)));
            int lm = mark(model);
            blade(model, 0.8, 0.3, 0.03, 1.0, 0.35, 0.15, 16, 14, leaves);
            place(model, lm, dirn, v3(0, 1, 0), at);
        }
    }
    int rm = mark(model);
    Grid r = torus(0.16, 0.08, 0.04, 0.5, 12, 32);
    addgrid(model, r, ribbon);
    shift(model, rm, tie);
    turn(model, 0, YAXIS, 10.0);
}

// ---- porsche --------------------------------------------------------------------------------------------
// A rounded rear-engined sports coupe, nose along +x: a low body with raised front fenders and wheel
// arches cut into its sides, a fastback cabin whose windows are sunk a little into it, round headlights, a
// tail-light bar, and four wheels with tyres, dished rims and spokes.
static const double BODYTOP[] = {2.25, 0.42, 2.12, 0.53, 1.9, 0.6, 1.3, 0.7, 0.8, 0.77, 0.0, 0.83, -0.8, 0.85, -1.4, 0.85, -1.9, 0.78, -2.14, 0.66, -2.25, 0.52};
static const double BODYBOTTOM[] = {2.25, 0.3, 2.12, 0.22, 1.9, 0.2, -1.9, 0.2, -2.14, 0.28, -2.25, 0.36};
static const double BODYWIDTH[] = {2.25, 0.6, 2.12, 0.76, 1.9, 0.84, 1.3, 0.86, 0.4, 0.84, -0.6, 0.86, -1.4, 0.9, -1.9, 0.86, -2.14, 0.76, -2.25, 0.58};
static const double WHEELX[] = {1.42, -1.36};

// The height of the wheel arch over station x, 0 away from the wheels.
static double arch(double x)
{
    double h = 0.0;
    for (size_t i = 0; i < std::size(WHEELX); i++)
    {
        double u = (x - WHEELX[i]) / 0.47;
        if (fabs(u) < 1.0)
            h = fmax(h, 0.36 + 0.41 * sqrt(1.0 - u * u));
    }
    return h;
}

void porsche(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        GUARDS_RED,
        GLASS,
        HEADLIGHT,
        TAILLIGHT,
        RUBBER,
        ALLOY,
    };
    const Paint paints[] = {
        {"guards_red", {0.78, 0.04, 0.04}, 0.3, {0.95, 0.9, 0.9}, 110.0},
        {"glass", {0.06, 0.08, 0.12}, 0.6, {0.9, 0.9, 1.0}, 120.0},
        {"headlight", {0.95, 0.95, 0.86}, 0.4, {1.0, 1.0, 1.0}, 120.0},
        {"taillight", {0.85, 0.08, 0.04}, 0.4, {0.8, 0.6, 0.6}, 90.0},
        {"rubber", {0.05, 0.05, 0.05}, 0.6, {0.12, 0.12, 0.12}, 6.0},
        {"alloy", {0.7, 0.7, 0.72}, 0.35, {0.9, 0.9, 0.9}, 90.0},
    };
    palette(model, paints, std::size(paints));
    int paintwork = group(model, "body", GUARDS_RED);
    int cabin = group(model, "cabin", GUARDS_RED);
    int windshield = group(model, "windshield", GLASS);
    int sidewindows = group(model, "side_windows", GLASS);
    int rearwindow = group(model, "rear_window", GLASS);
    int headlights = group(model, "headlights", HEADLIGHT);
    int taillights = group(model, "taillights", TAILLIGHT);
    int tyres = group(model, "tyres", RUBBER);
    int rims = group(model, "rims", ALLOY);

    // Body: rounded-box sections along the length, fenders raised at the front and arches let into the
    // outer part of the sides.
    const int rows = 90, cols = 56;
    Grid b = grid(rows, cols, FAN, FAN);
    for (int r = 0; r < rows; r++)
    {
        double x = 2.25 - 4.5 * r / (rows - 1);
        double top = lookup(BODYTOP, std::size(BODYTOP), x), bottom = lookup(BODYBOTTOM, std::size(BODYBOTTOM), x), w = lookup(BODYWIDTH, std::size(BODYWIDTH), x);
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
    addgrid(model, b, paintwork);

    // Cabin: a fastback section narrowing towards its top, sunk into the body below the waist.
    const double roof[] = {0.8, 0.86, 0.55, 1.02, 0.3, 1.17, 0.0, 1.27, -0.4, 1.29, -0.8, 1.22, -1.2, 1.08, -1.6, 0.93, -1.85, 0.87};
    const double cabinwidth[] = {0.8, 0.74, 0.3, 0.76, -0.5, 0.76, -1.2, 0.74, -1.85, 0.7};
    const int crow = 60, ccol = 72;
    Grid c = grid(crow, ccol, FAN, FAN);
    for (int r = 0; r < crow; r++)
    {
        double x = 0.8 - 2.65 * r / (crow - 1);
        double top = lookup(roof, std::size(roof), x), bottom = lookup(BODYTOP, std::size(BODYTOP), x) - 0.18, w = lookup(cabinwidth, std::size(cabinwidth), x);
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
    int firsttriangle = (int)model.trianglegroup.size();
    int firstvertex = mark(model);
    addgrid(model, c, cabin);
    int panegroup[4] = {cabin, windshield, sidewindows, rearwindow};
    for (int t = firsttriangle; t < (int)model.trianglegroup.size(); t++)
    {
        // A triangle belongs to a pane when all its grid corners do (fan centres belong to none).
        int p = -1;
        for (int k = 0; k < 3; k++)
        {
            int v = model.corners[3 * t + k] - firstvertex;
            int q = v < crow * ccol ? pane[v] : 0;
            p = (p < 0 || p == q) ? q : 0;
        }
        model.trianglegroup[t] = panegroup[p];
    }

    // Lights.
    for (int sd = -1; sd <= 1; sd += 2)
        ellipsoid(model, v3(1.97, 0.66, 0.56 * sd), v3(0.12, 0.11, 0.11), 14, 18, headlights, ZAXIS, -35.0);
    int m = mark(model);
    Grid bar = superellipsoid(12, 24, v3(0.05, 0.05, 0.72), 0.4, 0.4);
    addgrid(model, bar, taillights);
    turn(model, m, ZAXIS, -40.0);
    shift(model, m, v3(-2.17, 0.64, 0));

    // Wheels: a tyre round a dished rim with five spokes, on each corner.
    const double rim[] = {0.0, -0.1, 0.25, -0.1, 0.26, 0.08, 0.22, 0.1, 0.1, 0.06, 0.06, 0.1, 0.0, 0.11};
    for (size_t w = 0; w < std::size(WHEELX); w++)
        for (int sd = -1; sd <= 1; sd += 2)
        {
            V3 hub = v3(WHEELX[w], 0.36, 0.74 * sd);
            int tm = mark(model);
            Grid t = torus(0.27, 0.12, 0.1, 0.5, 20, 48);
            addgrid(model, t, tyres);
            aim(model, tm, v3(0, 0, sd), hub);
            int rm = mark(model);
            Grid rg = lathe(rim, std::size(rim), 40);
            addgrid(model, rg, rims);
            for (int k = 0; k < 5; k++)
            {
                int sm = mark(model);
                ellipsoid(model, v3(0.12, 0.07, 0), v3(0.12, 0.025, 0.035), 8, 12, rims);
                turn(model, sm, YAXIS, 72.0 * k);
            }
            aim(model, rm, v3(0, 0, sd), hub);
        }

    // A three-quarter view from the front left and a little above.
    turn(model, 0, YAXIS, -32.0);
    turn(model, 0, XAXIS, 14.0);
}

// ---- rose+vase ------------------------------------------------------------------------------------------
// A red rose on a long stem with thorns and three leaves of three leaflets each, standing in a glazed vase.
// The bloom is rings of cupped petals wrapped round a bud, the outer rings opening and curling back.

// One petal wrapped round the bloom's axis: centred on azimuth az (degrees), spanning twice half
// (degrees), rising from radius r0 to r1 over height h, its top curling out by curl.
static void petal(Builder& model, V3 base, double az, double half, double r0, double r1, double h, double curl, int g)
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
    addgrid(model, s, g);
}

void rosevase(Builder& model)
{
    // The palette, one material per entry, named in table order.
    enum
    {
        ROSE_RED,
        ROSE_STEM,
        THORN,
        ROSE_LEAF,
        GLAZE,
    };
    const Paint paints[] = {
        {"rose_red", {0.86, 0.04, 0.1}, 0.35, {0.4, 0.25, 0.25}, 25.0},
        {"rose_stem", {0.18, 0.42, 0.12}, 0.35, {0.15, 0.2, 0.15}, 15.0},
        {"thorn", {0.45, 0.3, 0.15}, 0.35, {0.2, 0.2, 0.2}, 20.0},
        {"rose_leaf", {0.08, 0.33, 0.1}, 0.35, {0.4, 0.5, 0.4}, 60.0},
        {"glaze", {0.16, 0.3, 0.66}, 0.35, {0.85, 0.85, 0.9}, 100.0},
    };
    palette(model, paints, std::size(paints));
    int bloom = group(model, "petals", ROSE_RED);
    int sepals = group(model, "sepals", ROSE_STEM);
    int stem = group(model, "stem", ROSE_STEM);
    int thorns = group(model, "thorns", THORN);
    int leaves = group(model, "leaves", ROSE_LEAF);
    int vase = group(model, "vase", GLAZE);

    // The vase: one closed profile over the outside, the rim and back down the inside.
    const double wall[] = {0.0, 0.0, 0.42, 0.0, 0.5, 0.05, 0.6, 0.3, 0.65, 0.6, 0.6, 0.9, 0.46, 1.2, 0.33, 1.45, 0.3, 1.6, 0.35, 1.74,
                           0.41, 1.8, 0.39, 1.83, 0.34, 1.79, 0.27, 1.63, 0.29, 1.46, 0.41, 1.21, 0.55, 0.9, 0.6, 0.6, 0.55, 0.32,
                           0.42, 0.12, 0.0, 0.1};
    Grid v = lathe(wall, std::size(wall), 56);
    addgrid(model, v, vase);

    // The stem, rising from inside the vase.
    std::vector<V3> path = curve(v3(0.0, 0.5, 0.0), v3(0.22, 1.9, 0.05), v3(0.05, 3.1, 0.0), 36);
    rod(model, path, 0.035, 0, 12, stem);
    for (int i = 0; i < 5; i++)
    {
        int k = 14 + 4 * i;
        V3 along = unit(sub(path[k + 1], path[k - 1]));
        double a = 140.0 * i;
        V3 out = unit(rot(cross(along, ZAXIS), along, a));
        const double cone[] = {0.022, 0.0, 0.0, 0.075};
        int m = mark(model);
        Grid c = lathe(cone, std::size(cone), 12);
        addgrid(model, c, thorns);
        aim(model, m, add(out, mul(along, 0.5)), add(path[k], mul(out, 0.02)));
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
        rod(model, stalk, 0.014, 0, 8, stem);
        V3 d = unit(sub(tip, from));
        int m = mark(model);
        blade(model, 0.62, 0.38, 0.025, 1.0, 0.25, 0.06, 14, 14, leaves);
        place(model, m, d, YAXIS, sub(tip, mul(d, 0.02)));
        for (int sd = -1; sd <= 1; sd += 2)
        {
            V3 side = unit(cross(d, YAXIS));
            V3 dir = unit(add(mul(d, 0.6), mul(side, 0.8 * sd)));
            m = mark(model);
            blade(model, 0.5, 0.3, 0.025, 1.0, 0.25, 0.06, 12, 14, leaves);
            place(model, m, dir, YAXIS, lerp(from, tip, 0.6));
        }
    }

    // The bloom: a ROSE_STEM receptacle with drooping sepals, a bud, and five rings of petals, nodding a
    // little towards the viewer.
    V3 top = path.back();
    int bm = mark(model);
    ellipsoid(model, v3(0, 0.03, 0), v3(0.1, 0.08, 0.1), 10, 14, sepals);
    for (int i = 0; i < 5; i++)
    {
        int m = mark(model);
        blade(model, 0.36, 0.12, 0.02, 1.0, 0.2, 0.15, 10, 10, sepals);
        V3 out = rot(v3(1, -0.35, 0), YAXIS, 72.0 * i + 10.0);
        place(model, m, out, YAXIS, v3(0, 0.04, 0));
    }
    ellipsoid(model, v3(0, 0.34, 0), v3(0.07, 0.3, 0.07), 12, 14, bloom);
    const struct
    {
        int count;
        double half, r0, r1, h, curl, twist;
    } rings[] = {{3, 85.0, 0.03, 0.07, 0.62, 0.0, 0.0},
                 {4, 72.0, 0.06, 0.15, 0.66, 0.02, 40.0},
                 {5, 62.0, 0.09, 0.23, 0.64, 0.05, 10.0},
                 {5, 58.0, 0.12, 0.31, 0.6, 0.1, 46.0},
                 {5, 56.0, 0.14, 0.4, 0.5, 0.18, 80.0}};
    for (size_t r = 0; r < std::size(rings); r++)
        for (int i = 0; i < rings[r].count; i++)
            petal(model, v3(0, 0.03, 0), rings[r].twist + 360.0 * i / rings[r].count, rings[r].half, rings[r].r0, rings[r].r1, rings[r].h,
                  rings[r].curl, bloom);
    stretch(model, bm, v3(1.3, 1.3, 1.3));
    turn(model, bm, XAXIS, 20.0);
    shift(model, bm, top);

    turn(model, 0, YAXIS, 15.0);
    turn(model, 0, XAXIS, 8.0);
}
