// The command window: three panels of OpenGL source whose numbers are live cells, their mouse and drag
// handling, and the keys every window shares.
#include "sheenwork/sheenwork.h"

#include <stddef.h>
#include <stdlib.h>

static const char hint[] = "Click on the arguments and move the mouse to modify values.";

// "," behind every component of a vector but the last, "};" behind the last, 50 pixels right of each.
static void separators(const _cell* cells, int n)
{
    for (int i = 0; i < n; i++)
    {
        drawstr(cells[i].x + 50, cells[i].y, i < n - 1 ? "," : "};");
    }
}

// What each panel draws, the handler of presses on it and its own run of cells, which are consecutive in
// all_cells. The light rows head every panel, and their cells answer presses in every panel.
struct _panel
{
    unsigned char key; // the key and command-menu value that shows it
    void (*display)(void);
    void (*mouse)(int, int, int, int);
    const _cell* first;
    const _cell* last;
};

static const _panel light_rows = {0, lighting_display, NULL, &light_pos[0], &light_Ks[3]};
static const _panel material_panel = {'m', material_display, material_mouse, &material_Ka[0], &material_Se};
static const _panel lmodel_panel = {'l', lmodel_display, lmodel_mouse, &lmodel_Ka[0], &two_side};
static const _panel spotlight_panel = {'s', spotlight_display, spotlight_mouse, &spot_direction[0], &Kq};
static const _panel* const panels[3] = {&material_panel, &lmodel_panel, &spotlight_panel};

static void draw_cells(const _panel& panel)
{
    for (int id = panel.first->id; id <= panel.last->id; id++)
    {
        cell_draw(*all_cells[id - 1]);
    }
}

// Shared tail of every panel: the hint while nothing is selected, then the frame goes out.
static void finish_panel(void)
{
    if (selection == 0)
    {
        glColor3ub(255, 255, 0);
        drawstr(settings.help_x, settings.help_y, "%s", hint);
    }
    glutSwapBuffers();
}

// Shared head of every panel: a clean window and the light rows in white; false when the window is not
// ready to draw.
static bool start_panel(void)
{
    if (!frame_ready())
    {
        return false;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(255, 255, 255);
    lighting_display();
    return true;
}

void lighting_display(void)
{
    setfont("helvetica", 18);
    drawstr(10, light_pos[0].y, "GLfloat light_pos[ ] = {");
    drawstr(10, light_Ka[0].y, "GLfloat light_Ka[ ] = {");
    drawstr(10, light_Kd[0].y, "GLfloat light_Kd[ ] = {");
    drawstr(10, light_Ks[0].y, "GLfloat light_Ks[ ] = {");
    separators(light_pos, 4);
    separators(light_Ka, 4);
    separators(light_Kd, 4);
    separators(light_Ks, 4);

    setfont("helvetica", 12);
    int y = light_Ks[0].y;
    drawstr(10, y + 30, "glLightfv(GL_LIGHT0, GL_POSITION, light_pos);");
    drawstr(10, y + 50, "glLightfv(GL_LIGHT0, GL_AMBIENT, light_Ka);");
    drawstr(10, y + 70, "glLightfv(GL_LIGHT0, GL_DIFFUSE, light_Kd);");
    drawstr(10, y + 90, "glLightfv(GL_LIGHT0, GL_SPECULAR, light_Ks);");

    setfont("helvetica", 18);
    draw_cells(light_rows);

    glColor3ub(255, 255, 255);
}

void material_display(void)
{
    if (!start_panel())
    {
        return;
    }

    setfont("helvetica", 18);
    drawstr(10, material_Ka[0].y, "GLfloat material_Ka[ ] = {");
    drawstr(10, material_Kd[0].y, "GLfloat material_Kd[ ] = {");
    drawstr(10, material_Ks[0].y, "GLfloat material_Ks[ ] = {");
    drawstr(10, material_Ke[0].y, "GLfloat material_Ke[ ] = {");
    drawstr(10, material_Se.y, "GLfloat material_Se =          ;");
    separators(material_Ka, 4);
    separators(material_Kd, 4);
    separators(material_Ks, 4);
    separators(material_Ke, 4);

    setfont("helvetica", 12);
    int y = material_Se.y;
    drawstr(10, y + 30, "glMaterialfv(GL_FRONT, GL_AMBIENT, material_Ka);");
    drawstr(10, y + 50, "glMaterialfv(GL_FRONT, GL_DIFFUSE, material_Kd);");
    drawstr(10, y + 70, "glMaterialfv(GL_FRONT, GL_SPECULAR, material_Ks);");
    drawstr(10, y + 90, "glMaterialfv(GL_FRONT, GL_EMISSION, material_Ke);");
    drawstr(10, y + 110, "glMaterialf(GL_FRONT, GL_SHININESS, material_Se);");

    setfont("helvetica", 18);
    draw_cells(material_panel);

    finish_panel();
}

void lmodel_display(void)
{
    if (!start_panel())
    {
        return;
    }

    setfont("helvetica", 18);
    drawstr(10, lmodel_Ka[0].y, "GLfloat lmodel_Ka[ ] = {");
    separators(lmodel_Ka, 4);

    setfont("helvetica", 12);
    drawstr(10, lmodel_Ka[3].y + 30, "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lmodel_Ka);");

    setfont("helvetica", 18);
    drawstr(10, local_viewer.y, "glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, ");
    drawstr(local_viewer.x + 35, local_viewer.y, ");");
    drawstr(10, two_side.y, "glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, ");
    drawstr(two_side.x + 35, two_side.y, ");");

    draw_cells(lmodel_panel);

    finish_panel();
}

void spotlight_display(void)
{
    if (!start_panel())
    {
        return;
    }

    // The blanks in the declarations leave room for the values printed into them.
    setfont("helvetica", 18);
    drawstr(10, spot_direction[0].y, "GLfloat spot_direction[ ] = {");
    drawstr(10, spot_exponent.y, "GLint spot_exponent =                 spot_cutoff =   ");
    separators(spot_direction, 3);
    drawstr(spot_exponent.x + 40, spot_cutoff.y, ",");
    drawstr(spot_cutoff.x + 40, spot_cutoff.y, ";");

    setfont("helvetica", 12);
    int y = spot_cutoff.y;
    drawstr(10, y + 30, "glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot_direction);");
    drawstr(10, y + 50, "glLighti(GL_LIGHT0, GL_SPOT_EXPONENT, spot_exponent);");
    drawstr(10, y + 70, "glLighti(GL_LIGHT0, GL_SPOT_CUTOFF, spot_cutoff);");

    setfont("helvetica", 18);
    drawstr(10, Kc.y, "GLfloat Kc =          , Kl =          , Kq =          ;");

    setfont("helvetica", 12);
    y = Kq.y;
    drawstr(10, y + 30, "glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, Kc);");
    drawstr(10, y + 50, "glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, Kl);");
    drawstr(10, y + 70, "glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, Kq);");

    setfont("helvetica", 18);
    draw_cells(spotlight_panel);

    finish_panel();
}

// ---- Mouse and motion -----------------------------------------------------------------------------------
static int hit_range(const _panel& panel, int x, int y)
{
    int sum = 0;
    for (int id = panel.first->id; id <= panel.last->id; id++)
    {
        sum += cell_hit(*all_cells[id - 1], x, y);
    }
    return sum;
}

void lighting_mouse(int x, int y)
{
    selection += hit_range(light_rows, x, y);
}

// Every button event ends the selection; a press then picks the one cell under the pointer, if any.
// Hit boxes of one panel never overlap, so the sum of the hits is that cell's id or 0.
static void panel_mouse(int state, int x, int y, const _panel& panel)
{
    selection = 0;
    if (state == GLUT_DOWN)
    {
        lighting_mouse(x, y);
        selection += hit_range(panel, x, y);
    }
    old_y = y;
    redisplay_all();
}

void material_mouse(int button, int state, int x, int y)
{
    (void)button;
    panel_mouse(state, x, y, material_panel);
}

void lmodel_mouse(int button, int state, int x, int y)
{
    (void)button;
    panel_mouse(state, x, y, lmodel_panel);
}

void spotlight_mouse(int button, int state, int x, int y)
{
    (void)button;
    panel_mouse(state, x, y, spotlight_panel);
}

void command_motion(int x, int y)
{
    (void)x;
    // Only the selected cell moves; the others ignore the call.
    for (int i = 0; i < 47; i++)
    {
        cell_update(*all_cells[i], old_y - y);
    }
    old_y = y;
    redisplay_all();
}

// ---- Keys -----------------------------------------------------------------------------------------------
// The panel on show is the pair of callbacks installed on the command window.
static void show_panel(const _panel& panel)
{
    glutSetWindow(command);
    glutMouseFunc(panel.mouse);
    glutDisplayFunc(panel.display);
}

void main_keyboard(unsigned char key, int x, int y)
{
    (void)x;
    (void)y;
    for (const _panel* panel : panels)
    {
        if (key == panel->key)
        {
            show_panel(*panel);
        }
    }
    switch (key)
    {
    case 27:
        exit(0);
    case 'r':
        // The reset ends with its own redisplay_all; the one below repeats it harmlessly.
        reset();
        break;
    default:
        break;
    }
    redisplay_all();
}
