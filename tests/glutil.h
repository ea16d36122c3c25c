// Helpers for the in-process tests that open real windows on the X server in $DISPLAY: one start, one
// event pump and one way to read what a window drew.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Opens the test program's windows once, before its first test: a global test environment that checks
// $DISPLAY, calls start (with a command line of the program's name alone, for glutInit) and pumps events
// until ready() holds. A test program holds its result in a global, which registers it:
//     static testing::Environment* const windows = gl_windows("frame_windows_test", start, ready);
testing::Environment* gl_windows(const char* name, void (*start)(int* argc, char** argv), bool (*ready)(void));

// Runs GLUT's event loop until the condition holds; false when it still fails after the time limit.
bool pump_until(const std::function<bool()>& condition, double seconds = 10.0);

// The window is mapped and viewable, and its last reshape was for its present size (its viewport covers
// it), so its next display draws the right picture.
bool shown(int id);

// What a window drew, read from its back buffer, rows top first so that (x, y) are window pixels as
// GLUT's mouse coordinates count them. The software renderer keeps the back buffer after a swap, and
// unlike the server's copy of the window it holds the whole picture whatever other windows cover it.
struct image
{
    int w, h;
    std::vector<unsigned char> rgb; // 3 bytes a pixel
    const unsigned char* at(int x, int y) const
    {
        return &rgb[3 * ((size_t)y * w + x)];
    }
};
image grab(int id);
