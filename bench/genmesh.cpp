// genmesh: writes a large OBJ mesh of one kind for the reader benchmark.
//
//     genmesh out.obj [kind [megabytes]]      (kind plain, exporter, scan, messy, shuffled, groups or wild; about 150 MB)
#include "bench/mesh.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        fprintf(stderr, "usage: genmesh out.obj [plain|exporter|scan|messy|shuffled|groups|wild [megabytes]]\n");
        return 2;
    }
    int kind = argc >= 3 ? genmesh_kind(argv[2]) : KRO_MESH_PLAIN;
    if (kind < 0)
    {
        fprintf(stderr, "genmesh: no kind \"%s\" (plain, exporter, scan, messy, shuffled, groups or wild)\n", argv[2]);
        return 2;
    }
    double megabytes = argc == 4 ? atof(argv[3]) : 150.0;
    if (!(megabytes > 0))
    {
        fprintf(stderr, "genmesh: size must be a positive number of megabytes\n");
        return 2;
    }
    if (!genmesh(argv[1], kind, megabytes))
    {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
