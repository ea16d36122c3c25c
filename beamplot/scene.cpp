// Both scene views: the screen view, which applies the light-position and look-at calls in their
// chosen order, the world view's hooks, and the world and models menus.
#include "beamplot/beamplot.h"

#include <GL/glu.h>

// The light position as the world view gathered it at the start of its pass; its light slot uses it.
static float world_pos[4];

static void lookat_call(void)
{
    gluLookAt(lookat[0].value, lookat[1].value, lookat[2].value,
              lookat[3].value, lookat[4].value, lookat[5].value,
              lookat[6].value, lookat[7].value, lookat[8].value);
}

void screen_reshape(int width, int height)
{
    float pos[4];
    cell_vector(pos, light, 4);

    perspective(width, height, 0.5, 8.0);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);

    // OpenGL stores the light position transformed by the model-view matrix current at the call: after
    // the look-at call that is a point fixed in the world, before it a point fixed to the eye.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (swapped)
    {
        glLightfv(GL_LIGHT0, GL_POSITION, pos);
        lookat_call();
    }
    else
    {
        lookat_call();
        glLightfv(GL_LIGHT0, GL_POSITION, pos);
    }
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    world_follow();

    screen_state();
}

void screen_display(void)
{
    // Camera and light were placed by screen_reshape, which redisplay_all runs before every redisplay.
    if (!frame_ready())
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawmodel();
    glutSwapBuffers();
}

void world_lighting(void)
{
    cell_vector(world_pos, light, 4);
}

void world_eye(float* eye, float* at)
{
    cell_vector(eye, &lookat[0], 3);
    cell_vector(at, &lookat[3], 3);
}

void world_light(const float* d)
{
    // A directional light has no place; its line shows the direction at ten times the vector's length.
    float end[3];
    for (int i = 0; i < 3; i++)
        end[i] = world_pos[3] == 0.0f ? (float)(10.0 * world_pos[i]) : world_pos[i];

    // A world position: the line runs from the world origin in the view's own frame. An eye-space
    // position: the inverse carries eye coordinates to the world with the eye at their origin;
    // translating by d first moves that origin on to the look-at point, where the line is easier to see
    // than at the eye. The light is placed under the same transform as its line, so the world view's
    // model is lit from where the line points.
    glPushMatrix();
    if (swapped)
    {
        glTranslatef(d[0], d[1], d[2]);
        glMultMatrixd(inverse);
    }
    glColor3ub(255, 255, 255);
    glBegin(GL_LINE_STRIP);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3fv(end);
    glEnd();
    glLightfv(GL_LIGHT0, GL_POSITION, world_pos);
    glPopMatrix();
}

void world_object(void)
{
    drawmodel();
}

void world_menu(int value)
{
    if (value == 'm')
        world_draw = !world_draw;
    redisplay_all();
}

void screen_menu(int value)
{
    const char* path = model_path(value);
    if (path)
        loadmodel(path);
    redisplay_all();
}
