// The current model: read, prepared for lit display and drawn in whichever view asks.
#include "frame/frame.h"

#include <stddef.h>

_KROmodel* pmodel = NULL;

void loadmodel(const char* path)
{
    // The old model goes first: if the read fails the program ends there, and at most one model is
    // ever held.
    if (pmodel)
    {
        kroDelete(pmodel);
        pmodel = NULL;
    }
    pmodel = kroReadOBJ(path);
    kroUnitize(pmodel);
    kroFacetNormals(pmodel);
    kroVertexNormals(pmodel, 90.0f);
}

void drawmodel(void)
{
    if (!pmodel)
    {
        loadmodel("data/soccerball.obj");
    }
    kroDraw(pmodel, settings.draw_mode);
}
