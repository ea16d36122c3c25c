#include "tests/glutil.h"

#include <GL/freeglut.h>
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
