// The main window, its three sub-windows and their layout, and the one road by which every change of
// state reaches the views.
#include "frame/frame.h"

#include <GL/glu.h>

int window = 0;
int world = 0;
int screen = 0;
int command = 0;
int sub_width = 256;
int sub_height = 256;

void frame_window(int* argc, char** argv)
{
    // The requests come before glutInit so that the command line (-geometry and the like) can still
    // override them.
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(settings.width, settings.height);
    glutInitWindowPosition(50, 50);
    glutInit(argc, argv);

    window = glutCreateWindow(settings.title);
    glutReshapeFunc(main_reshape);
    glutDisplayFunc(main_display);
    glutKeyboardFunc(main_keyboard);
}

int frame_subwindow(int x, int y)
{
    int id = glutCreateSubWindow(window, x, y, 256, 256);
    glutKeyboardFunc(main_keyboard);
    return id;
}

static void place(int id, int x, int y, int width, int height)
{
    glutSetWindow(id);
    glutPositionWindow(x, y);
    glutReshapeWindow(width, height);
}

// One unit is one pixel, the origin is the top-left corner and y grows downward: the frame of GLUT's
// mouse coordinates, so text positions and hit boxes compare like with like.
static void pixels(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A quick run of resizes can leave a window whose last display came while its next size was still on
// its way, which the renderer then never shows again. Once the resizes have been quiet this long, every
// window is drawn once more.
static const int settle_ms = 150;
static int reshapes = 0;

static void settle(int reshape)
{
    if (reshape != reshapes)
    {
        return;
    }
    glutPostWindowRedisplay(window);
    glutPostWindowRedisplay(command);
    glutPostWindowRedisplay(world);
    glutPostWindowRedisplay(screen);
}

void main_reshape(int width, int height)
{
    pixels(width, height);

    // Two windows across and two down, with a margin around each: three margins each way (sheenwork's
    // command window is two columns wide with no margin inside it). A window squeezed below the margins
    // would ask for empty or negative sub-windows and give the views a zero aspect divisor; one pixel is
    // the least a sub-window keeps.
    int columns = settings.layout == LAYOUT_COMMAND_RIGHT ? 3 : 2;
    sub_width = (width - 3 * layout_margin) / columns;
    sub_height = (height - 3 * layout_margin) / 2;
    if (sub_width < 1)
    {
        sub_width = 1;
    }
    if (sub_height < 1)
    {
        sub_height = 1;
    }

    const int m = layout_margin;
    if (settings.layout == LAYOUT_COMMAND_RIGHT)
    {
        place(screen, m, m, sub_width, sub_height);
        place(world, m, sub_height + 2 * m, sub_width, sub_height);
        place(command, sub_width + 2 * m, m, 2 * sub_width, 2 * sub_height + m);
    }
    else
    {
        place(world, m, m, sub_width, sub_height);
        place(screen, sub_width + 2 * m, m, sub_width, sub_height);
        place(command, m, sub_height + 2 * m, 2 * sub_width + m, sub_height);
    }
    glutSetWindow(window);
    glutTimerFunc(settle_ms, settle, ++reshapes);
}

void main_display(void)
{
    if (!frame_ready())
    {
        return;
    }
    glClearColor(0.8f, 0.8f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glColor3ub(0, 0, 0);
    setfont("helvetica", 12);
    // Each label just above the top-left corner of its window: first row, second column, second row.
    const int m = layout_margin;
    drawstr(m, m - label_rise, "%s", settings.labels[0]);
    drawstr(sub_width + 2 * m, m - label_rise, "%s", settings.labels[1]);
    drawstr(m, sub_height + 2 * m - label_rise, "%s", settings.labels[2]);

    glutSwapBuffers();
}

void command_reshape(int width, int height)
{
    pixels(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void command_menu(int value)
{
    main_keyboard((unsigned char)(value & 255), 0, 0);
}

void redisplay_all(void)
{
    glutSetWindow(command);
    glutPostRedisplay();

    // The views apply some parameters in their reshape routines, so those run on every change, not only
    // on a resize.
    glutSetWindow(world);
    world_reshape(sub_width, sub_height);
    glutPostRedisplay();

    glutSetWindow(screen);
    screen_reshape(sub_width, sub_height);
    glutPostRedisplay();
}

// GLUT ids are small numbers handed out from 1; a window past the table simply gets no early swap.
static int swapped_width[8];
static int swapped_height[8];

bool frame_ready(void)
{
    int id = glutGetWindow();
    int width = glutGet(GLUT_WINDOW_WIDTH);
    int height = glutGet(GLUT_WINDOW_HEIGHT);

    // Every reshape of the frame and the programs sets a viewport over the whole window.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] != width || viewport[3] != height)
    {
        return false;
    }

    // The swap shows the last picture once more (the renderer keeps the back buffer), or nothing before
    // the first one.
    if (id > 0 && id < 8 && (swapped_width[id] != width || swapped_height[id] != height))
    {
        glutSwapBuffers();
        swapped_width[id] = width;
        swapped_height[id] = height;
    }
    return true;
}
