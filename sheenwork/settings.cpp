// What the frame asks of sheenwork: its settings and the world view's hooks.
#include "sheenwork/sheenwork.h"

const _settings settings = {
    "Sheenwork",
    880,
    587,
    LAYOUT_COMMAND_RIGHT,
    {"Screen-space view", "Command manipulation window", "World-space view"},
    10,
    525,
    20,
    21, // spot_cutoff
    6.0f,
    KRO_SMOOTH,
};

void world_lighting(void)
{
    send_light_model();
    send_material();
    send_light_colours();
}

void world_eye(float* e, float* a)
{
    for (int i = 0; i < 3; i++)
    {
        e[i] = eye[i];
        a[i] = at[i];
    }
}

void world_light(const float* d)
{
    float position[4], direction[3], colour[4];
    cell_vector(position, light_pos, 4);
    cell_vector(direction, spot_direction, 3);
    cell_vector(colour, light_Kd, 4);

    // In the screen view's eye space moved out to its look-at point, where the look-at matrix put the
    // light, so line and light land where the screen view has them.
    glPushMatrix();
    glMultMatrixd(inverse);
    glTranslatef(d[0], d[1], d[2]);

    glColor3fv(colour);
    glBegin(GL_LINE_STRIP);
    if (spot_cutoff.value > 90.0f)
    {
        glVertex3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        glVertex3f(position[0] + direction[0], position[1] + direction[1], position[2] + direction[2]);
    }
    // A directional light has no place: show its direction, ten times as long.
    if (position[3] == 0.0f)
    {
        glVertex3f(position[0] * 10.0f, position[1] * 10.0f, position[2] * 10.0f);
    }
    else
    {
        glVertex3f(position[0], position[1], position[2]);
    }
    glEnd();

    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
}

void world_object(void)
{
    draw_object();
}
