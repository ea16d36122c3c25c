// sheenwork: the light and material tutor. The command window prints the OpenGL calls that set light 0,
// the spotlight and attenuation, the front material and the light model; every number in them is a live
// parameter cell, and both scene views send the cells' values at every redraw.
//
// Everything here lives for the whole run; the cells, presets and window ids are never freed.
#pragma once

#include "frame/frame.h"

// ---- Settings (settings.cpp) ----------------------------------------------------------------------------
// The `settings` record that frame.h declares; nothing else.

// ---- Parameter cells, presets and program-wide state (params.cpp) ---------------------------------------
// The cells, each named after the variable the command window prints; a vector's cells are consecutive,
// in component order. Values change only by a drag (command_motion), a preset (new_material) and the reset.
extern _cell light_pos[4];
extern _cell light_Ka[4];
extern _cell light_Kd[4];
extern _cell light_Ks[4];
extern _cell spot_direction[3];
extern _cell spot_exponent;
extern _cell spot_cutoff; // above 90 means no spotlight, printed and sent as 180 (settings.cutoff_id)
extern _cell Kc, Kl, Kq;
extern _cell material_Ka[4];
extern _cell material_Kd[4];
extern _cell material_Ks[4];
extern _cell material_Ke[4];
extern _cell material_Se;
extern _cell lmodel_Ka[4];
extern _cell local_viewer;
extern _cell two_side;

// One row of the cell table: the panel that shows the cell, the cell, and its start record.
struct _cellrow
{
    unsigned char panel; // the panel's key ('m', 'l', 's'), or 0 for the light rows that every panel shows
    _cell* cell;
    _cell start;
};

// Every cell in id order: cell_table[id - 1] is the row of that id. The ids, the panels' cells and
// cell_count all come from this one table; the reset copies its start records into the cells.
extern const _cellrow cell_table[];
extern const int cell_count;

// Material presets: ambient RGBA, diffuse RGBA, specular RGBA, shininess; made from the one list in
// frame/presets.h, which also names the menu's entries.
extern const float Brass[13], Bronze[13], Polished_Bronze[13], Chrome[13], Copper[13], Polished_Copper[13];
extern const float Gold[13], Polished_Gold[13], Pewter[13], Silver[13], Polished_Silver[13], Emerald[13];
extern const float Jade[13], Obsidian[13], Pearl[13], Ruby[13], Turquoise[13], Black_Plastic[13];
extern const float Black_Rubber[13];

// The preset of materials-menu value v is presets[v - 1], for v from 1 to 19.
extern const float* const presets[19];

// The camera of the screen view; never changed while running.
extern float eye[3], at[3], up[3];

extern float spin_x, spin_y; // the object's turn in the screen view, degrees; written by screen_motion
extern int old_x, old_y;     // pointer at the last button event or drag step; screen view and command window

// Loads a preset's 13 floats into the material cells and clears the emission, alpha included.
void new_material(const float* preset);

// Sets every cell back to its start-up value, Pewter's in the material, and redraws; selection, panel,
// model and turn stay.
void reset(void);

// ---- Start-up (start.cpp) -------------------------------------------------------------------------------
// The whole start-up short of the event loop: the frame's windows, every callback and menu, the cells
// from their table with the Pewter material, and one redisplay_all. main adds only glutMainLoop.
void sheenwork_start(int* argc, char** argv);

// ---- Command window and keys (command.cpp) --------------------------------------------------------------
// main_keyboard, the hook every window's keyboard and the command menu reach, is declared in frame.h.
void lighting_display(void);                               // light rows of every panel; no clear, no swap
void lighting_mouse(int x, int y);                         // adds the hit light cell's id to selection
void material_display(void);                               // command window: the material panel
void material_mouse(int button, int state, int x, int y);  // command window: press/release on it
void lmodel_display(void);                                 // command window: the light-model panel
void lmodel_mouse(int button, int state, int x, int y);    // command window: press/release on it
void spotlight_display(void);                              // command window: spotlight and attenuation
void spotlight_mouse(int button, int state, int x, int y); // command window: press/release on it
void command_motion(int x, int y);                         // command window: drag of the selected cell

// ---- Scene views and menus (scene.cpp) ------------------------------------------------------------------
// The frame's hooks of both views (screen_reshape, world_lighting, world_eye, world_light, world_object)
// are declared in frame.h.
void screen_display(void);                              // screen view: lighting state, then torus or model
void screen_mouse(int button, int state, int x, int y); // screen view: keeps where a turn starts
void screen_motion(int x, int y);                       // screen view: turns the object by the drag
void world_menu(int value);                             // materials menu: presets 1 to 19
void screen_menu(int value);                            // models menu: torus or one of seven models
