/*
 * Opens a test program's real GLUT windows before its first test, then lets tests wait for them
 * and read their pixels. gl_windows registers an environment whose SetUp runs start and pumps
 * events until ready holds, ending the process on failure. shown and grab both change GLUT's
 * current window and leave it changed.
 */
#include "tests/glutil.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

bool pump_until(const std::function<bool()>& condition, double seconds)
{
    double start = now();
    while (true)
    {
        // Events run before the check, so even a limit of 0 gives one pass, and a condition met in
        // the last pass beats the timeout.
        glutMainLoopEvent();
        if (condition())
        {
            return true;
        }
        if (now() - start > seconds)
        {
            return false;
        }
        usleep(2000);
    }
}

namespace
{
class Windows : public testing::Environment
{
  public:
    const char* name;
    void (*start)(int*, char**);
    bool (*ready)(void);

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
        {
            fprintf(stderr, "%s needs an X display in DISPLAY (scripts/test starts one).\n", name);
            exit(1);
        }
        // argv needs writable strings, hence the copy; a name over 255 characters is cut.
        char program[256];
        snprintf(program, sizeof program, "%s", name);
        char* argv[] = {program, nullptr};
        int argc = 1;
        start(&argc, argv);
        if (!pump_until(ready, 30.0))
        {
            fprintf(stderr, "%s: the windows did not come up.\n", name);
            exit(1);
        }
    }
};
} // namespace

testing::Environment* gl_windows(const char* name, void (*start)(int* argc, char** argv), bool (*ready)(void))
{
    Windows* windows = new Windows;
    windows->name = name;
    windows->start = start;
    windows->ready = ready;
    // googletest takes ownership of the environment and deletes it.
    return testing::AddGlobalTestEnvironment(windows);
}

bool shown(int id)
{
    glutSetWindow(id);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &attributes) ||
        attributes.map_state != IsViewable)
    {
        return false;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[2] == glutGet(GLUT_WINDOW_WIDTH) && viewport[3] == glutGet(GLUT_WINDOW_HEIGHT);
}

image grab(int id)
{
    glutSetWindow(id);
    image img;
    img.w = glutGet(GLUT_WINDOW_WIDTH);
    img.h = glutGet(GLUT_WINDOW_HEIGHT);
    std::vector<unsigned char> rows(3 * (size_t)img.w * img.h);
    glReadBuffer(GL_BACK);
    // The default alignment of 4 would pad rows: a width of 5 needs 15 bytes but would take 16,
    // overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.w, img.h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL counts rows from the bottom.
    img.rgb.resize(rows.size());
    for (int y = 0; y < img.h; y++)
    {
        // With a height of 4, output row 0 comes from GL row 3.
        std::copy_n(&rows[3 * (size_t)(img.h - 1 - y) * img.w], 3 * img.w, &img.rgb[3 * (size_t)y * img.w]);
    }
    return img;
}
