#include "kro/kro_internal.h"

#include <stdlib.h>

// The full reading: everything a model file says about geometry and grouping, kept beside the model.

static void kroFreeNames(char** names, size_t count)
{
    if (!names)
        return;
    for (size_t i = 0; i < count; i++)
        free(names[i]);
    free(names);
}

void kroFreeFull(_KROfull* full)
{
    if (!full)
        return;

    free(full->facetriangles);
    free(full->polygonfaces);
    free(full->polygonstart);
    free(full->polygoncorners);
    free(full->linestart);
    free(full->linecorners);
    free(full->pointstart);
    free(full->points);
    free(full->colors);
    free(full->weights);
    kroFreeNames(full->objects, (size_t)full->objectcount + 1);
    kroFreeNames(full->groupsets, (size_t)full->groupsetcount + 1);
    free(full->stretches);
    kroFreeNames(full->libraries, full->librarycount);
    kroFreeNames(full->librarytexts, full->librarycount);
    kroFreeNames(full->materialtexts, full->materialtextcount);
    for (GLuint i = 0; i < full->noticecount; i++)
        free(full->notices[i].text);
    free(full->notices);
    free(full);
}
