// The world-space view: the scene from a fixed outside viewpoint, with the screen view's camera drawn as
// the inverse image of its recorded matrices.
#include "frame/frame.h"

#include <GL/glu.h>
#include <math.h>
#include <string.h>

double projection[16];
double modelview[16];
double inverse[16];
bool world_draw = true;

// The screen view's matrices as the world view's picture shows them.
static double drawn_modelview[16];
static double drawn_projection[16];

void perspective(int width, int height, double znear, double zfar)
{
    // A sub-window never gets below one pixel, but GLUT may report a zero size for a window squeezed to
    // nothing, and a direct call might pass one.
    if (height < 1)
    {
        height = 1;
    }
    if (width < 1)
    {
        width = 1;
    }
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, (float)width / (float)height, znear, zfar);
}

void screen_state(void)
{
    glClearColor(settings.screen_clear[0], settings.screen_clear[1], settings.screen_clear[2], settings.screen_clear[3]);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void world_reshape(int width, int height)
{
    perspective(width, height, 0.01, 256.0);

    // world_display relies on the matrix mode being left at model-view.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -settings.distance);
    glRotatef(-45.0f, 0.0f, 1.0f, 0.0f);

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

static void eye_glyph(float length)
{
    // The products are formed in double and narrowed, as the raster position and vertices take floats.
    float l = (float)(-1.0 * length);
    float l9 = (float)(-0.9 * length);
    float l11 = (float)(-1.1 * length);

    glPushMatrix();

    // The viewing direction as an arrow from the eye to the look-at point, with a four-barbed head.
    glColor3ub(0, 0, 255);
    glBegin(GL_LINE_STRIP);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, l);
    glVertex3f(0.1f, 0.0f, l9);
    glVertex3f(-0.1f, 0.0f, l9);
    glVertex3f(0.0f, 0.0f, l);
    glVertex3f(0.0f, 0.1f, l9);
    glVertex3f(0.0f, -0.1f, l9);
    glVertex3f(0.0f, 0.0f, l);
    glEnd();

    glColor3ub(255, 255, 0);
    glRasterPos3f(0.0f, 0.0f, l11);
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, 'e');

    // The eye's own axes.
    glColor3ub(255, 0, 0);
    glScalef(0.4f, 0.4f, 0.4f);
    drawaxes();

    glPopMatrix();
}

static void viewing_volume(void)
{
    // In normalized device coordinates of the screen view: z = -1 is its near plane, z = +1 its far.
    glColor3f(0.2f, 0.2f, 0.2f);
    glBegin(GL_QUADS);
    glVertex3i(1, 1, 1);
    glVertex3i(-1, 1, 1);
    glVertex3i(-1, -1, 1);
    glVertex3i(1, -1, 1);
    glEnd();

    glColor3ub(128, 196, 128);
    glBegin(GL_LINES);
    glVertex3i(1, 1, -1);
    glVertex3i(1, 1, 1);
    glVertex3i(-1, 1, -1);
    glVertex3i(-1, 1, 1);
    glVertex3i(-1, -1, -1);
    glVertex3i(-1, -1, 1);
    glVertex3i(1, -1, -1);
    glVertex3i(1, -1, 1);
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.2f, 0.4f, 0.5f);
    glBegin(GL_QUADS);
    glVertex3i(1, 1, -1);
    glVertex3i(-1, 1, -1);
    glVertex3i(-1, -1, -1);
    glVertex3i(1, -1, -1);
    glEnd();
    glDisable(GL_BLEND);
}

void world_display(void)
{
    if (!frame_ready())
    {
        return;
    }
    memcpy(drawn_modelview, modelview, sizeof drawn_modelview);
    memcpy(drawn_projection, projection, sizeof drawn_projection);
    world_lighting();

    float eye[3];
    float at[3];
    world_eye(eye, at);
    float d[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};

    // A singular model-view matrix (all zero before the screen view first records it, or a degenerate
    // camera) leaves a partial inverse; drawing with it is still better than drawing nothing.
    invert(modelview, inverse);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    world_light(d);

    float length = normalize(d);

    if (world_draw)
    {
        glEnable(GL_LIGHTING);
        world_object();
        glDisable(GL_LIGHTING);
    }

    // From here on we draw in the screen view's eye coordinates.
    glPushMatrix();
    glMultMatrixd(inverse);

    eye_glyph(length);

    // And from here in its normalized device coordinates, so the clip cube becomes its viewing volume.
    invert(projection, inverse);
    glMultMatrixd(inverse);
    viewing_volume();

    glPopMatrix();
    glutSwapBuffers();
}

void world_follow(void)
{
    if (memcmp(drawn_modelview, modelview, sizeof drawn_modelview) != 0 ||
        memcmp(drawn_projection, projection, sizeof drawn_projection) != 0)
    {
        glutPostWindowRedisplay(world);
    }
}

void drawaxes(void)
{
    // One arrow in its own frame: along the axis, then across it in the next axis and the one after
    // (x, y, z in turn), so that each arrow's head has a barb pair in both other planes.
    static const float arrow[8][3] = {
        {0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f},
        {0.75f, 0.25f, 0.0f},
        {0.75f, -0.25f, 0.0f},
        {1.0f, 0.0f, 0.0f},
        {0.75f, 0.0f, 0.25f},
        {0.75f, 0.0f, -0.25f},
        {1.0f, 0.0f, 0.0f},
    };

    glColor3ub(255, 0, 0);
    for (int axis = 0; axis < 3; axis++)
    {
        glBegin(GL_LINE_STRIP);
        for (const float* p : arrow)
        {
            float v[3];
            for (int k = 0; k < 3; k++)
            {
                v[(axis + k) % 3] = p[k];
            }
            glVertex3fv(v);
        }
        glEnd();
    }

    glColor3ub(255, 255, 0);
    for (int axis = 0; axis < 3; axis++)
    {
        float at[3] = {0.0f, 0.0f, 0.0f};
        at[axis] = 1.1f;
        glRasterPos3fv(at);
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, "xyz"[axis]);
    }
}

void identity(double* m)
{
    memset(m, 0, 16 * sizeof(double));
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

static void swap_rows(double* m, int a, int b)
{
    for (int c = 0; c < 4; c++)
    {
        double t = m[4 * a + c];
        m[4 * a + c] = m[4 * b + c];
        m[4 * b + c] = t;
    }
}

bool invert(const double* src, double* dst)
{
    // The inverse of a transpose is the transpose of the inverse, so treating the 16 numbers as rows
    // gives the right answer in either memory order.
    double t[16];
    memcpy(t, src, sizeof t);
    identity(dst);

    for (int i = 0; i < 4; i++)
    {
        // Each row is compared with the diagonal entry, not with the best found so far: the last row
        // below i that beats the diagonal wins.
        int p = i;
        for (int j = i + 1; j < 4; j++)
        {
            if (fabs(t[4 * j + i]) > fabs(t[4 * i + i]))
            {
                p = j;
            }
        }
        if (p != i)
        {
            swap_rows(t, i, p);
            swap_rows(dst, i, p);
        }

        double pivot = t[4 * i + i];
        if (pivot == 0.0)
        {
            return false;
        }
        for (int c = 0; c < 4; c++)
        {
            t[4 * i + c] /= pivot;
            dst[4 * i + c] /= pivot;
        }

        for (int j = 0; j < 4; j++)
        {
            if (j == i)
            {
                continue;
            }
            double f = t[4 * j + i];
            for (int c = 0; c < 4; c++)
            {
                t[4 * j + c] -= f * t[4 * i + c];
                dst[4 * j + c] -= f * dst[4 * i + c];
            }
        }
    }
    return true;
}

float normalize(float* v)
{
    float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    float length = (float)sqrt((double)sum);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return length;
}
