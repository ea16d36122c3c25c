// The command window: three panels of OpenGL source whose numbers are live cells, their mouse and drag
// handling, and the keys every window shares.
#include "sheenwork/sheenwork.h"

#include <stddef.h>
#include <stdlib.h>

#include <initializer_list>

static const char hint[] = "Click on the arguments and move the mouse to modify values.";

// "," behind every component of a vector but the last, "};" behind the last, 50 pixels right of each.
static void separators(const _cell* cells, int n)
{
    for (int i = 0; i < n; i++)
    {
        drawstr(cells[i].x + 50, cells[i].y, i < n - 1 ? "," : "};");
    }
}

// A vector's declaration left of its cells, with its separators.
static void vector_row(const char* name, const _cell* cells, int n)
{
    drawstr(10, cells[0].y, "GLfloat %s[ ] = {", name);
    separators(cells, n);
}

// The calls that send a block of values, in Helvetica 12, from 30 pixels below the block's last baseline
// y and 20 apart; then back to Helvetica 18.
static void call_lines(int y, std::initializer_list<const char*> lines)
{
    setfont("helvetica", 12);
    int baseline = y + 30;
    for (const char* line : lines)
    {
        drawstr(10, baseline, "%s", line);
        baseline += 20;
    }
    setfont("helvetica", 18);
}

// What each panel draws and the handler of presses on it. Its cells are the rows of cell_table that
// carry its key; the light rows, key 0, head every panel, and their cells answer presses in every panel.
struct _panel
{
    unsigned char key; // the key and command-menu value that shows it
    void (*display)(void);
    void (*mouse)(int, int, int, int);
};

static const _panel light_rows = {0, lighting_display, NULL};
static const _panel material_panel = {'m', material_display, material_mouse};
static const _panel lmodel_panel = {'l', lmodel_display, lmodel_mouse};
static const _panel spotlight_panel = {'s', spotlight_display, spotlight_mouse};
static const _panel* const panels[3] = {&material_panel, &lmodel_panel, &spotlight_panel};

static void draw_cells(const _panel& panel)
{
    for (int i = 0; i < cell_count; i++)
    {
        if (cell_table[i].panel == panel.key)
        {
            cell_draw(*cell_table[i].cell);
        }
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
    vector_row("light_pos", light_pos, 4);
    vector_row("light_Ka", light_Ka, 4);
    vector_row("light_Kd", light_Kd, 4);
    vector_row("light_Ks", light_Ks, 4);
    call_lines(light_Ks[0].y, {"glLightfv(GL_LIGHT0, GL_POSITION, light_pos);", "glLightfv(GL_LIGHT0, GL_AMBIENT, light_Ka);",
                               "glLightfv(GL_LIGHT0, GL_DIFFUSE, light_Kd);", "glLightfv(GL_LIGHT0, GL_SPECULAR, light_Ks);"});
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
    vector_row("material_Ka", material_Ka, 4);
    vector_row("material_Kd", material_Kd, 4);
    vector_row("material_Ks", material_Ks, 4);
    vector_row("material_Ke", material_Ke, 4);
    drawstr(10, material_Se.y, "GLfloat material_Se =          ;");
    call_lines(material_Se.y, {"glMaterialfv(GL_FRONT, GL_AMBIENT, material_Ka);", "glMaterialfv(GL_FRONT, GL_DIFFUSE, material_Kd);",
                               "glMaterialfv(GL_FRONT, GL_SPECULAR, material_Ks);", "glMaterialfv(GL_FRONT, GL_EMISSION, material_Ke);",
                               "glMaterialf(GL_FRONT, GL_SHININESS, material_Se);"});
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
    vector_row("lmodel_Ka", lmodel_Ka, 4);
    call_lines(lmodel_Ka[3].y, {"glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lmodel_Ka);"});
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
    vector_row("spot_direction", spot_direction, 3);
    drawstr(10, spot_exponent.y, "GLint spot_exponent =                 spot_cutoff =   ");
    drawstr(spot_exponent.x + 40, spot_cutoff.y, ",");
    drawstr(spot_cutoff.x + 40, spot_cutoff.y, ";");
    call_lines(spot_cutoff.y, {"glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot_direction);", "glLighti(GL_LIGHT0, GL_SPOT_EXPONENT, spot_exponent);",
                               "glLighti(GL_LIGHT0, GL_SPOT_CUTOFF, spot_cutoff);"});

    drawstr(10, Kc.y, "GLfloat Kc =          , Kl =          , Kq =          ;");
    call_lines(Kq.y, {"glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, Kc);", "glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, Kl);",
                      "glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, Kq);"});
    draw_cells(spotlight_panel);

    finish_panel();
}

// ---- Mouse and motion -----------------------------------------------------------------------------------
static int hit_range(const _panel& panel, int x, int y)
{
    int sum = 0;
    for (int i = 0; i < cell_count; i++)
    {
        if (cell_table[i].panel == panel.key)
        {
            sum += cell_hit(*cell_table[i].cell, x, y);
        }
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
    for (int i = 0; i < cell_count; i++)
    {
        cell_update(*cell_table[i].cell, old_y - y);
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
