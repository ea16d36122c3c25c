// The parameter cells and their table, the material presets, the program-wide state and the reset.
#include "sheenwork/sheenwork.h"

#include "frame/presets.h"

// ---- Parameter cells ------------------------------------------------------------------------------------
// Zero until the reset fills them from the table below; start-up runs it first.
_cell light_pos[4], light_Ka[4], light_Kd[4], light_Ks[4];
// These eight cells hold ids 17 to 24, the rows of panel 's'. A direction stays one array because
// cell_vector reads its components from consecutive cells. spot_cutoff holds the dragged number,
// not the angle sent: 45 goes to OpenGL as 45, but 91 goes as 180.
_cell spot_direction[3], spot_exponent, spot_cutoff, Kc, Kl, Kq;
// Ids 25 to 41. These cells have two writers, the table's start records and new_material, so the
// order of the two decides what is shown.
_cell material_Ka[4], material_Kd[4], material_Ks[4], material_Ke[4], material_Se;
// local_viewer and two_side are switches kept as floats. Their step of 1 spans the whole range 0
// to 1, and OpenGL takes any value other than 0 as on.
_cell lmodel_Ka[4], local_viewer, two_side;

// Row i is the cell of id i + 1. Cells of different panels share positions (the material, light-model
// and spotlight rows all start at y 260); only the panel on show draws and hit-tests its own.
const _cellrow cell_table[] = {
    {0, &light_pos[0], {1, 210, 30, -5.0f, 5.0f, -2.0f, 0.01f, "Specifies X coordinate of light vector.", "%.2f"}},
    {0, &light_pos[1], {2, 270, 30, -5.0f, 5.0f, 2.0f, 0.01f, "Specifies Y coordinate of light vector.", "%.2f"}},
    {0, &light_pos[2], {3, 330, 30, -5.0f, 5.0f, 2.0f, 0.01f, "Specifies Z coordinate of light vector.", "%.2f"}},
    {0, &light_pos[3], {4, 390, 30, 0.0f, 1.0f, 1.0f, 1.0f, "Specifies directional (0) or positional (1) light.", "%.2f"}},
    {0, &light_Ka[0], {5, 200, 60, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies ambient red intensity of the light.", "%.2f"}},
    {0, &light_Ka[1], {6, 260, 60, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies ambient green intensity of the light.", "%.2f"}},
    {0, &light_Ka[2], {7, 320, 60, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies ambient blue intensity of the light.", "%.2f"}},
    {0, &light_Ka[3], {8, 380, 60, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies ambient alpha intensity of the light.", "%.2f"}},
    {0, &light_Kd[0], {9, 200, 90, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies diffuse red intensity of the light.", "%.2f"}},
    {0, &light_Kd[1], {10, 260, 90, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies diffuse green intensity of the light.", "%.2f"}},
    {0, &light_Kd[2], {11, 320, 90, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies diffuse blue intensity of the light.", "%.2f"}},
    {0, &light_Kd[3], {12, 380, 90, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies diffuse alpha intensity of the light.", "%.2f"}},
    {0, &light_Ks[0], {13, 200, 120, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular red intensity of the light.", "%.2f"}},
    {0, &light_Ks[1], {14, 260, 120, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular green intensity of the light.", "%.2f"}},
    {0, &light_Ks[2], {15, 320, 120, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular blue intensity of the light.", "%.2f"}},
    {0, &light_Ks[3], {16, 380, 120, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular alpha intensity of the light.", "%.2f"}},
    {'s', &spot_direction[0], {17, 250, 260, -1.0f, 1.0f, 1.0f, 0.01f, "Specifies X coordinate of spotlight direction vector.", "%.2f"}},
    {'s', &spot_direction[1], {18, 310, 260, -1.0f, 1.0f, -1.0f, 0.01f, "Specifies Y coordinate of spotlight direction vector.", "%.2f"}},
    {'s', &spot_direction[2], {19, 370, 260, -1.0f, 1.0f, -1.0f, 0.01f, "Specifies Z coordinate of spotlight direction vector.", "%.2f"}},
    {'s', &spot_exponent, {20, 210, 290, 0.0f, 128.0f, 30.0f, 1.0f, "Specifies intensity distribution of spotlight.", "%.0f"}},
    // spot_cutoff keeps id 21: settings.cutoff_id names it, so that 91 prints as the 180 the light receives.
    {'s', &spot_cutoff, {21, 410, 290, 0.0f, 91.0f, 91.0f, 1.0f, "Specifies maximum spread angle of spotlight (180 = off).", "%.0f"}},
    {'s', &Kc, {22, 120, 410, 0.0f, 5.0f, 1.0f, 0.01f, "Specifies constant attenuation factor.", "%.2f"}},
    {'s', &Kl, {23, 215, 410, 0.0f, 5.0f, 0.0f, 0.01f, "Specifies linear attenuation factor.", "%.2f"}},
    {'s', &Kq, {24, 315, 410, 0.0f, 5.0f, 0.0f, 0.01f, "Specifies quadratic attenuation factor.", "%.2f"}},
    // Start-up and the reset load Pewter over the material values before anything is shown.
    {'m', &material_Ka[0], {25, 220, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient red reflectance of the material.", "%.2f"}},
    {'m', &material_Ka[1], {26, 280, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient green reflectance of the material.", "%.2f"}},
    {'m', &material_Ka[2], {27, 340, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient blue reflectance of the material.", "%.2f"}},
    {'m', &material_Ka[3], {28, 400, 260, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies ambient alpha reflectance of the material.", "%.2f"}},
    {'m', &material_Kd[0], {29, 220, 290, 0.0f, 1.0f, 0.8f, 0.01f, "Specifies diffuse red reflectance of the material.", "%.2f"}},
    {'m', &material_Kd[1], {30, 280, 290, 0.0f, 1.0f, 0.8f, 0.01f, "Specifies diffuse green reflectance of the material.", "%.2f"}},
    {'m', &material_Kd[2], {31, 340, 290, 0.0f, 1.0f, 0.8f, 0.01f, "Specifies diffuse blue reflectance of the material.", "%.2f"}},
    {'m', &material_Kd[3], {32, 400, 290, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies diffuse alpha reflectance of the material.", "%.2f"}},
    {'m', &material_Ks[0], {33, 220, 320, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular red reflectance of the material.", "%.2f"}},
    {'m', &material_Ks[1], {34, 280, 320, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular green reflectance of the material.", "%.2f"}},
    {'m', &material_Ks[2], {35, 340, 320, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular blue reflectance of the material.", "%.2f"}},
    {'m', &material_Ks[3], {36, 400, 320, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies specular alpha reflectance of the material.", "%.2f"}},
    {'m', &material_Ke[0], {37, 220, 350, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies red emitted light intensity of the material.", "%.2f"}},
    {'m', &material_Ke[1], {38, 280, 350, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies green emitted light intensity of the material.", "%.2f"}},
    {'m', &material_Ke[2], {39, 340, 350, 0.0f, 1.0f, 0.0f, 0.01f, "Specifies blue emitted light intensity of the material.", "%.2f"}},
    {'m', &material_Ke[3], {40, 400, 350, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies alpha emitted light intensity of the material.", "%.2f"}},
    {'m', &material_Se, {41, 200, 380, 0.0f, 128.0f, 50.0f, 1.0f, "Specifies the specular exponent of the material.", "%.0f"}},
    {'l', &lmodel_Ka[0], {42, 220, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient red intensity of the entire scene.", "%.2f"}},
    {'l', &lmodel_Ka[1], {43, 280, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient green intensity of the entire scene.", "%.2f"}},
    {'l', &lmodel_Ka[2], {44, 340, 260, 0.0f, 1.0f, 0.2f, 0.01f, "Specifies ambient blue intensity of the entire scene.", "%.2f"}},
    {'l', &lmodel_Ka[3], {45, 400, 260, 0.0f, 1.0f, 1.0f, 0.01f, "Specifies ambient alpha intensity of the entire scene.", "%.2f"}},
    {'l', &local_viewer, {46, 460, 340, 0.0f, 1.0f, 0.0f, 1.0f, "Specifies infinite (0.0) or local (1.0) light model.", "%.1f"}},
    {'l', &two_side, {47, 415, 390, 0.0f, 1.0f, 0.0f, 1.0f, "Specifies one (0.0) or two (1.0) sided lighting.", "%.1f"}},
};
// The count can only be taken here, where the array's size is known; the header declares
// cell_table without one. A new row raises it from 47 by itself, but the row's id must still be
// its index plus 1.
const int cell_count = sizeof cell_table / sizeof cell_table[0];

// ---- Material presets -----------------------------------------------------------------------------------
// Made from the one list in frame/presets.h, which the kro tool's --material table comes from too.
#define PRESET_ARRAY(name, ...) const float name[13] = {__VA_ARGS__};
// Defines one array per list entry. The variadic part carries the commas between the numbers. An
// entry with fewer than 13 numbers would compile and end in zeros, while one with more would not
// compile.
MATERIAL_PRESETS(PRESET_ARRAY)
#undef PRESET_ARRAY

#define PRESET_POINTER(name, ...) name,
const float* const presets[19] = {MATERIAL_PRESETS(PRESET_POINTER)};
#undef PRESET_POINTER

// ---- Other program-wide state ---------------------------------------------------------------------------
float eye[3] = {0.0f, 0.0f, 3.0f};
float at[3] = {0.0f, 0.0f, 0.0f};
// Must not be parallel to the line from eye to at, or gluLookAt cannot form a sideways axis.
float up[3] = {0.0f, 1.0f, 0.0f};
// Named after the pointer's axis, not the rotation's: a horizontal drag turns the object about y,
// one degree per pixel.
float spin_x = 0.0f;
// Turns about x, and acts on the object after spin_x, so the tilt axis stays level on the screen
// whatever the other angle is.
float spin_y = 0.0f;
// screen_mouse sets this on press and release alike, and screen_motion leaves it alone. A press at
// 100 dragged to 140 gives 40 degrees, and the next drag starts again from 0.
int old_x = 0;
// GLUT's y grows downward, so dragging down gives a positive spin_y, which tips the object's top
// towards the viewer.
int old_y = 0;

// The preset must point to 13 floats; nothing here checks it. Only the value fields change, so
// ids, positions, ranges and steps stay as the table set them. It does not redraw: world_menu and
// reset do that afterwards.
void new_material(const float* preset)
{
    // Stored as given, without clamping: every preset lies inside the cells' ranges.
    for (int i = 0; i < 4; i++)
    {
        material_Ka[i].value = preset[i];
        // Each colour takes four floats, so diffuse blue, i = 2, is preset[6].
        material_Kd[i].value = preset[4 + i];
        material_Ks[i].value = preset[8 + i];
        // Presets carry no emission. Without this, a glow dragged in earlier would survive the
        // change of material.
        material_Ke[i].value = 0.0f;
    }
    // The last float, after the three colours, already on the 0 to 128 scale that glMaterialf
    // takes for shininess.
    material_Se.value = preset[12];
}

// Also the first fill of the cells: until it runs they have no id, position, range or help text.
// sheenwork_start therefore ends with it.
void reset(void)
{
    // Only values ever change, so the whole record going back is its start value going back.
    for (int i = 0; i < cell_count; i++)
    {
        *cell_table[i].cell = cell_table[i].start;
    }
    // Must follow the loop, which writes the table's own material values. In the other order
    // Pewter would be lost. The emission alpha shows the effect: the loop sets it to 1, then this
    // call sets it to 0.
    new_material(Pewter);

    // Comes last so that the views are redrawn from finished values. At start-up it also relies on
    // the three sub-windows having been created already.
    redisplay_all();
}
