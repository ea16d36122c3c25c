// The screen-space view with its lighting state and turn, and the materials menu.
#include "sheenwork/sheenwork.h"

#include <GL/glu.h>

void send_light_model(void)
{
    float ambient[4];
    cell_vector(ambient, lmodel_Ka, 4);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, local_viewer.value);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, two_side.value);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void send_material(void)
{
    float ka[4], kd[4], ks[4], ke[4];
    cell_vector(ka, material_Ka, 4);
    cell_vector(kd, material_Kd, 4);
    cell_vector(ks, material_Ks, 4);
    cell_vector(ke, material_Ke, 4);
    glMaterialfv(GL_FRONT, GL_AMBIENT, ka);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kd);
    glMaterialfv(GL_FRONT, GL_SPECULAR, ks);
    glMaterialfv(GL_FRONT, GL_EMISSION, ke);
    glMaterialf(GL_FRONT, GL_SHININESS, material_Se.value);
}

static void send_spot_and_attenuation(void)
{
    // A cut-off above 90 is OpenGL's 180: no spotlight at all.
    glLighti(GL_LIGHT0, GL_SPOT_EXPONENT, (int)spot_exponent.value);
    glLighti(GL_LIGHT0, GL_SPOT_CUTOFF, spot_cutoff.value > 90.0f ? 180 : (int)spot_cutoff.value);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, Kc.value);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, Kl.value);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, Kq.value);
}

static void send_colours(void)
{
    float ka[4], kd[4], ks[4];
    cell_vector(ka, light_Ka, 4);
    cell_vector(kd, light_Kd, 4);
    cell_vector(ks, light_Ks, 4);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ka);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kd);
    glLightfv(GL_LIGHT0, GL_SPECULAR, ks);
}

void send_light_colours(void)
{
    send_colours();
    send_spot_and_attenuation();
}

void draw_object(void)
{
    if (pmodel)
    {
        drawmodel();
    }
    else
    {
        glutSolidTorus(0.25, 0.75, 28, 28);
    }
}

void screen_reshape(int width, int height)
{
    perspective(width, height, 0.5, 8.0);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    world_follow();

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], up[0], up[1], up[2]);

    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void screen_display(void)
{
    if (!frame_ready())
    {
        return;
    }
    float position[4], direction[3];
    cell_vector(position, light_pos, 4);
    cell_vector(direction, spot_direction, 3);

    send_light_model();

    // Position and spot direction pass through the look-at matrix alone, so the light stays fixed in
    // the world while the object turns.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    send_colours();
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    send_spot_and_attenuation();

    send_material();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glPushMatrix();
    glRotatef(spin_y, 1.0f, 0.0f, 0.0f);
    glRotatef(spin_x, 0.0f, 1.0f, 0.0f);
    // The world view shows this turn as the camera moving round the unturned object.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    world_follow();
    draw_object();
    glPopMatrix();

    glutSwapBuffers();
}

void screen_mouse(int button, int state, int x, int y)
{
    (void)button;
    (void)state;
    old_x = x;
    old_y = y;
    redisplay_all();
}

void screen_motion(int x, int y)
{
    // The angles are the offset from where the button went down, not added to earlier drags.
    spin_x = (float)(x - old_x);
    spin_y = (float)(y - old_y);
    redisplay_all();
}

void world_menu(int value)
{
    if (value >= 1 && value <= 19)
    {
        new_material(presets[value - 1]);
    }
    redisplay_all();
}
