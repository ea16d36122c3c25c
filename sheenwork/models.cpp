// The models menu of the screen view: the torus or one of seven models read from data/.
#include "sheenwork/sheenwork.h"

#include <stddef.h>

void screen_menu(int value)
{
    // The title, the separators and "Flat plane", which has nothing behind it, name no file.
    const char* path = model_path(value);
    if (value == 'n')
    {
        // Back to the torus, which needs no file.
        if (pmodel)
        {
            kroDelete(pmodel);
        }
        pmodel = NULL;
    }
    else if (path)
    {
        loadmodel(path);
    }
    redisplay_all();
}
