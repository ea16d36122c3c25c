// The command window: the light-position array, its call and the look-at call, whose numbers are live
// cells, their mouse and drag handling, and the keys every window shares.
#include "beamplot/beamplot.h"

#include <stdlib.h>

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
        reset();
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
