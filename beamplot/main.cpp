/*
 * Builds the windows, then gives control to GLUT's event loop.
 */
#include "beamplot/beamplot.h"

int main(int argc, char** argv)
{
    beamplot_start(&argc, argv);
    glutMainLoop();
    return 0;
}
