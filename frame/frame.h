// The tutor frame shared by sheenwork and beamplot: bitmap text and live parameter cells, the main window
// with its three sub-windows and their layout, the world-space view of the screen view's camera, and the
// current model.
//
// The frame is compiled once and linked into both programs. What differs between them is supplied by the
// program: the `settings` record and the hook functions listed under "What a program supplies" below (the
// frame tests link tests/settings_test.cpp instead). Both programs are built in one shape, file by file:
//   settings.cpp  the `settings` record
//   params.cpp    the parameter cells with their start values, the program-wide state and the reset
//   start.cpp     <program>_start: the window ids, windows, callbacks, menus and initial state
//   command.cpp   the command window's display, mouse and motion handlers, and main_keyboard
//   scene.cpp     screen_reshape and the screen view's display, the world view's hooks, the views' menus
//   main.cpp      main: <program>_start, then glutMainLoop
//
// Coordinates: the main window and the command window draw in pixels, origin at the top-left corner, y
// growing downward, the same frame as GLUT's mouse coordinates. Colours of text and lines are RGB bytes.
#pragma once

#include <GL/glut.h>

#include "kro/kro.h"

// ---- Text and parameter cells (cells.cpp) ---------------------------------------------------------------
// One live numeric parameter. The cells of one vector are consecutive elements of one array, in argument
// order; cell_vector relies on that. cell_update keeps min <= value <= max.
struct _cell
{
    int id;   // 1-based, unique within a program; 0 never names a cell
    int x, y; // left edge and baseline of the printed value, command-window pixels
    float min, max;
    float value;
    float step;         // change of value per pixel of vertical drag
    const char* info;   // help text shown while the cell is selected
    const char* format; // printf format for the value widened to double
};

extern int selection;    // id of the selected cell, 0 for none; written by the command mouse handlers
extern void* font_style; // the font drawstr uses; written only by setfont

// Chooses font_style from a family name ("helvetica", "times roman", "8x13", "9x15") and a size.
void setfont(const char* name, int size);

// Formats at most 255 characters (longer text is cut) and draws them from raster position (x, y) in
// font_style, in the colour current at the call.
void drawstr(GLuint x, GLuint y, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The value as cell_draw prints it, cut to fit text[size]: the cut-off cell's top value as 180, and a
// value that rounds to zero without its minus sign. No OpenGL.
void cell_text(const _cell& cell, char* text, int size);

// Prints the value in green; the selected cell in red, with its help text in yellow on the help line.
void cell_draw(const _cell& cell);

// The cell's id when (x, y) lies strictly inside its hit box, else 0. Touches no OpenGL.
int cell_hit(const _cell& cell, int x, int y);

// Adds delta steps to the value of the selected cell, clamped to its range; other cells stay. No OpenGL.
void cell_update(_cell& cell, int delta);

// Copies the values of cells[0] .. cells[n - 1] into dst[0] .. dst[n - 1]; nothing when n <= 0.
void cell_vector(float* dst, const _cell* cells, int n);

// The hit box is this wide, from the left edge of the printed value (exclusive at both ends).
const int hit_width = 60;

// ---- Window frame and layout (windows.cpp) --------------------------------------------------------------
extern int window, world, screen, command; // GLUT ids, set by the program's main
extern int sub_width, sub_height;          // one layout column and row, at least 1; 256 at start

// The layout in pixels: a margin left, right, above and below every sub-window, so two windows across or
// down take three; each label's baseline sits label_rise above its window. tools/screenshot reads
// layout_margin from its line here, so keep the line's form.
const int layout_margin = 25;
const int label_rise = 5;

// Requests the display mode, the program's size and position, initialises GLUT with the command line and
// creates the main window with main_reshape, main_display and main_keyboard installed.
void frame_window(int* argc, char** argv);

// Creates a 256 x 256 sub-window of the main window at (x, y) with main_keyboard installed, makes it
// current and returns its id; the program then installs its own callbacks and menu on it.
int frame_subwindow(int x, int y);

// Callbacks the frame provides:
void main_reshape(int width, int height);    // main window: pixel projection, lays out the sub-windows
void main_display(void);                     // main window: grey background and the three labels
void command_reshape(int width, int height); // command window: pixel projection, black background
void command_menu(int value);                // command window menu: main_keyboard(value & 255, 0, 0)

// Posts a redisplay of the command window, re-runs world_reshape and screen_reshape and posts redisplays
// of both views. Every handler that changes state ends with it. Leaves the screen view current.
void redisplay_all(void);

// Every display callback starts with it and draws nothing when it returns false: the window's reshape
// for its present size has yet to run (it brings a redisplay of its own), so the projection is stale.
// After a change of size it swaps once before the drawing, because the software renderer takes a
// window's new size only at a swap: so the first picture at every size, the very first included, fits.
bool frame_ready(void);

// ---- World-space view (world.cpp) -----------------------------------------------------------------------
// 4x4 matrices are 16 doubles in OpenGL's memory order.
extern double projection[16]; // the screen view's projection matrix, recorded by the program
extern double modelview[16];  // the screen view's model-view matrix, recorded by the program
extern double inverse[16];    // world_display's scratch: inverse of modelview, then of projection
extern bool world_draw;       // the world view draws the scene object; true at start

// Both views see through a 60-degree perspective: the viewport over width x height and that projection,
// the aspect in single precision. A size below 1 counts as 1, so the aspect stays finite. Leaves the
// matrix mode at projection.
void perspective(int width, int height, double znear, double zfar);

// The GL state the screen view draws with, for the program's screen_reshape to set in that window (after
// its camera): settings.screen_clear as the clear colour, the depth test, lighting with light 0.
void screen_state(void);

void world_reshape(int width, int height); // perspective 60 degrees, viewpoint at settings.distance
void world_display(void);                  // light slot, object, the camera's eye glyph and volume
void drawaxes(void);                       // unit axes with barbed heads and "x", "y", "z" labels
// Posts a redisplay of the world view when modelview or projection differs from the matrices its picture
// was drawn with. The screen view calls it wherever it records them: GLUT may run the world view's
// reshape and display first after a resize, and sheenwork records modelview in the screen view's display.
void world_follow(void);
void identity(double* m);
// Gauss-Jordan with row exchanges; false when a zero pivot stops it (dst then holds the partial result).
bool invert(const double* src, double* dst);
// Scales v to unit length in place and returns the length it had (no test for zero).
float normalize(float* v);

// ---- Model display (model.cpp) --------------------------------------------------------------------------
extern _KROmodel* pmodel; // the current model, owned by the frame; null at start

// Releases the current model, reads path, unitizes it and gives it facet and vertex normals (90 degrees).
void loadmodel(const char* path);

// Draws the current model with settings.draw_mode, loading "data/soccerball.obj" first when none is loaded.
void drawmodel(void);

// The seven sample models that both programs' models menus offer, in menu order. A menu entry's value is
// the code of a letter, but the models menus take it as a model, never as a key.
struct _modelfile
{
    const char* label;
    int value;
    const char* path;
};
extern const _modelfile modelfiles[7];

// Adds the seven model entries to the current menu.
void model_entries(void);

// The file that a models-menu value names, or null for every other value.
const char* model_path(int value);

// ---- What a program supplies ----------------------------------------------------------------------------
// Where the command window sits: right of a column of two views (three layout columns), or below a row of
// two views (two layout columns).
enum _layout
{
    LAYOUT_COMMAND_RIGHT, // screen view top left, world view below it, command window right of both
    LAYOUT_COMMAND_BELOW, // world view top left, screen view right of it, command window below both
};

struct _settings
{
    const char* title; // main window title
    int width, height; // main window's initial size
    _layout layout;
    const char* labels[3]; // main window labels at (25, 20), (sub_width + 50, 20), (25, sub_height + 45)
    int help_x, help_y;    // help line: the selected cell's help text, or the program's hint
    int hit_height;        // hit box reaches this many pixels above the baseline (exclusive)
    int cutoff_id;         // the cell printed as 180 while its value is above 90; 0 for none
    float distance;        // world view: distance of the viewpoint from the origin
    GLuint draw_mode;      // kroDraw mode of drawmodel
    float screen_clear[4]; // screen view's clear colour, RGBA (screen_state)
};
extern const _settings settings; // defined in the program's settings.cpp

// Hooks the frame calls; each program defines main_keyboard in its command.cpp and the others in its
// scene.cpp.
void main_keyboard(unsigned char key, int x, int y); // every window's keyboard; command_menu too
void screen_reshape(int width, int height);          // called by redisplay_all with the screen view current
void world_lighting(void);                           // world_display step 1: send lighting state, if any
void world_eye(float* eye, float* at);               // the screen view's eye and look-at points
void world_light(const float* d);                    // the light slot; d = at - eye; inverse = modelview^-1
void world_object(void);                             // the scene object, drawn lit when world_draw is set
