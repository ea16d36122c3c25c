// beamplot's entry point; everything else is in the library the tests link.
#include "beamplot/beamplot.h"

int main(int argc, char** argv)
{
    beamplot_start(&argc, argv);
    glutMainLoop();
    return 0;
}
