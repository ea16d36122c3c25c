// sheenwork in-process: the real windows under the X server in $DISPLAY, its real callbacks, events
// pumped with glutMainLoopEvent, and what the windows drew read back from their back buffers.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <malloc.h>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/presets.h"
#include "sheenwork/sheenwork.h"
#include "tests/glutil.h"
#include "tests/testutil.h"

// ---- Helpers --------------------------------------------------------------------------------------------
struct rect
{
    int x, y, w, h;
};

static rect window_rect(int id)
{
    glutSetWindow(id);
    return {glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
}

static bool same(const rect& a, const rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

typedef bool (*colour_test)(const unsigned char* p);

static int count(const image& img, rect box, colour_test test)
{
    int n = 0;
    for (int y = box.y; y < box.y + box.h; y++)
    {
        for (int x = box.x; x < box.x + box.w; x++)
        {
            if (x >= 0 && y >= 0 && x < img.w && y < img.h && test(img.at(x, y)))
            {
                n++;
            }
        }
    }
    return n;
}

// The rightmost column in the box holding a pixel that passes, or -1.
static int rightmost(const image& img, rect box, colour_test test)
{
    int right = -1;
    for (int y = box.y; y < box.y + box.h; y++)
    {
        for (int x = box.x; x < box.x + box.w; x++)
        {
            if (x < img.w && y < img.h && test(img.at(x, y)) && x > right)
            {
                right = x;
            }
        }
    }
    return right;
}

static bool is(const unsigned char* p, int r, int g, int b)
{
    return p[0] == r && p[1] == g && p[2] == b;
}
static bool green(const unsigned char* p)
{
    return is(p, 0, 255, 128);
}
static bool red(const unsigned char* p)
{
    return is(p, 255, 0, 0);
}
static bool yellow(const unsigned char* p)
{
    return is(p, 255, 255, 0);
}
static bool white(const unsigned char* p)
{
    return is(p, 255, 255, 255);
}
static bool black(const unsigned char* p)
{
    return is(p, 0, 0, 0);
}
static bool blue(const unsigned char* p)
{
    return is(p, 0, 0, 255);
}
static bool edge_green(const unsigned char* p)
{
    return is(p, 128, 196, 128);
}
static bool cyan(const unsigned char* p)
{
    return p[0] < 20 && p[1] > 235 && p[2] > 235;
}
static bool bluish(const unsigned char* p)
{
    return p[2] > p[0] + 20 && p[2] > 80;
}
static bool golden(const unsigned char* p)
{
    return p[0] > p[2] + 40 && p[0] > 80;
}

// Waits until a window shows at least (or, with at_most, at most) n pixels passing the test in the box.
static bool shows(int id, rect box, colour_test test, int n, bool at_most = false)
{
    return pump_until([&]
                      {
        int c = count(grab(id), box, test);
        return at_most ? c <= n : c >= n; });
}

static void press(void (*mouse)(int, int, int, int), int x, int y)
{
    glutSetWindow(command);
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
}

static void release(void (*mouse)(int, int, int, int), int x, int y)
{
    glutSetWindow(command);
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
}

static void resize_main(int width, int height)
{
    glutSetWindow(window);
    glutReshapeWindow(width, height);
}

// Every test starts from the state right after start-up: material panel, start values, torus, no turn.
class Sheenwork : public testing::Test
{
  protected:
    void SetUp() override
    {
        selection = 0;
        main_keyboard('m', 0, 0);
        main_keyboard('r', 0, 0);
        screen_menu('n');
        spin_x = spin_y = 0.0f;
        old_x = old_y = 0;
        resize_main(880, 587);
        ASSERT_TRUE(pump_until([]
                               { return same(window_rect(command), {318, 25, 536, 537}); }));
        redisplay_all();
    }
};

// ---- Layout ---------------------------------------------------------------------------------------------
TEST_F(Sheenwork, LayoutFollowsTheMainWindowSize)
{
    const struct
    {
        int width, height;
        rect screen, world, command;
    } sizes[] = {
        {880, 587, {25, 25, 268, 256}, {25, 306, 268, 256}, {318, 25, 536, 537}},
        {1000, 700, {25, 25, 308, 312}, {25, 362, 308, 312}, {358, 25, 616, 649}},
        // Integer division: one pixel more changes nothing.
        {881, 588, {25, 25, 268, 256}, {25, 306, 268, 256}, {318, 25, 536, 537}},
        // Below the margins every sub-window keeps one pixel.
        {60, 60, {25, 25, 1, 1}, {25, 51, 1, 1}, {51, 25, 2, 27}},
        {880, 587, {25, 25, 268, 256}, {25, 306, 268, 256}, {318, 25, 536, 537}},
    };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        resize_main(s.width, s.height);
        EXPECT_TRUE(pump_until([&]
                               { return same(window_rect(screen), s.screen) && same(window_rect(world), s.world) &&
                                        same(window_rect(command), s.command); }))
            << "screen " << window_rect(screen).w << "x" << window_rect(screen).h << " command at "
            << window_rect(command).x << "," << window_rect(command).y;
        EXPECT_EQ(sub_width, s.screen.w);
        EXPECT_EQ(sub_height, s.screen.h);
        // The views' own projections stay finite at any size.
        redisplay_all();
        for (int i = 0; i < 16; i++)
        {
            EXPECT_TRUE(std::isfinite(projection[i])) << "element " << i;
        }
    }
}

TEST_F(Sheenwork, LabelsSitAboveTheirWindows)
{
    resize_main(1000, 700);
    ASSERT_TRUE(pump_until([]
                           { return sub_height == 312; }));
    // Black label text 5 pixels above each window's top edge, on the light grey background.
    const rect labels[] = {{25, 8, 120, 13}, {358, 8, 200, 13}, {25, 312 + 33, 120, 13}};
    for (const rect& box : labels)
    {
        SCOPED_TRACE(testing::Message() << "label at " << box.x << "," << box.y);
        EXPECT_TRUE(shows(window, box, black, 30));
    }
    // Nothing where the second-row label sat at the old size.
    EXPECT_TRUE(shows(window, {25, 256 + 33, 120, 13}, black, 0, true));
}

// ---- Cells in the command window ------------------------------------------------------------------------
TEST_F(Sheenwork, PressHitsInsideTheOpenBoxOnly)
{
    // light_Kd[0], id 9, printed at (200, 90): sheenwork's box reaches 19 rows up and 9 down.
    const struct
    {
        int x, y, hit;
    } edges[] = {{200, 90, 0}, {201, 90, 1}, {259, 90, 1}, {260, 90, 0}, {230, 71, 1}, {230, 70, 0}, {230, 99, 1}, {230, 100, 0}, {201, 71, 1}, {259, 99, 1}};
    for (const auto& e : edges)
    {
        SCOPED_TRACE(testing::Message() << "at " << e.x << "," << e.y);
        press(material_mouse, e.x, e.y);
        EXPECT_EQ(selection, e.hit ? 9 : 0);
        release(material_mouse, e.x, e.y);
        EXPECT_EQ(selection, 0);
    }
}

TEST_F(Sheenwork, EachPanelHitsOnlyItsOwnCells)
{
    // Cells of three panels start at y 260; which one a press there picks depends on the panel.
    const struct
    {
        void (*mouse)(int, int, int, int);
        int x, y, id;
    } presses[] = {
        {material_mouse, 225, 255, 25},
        {lmodel_mouse, 225, 255, 42},
        {spotlight_mouse, 225, 255, 0},
        {spotlight_mouse, 255, 255, 17},
        {material_mouse, 470, 335, 0},
        {lmodel_mouse, 470, 335, 46},
        // The light cells answer in every panel.
        {spotlight_mouse, 215, 25, 1},
        {lmodel_mouse, 385, 115, 16},
        {material_mouse, 270, 55, 6},
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
        press(p.mouse, p.x, p.y);
        EXPECT_EQ(selection, p.id);
        release(p.mouse, p.x, p.y);
    }
}

TEST_F(Sheenwork, DragChangesOnlyTheSelectedCellWithinItsRange)
{
    press(material_mouse, 215, 25); // light_pos[0], -2 in -5 .. 5, step 0.01
    glutSetWindow(command);
    command_motion(215, 15);
    EXPECT_FLOAT_EQ(light_pos[0].value, -1.9f);
    command_motion(215, -2000);
    EXPECT_EQ(light_pos[0].value, 5.0f);
    command_motion(215, -1999);
    EXPECT_FLOAT_EQ(light_pos[0].value, 4.99f);
    EXPECT_EQ(light_pos[1].value, 2.0f);
    release(material_mouse, 215, -1999);

    // Motion with nothing selected changes nothing.
    command_motion(215, 500);
    EXPECT_FLOAT_EQ(light_pos[0].value, 4.99f);

    // A flag jumps to its other value on the first pixel.
    press(material_mouse, 395, 25); // light_pos[3]
    command_motion(395, 26);
    EXPECT_EQ(light_pos[3].value, 0.0f);
    command_motion(395, 25);
    EXPECT_EQ(light_pos[3].value, 1.0f);
    release(material_mouse, 395, 25);
}

// The width of the green text in a cell's box tells "180" from "90".
static int green_width(int x, int y)
{
    int right = -1;
    pump_until([&]
               {
        right = rightmost(grab(command), {x, y - 18, 60, 22}, green);
        return right >= 0; });
    return right - x;
}

TEST_F(Sheenwork, CutOffAboveNinetyPrintsAndSends180)
{
    main_keyboard('s', 0, 0);
    EXPECT_EQ(spot_cutoff.value, 91.0f);
    int wide = green_width(410, 290);

    press(spotlight_mouse, 420, 285);
    ASSERT_EQ(selection, 21);
    command_motion(420, 286);
    release(spotlight_mouse, 420, 286);
    EXPECT_EQ(spot_cutoff.value, 90.0f);
    int narrow = green_width(410, 290);
    EXPECT_GT(wide, narrow + 5) << "\"180\" should be a digit wider than \"90\"";

    press(spotlight_mouse, 420, 285);
    command_motion(420, 284);
    release(spotlight_mouse, 420, 284);
    EXPECT_EQ(spot_cutoff.value, 91.0f);
    EXPECT_TRUE(pump_until([&]
                           { return rightmost(grab(command), {410, 272, 60, 22}, green) - 410 == wide; }));
}

TEST_F(Sheenwork, SelectedValueIsRedWithItsHelpOnTheHelpLine)
{
    const rect help = {10, 505, 520, 26};
    const rect value = {200, 72, 60, 22}; // light_Kd[0]
    // Unselected: the value is green, and the hint runs almost across the window.
    ASSERT_TRUE(shows(command, value, green, 20));
    EXPECT_TRUE(pump_until([&]
                           { return rightmost(grab(command), help, yellow) > 480; }));
    EXPECT_EQ(count(grab(command), {0, 0, 536, 537}, red), 0);

    press(material_mouse, 210, 85);
    ASSERT_EQ(selection, 9);
    EXPECT_TRUE(shows(command, value, red, 20));
    EXPECT_TRUE(shows(command, value, green, 0, true));
    // The help text ("Specifies diffuse red intensity of the light.") is shorter than the hint, and it
    // starts at x 10 on baseline 525.
    EXPECT_TRUE(pump_until([&]
                           {
        image img = grab(command);
        int right = rightmost(img, help, yellow);
        // Capitals reach 13 rows above the baseline, descenders 4 below it.
        return right > 200 && right < 460 && count(img, {10, 508, 12, 18}, yellow) > 0 &&
               count(img, {0, 531, 536, 6}, yellow) == 0 && count(img, {0, 495, 536, 10}, yellow) == 0; }));

    release(material_mouse, 210, 85);
    EXPECT_TRUE(shows(command, value, red, 0, true));
    EXPECT_TRUE(pump_until([&]
                           { return rightmost(grab(command), help, yellow) > 480; }));
}

// ---- Panels ---------------------------------------------------------------------------------------------
TEST_F(Sheenwork, KeysAndCommandMenuSwitchPanels)
{
    // Boxes where only one panel prints a value: material_Se, Kc, local_viewer.
    const rect se = {200, 362, 30, 22}, kc = {120, 392, 40, 22}, viewer = {460, 322, 30, 22};
    const struct
    {
        void (*pick)(int);
        int key;
        rect on;
    } steps[] = {
        {nullptr, 's', kc},
        {nullptr, 'l', viewer},
        {nullptr, 'm', se},
        {command_menu, 's', kc},
        {command_menu, 'l', viewer},
        {command_menu, 'm', se},
        // Case matters, and a model letter is not a key: the material panel stays.
        {nullptr, 'S', se},
        {nullptr, 'L', se},
        {nullptr, 'a', se},
        {command_menu, 0, se},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << (s.pick ? "menu " : "key ") << s.key);
        if (s.pick)
        {
            s.pick(s.key);
        }
        else
        {
            main_keyboard((unsigned char)s.key, 0, 0);
        }
        for (const rect& box : {se, kc, viewer})
        {
            bool here = same(box, s.on);
            EXPECT_TRUE(shows(command, box, green, here ? 10 : 0, !here)) << "box at " << box.x << "," << box.y;
        }
    }
}

TEST_F(Sheenwork, PanelSwitchKeepsAHeldSelection)
{
    press(material_mouse, 225, 285); // material_Kd[0]
    ASSERT_EQ(selection, 29);
    main_keyboard('s', 0, 0);
    glutSetWindow(command);
    command_motion(225, 275);
    EXPECT_FLOAT_EQ(material_Kd[0].value, Pewter[4] + 0.1f);
    // Not a light cell: the spotlight panel shows neither its help nor the hint.
    EXPECT_TRUE(shows(command, {10, 505, 520, 26}, yellow, 0, true));
    release(spotlight_mouse, 225, 275);
    EXPECT_TRUE(shows(command, {10, 505, 520, 26}, yellow, 100));
}

// ---- Presets and reset ----------------------------------------------------------------------------------
static void expect_material(const float* preset)
{
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(material_Ka[i].value, preset[i]);
        EXPECT_EQ(material_Kd[i].value, preset[4 + i]);
        EXPECT_EQ(material_Ks[i].value, preset[8 + i]);
        EXPECT_EQ(material_Ke[i].value, 0.0f);
    }
    EXPECT_EQ(material_Se.value, preset[12]);
}

TEST_F(Sheenwork, EveryPresetLoadsItsValuesAndClearsEmission)
{
    const struct
    {
        int value;
        const float* preset;
        float ambient_red, shininess;
    } rows[] = {
        {1, Brass, 0.329412f, 27.8974f},
        {2, Bronze, 0.2125f, 25.6f},
        {3, Polished_Bronze, 0.25f, 76.8f},
        {4, Chrome, 0.25f, 76.8f},
        {5, Copper, 0.19125f, 12.8f},
        {6, Polished_Copper, 0.2295f, 51.2f},
        {7, Gold, 0.24725f, 51.2f},
        {8, Polished_Gold, 0.24725f, 83.2f},
        {9, Pewter, 0.105882f, 9.84615f},
        {10, Silver, 0.19225f, 51.2f},
        {11, Polished_Silver, 0.23125f, 89.6f},
        {12, Emerald, 0.0215f, 76.8f},
        {13, Jade, 0.135f, 12.8f},
        {14, Obsidian, 0.05375f, 38.4f},
        {15, Pearl, 0.25f, 11.264f},
        {16, Ruby, 0.1745f, 76.8f},
        {17, Turquoise, 0.1f, 12.8f},
        {18, Black_Plastic, 0.0f, 32.0f},
        {19, Black_Rubber, 0.02f, 10.0f},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "menu value " << r.value);
        for (int i = 0; i < 4; i++)
        {
            material_Ke[i].value = 0.5f;
        }
        world_menu(r.value);
        expect_material(r.preset);
        EXPECT_EQ(material_Ka[0].value, r.ambient_red);
        EXPECT_EQ(material_Se.value, r.shininess);
    }
    // The title and the separator load nothing.
    material_Ke[3].value = 0.5f;
    material_Se.value = 1.0f;
    world_menu(0);
    EXPECT_EQ(material_Ke[3].value, 0.5f);
    EXPECT_EQ(material_Se.value, 1.0f);
    EXPECT_EQ(Emerald[3], 0.55f);
    EXPECT_EQ(Pearl[4], 1.0f);
}

TEST_F(Sheenwork, PresetsKeepTheirValuesAndNamesFromTheSharedList)
{
    // The presets as the tutor has always had them, written out here rather than taken from the shared
    // list: a change to that list, which the kro tool's --material reads too, must show up here.
    const struct
    {
        const char* name;
        const float* preset;
        float values[13];
    } rows[] = {
        {"Brass", Brass, {0.329412f, 0.223529f, 0.027451f, 1.0f, 0.780392f, 0.568627f, 0.113725f, 1.0f, 0.992157f, 0.941176f, 0.807843f, 1.0f, 27.8974f}},
        {"Bronze", Bronze, {0.2125f, 0.1275f, 0.054f, 1.0f, 0.714f, 0.4284f, 0.18144f, 1.0f, 0.393548f, 0.271906f, 0.166721f, 1.0f, 25.6f}},
        {"Polished_Bronze", Polished_Bronze, {0.25f, 0.148f, 0.06475f, 1.0f, 0.4f, 0.2368f, 0.1036f, 1.0f, 0.774597f, 0.458561f, 0.200621f, 1.0f, 76.8f}},
        {"Chrome", Chrome, {0.25f, 0.25f, 0.25f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 0.774597f, 0.774597f, 0.774597f, 1.0f, 76.8f}},
        {"Copper", Copper, {0.19125f, 0.0735f, 0.0225f, 1.0f, 0.7038f, 0.27048f, 0.0828f, 1.0f, 0.256777f, 0.137622f, 0.086014f, 1.0f, 12.8f}},
        {"Polished_Copper", Polished_Copper, {0.2295f, 0.08825f, 0.0275f, 1.0f, 0.5508f, 0.2118f, 0.066f, 1.0f, 0.580594f, 0.223257f, 0.06957f, 1.0f, 51.2f}},
        {"Gold", Gold, {0.24725f, 0.1995f, 0.0745f, 1.0f, 0.75164f, 0.60648f, 0.22648f, 1.0f, 0.628281f, 0.555802f, 0.366065f, 1.0f, 51.2f}},
        {"Polished_Gold", Polished_Gold, {0.24725f, 0.2245f, 0.0645f, 1.0f, 0.34615f, 0.3143f, 0.0903f, 1.0f, 0.797357f, 0.723991f, 0.208006f, 1.0f, 83.2f}},
        {"Pewter", Pewter, {0.105882f, 0.058824f, 0.113725f, 1.0f, 0.427451f, 0.470588f, 0.541176f, 1.0f, 0.333333f, 0.333333f, 0.521569f, 1.0f, 9.84615f}},
        {"Silver", Silver, {0.19225f, 0.19225f, 0.19225f, 1.0f, 0.50754f, 0.50754f, 0.50754f, 1.0f, 0.508273f, 0.508273f, 0.508273f, 1.0f, 51.2f}},
        {"Polished_Silver", Polished_Silver, {0.23125f, 0.23125f, 0.23125f, 1.0f, 0.2775f, 0.2775f, 0.2775f, 1.0f, 0.773911f, 0.773911f, 0.773911f, 1.0f, 89.6f}},
        {"Emerald", Emerald, {0.0215f, 0.1745f, 0.0215f, 0.55f, 0.07568f, 0.61424f, 0.07568f, 0.55f, 0.633f, 0.727811f, 0.633f, 0.55f, 76.8f}},
        {"Jade", Jade, {0.135f, 0.2225f, 0.1575f, 0.95f, 0.54f, 0.89f, 0.63f, 0.95f, 0.316228f, 0.316228f, 0.316228f, 0.95f, 12.8f}},
        {"Obsidian", Obsidian, {0.05375f, 0.05f, 0.06625f, 0.82f, 0.18275f, 0.17f, 0.22525f, 0.82f, 0.332741f, 0.328634f, 0.346435f, 0.82f, 38.4f}},
        {"Pearl", Pearl, {0.25f, 0.20725f, 0.20725f, 0.922f, 1.0f, 0.829f, 0.829f, 0.922f, 0.296648f, 0.296648f, 0.296648f, 0.922f, 11.264f}},
        {"Ruby", Ruby, {0.1745f, 0.01175f, 0.01175f, 0.55f, 0.61424f, 0.04136f, 0.04136f, 0.55f, 0.727811f, 0.626959f, 0.626959f, 0.55f, 76.8f}},
        {"Turquoise", Turquoise, {0.1f, 0.18725f, 0.1745f, 0.8f, 0.396f, 0.74151f, 0.69102f, 0.8f, 0.297254f, 0.30829f, 0.306678f, 0.8f, 12.8f}},
        {"Black_Plastic", Black_Plastic, {0.0f, 0.0f, 0.0f, 1.0f, 0.01f, 0.01f, 0.01f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 32.0f}},
        {"Black_Rubber", Black_Rubber, {0.02f, 0.02f, 0.02f, 1.0f, 0.01f, 0.01f, 0.01f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 10.0f}},
    };
    ASSERT_EQ(material_preset_count, 19);
    for (int i = 0; i < 19; i++)
    {
        const auto& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(presets[i], r.preset);
        EXPECT_STREQ(material_presets[i].name, r.name);
        for (int k = 0; k < 13; k++)
        {
            EXPECT_EQ(r.preset[k], r.values[k]) << "value " << k;
            EXPECT_EQ(material_presets[i].values[k], r.values[k]) << "value " << k;
        }
    }
}

TEST_F(Sheenwork, StartLightOfTheSharedListIsTheCellsStartLight)
{
    // The kro tool lights its pictures with the shared record; the tutor with its cells.
    const struct
    {
        const _cell* cells;
        const float* shared;
        int n;
    } rows[] = {
        {light_pos, start_light.position, 4},
        {light_Ka, start_light.ambient, 4},
        {light_Kd, start_light.diffuse, 4},
        {light_Ks, start_light.specular, 4},
        {lmodel_Ka, start_light.model_ambient, 4},
        {&local_viewer, &start_light.local_viewer, 1},
        {&two_side, &start_light.two_side, 1},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "cell " << r.cells[0].id);
        for (int k = 0; k < r.n; k++)
        {
            EXPECT_EQ(cell_table[r.cells[k].id - 1].start.value, r.shared[k]) << "component " << k;
        }
    }
    // No spotlight and no attenuation: OpenGL's defaults, which the tool leaves as they are.
    EXPECT_GT(cell_table[spot_cutoff.id - 1].start.value, 90.0f);
    EXPECT_EQ(cell_table[Kc.id - 1].start.value, 1.0f);
    EXPECT_EQ(cell_table[Kl.id - 1].start.value, 0.0f);
    EXPECT_EQ(cell_table[Kq.id - 1].start.value, 0.0f);
}

TEST_F(Sheenwork, StartValuesShowPewterAndTheResetRestoresThem)
{
    // The cells' own table values are gone: start-up loaded Pewter.
    expect_material(Pewter);

    std::vector<float> start(cell_count);
    for (int i = 0; i < cell_count; i++)
    {
        _cell* cell = cell_table[i].cell;
        EXPECT_EQ(cell->id, i + 1);
        start[i] = cell->value;
        cell->value = cell->min;
    }
    spin_x = 30.0f;
    press(material_mouse, 225, 285); // hold material_Kd[0] through the reset
    main_keyboard('r', 0, 0);
    for (int i = 0; i < cell_count; i++)
    {
        EXPECT_EQ(cell_table[i].cell->value, start[i]) << "cell " << i + 1;
    }
    EXPECT_EQ(selection, 29);
    EXPECT_EQ(spin_x, 30.0f);
    EXPECT_EQ(spot_cutoff.value, 91.0f);
    const float expected[] = {-2, 2, 2, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 30, 91, 1, 0, 0};
    for (int i = 0; i < 24; i++)
    {
        EXPECT_EQ(cell_table[i].cell->value, expected[i]) << "cell " << i + 1;
    }
    EXPECT_EQ(lmodel_Ka[0].value, 0.2f);
    EXPECT_EQ(local_viewer.value, 0.0f);
    EXPECT_EQ(two_side.value, 0.0f);
    // The drag goes on changing the same cell from its start value.
    glutSetWindow(command);
    command_motion(225, 284);
    EXPECT_FLOAT_EQ(material_Kd[0].value, Pewter[4] + 0.01f);
    release(material_mouse, 225, 284);
}

TEST_F(Sheenwork, CellTableHoldsEveryCellInIdOrderWithItsPanel)
{
    // Every cell as the command window must print and drag it: id, variable, panel key, position, range,
    // start value, step, format and help text.
    const struct
    {
        int id;
        const _cell* cell;
        unsigned char panel;
        int x, y;
        float min, max, value, step;
        const char* format;
        const char* info;
    } cells[] = {
        {1, &light_pos[0], 0, 210, 30, -5.0f, 5.0f, -2.0f, 0.01f, "%.2f", "Specifies X coordinate of light vector."},
        {2, &light_pos[1], 0, 270, 30, -5.0f, 5.0f, 2.0f, 0.01f, "%.2f", "Specifies Y coordinate of light vector."},
        {3, &light_pos[2], 0, 330, 30, -5.0f, 5.0f, 2.0f, 0.01f, "%.2f", "Specifies Z coordinate of light vector."},
        {4, &light_pos[3], 0, 390, 30, 0.0f, 1.0f, 1.0f, 1.0f, "%.2f", "Specifies directional (0) or positional (1) light."},
        {5, &light_Ka[0], 0, 200, 60, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies ambient red intensity of the light."},
        {6, &light_Ka[1], 0, 260, 60, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies ambient green intensity of the light."},
        {7, &light_Ka[2], 0, 320, 60, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies ambient blue intensity of the light."},
        {8, &light_Ka[3], 0, 380, 60, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies ambient alpha intensity of the light."},
        {9, &light_Kd[0], 0, 200, 90, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies diffuse red intensity of the light."},
        {10, &light_Kd[1], 0, 260, 90, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies diffuse green intensity of the light."},
        {11, &light_Kd[2], 0, 320, 90, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies diffuse blue intensity of the light."},
        {12, &light_Kd[3], 0, 380, 90, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies diffuse alpha intensity of the light."},
        {13, &light_Ks[0], 0, 200, 120, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular red intensity of the light."},
        {14, &light_Ks[1], 0, 260, 120, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular green intensity of the light."},
        {15, &light_Ks[2], 0, 320, 120, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular blue intensity of the light."},
        {16, &light_Ks[3], 0, 380, 120, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular alpha intensity of the light."},
        {17, &spot_direction[0], 's', 250, 260, -1.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies X coordinate of spotlight direction vector."},
        {18, &spot_direction[1], 's', 310, 260, -1.0f, 1.0f, -1.0f, 0.01f, "%.2f", "Specifies Y coordinate of spotlight direction vector."},
        {19, &spot_direction[2], 's', 370, 260, -1.0f, 1.0f, -1.0f, 0.01f, "%.2f", "Specifies Z coordinate of spotlight direction vector."},
        {20, &spot_exponent, 's', 210, 290, 0.0f, 128.0f, 30.0f, 1.0f, "%.0f", "Specifies intensity distribution of spotlight."},
        {21, &spot_cutoff, 's', 410, 290, 0.0f, 91.0f, 91.0f, 1.0f, "%.0f", "Specifies maximum spread angle of spotlight (180 = off)."},
        {22, &Kc, 's', 120, 410, 0.0f, 5.0f, 1.0f, 0.01f, "%.2f", "Specifies constant attenuation factor."},
        {23, &Kl, 's', 215, 410, 0.0f, 5.0f, 0.0f, 0.01f, "%.2f", "Specifies linear attenuation factor."},
        {24, &Kq, 's', 315, 410, 0.0f, 5.0f, 0.0f, 0.01f, "%.2f", "Specifies quadratic attenuation factor."},
        {25, &material_Ka[0], 'm', 220, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient red reflectance of the material."},
        {26, &material_Ka[1], 'm', 280, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient green reflectance of the material."},
        {27, &material_Ka[2], 'm', 340, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient blue reflectance of the material."},
        {28, &material_Ka[3], 'm', 400, 260, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies ambient alpha reflectance of the material."},
        {29, &material_Kd[0], 'm', 220, 290, 0.0f, 1.0f, 0.8f, 0.01f, "%.2f", "Specifies diffuse red reflectance of the material."},
        {30, &material_Kd[1], 'm', 280, 290, 0.0f, 1.0f, 0.8f, 0.01f, "%.2f", "Specifies diffuse green reflectance of the material."},
        {31, &material_Kd[2], 'm', 340, 290, 0.0f, 1.0f, 0.8f, 0.01f, "%.2f", "Specifies diffuse blue reflectance of the material."},
        {32, &material_Kd[3], 'm', 400, 290, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies diffuse alpha reflectance of the material."},
        {33, &material_Ks[0], 'm', 220, 320, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular red reflectance of the material."},
        {34, &material_Ks[1], 'm', 280, 320, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular green reflectance of the material."},
        {35, &material_Ks[2], 'm', 340, 320, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular blue reflectance of the material."},
        {36, &material_Ks[3], 'm', 400, 320, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies specular alpha reflectance of the material."},
        {37, &material_Ke[0], 'm', 220, 350, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies red emitted light intensity of the material."},
        {38, &material_Ke[1], 'm', 280, 350, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies green emitted light intensity of the material."},
        {39, &material_Ke[2], 'm', 340, 350, 0.0f, 1.0f, 0.0f, 0.01f, "%.2f", "Specifies blue emitted light intensity of the material."},
        {40, &material_Ke[3], 'm', 400, 350, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies alpha emitted light intensity of the material."},
        {41, &material_Se, 'm', 200, 380, 0.0f, 128.0f, 50.0f, 1.0f, "%.0f", "Specifies the specular exponent of the material."},
        {42, &lmodel_Ka[0], 'l', 220, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient red intensity of the entire scene."},
        {43, &lmodel_Ka[1], 'l', 280, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient green intensity of the entire scene."},
        {44, &lmodel_Ka[2], 'l', 340, 260, 0.0f, 1.0f, 0.2f, 0.01f, "%.2f", "Specifies ambient blue intensity of the entire scene."},
        {45, &lmodel_Ka[3], 'l', 400, 260, 0.0f, 1.0f, 1.0f, 0.01f, "%.2f", "Specifies ambient alpha intensity of the entire scene."},
        {46, &local_viewer, 'l', 460, 340, 0.0f, 1.0f, 0.0f, 1.0f, "%.1f", "Specifies infinite (0.0) or local (1.0) light model."},
        {47, &two_side, 'l', 415, 390, 0.0f, 1.0f, 0.0f, 1.0f, "%.1f", "Specifies one (0.0) or two (1.0) sided lighting."},
    };
    ASSERT_EQ(cell_count, (int)(sizeof cells / sizeof cells[0]));
    for (int i = 0; i < cell_count; i++)
    {
        const auto& want = cells[i];
        const _cellrow& row = cell_table[i];
        SCOPED_TRACE(testing::Message() << "cell " << want.id);
        EXPECT_EQ(row.cell, want.cell);
        EXPECT_EQ(row.panel, want.panel);
        // The start record, and the live cell in every field but the value, which drags and presets move.
        for (const _cell* c : {&row.start, (const _cell*)row.cell})
        {
            EXPECT_EQ(c->id, want.id);
            EXPECT_EQ(c->x, want.x);
            EXPECT_EQ(c->y, want.y);
            EXPECT_EQ(c->min, want.min);
            EXPECT_EQ(c->max, want.max);
            EXPECT_EQ(c->step, want.step);
            EXPECT_STREQ(c->format, want.format);
            EXPECT_STREQ(c->info, want.info);
        }
        EXPECT_EQ(row.start.value, want.value);
    }
    EXPECT_EQ(spot_cutoff.id, settings.cutoff_id);
}

// ---- Lighting state sent by the screen view -------------------------------------------------------------
static void expect_vector(const float* got, const float* want, int n)
{
    for (int i = 0; i < n; i++)
    {
        EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
    }
}

// Redraws and waits for the screen view's display to have run, then reads its context.
static void draw_screen(void)
{
    redisplay_all();
    glutMainLoopEvent();
    glutSetWindow(screen);
    screen_display();
}

TEST_F(Sheenwork, ScreenViewSendsTheCellsToLightMaterialAndLightModel)
{
    Kl.value = 0.5f;
    spot_exponent.value = 12.7f;
    material_Ke[1].value = 0.25f;
    lmodel_Ka[2].value = 0.4f;
    two_side.value = 1.0f;
    draw_screen();

    float v[4];
    // Position and direction are stored in eye coordinates: the look-at from (0, 0, 3) moves z by -3.
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    const float position[] = {-2, 2, -1, 1};
    expect_vector(v, position, 4);
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, v);
    const float direction[] = {1, -1, -1};
    expect_vector(v, direction, 3);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    const float one[] = {1, 1, 1, 1};
    expect_vector(v, one, 4);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    const float ka[] = {0, 0, 0, 1};
    expect_vector(v, ka, 4);
    glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, v);
    EXPECT_EQ(v[0], 12.0f); // truncated toward zero
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);
    EXPECT_EQ(v[0], 180.0f);
    glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.5f);
    glGetLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, v);
    EXPECT_EQ(v[0], 1.0f);

    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
    expect_vector(v, Pewter, 4);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    expect_vector(v, Pewter + 4, 4);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    expect_vector(v, Pewter + 8, 4);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    const float emission[] = {0, 0.25f, 0, 0};
    expect_vector(v, emission, 4);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_NEAR(v[0], Pewter[12], 1e-4);
    // Only the front material is set: the back keeps OpenGL's default.
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, v);
    const float back[] = {0.8f, 0.8f, 0.8f, 1};
    expect_vector(v, back, 4);

    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    const float ambient[] = {0.2f, 0.2f, 0.4f, 1};
    expect_vector(v, ambient, 4);
    GLboolean flag;
    glGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &flag);
    EXPECT_TRUE(flag);
    glGetBooleanv(GL_LIGHT_MODEL_LOCAL_VIEWER, &flag);
    EXPECT_FALSE(flag);

    // The cut-off at 90 or below goes as it is.
    spot_cutoff.value = 90.0f;
    draw_screen();
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);
    EXPECT_EQ(v[0], 90.0f);
}

TEST_F(Sheenwork, TurnFollowsTheDragFromWhereItStarted)
{
    glutSetWindow(screen);
    screen_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100);
    screen_motion(190, 100);
    EXPECT_EQ(spin_x, 90.0f);
    EXPECT_EQ(spin_y, 0.0f);
    draw_screen();
    // A quarter turn about y: the recorded model-view maps x onto -z... and z onto x.
    EXPECT_NEAR(modelview[0], 0.0, 1e-6);
    EXPECT_NEAR(modelview[8], 1.0, 1e-6);
    screen_mouse(GLUT_LEFT_BUTTON, GLUT_UP, 190, 100);
    EXPECT_EQ(spin_x, 90.0f);

    // A new drag starts from its own press, not from the old angles.
    screen_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 50, 50);
    EXPECT_EQ(spin_x, 90.0f);
    screen_motion(60, 40);
    EXPECT_EQ(spin_x, 10.0f);
    EXPECT_EQ(spin_y, -10.0f);
    screen_mouse(GLUT_LEFT_BUTTON, GLUT_UP, 60, 40);
}

// ---- What the views show --------------------------------------------------------------------------------
TEST_F(Sheenwork, ScreenViewShowsTheLitPewterTorus)
{
    const rect all = {0, 0, 268, 256};
    EXPECT_TRUE(shows(screen, all, bluish, 5000));
    // The hole in the middle shows the dark grey background.
    EXPECT_TRUE(pump_until([]
                           { return is(grab(screen).at(134, 128), 51, 51, 51); }));
    // The clear colour's alpha, which no pixel shows: 1 here.
    glutSetWindow(screen);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.2f);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);
    // Lit, not flat: the torus has both bright and dark parts.
    EXPECT_TRUE(pump_until([]
                           {
        image img = grab(screen);
        int bright = count(img, {0, 0, 268, 256}, [](const unsigned char* p) { return p[2] > 150; });
        int dim = count(img, {0, 0, 268, 256}, [](const unsigned char* p) { return p[2] > 20 && p[2] < 70 && !is(p, 51, 51, 51); });
        return bright > 500 && dim > 500; }));

    world_menu(7); // Gold
    EXPECT_TRUE(shows(screen, all, golden, 5000));
    EXPECT_TRUE(shows(screen, all, bluish, 100, true));
}

TEST_F(Sheenwork, WorldViewShowsLightLineCameraAndVolume)
{
    const rect all = {0, 0, 268, 256};
    EXPECT_TRUE(shows(world, all, white, 40));
    EXPECT_TRUE(shows(world, all, edge_green, 100));
    EXPECT_TRUE(shows(world, all, blue, 40));
    EXPECT_TRUE(shows(world, all, bluish, 500)); // the torus, lit in this view too
    // The line takes the light's diffuse colour.
    light_Kd[0].value = 0.0f;
    redisplay_all();
    EXPECT_TRUE(shows(world, all, cyan, 40));
    EXPECT_TRUE(shows(world, all, white, 0, true));

    // A directional light's line runs ten times as far: more of it shows.
    int positional = 0;
    pump_until([&]
               { return (positional = count(grab(world), all, cyan)) > 40; });
    light_pos[3].value = 0.0f;
    redisplay_all();
    EXPECT_TRUE(shows(world, all, cyan, positional + 20));
}

// ---- Models menu ----------------------------------------------------------------------------------------
// An octahedron: six vertices, eight triangles.
static const char octahedron[] = "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
                                 "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";

class SheenworkModels : public Sheenwork
{
  protected:
    std::string saved;
    void SetUp() override
    {
        Sheenwork::SetUp();
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        saved = cwd;
        std::string dir = testdir();
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const char* names[] = {"soccerball.obj", "fedorix.obj", "f-16.obj", "dolphins.obj", "flowers.obj", "porsche.obj", "rose+vase.obj"};
        for (const char* name : names)
        {
            testfile(dir + "/data", name, octahedron);
        }
    }
    void TearDown() override
    {
        screen_menu('n');
        ASSERT_EQ(chdir(saved.c_str()), 0);
    }
};

TEST_F(SheenworkModels, EntriesLoadTheirFilesAndTorusUnloads)
{
    const struct
    {
        int value;
        const char* path;
    } entries[] = {{'s', "data/soccerball.obj"}, {'a', "data/fedorix.obj"}, {'j', "data/f-16.obj"}, {'d', "data/dolphins.obj"}, {'f', "data/flowers.obj"}, {'p', "data/porsche.obj"}, {'r', "data/rose+vase.obj"}};
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.path);
        screen_menu(e.value);
        ASSERT_TRUE(pmodel);
        EXPECT_STREQ(pmodel->path, e.path);
        EXPECT_EQ(pmodel->vertexcount, 6u);
        EXPECT_EQ(pmodel->trianglecount, 8u);
        EXPECT_TRUE(pmodel->facetnorms);
        EXPECT_TRUE(pmodel->normals);
    }
    // The letters of the entries are not keys: the model stays.
    _KROmodel* held = pmodel;
    main_keyboard('n', 0, 0);
    main_keyboard('p', 0, 0);
    EXPECT_EQ(pmodel, held);
    // "Flat plane", the title and the separator leave the model in place.
    screen_menu('l');
    screen_menu(0);
    EXPECT_EQ(pmodel, held);
    screen_menu('n');
    EXPECT_FALSE(pmodel);
    screen_menu('n');
    EXPECT_FALSE(pmodel);
}

TEST_F(SheenworkModels, ModelReplacesTheTorusInBothViewsWithTheCellMaterial)
{
    // The octahedron fills the torus's hole: the middle of the screen view is lit.
    EXPECT_TRUE(pump_until([]
                           { return is(grab(screen).at(134, 128), 51, 51, 51); }));
    spin_x = 20.0f;
    screen_menu('s');
    EXPECT_TRUE(pump_until([]
                           { return !is(grab(screen).at(134, 128), 51, 51, 51); }));
    EXPECT_TRUE(shows(screen, {0, 0, 268, 256}, bluish, 3000));
    EXPECT_EQ(spin_x, 20.0f);
    world_menu(7);
    EXPECT_TRUE(shows(screen, {0, 0, 268, 256}, golden, 3000));
    // Seen from outside, the model is small and mostly turned from the light, but it wears the same gold.
    EXPECT_TRUE(shows(world, {0, 0, 268, 256}, golden, 50));
    screen_menu('n');
    EXPECT_TRUE(pump_until([]
                           { return is(grab(screen).at(134, 128), 51, 51, 51); }));
}

TEST_F(SheenworkModels, SwitchingModelsKeepsMemoryFlat)
{
    // Warm up, so that the allocator's and the driver's one-time allocations are behind us.
    for (int i = 0; i < 20; i++)
    {
        screen_menu(i % 2 ? 's' : 'f');
        screen_menu('n');
    }
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 500; i++)
    {
        screen_menu(i % 3 == 0 ? 'n' : (i % 2 ? 's' : 'f'));
    }
    screen_menu('n');
    size_t after = mallinfo2().uordblks;
    // 500 loads leaking even one small array each would add tens of kilobytes.
    EXPECT_LT((long)after - (long)before, 4096L) << before << " -> " << after;
}

// The windows are up once the command window has its place and every sub-window its size.
static bool windows_up(void)
{
    return same(window_rect(command), {318, 25, 536, 537}) && shown(world) && shown(screen) && shown(command);
}

static testing::Environment* const windows = gl_windows("sheenwork_test", sheenwork_start, windows_up);
