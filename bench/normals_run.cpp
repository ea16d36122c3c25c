// normals_run: vertex normals on one model in a process of its own, for bench/normals_compare.py.
//
//     normals_run FILE THREADS REPS
//
// Reads FILE, takes its facet normals and vertex normals at 90 degrees once (which replaces the file's
// normals, as the programs' load does), then times REPS more calls on THREADS threads (0: all cores).
// Prints the triangles, the median and the least nanoseconds per triangle, and a hash of the normals and
// of every corner's normal number: two builds that print the same hash gave the same result to the bit.
#include "kro/kro.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

static uint64_t hashbytes(uint64_t h, const void* data, size_t size)
{
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: normals_run FILE THREADS REPS\n");
        return 2;
    }
    int threads = atoi(argv[2]);
    int reps = atoi(argv[3]);
    if (threads < 0 || reps < 1)
    {
        fprintf(stderr, "normals_run: THREADS must be 0 or more, REPS 1 or more\n");
        return 2;
    }
    _KROmodel* model = kroReadOBJ(argv[1]);
    kroFacetNormals(model);
    kroSetThreads(threads);
    kroVertexNormals(model, 90.0f);
    std::vector<double> ns;
    for (int i = 0; i < reps; i++)
    {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        kroVertexNormals(model, 90.0f);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ns.push_back(seconds * 1e9 / (double)model->trianglecount);
    }
    std::sort(ns.begin(), ns.end());
    uint64_t h = 14695981039346656037ull;
    h = hashbytes(h, model->normals, 3 * ((size_t)model->normalcount + 1) * sizeof(GLfloat));
    for (GLuint t = 0; t < model->trianglecount; t++)
        h = hashbytes(h, model->triangles[t].normalidx, sizeof model->triangles[t].normalidx);
    printf("%u %.3f %.3f %016llx\n", model->trianglecount, ns[ns.size() / 2], ns[0], (unsigned long long)h);
    kroDelete(model);
    return 0;
}
