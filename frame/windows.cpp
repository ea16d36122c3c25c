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

void main_reshape(int width, int height)
{
    pixels(width, height);

    // A window squeezed below the margins would ask for empty or negative sub-windows and give the views
    // a zero aspect divisor; one pixel is the least a sub-window keeps.
    int columns = settings.layout == LAYOUT_COMMAND_RIGHT ? 3 : 2;
    sub_width = (width - 75) / columns;
    sub_height = (height - 75) / 2;
    if (sub_width < 1)
    {
        sub_width = 1;
    }
    if (sub_height < 1)
    {
        sub_height = 1;
    }

    if (settings.layout == LAYOUT_COMMAND_RIGHT)
    {
        place(screen, 25, 25, sub_width, sub_height);
        place(world, 25, sub_height + 50, sub_width, sub_height);
        place(command, sub_width + 50, 25, 2 * sub_width, 2 * sub_height + 25);
    }
    else
    {
        place(world, 25, 25, sub_width, sub_height);
        place(screen, sub_width + 50, 25, sub_width, sub_height);
        place(command, 25, sub_height + 50, 2 * sub_width + 25, sub_height);
    }
    glutSetWindow(window);
}

void main_display(void)
{
    glClearColor(0.8f, 0.8f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glColor3ub(0, 0, 0);
    setfont("helvetica", 12);
    drawstr(25, 20, "%s", settings.labels[0]);
    drawstr(sub_width + 50, 20, "%s", settings.labels[1]);
    drawstr(25, sub_height + 45, "%s", settings.labels[2]);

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
