// sheenwork's entry point; everything else is in the library the tests link.
#include "sheenwork/sheenwork.h"

int main(int argc, char** argv)
{
    sheenwork_start(&argc, argv);
    glutMainLoop();
    return 0;
}
