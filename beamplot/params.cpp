// The parameter cells with their start values, the program-wide state and the reset.
#include "beamplot/beamplot.h"

// The start values live in one table each; the live cells are copies of it, and "r" copies the values
// back, so a start value is written down once.
static const _cell lookat_start[9] = {
    {1, 180, 120, -5.0f, 5.0f, 0.0f, 0.1f, "Specifies the X position of the eye point.", "%.2f"},
    {2, 240, 120, -5.0f, 5.0f, 0.0f, 0.1f, "Specifies the Y position of the eye point.", "%.2f"},
    {3, 300, 120, -5.0f, 5.0f, 2.0f, 0.1f, "Specifies the Z position of the eye point.", "%.2f"},
    {4, 180, 160, -5.0f, 5.0f, 0.0f, 0.1f, "Specifies the X position of the reference point.", "%.2f"},
    {5, 240, 160, -5.0f, 5.0f, 0.0f, 0.1f, "Specifies the Y position of the reference point.", "%.2f"},
    {6, 300, 160, -5.0f, 5.0f, 0.0f, 0.1f, "Specifies the Z position of the reference point.", "%.2f"},
    {7, 180, 200, -2.0f, 2.0f, 0.0f, 0.1f, "Specifies the X direction of the up vector.", "%.2f"},
    {8, 240, 200, -2.0f, 2.0f, 1.0f, 0.1f, "Specifies the Y direction of the up vector.", "%.2f"},
    {9, 300, 200, -2.0f, 2.0f, 0.0f, 0.1f, "Specifies the Z direction of the up vector.", "%.2f"},
};

static const _cell light_start[4] = {
    {10, 180, 40, -5.0f, 5.0f, 1.5f, 0.1f, "Specifies X coordinate of light vector.", "%.2f"},
    {11, 240, 40, -5.0f, 5.0f, 1.0f, 0.1f, "Specifies Y coordinate of light vector.", "%.2f"},
    {12, 300, 40, -5.0f, 5.0f, 1.0f, 0.1f, "Specifies Z coordinate of light vector.", "%.2f"},
    {13, 360, 40, 0.0f, 1.0f, 0.0f, 1.0f, "Specifies directional (0) or positional (1) light.", "%.2f"},
};

_cell lookat[9] = {lookat_start[0], lookat_start[1], lookat_start[2], lookat_start[3], lookat_start[4],
                   lookat_start[5], lookat_start[6], lookat_start[7], lookat_start[8]};
_cell light[4] = {light_start[0], light_start[1], light_start[2], light_start[3]};
bool swapped = false;
int old_y = 0;

void reset(void)
{
    for (int i = 0; i < 9; i++)
        lookat[i].value = lookat_start[i].value;
    for (int i = 0; i < 4; i++)
        light[i].value = light_start[i].value;
}
