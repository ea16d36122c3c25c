// genmesh: writes a large OBJ mesh of one kind for the reader benchmark.
//
//     genmesh out.obj [kind [megabytes]]      (kind plain, exporter, scan, messy, shuffled, groups or wild; about 150 MB)
#include "bench/mesh.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char usage[] = "usage: genmesh out.obj [plain|exporter|scan|messy|shuffled|groups|wild [megabytes]]\n";

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))
    {
        fputs(usage, stdout);
        fputs("Writes a mesh of about 150 MB (or the megabytes given) of one kind to out.obj, for the benchmarks.\n", stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    if (argc < 2 || argc > 4)
    {
        fputs(usage, stderr);
        return 2;
    }
    // A name that begins with "-" is an option mistyped far more often than a file wanted: "./-name"
    // still names such a file.
    if (argv[1][0] == '-')
    {
        fprintf(stderr, "genmesh: an output name that begins with \"-\" is taken for an option, not \"%s\" (write ./%s for a file of that name)\n%s", argv[1], argv[1], usage);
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
