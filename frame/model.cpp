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
    kroPrepare(pmodel);
}

const _modelfile modelfiles[7] = {
    {"Soccerball", 's', "data/soccerball.obj"},
    {"Fedorix", 'a', "data/fedorix.obj"},
    {"F-16 Jet", 'j', "data/f-16.obj"},
    {"Dolphins", 'd', "data/dolphins.obj"},
    {"Flowers", 'f', "data/flowers.obj"},
    {"Porsche", 'p', "data/porsche.obj"},
    {"Rose", 'r', "data/rose+vase.obj"},
};

void model_entries(void)
{
    for (const _modelfile& m : modelfiles)
    {
        glutAddMenuEntry(m.label, m.value);
    }
}

const char* model_path(int value)
{
    for (const _modelfile& m : modelfiles)
    {
        if (m.value == value)
        {
            return m.path;
        }
    }
    return NULL;
}

void drawmodel(void)
{
    if (!pmodel)
    {
        loadmodel("data/soccerball.obj");
    }
    kroDraw(pmodel, settings.draw_mode);
}
