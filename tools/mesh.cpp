// The benchmark mesh: a torus of n x n vertices, each with its own normal ("v" and "vn" lines with six
// decimals, as exporters write them), and two triangles per quad written as "f a//a b//b c//c".
#include "tools/mesh.h"

#include <math.h>
#include <stdio.h>

// About 155 bytes per vertex: its "v" and "vn" lines and its share of two faces.
static int genmesh_side(double megabytes)
{
    int n = (int)sqrt(megabytes * 1e6 / 155.0);
    return n < 3 ? 3 : n;
}

// Writes the mesh to path; false when the file cannot be written.
bool genmesh(const char* path, double megabytes)
{
    FILE* file = fopen(path, "w");
    if (!file)
        return false;
    static char buffer[1 << 20];
    setvbuf(file, buffer, _IOFBF, sizeof buffer);

    const int n = genmesh_side(megabytes);
    const double pi = 3.141592653589793;
    const double major = 1.0, minor = 0.35;
    fprintf(file, "# torus of %d x %d vertices\n", n, n);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
            {
                double u = 2 * pi * i / n, v = 2 * pi * j / n;
                if (pass == 0)
                    fprintf(file, "v %.6f %.6f %.6f\n", (major + minor * cos(v)) * cos(u), (major + minor * cos(v)) * sin(u), minor * sin(v));
                else
                    fprintf(file, "vn %.6f %.6f %.6f\n", cos(v) * cos(u), cos(v) * sin(u), sin(v));
            }
    fprintf(file, "g torus\n");
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            long a = (long)i * n + j + 1;
            long b = (long)((i + 1) % n) * n + j + 1;
            long c = (long)((i + 1) % n) * n + (j + 1) % n + 1;
            long d = (long)i * n + (j + 1) % n + 1;
            fprintf(file, "f %ld//%ld %ld//%ld %ld//%ld\n", a, a, b, b, c, c);
            fprintf(file, "f %ld//%ld %ld//%ld %ld//%ld\n", a, a, c, c, d, d);
        }
    bool ok = !ferror(file);
    return fclose(file) == 0 && ok;
}
