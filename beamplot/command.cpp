#include "beamplot/beamplot.h"

#include <stdlib.h>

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

void main_keyboard(unsigned char key, int x, int y)
{
    (void)x;
    (void)y;
    switch (key)
    {
    case 27:
        exit(0);
    case 'r':
        // Only the values: the call order, the model and its visibility belong to the user's setup.
        for (int i = 0; i < 9; i++)
            lookat[i].value = lookat_start[i].value;
        for (int i = 0; i < 4; i++)
            light[i].value = light_start[i].value;
        break;
    case 's':
        swapped = !swapped;
        break;
    default:
        break;
    }
    redisplay_all();
}

void command_display(void)
{
    if (!frame_ready())
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(255, 255, 255);
    setfont("helvetica", 18);

    // The look-at rows sit above the light-position call or below it, as the calls run. Moving the cells'
    // baselines with the text is what makes the next press hit the number that is shown there.
    int row = swapped ? 120 : 80;
    for (int i = 0; i < 9; i++)
        lookat[i].y = row + 40 * (i / 3);

    drawstr(30, light[0].y, "GLfloat pos[4] = {");
    drawstr(230, light[0].y, ",");
    drawstr(290, light[0].y, ",");
    drawstr(350, light[0].y, ",");
    drawstr(410, light[0].y, "};");

    drawstr(30, swapped ? 80 : 200, "glLightfv(GL_LIGHT0, GL_POSITION, pos);");

    drawstr(78, row, "gluLookAt(");
    drawstr(230, row, ",");
    drawstr(290, row, ",");
    drawstr(350, row, ",");
    drawstr(380, row, "<- eye");
    drawstr(230, row + 40, ",");
    drawstr(290, row + 40, ",");
    drawstr(350, row + 40, ",");
    drawstr(380, row + 40, "<- center");
    drawstr(230, row + 80, ",");
    drawstr(290, row + 80, ",");
    drawstr(350, row + 80, ");");
    drawstr(380, row + 80, "<- up");

    for (int i = 0; i < 4; i++)
        cell_draw(light[i]);
    for (int i = 0; i < 9; i++)
        cell_draw(lookat[i]);

    if (!selection)
    {
        glColor3ub(255, 255, 0);
        drawstr(settings.help_x, settings.help_y, "Click on the arguments and move the mouse to modify values.");
    }

    glutSwapBuffers();
}

void command_mouse(int button, int state, int x, int y)
{
    (void)button;
    // Boxes never overlap, so the sum is the id of the one cell under the pointer, or 0.
    selection = 0;
    if (state == GLUT_DOWN)
    {
        for (int i = 0; i < 4; i++)
            selection += cell_hit(light[i], x, y);
        for (int i = 0; i < 9; i++)
            selection += cell_hit(lookat[i], x, y);
    }
    old_y = y;
    redisplay_all();
}

void command_motion(int x, int y)
{
    (void)x;
    for (int i = 0; i < 4; i++)
        cell_update(light[i], old_y - y);
    for (int i = 0; i < 9; i++)
        cell_update(lookat[i], old_y - y);
    old_y = y;
    redisplay_all();
}
