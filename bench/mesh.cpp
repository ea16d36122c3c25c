#include "bench/mesh.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static const char* const genmesh_names[KRO_MESH_KINDS] = {"plain", "exporter", "scan", "messy", "shuffled", "groups", "wild"};

// Bytes each kind spends per vertex, from files written at full size: how big a side to take.
static const double genmesh_bytes[KRO_MESH_KINDS] = {155.0, 170.0, 88.0, 132.0, 125.0, 155.0, 153.0};

const char* genmesh_name(int kind)
{
    return kind >= 0 && kind < KRO_MESH_KINDS ? genmesh_names[kind] : "?";
}

int genmesh_kind(const char* name)
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
        if (strcmp(name, genmesh_names[kind]) == 0)
            return kind;
    return -1;
}

static const double pi = 3.141592653589793;

// The torus's point and unit normal at grid position (i, j) of n x n.
static void genmesh_point(int n, int i, int j, double* p, double* normal)
{
    const double major = 1.0, minor = 0.35;
    double u = 2 * pi * i / n, v = 2 * pi * j / n;
    p[0] = (major + minor * cos(v)) * cos(u);
    p[1] = (major + minor * cos(v)) * sin(u);
    p[2] = minor * sin(v);
    normal[0] = cos(v) * cos(u);
    normal[1] = cos(v) * sin(u);
    normal[2] = sin(v);
}

// 1-based number of grid vertex (i, j), both taken around the torus.
static long genmesh_index(int n, int i, int j)
{
    return (long)(i % n) * n + j % n + 1;
}

// "v" and "vn" lines, then two triangles a quad as "f a//a b//b c//c", under one group; the groups kind
// puts a group every 256 faces and a comment line every 1000 lines instead.
static void genmesh_plain(FILE* file, int n, bool groups)
{
    double p[3], normal[3];
    long lines = 0;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
            {
                genmesh_point(n, i, j, p, normal);
                if (pass == 0)
                    fprintf(file, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
                else
                    fprintf(file, "vn %.6f %.6f %.6f\n", normal[0], normal[1], normal[2]);
                if (groups && ++lines % 1000 == 0)
                    fprintf(file, "# %ld lines\n", lines);
            }
    if (!groups)
        fprintf(file, "g torus\n");
    long faces = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            if (groups && faces % 256 == 0)
                fprintf(file, "g part%ld\n", faces / 256);
            long a = genmesh_index(n, i, j), b = genmesh_index(n, i + 1, j);
            long c = genmesh_index(n, i + 1, j + 1), d = genmesh_index(n, i, j + 1);
            fprintf(file, "f %ld//%ld %ld//%ld %ld//%ld\n", a, a, b, b, c, c);
            fprintf(file, "f %ld//%ld %ld//%ld %ld//%ld\n", a, a, c, c, d, d);
            faces += 2;
            lines += 2;
            if (groups && lines % 1000 < 2)
                fprintf(file, "# %ld lines\n", lines);
        }
}

static void genmesh_exporter(FILE* file, int n)
{
    const int groups = 64;
    double p[3], normal[3];
    fprintf(file, "mtllib mesh.mtl\no torus\n");
    for (int pass = 0; pass < 3; pass++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
            {
                genmesh_point(n, i, j, p, normal);
                if (pass == 0)
                    fprintf(file, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
                else if (pass == 1)
                    fprintf(file, "vt %.6f %.6f\n", (double)i / n, (double)j / n);
                else
                    fprintf(file, "vn %.6f %.6f %.6f\n", normal[0], normal[1], normal[2]);
            }
    for (int i = 0; i < n; i++)
    {
        if (i * groups / n != (i - 1) * groups / n || i == 0)
        {
            int g = i * groups / n;
            fprintf(file, "g part%d\nusemtl shade%d\ns %d\n", g, g % 8, g % 2 ? 1 : 0);
        }
        for (int j = 0; j < n; j++)
        {
            long a = genmesh_index(n, i, j), b = genmesh_index(n, i + 1, j);
            long c = genmesh_index(n, i + 1, j + 1), d = genmesh_index(n, i, j + 1);
            fprintf(file, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, b, b, b, c, c, c, d, d, d);
        }
    }
}

static void genmesh_scan(FILE* file, int n)
{
    double p[3], normal[3];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            genmesh_point(n, i, j, p, normal);
            fprintf(file, "v %.8g %.8g %.8g\n", p[0], p[1], p[2]);
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            long a = genmesh_index(n, i, j), b = genmesh_index(n, i + 1, j);
            long c = genmesh_index(n, i + 1, j + 1), d = genmesh_index(n, i, j + 1);
            fprintf(file, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, c, a, c, d);
        }
}

// Rows of vertices, each followed by the faces between it and the row before, which name their corners
// by negative indices: polygons of 3 to 8 corners along the strip, blanks of tabs and spaces mixed.
static void genmesh_messy(FILE* file, int n)
{
    double p[3], normal[3];
    const char* blanks[4] = {" ", "\t", "  ", " \t"};
    long k = 0;
    for (int i = 0; i <= n; i++)
    {
        for (int j = 0; j < n; j++)
        {
            genmesh_point(n, i, j, p, normal);
            fprintf(file, "v%s%.6e %.6e\t%.6e\r\n", blanks[j & 3], p[0], p[1], p[2]);
            fprintf(file, "vn %.6e%s%.6e %.6e\r\n", normal[0], blanks[(j >> 2) & 3], normal[1], normal[2]);
        }
        if (i == 0)
            continue;
        // Row i - 1 is at -2n .. -n - 1, row i at -n .. -1 (position j at offset j). Each face goes up
        // along row i for a + 1 corners and back along row i - 1 for b + 1, where the face before left
        // off on each row, so that every vertex of both rows is used.
        int up = 0, down = 0;
        for (;;)
        {
            if (up == n - 1 && down == n - 1)
                break;
            // The rows take turns at the longer side, so that both reach the end together.
            int corners = 3 + (int)(k++ % 6);
            int a = corners / 2, b = corners - a - 2;
            if (k & 1)
            {
                int swap = a;
                a = b;
                b = swap;
            }
            if (up + a > n - 1)
                a = n - 1 - up;
            if (down + b > n - 1)
                b = n - 1 - down;
            if (a + b < 1)
                (up < n - 1 ? a : b) = 1;
            fprintf(file, "f");
            for (int m = 0; m <= a; m++)
                fprintf(file, "%s%ld//%ld", blanks[(k + m) & 3], (long)(up + m) - n, (long)(up + m) - n);
            for (int m = b; m >= 0; m--)
                fprintf(file, "%s%ld//%ld", blanks[(k + m + 1) & 3], (long)(down + m) - 2 * n, (long)(down + m) - 2 * n);
            fprintf(file, "\r\n");
            up += a;
            down += b;
        }
    }
}

// A small generator of its own, so that a kind's file is the same on every machine.
static unsigned long genmesh_random(unsigned long* state)
{
    *state = *state * 6364136223846793005ul + 1442695040888963407ul;
    return *state >> 33;
}

// The faces of the torus grid as quads, with every third row of them joined in pairs into hexagons
// (n even): cell (i, j) and, for a hexagon, (i, j + 1) too. Returned shuffled; the caller frees it.
static long* genmesh_cells(int n, long* count)
{
    long* cells = (long*)malloc(sizeof(long) * (size_t)n * (size_t)n);
    long k = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            bool hexagon = i % 3 == 0;
            if (hexagon && (j & 1))
                continue;
            // The cell's number, and its shape in the sign.
            long cell = (long)i * n + j + 1;
            cells[k++] = hexagon ? -cell : cell;
        }
    unsigned long state = 22;
    for (long m = k - 1; m > 0; m--)
    {
        long r = (long)(genmesh_random(&state) % (unsigned long)(m + 1));
        long swap = cells[m];
        cells[m] = cells[r];
        cells[r] = swap;
    }
    *count = k;
    return cells;
}

// Every vertex and its normal first, then the shuffled faces, naming their corners "a//a" by negative
// indices. The wild kind adds CRLF line ends, tabs among the blanks, exponent-form numbers, a group
// every 256 faces and a comment every 1000 lines.
static void genmesh_random_faces(FILE* file, int n, bool wild)
{
    double p[3], normal[3];
    const char* eol = wild ? "\r\n" : "\n";
    const char* blanks[4] = {" ", wild ? "\t" : " ", " ", wild ? " \t" : " "};
    long lines = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            genmesh_point(n, i, j, p, normal);
            if (wild)
                fprintf(file, "v%s%.6e %.6e\t%.6e\r\nvn %.6e%s%.6e %.6e\r\n", blanks[j & 3], p[0], p[1], p[2], normal[0],
                        blanks[(j >> 2) & 3], normal[1], normal[2]);
            else
                fprintf(file, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\n", p[0], p[1], p[2], normal[0], normal[1], normal[2]);
            lines += 2;
            if (wild && lines % 1000 < 2)
                fprintf(file, "# %ld lines\r\n", lines);
        }
    long count, total = (long)n * n;
    long* cells = genmesh_cells(n, &count);
    for (long k = 0; k < count; k++)
    {
        if (wild && k % 256 == 0)
            fprintf(file, "g part%ld\r\n", k / 256);
        if (wild && ++lines % 1000 == 0)
            fprintf(file, "# %ld lines\r\n", lines);
        long cell = cells[k] < 0 ? -cells[k] : cells[k];
        int i = (int)((cell - 1) / n), j = (int)((cell - 1) % n);
        long corners[6];
        int m = 0;
        corners[m++] = genmesh_index(n, i, j);
        corners[m++] = genmesh_index(n, i + 1, j);
        if (cells[k] < 0)
            corners[m++] = genmesh_index(n, i + 1, j + 1);
        corners[m++] = genmesh_index(n, i + 1, j + 1 + (cells[k] < 0));
        corners[m++] = genmesh_index(n, i, j + 1 + (cells[k] < 0));
        if (cells[k] < 0)
            corners[m++] = genmesh_index(n, i, j + 1);
        fputc('f', file);
        for (int c = 0; c < m; c++)
        {
            long index = corners[c] - total - 1;
            fprintf(file, "%s%ld//%ld", blanks[(k + c) & 3], index, index);
        }
        fputs(eol, file);
    }
    free(cells);
}

static bool genmesh_library(const char* path)
{
    std::string mtl = path;
    size_t slash = mtl.rfind('/');
    mtl = (slash == std::string::npos ? std::string() : mtl.substr(0, slash + 1)) + "mesh.mtl";
    FILE* file = fopen(mtl.c_str(), "w");
    if (!file)
        return false;
    for (int m = 0; m < 8; m++)
        fprintf(file, "newmtl shade%d\nKa 0.1 0.1 0.1\nKd %.3f 0.5 %.3f\nKs 0.2 0.2 0.2\nNs 200\nillum 2\n\n", m, m / 8.0, 1 - m / 8.0);
    bool ok = !ferror(file);
    return fclose(file) == 0 && ok;
}

bool genmesh(const char* path, int kind, double megabytes)
{
    if (kind < 0 || kind >= KRO_MESH_KINDS)
        return false;
    if (kind == KRO_MESH_EXPORTER && !genmesh_library(path))
        return false;
    FILE* file = fopen(path, "w");
    if (!file)
        return false;
    static char buffer[1 << 20];
    setvbuf(file, buffer, _IOFBF, sizeof buffer);

    int n = (int)sqrt(megabytes * 1e6 / genmesh_bytes[kind]);
    if (n < 4)
        n = 4;
    // The hexagons join cells in pairs along a row.
    if (kind == KRO_MESH_SHUFFLED || kind == KRO_MESH_WILD)
        n += n & 1;
    fprintf(file, "# %s torus of %d x %d vertices\n", genmesh_names[kind], n, n);
    switch (kind)
    {
    case KRO_MESH_PLAIN:
        genmesh_plain(file, n, false);
        break;
    case KRO_MESH_EXPORTER:
        genmesh_exporter(file, n);
        break;
    case KRO_MESH_SCAN:
        genmesh_scan(file, n);
        break;
    case KRO_MESH_MESSY:
        genmesh_messy(file, n);
        break;
    case KRO_MESH_SHUFFLED:
        genmesh_random_faces(file, n, false);
        break;
    case KRO_MESH_GROUPS:
        genmesh_plain(file, n, true);
        break;
    default:
        genmesh_random_faces(file, n, true);
        break;
    }
    bool ok = !ferror(file);
    return fclose(file) == 0 && ok;
}
