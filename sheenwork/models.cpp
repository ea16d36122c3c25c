// The models menu of the screen view: the torus or one of seven models read from data/.
#include "sheenwork/sheenwork.h"

#include <stddef.h>

void screen_menu(int value)
{
    const char* path = NULL;
    switch (value)
    {
    case 'n':
        // Back to the torus, which needs no file.
        if (pmodel)
        {
            kroDelete(pmodel);
        }
        pmodel = NULL;
        break;
    case 's':
        path = "data/soccerball.obj";
        break;
    case 'a':
        path = "data/fedorix.obj";
        break;
    case 'j':
        path = "data/f-16.obj";
        break;
    case 'd':
        path = "data/dolphins.obj";
        break;
    case 'f':
        path = "data/flowers.obj";
        break;
    case 'p':
        path = "data/porsche.obj";
        break;
    case 'r':
        path = "data/rose+vase.obj";
        break;
    default:
        // The title, the separators and "Flat plane", which has nothing behind it.
        break;
    }
    if (path)
    {
        loadmodel(path);
    }
    redisplay_all();
}
