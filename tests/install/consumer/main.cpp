// A program of someone else's, built against the installed library: reads a model as the tutors do and
// prints what it holds. Drawing is linked in but only called with a second argument, so that the GL link
// the library carries is proven without a display.
#include <kro/kro.h>

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: consumer FILE.obj [draw]\n");
        return 2;
    }
    _KROmodel* model = kroReadOBJ(argv[1]);
    kroUnitize(model);
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
    if (argc > 2)
        kroDraw(model, KRO_SMOOTH);
    printf("kro %d.%d.%d: %u vertices, %u triangles\n", KRO_VERSION_MAJOR, KRO_VERSION_MINOR, KRO_VERSION_PATCH, model->vertexcount, model->trianglecount);
    kroDelete(model);
    return 0;
}
