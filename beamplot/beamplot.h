// beamplot: the light-positioning tutor. The command window prints an array holding light 0's position,
// the call that sets it and a gluLookAt call; all thirteen numbers are live cells. One key swaps the order
// of the two calls, and the screen view applies them in that order, so the light either stays fixed in the
// world (look-at call first) or is carried along with the camera (light-position call first).
//
// The frame (frame/frame.h) supplies the windows, the cells' mechanics, the world view and the current
// model; this program supplies its settings, its cells and the hooks the frame calls.
#pragma once

#include "frame/frame.h"

// ---- Settings (settings.cpp) ----------------------------------------------------------------------------
// The `settings` record that frame.h declares; nothing else.

// ---- Parameter cells and program-wide state (params.cpp) ------------------------------------------------
// The nine arguments of the look-at call in argument order (eye, look-at point, up), ids 1 to 9. Their y
// fields are rewritten by command_display before every drawing, so that the rows follow `swapped`.
extern _cell lookat[9];
// The light position x, y, z, w, ids 10 to 13; w is 0 (directional) or 1 (positional).
extern _cell light[4];
// False: the look-at call comes first and the light is a world position. True: the light-position call
// comes first and the light is given in eye coordinates. Written only by main_keyboard.
extern bool swapped;
// The last mouse y seen by command_mouse and command_motion.
extern int old_y;

// Sets every cell's value back to its start value; the call order, the model and its visibility stay.
// Draws nothing: main_keyboard redraws after it.
void reset(void);

// ---- Start-up (start.cpp) -------------------------------------------------------------------------------
// Creates the main window and the three sub-windows with their callbacks and menus, and calls
// redisplay_all once: everything main does except entering glutMainLoop.
void beamplot_start(int* argc, char** argv);

// ---- Command window and keys (command.cpp) --------------------------------------------------------------
// main_keyboard, the hook every window's keyboard and the command menu reach, is declared in frame.h.
void command_display(void);
void command_mouse(int button, int state, int x, int y);
void command_motion(int x, int y);

// ---- Scene views and menus (scene.cpp) ------------------------------------------------------------------
// The frame's hooks of both views (screen_reshape, world_lighting, world_eye, world_light, world_object)
// are declared in frame.h.
void screen_display(void);
void world_menu(int value);  // 109 ("m") shows or hides the world view's model
void screen_menu(int value); // a model's key loads that model; every value redraws
