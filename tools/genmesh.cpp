// genmesh: writes a large OBJ mesh for the reader benchmark.
//
//     genmesh out.obj [megabytes]      (about 150 MB by default)
#include "tools/mesh.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        fprintf(stderr, "usage: genmesh out.obj [megabytes]\n");
        return 2;
    }
    double megabytes = argc == 3 ? atof(argv[2]) : 150.0;
    if (!(megabytes > 0))
    {
        fprintf(stderr, "genmesh: size must be a positive number of megabytes\n");
        return 2;
    }
    if (!genmesh(argv[1], megabytes))
    {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
