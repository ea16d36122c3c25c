// Helpers for the in-process tests that open real windows on the X server in $DISPLAY.
#pragma once

#include <functional>

// Runs GLUT's event loop until the condition holds; false when it still fails after the time limit.
bool pump_until(const std::function<bool()>& condition, double seconds = 10.0);
