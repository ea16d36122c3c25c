// Both scene views: the screen view with its lighting state and turn, the world view's hooks, and the
// materials and models menus.
#include "sheenwork/sheenwork.h"

#include <GL/glu.h>
#include <stddef.h>

// ---- Lighting state -------------------------------------------------------------------------------------
// The light model and the front material from the cells, in the order both views send them.
static void send_light_model(void)
{
    float ambient[4];
    cell_vector(ambient, lmodel_Ka, 4);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, local_viewer.value);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, two_side.value);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

static void send_material(void)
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

// The light's colours, spot exponent, cut-off and attenuation from the cells: everything of light 0 that
// does not depend on the transform.
static void send_light_colours(void)
{
    send_colours();
    send_spot_and_attenuation();
}

// The scene object at the current transform: the loaded model, or the torus while none is loaded.
static void draw_object(void)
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

// ---- Screen view ----------------------------------------------------------------------------------------
void screen_reshape(int width, int height)
{
    perspective(width, height, 0.5, 8.0);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    world_follow();

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], up[0], up[1], up[2]);

    screen_state();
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

// ---- World view -----------------------------------------------------------------------------------------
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

// ---- Menus ----------------------------------------------------------------------------------------------
void world_menu(int value)
{
    if (value >= 1 && value <= 19)
    {
        new_material(presets[value - 1]);
    }
    redisplay_all();
}

void screen_menu(int value)
{
    // The title, the separators and "Flat plane", which has nothing behind it, name no file.
    const char* path = model_path(value);
    if (value == 'n')
    {
        // Back to the torus, which needs no file.
        if (pmodel)
        {
            kroDelete(pmodel);
        }
        pmodel = NULL;
    }
    else if (path)
    {
        loadmodel(path);
    }
    redisplay_all();
}
