// readfull_run: one read of a model file in a process of its own, for bench/readfull_compare.py.
//
//     readfull_run full|obj FILE
//
// Reads FILE with kroReadOBJFull (full) or kroReadOBJ (obj) and prints the counts the peers' harnesses
// print (vertices, normals, triangles); on standard error, last, the bytes the model's arrays hold,
// the full reading's record included: the floor any reader that keeps as much must hold.
#include "kro/kro.h"

#include <stdio.h>
#include <string.h>

// The bytes of the model's own arrays and, for a full reading, of its record's.
static double arrays(_KROmodel* m)
{
    double bytes = (m->vertexcount + 1.0) * 12 + (m->normals ? (m->normalcount + 1.0) * 12 : 0) +
                   (m->texcoords ? (m->texcoordcount + 1.0) * 8 : 0) + m->trianglecount * 40.0;
    for (_KROgroup* g = m->groups; g; g = g->next)
        bytes += g->trianglecount * 4.0;
    _KROfull* f = m->full;
    if (!f)
        return bytes;
    if (f->facetriangles)
        bytes += (f->facecount + 1.0) * 4;
    if (f->polygoncount)
        bytes += f->polygoncount * 8.0 + 4 + f->polygonstart[f->polygoncount] * 4.0;
    if (f->linecount)
        bytes += (f->linecount + 1.0) * 4 + f->linestart[f->linecount] * 8.0;
    if (f->pointcount)
        bytes += (f->pointcount + 1.0) * 4 + f->pointstart[f->pointcount] * 4.0;
    bytes += (f->colors ? (m->vertexcount + 1.0) * 12 : 0) + (f->weights ? (m->vertexcount + 1.0) * 4 : 0);
    bytes += f->stretchcount * (double)sizeof(_KROstretch);
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "full") != 0 && strcmp(argv[1], "obj") != 0))
    {
        fprintf(stderr, "usage: readfull_run full|obj FILE\n");
        return 2;
    }
    _KROmodel* m;
    if (strcmp(argv[1], "full") == 0)
    {
        char error[1024];
        m = kroReadOBJFull(argv[2], argv[2], error, sizeof error);
        if (!m)
        {
            fprintf(stderr, "%s\n", error);
            return 1;
        }
    }
    else
        m = kroReadOBJ(argv[2]);
    printf("%u %u %u\n", m->vertexcount, m->normalcount, m->trianglecount);
    fprintf(stderr, "arrays %.0f\n", arrays(m));
    kroDelete(m);
    return 0;
}
