#include "kro/kro_internal.h"

#include <stdlib.h>

// The full reading: everything a model file says about geometry and grouping, kept beside the model.

void kroFreeFull(_KROfull* full)
{
    free(full);
}
