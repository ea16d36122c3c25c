// beamplot in-process: the program's real windows on the X display in $DISPLAY (Mesa's software renderer),
// its callbacks called as GLUT would call them, events pumped with glutMainLoopEvent, and pixels read back
// from each view. The models are a fixture cube in a private data/ folder, so these tests do not depend on
// the sample models.
#include "beamplot/beamplot.h"
#include "tests/glutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// A cube from -1 to 1 (so unitizing leaves it alone), each face wound counter-clockwise from outside, in
// one pure red material without ambient or specular part: a face's red channel is 255 times the cosine
// between its normal and the light, and green and blue stay 0. The default material would be grey.
static const char* cube_obj = "mtllib cube.mtl\n"
                              "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                              "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                              "usemtl red\n"
                              "f 5 6 7 8\nf 1 4 3 2\nf 2 3 7 6\nf 1 5 8 4\nf 4 8 7 3\nf 1 2 6 5\n";
static const char* cube_mtl = "newmtl red\nKa 0 0 0\nKd 1 0 0\nKs 0 0 0\n";

struct Pixel
{
    int r, g, b;
};

static const Pixel white = {255, 255, 255};
static const Pixel yellow = {255, 255, 0};
static const Pixel green = {0, 255, 128};
static const Pixel red = {255, 0, 0};

static bool windows_up(void)
{
    return shown(world) && shown(screen) && shown(command) && pmodel;
}

// The main window's reshape has run for the new size and the command window has had its own.
static bool laid_out(int view_w, int command_w)
{
    glutSetWindow(command);
    return sub_width == view_w && glutGet(GLUT_WINDOW_WIDTH) == command_w && shown(command);
}

// Counts the pixels of one exact colour in the rectangle x0 <= x < x1, y0 <= y < y1 of a window (y
// downward, as GLUT's mouse coordinates).
static int count(int id, int x0, int y0, int x1, int y1, Pixel colour)
{
    image img = grab(id);
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
        {
            const unsigned char* p = img.at(x, y);
            if (p[0] == colour.r && p[1] == colour.g && p[2] == colour.b)
                n++;
        }
    return n;
}

static Pixel pixel(int id, int x, int y)
{
    const unsigned char* p = grab(id).at(x, y);
    return {p[0], p[1], p[2]};
}

// Draws every sub-window once through its own display callback, after redisplay_all has re-applied the
// views' reshape routines, as the event loop's next pass would.
static void draw_all()
{
    redisplay_all();
    glutSetWindow(command);
    command_display();
    glutSetWindow(world);
    world_display();
    glutSetWindow(screen);
    screen_display();
}

// The state every test starts from: start values, the look-at call first, the world view's model shown.
static void fresh()
{
    selection = 0;
    swapped = false;
    world_draw = true;
    main_keyboard('r', 0, 0);
    draw_all();
}

static void press(int x, int y)
{
    command_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
}

static void release(int x, int y)
{
    command_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
}

static _cell& cell(int id)
{
    return id <= 9 ? lookat[id - 1] : light[id - 10];
}

// Sets eye, look-at point and up directly, as nine drags would.
static void set_camera(const float* eye, const float* at, const float* up)
{
    for (int i = 0; i < 3; i++)
    {
        lookat[i].value = eye[i];
        lookat[3 + i].value = at[i];
        lookat[6 + i].value = up[i];
    }
}

static void set_light(const float* pos)
{
    for (int i = 0; i < 4; i++)
        light[i].value = pos[i];
}

// Where a world point lands in the world view, in GLUT's pixel frame; false when it is off the view.
static bool world_pixel(const double* p, int* x, int* y)
{
    glutSetWindow(world);
    world_reshape(sub_width, sub_height);
    double mv[16], pr[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double wx, wy, wz;
    gluProject(p[0], p[1], p[2], mv, pr, viewport, &wx, &wy, &wz);
    *x = (int)floor(wx);
    *y = viewport[3] - 1 - (int)floor(wy);
    return *x >= 1 && *y >= 1 && *x < viewport[2] - 1 && *y < viewport[3] - 1 && wz > 0 && wz < 1;
}

// Whether the world view shows light-line white within a pixel of where the world point lands.
static bool white_near(const double* p)
{
    int x, y;
    EXPECT_TRUE(world_pixel(p, &x, &y)) << "point off the world view";
    return count(world, x - 1, y - 1, x + 2, y + 2, white) > 0;
}

// ---- Start-up -------------------------------------------------------------------------------------------

TEST(BeamplotStart, TwoColumnLayoutFollowsResizing)
{
    // Sub-window positions are relative to the main window; the last row puts the start size back.
    const struct
    {
        int width, height;
        int view_w, view_h, screen_x, command_w;
    } sizes[] = {{677, 587, 301, 256, 351, 627}, {587, 587, 256, 256, 306, 537}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        glutSetWindow(window);
        glutReshapeWindow(s.width, s.height);
        ASSERT_TRUE(pump_until([&]
                               { return laid_out(s.view_w, s.command_w); }));
        EXPECT_EQ(sub_height, s.view_h);
        const int expect[3][4] = {{25, 25, s.view_w, s.view_h},
                                  {s.screen_x, 25, s.view_w, s.view_h},
                                  {25, 306, s.command_w, s.view_h}};
        const int ids[3] = {world, screen, command};
        for (int i = 0; i < 3; i++)
        {
            SCOPED_TRACE(testing::Message() << "window " << i);
            glutSetWindow(ids[i]);
            EXPECT_EQ(glutGet(GLUT_WINDOW_X), expect[i][0]);
            EXPECT_EQ(glutGet(GLUT_WINDOW_Y), expect[i][1]);
            EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), expect[i][2]);
            EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), expect[i][3]);
        }
    }
    glutSetWindow(window);
    EXPECT_STREQ(settings.title, "Beamplot");
}

TEST(BeamplotStart, DefaultModelDrawnWithItsOwnMaterials)
{
    fresh();
    ASSERT_NE(pmodel, nullptr);
    EXPECT_STREQ(pmodel->path, "data/soccerball.obj");

    // The face towards the camera, lit by the start light (1.5, 1, 1, 0): pure material red, scaled by
    // the cosine 1 / |(1.5, 1, 1)| = 0.485, so 124 of 255. A grey default material would show green too.
    Pixel p = pixel(screen, 128, 128);
    EXPECT_NEAR(p.r, 124, 3);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
    // From farther away the cube leaves the screen view's corners to its clear colour, 0.2 grey; the
    // world view clears to black.
    lookat[2].value = 5.0f;
    draw_all();
    EXPECT_EQ(count(screen, 0, 0, 4, 4, {51, 51, 51}), 16);
    EXPECT_EQ(count(world, 0, 0, 4, 4, {0, 0, 0}), 16);
    // The clear colour's alpha, which no pixel shows: 0 here.
    glutSetWindow(screen);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.2f);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);
}

// ---- Command window: cells, rows and hit boxes ------------------------------------------------------------

TEST(BeamplotCommand, HitBoxesAreThirtyPixelsHighAndOpen)
{
    fresh();
    // Cell 10 has its value at x 180 on baseline 40: its box is 180 < x < 240 and 10 < y < 50. The rows
    // are 40 apart, so between two rows exactly one line of pixels (y 50, 90, ...) selects nothing.
    const struct
    {
        int x, y, id;
    } presses[] = {{200, 20, 10}, {200, 50, 0}, {181, 11, 10}, {181, 10, 0}, {239, 49, 10}, {180, 30, 0}, {240, 30, 0}, {241, 30, 11}, {360, 30, 0}, {361, 30, 13}, {419, 30, 13}, {420, 30, 0}, {200, 51, 1}, {200, 89, 1}, {200, 90, 0}, {200, 91, 4}, {200, 249, 0}, {10, 240, 0}};
    for (const auto& p : presses)
    {
        SCOPED_TRACE(testing::Message() << "press at " << p.x << ", " << p.y);
        press(p.x, p.y);
        EXPECT_EQ(selection, p.id);
        EXPECT_EQ(old_y, p.y);
        release(p.x, p.y);
        EXPECT_EQ(selection, 0);
    }
    // y - 29 hits and y - 30 misses on every cell, whichever row it is in.
    for (int id = 1; id <= 13; id++)
    {
        SCOPED_TRACE(testing::Message() << "cell " << id);
        const _cell& c = cell(id);
        press(c.x + 1, c.y - 29);
        EXPECT_EQ(selection, id);
        press(c.x + 1, c.y - 30);
        EXPECT_EQ(selection, 0);
        press(c.x + 1, c.y + 9);
        EXPECT_EQ(selection, id);
    }
    release(0, 0);
}

TEST(BeamplotCommand, RowsAndHitBoxesMoveWithTheCallOrder)
{
    fresh();
    // Before the swap the look-at rows are at 80, 120, 160 and the light-position call at 200.
    press(200, 115);
    EXPECT_EQ(selection, 4);
    release(200, 115);
    const struct
    {
        int baseline, cells, text;
    } before[] = {{40, 1, 0}, {80, 1, 0}, {120, 1, 0}, {160, 1, 0}, {200, 0, 1}},
      after[] = {{40, 1, 0}, {80, 0, 1}, {120, 1, 0}, {160, 1, 0}, {200, 1, 0}};
    for (int pass = 0; pass < 2; pass++)
        for (const auto& row : pass ? after : before)
        {
            SCOPED_TRACE(testing::Message() << (pass ? "swapped" : "in order") << ", row " << row.baseline);
            // A green value starts at x 180, the white comma after it at 230; the light call's white text
            // fills that stretch of its own row.
            EXPECT_EQ(count(command, 180, row.baseline - 16, 228, row.baseline + 2, green) > 0, row.cells == 1);
            EXPECT_EQ(count(command, 180, row.baseline - 16, 228, row.baseline + 2, white) > 0, row.text == 1);
            if (pass == 0 && row.baseline == 200)
            {
                main_keyboard('s', 0, 0);
                EXPECT_TRUE(swapped);
                // Hit testing follows only once the command window has drawn the new rows.
                glutSetWindow(command);
                command_display();
            }
        }
    EXPECT_EQ(lookat[0].y, 120);
    EXPECT_EQ(lookat[4].y, 160);
    EXPECT_EQ(lookat[8].y, 200);
    press(200, 115);
    EXPECT_EQ(selection, 1);
    press(200, 195);
    EXPECT_EQ(selection, 7);
    press(200, 75);
    EXPECT_EQ(selection, 0);
    release(200, 75);

    // The hint shares the help line with the selected cell's help text, which replaces it.
    EXPECT_GT(count(command, 10, 222, 530, 246, yellow), 0);
    EXPECT_EQ(count(command, 0, 0, 537, 256, red), 0);
    press(200, 20);
    glutSetWindow(command);
    command_display();
    EXPECT_GT(count(command, 181, 24, 240, 42, red), 0);
    EXPECT_EQ(count(command, 181, 24, 240, 42, green), 0);
    int help = count(command, 10, 222, 530, 246, yellow);
    release(200, 20);
    glutSetWindow(command);
    command_display();
    int hint = count(command, 10, 222, 530, 246, yellow);
    EXPECT_GT(help, 0);
    EXPECT_GT(hint, help) << "the hint is the longer text";
}

TEST(BeamplotCommand, DragsStepAndClampToEachRange)
{
    fresh();
    // Up y (cell 8, box around (240, 160) before the swap) dragged down 30 pixels from 1 reaches -2.
    press(250, 155);
    ASSERT_EQ(selection, 8);
    command_motion(250, 185);
    EXPECT_EQ(lookat[7].value, -2.0f);
    command_motion(250, 200);
    EXPECT_EQ(lookat[7].value, -2.0f);
    // One pixel back moves off the limit at once.
    command_motion(250, 199);
    EXPECT_FLOAT_EQ(lookat[7].value, -1.9f);
    release(250, 199);

    // Pixel by pixel: forty single steps down still end exactly at the limit.
    main_keyboard('r', 0, 0);
    press(250, 155);
    for (int y = 156; y <= 195; y++)
        command_motion(250, y);
    EXPECT_EQ(lookat[7].value, -2.0f);
    release(250, 195);

    // One pixel changes a value by one step, the float nearest 0.1; other cells stay.
    main_keyboard('r', 0, 0);
    press(200, 30);
    command_motion(200, 29);
    EXPECT_EQ(light[0].value, 1.5f + 0.1f);
    EXPECT_EQ(light[1].value, 1.0f);
    release(200, 29);

    // The light's w switches between exactly 0 and 1 with one pixel.
    press(380, 30);
    ASSERT_EQ(selection, 13);
    command_motion(380, 29);
    EXPECT_EQ(light[3].value, 1.0f);
    command_motion(380, 10);
    EXPECT_EQ(light[3].value, 1.0f);
    command_motion(380, 11);
    EXPECT_EQ(light[3].value, 0.0f);
    release(380, 11);

    // Motion without a selection changes nothing.
    command_motion(380, 500);
    EXPECT_EQ(light[3].value, 0.0f);
    EXPECT_EQ(light[0].value, 1.5f + 0.1f);

    // Every cell's range, reached by a long drag up and then down.
    const struct
    {
        int id;
        float min, max;
    } ranges[] = {{1, -5, 5}, {2, -5, 5}, {3, -5, 5}, {4, -5, 5}, {5, -5, 5}, {6, -5, 5}, {7, -2, 2}, {8, -2, 2}, {9, -2, 2}, {10, -5, 5}, {11, -5, 5}, {12, -5, 5}, {13, 0, 1}};
    for (const auto& r : ranges)
    {
        SCOPED_TRACE(testing::Message() << "cell " << r.id);
        _cell& c = cell(r.id);
        press(c.x + 10, c.y - 5);
        ASSERT_EQ(selection, r.id);
        command_motion(c.x + 10, c.y - 1000);
        EXPECT_EQ(c.value, r.max);
        command_motion(c.x + 10, c.y + 1000);
        EXPECT_EQ(c.value, r.min);
        release(0, 0);
    }
}

TEST(BeamplotKeys, ResetRestoresTheValuesAndNothingElse)
{
    fresh();
    for (int id = 1; id <= 13; id++)
        cell(id).value = cell(id).min;
    main_keyboard('s', 0, 0);
    world_menu('m');
    _KROmodel* model = pmodel;

    main_keyboard('r', 0, 0);
    const float start[13] = {0, 0, 2, 0, 0, 0, 0, 1, 0, 1.5f, 1, 1, 0};
    for (int id = 1; id <= 13; id++)
        EXPECT_EQ(cell(id).value, start[id - 1]) << "cell " << id;
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(world_draw);
    EXPECT_EQ(pmodel, model);

    // Keys are case-sensitive, and menu values act as their keys.
    light[0].value = 3.0f;
    main_keyboard('R', 0, 0);
    main_keyboard('S', 0, 0);
    EXPECT_EQ(light[0].value, 3.0f);
    EXPECT_TRUE(swapped);
    command_menu('s');
    EXPECT_FALSE(swapped);
    command_menu(0);
    EXPECT_FALSE(swapped);
    command_menu('r');
    EXPECT_EQ(light[0].value, 1.5f);
    world_menu('m');
    EXPECT_TRUE(world_draw);
}

// ---- Scene views --------------------------------------------------------------------------------------------

TEST(BeamplotScene, RecordedMatricesAreTheHandComputedOnes)
{
    fresh();
    // gluPerspective(60, 1, 0.5, 8): f = cot 30 = sqrt 3, then (far + near) / (near - far) and
    // 2 far near / (near - far); column-major.
    const double s3 = sqrt(3.0);
    const double perspective[16] = {s3, 0, 0, 0, 0, s3, 0, 0, 0, 0, -8.5 / 7.5, -1, 0, 0, -8.0 / 7.5, 0};
    // Look-at matrices: rows s, u, -f of the camera and the translation -R eye, column-major. Eye (1, 2, 2)
    // looking at the origin is 3 away: s = (2, 0, -1) / sqrt 5, u = (-2, 5, -4) / (3 sqrt 5), -f = (1, 2, 2) / 3.
    const double r5 = sqrt(5.0);
    const struct
    {
        const char* name;
        float eye[3], at[3], up[3];
        double m[16];
    } cameras[] = {
        {"start", {0, 0, 2}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2, 1}},
        {"from +x", {2, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -2, 1}},
        {"from (1, 2, 2)",
         {1, 2, 2},
         {0, 0, 0},
         {0, 1, 0},
         {2 / r5, -2 / (3 * r5), 1 / 3.0, 0, 0, 5 / (3 * r5), 2 / 3.0, 0, -1 / r5, -4 / (3 * r5), 2 / 3.0, 0, 0, 0, -3, 1}},
        {"rolled, shifted", {1, 0, 3}, {1, 0, 1}, {-1, 0, 0}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, -3, 1}},
    };
    for (const auto& c : cameras)
        for (int order = 0; order < 2; order++)
        {
            SCOPED_TRACE(testing::Message() << c.name << (order ? ", light call first" : ", look-at first"));
            swapped = order == 1;
            set_camera(c.eye, c.at, c.up);
            redisplay_all();
            for (int i = 0; i < 16; i++)
            {
                EXPECT_NEAR(modelview[i], c.m[i], 1e-6) << "modelview element " << i;
                EXPECT_NEAR(projection[i], perspective[i], 1e-6) << "projection element " << i;
            }
        }
}

TEST(BeamplotScene, LightPositionFollowsTheCallOrder)
{
    fresh();
    // OpenGL keeps the light position in eye coordinates, transformed by the model-view matrix current
    // at the call. Look-at first: the light is a world point, so its eye coordinates change as the eye
    // moves and its world coordinates (the inverse model-view applied) stay put. Light first: its eye
    // coordinates stay whatever the camera does, so in the world it turns and travels with the camera.
    const float start_eye[3] = {0, 0, 2}, side_eye[3] = {2, 0, 0}, origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const float directional[4] = {1.5f, 1, 1, 0}, positional[4] = {1.5f, 1, 1, 1};
    const struct
    {
        bool swapped;
        const float* eye;
        const float* pos;
        float in_eye[4], in_world[4];
    } cases[] = {
        {false, start_eye, directional, {1.5f, 1, 1, 0}, {1.5f, 1, 1, 0}},
        {true, start_eye, directional, {1.5f, 1, 1, 0}, {1.5f, 1, 1, 0}},
        {false, side_eye, directional, {-1, 1, 1.5f, 0}, {1.5f, 1, 1, 0}},
        {true, side_eye, directional, {1.5f, 1, 1, 0}, {1, 1, -1.5f, 0}},
        {false, start_eye, positional, {1.5f, 1, -1, 1}, {1.5f, 1, 1, 1}},
        {true, start_eye, positional, {1.5f, 1, 1, 1}, {1.5f, 1, 3, 1}},
        {false, side_eye, positional, {-1, 1, -0.5f, 1}, {1.5f, 1, 1, 1}},
        {true, side_eye, positional, {1.5f, 1, 1, 1}, {3, 1, -1.5f, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.swapped ? "light call first" : "look-at first") << ", eye ("
                                        << c.eye[0] << ", " << c.eye[1] << ", " << c.eye[2] << "), w " << c.pos[3]);
        swapped = c.swapped;
        set_camera(c.eye, origin, up);
        set_light(c.pos);
        redisplay_all();
        // redisplay_all leaves the screen view current, whose light this is.
        ASSERT_EQ(glutGetWindow(), screen);
        float got[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, got);
        double back[16];
        ASSERT_TRUE(invert(modelview, back));
        for (int i = 0; i < 4; i++)
        {
            EXPECT_NEAR(got[i], c.in_eye[i], 1e-5) << "eye coordinate " << i;
            double w = 0;
            for (int k = 0; k < 4; k++)
                w += back[4 * k + i] * got[k];
            EXPECT_NEAR(w, c.in_world[i], 1e-5) << "world coordinate " << i;
        }
    }
}

TEST(BeamplotScene, ScreenViewShowsTheLitSideOfEachCallOrder)
{
    fresh();
    // A light from +z lights the cube's +z face. From the eye on +x the camera sees the +x face: dark
    // when the light stayed in the world, fully lit when the light came along with the camera.
    const float light_z[4] = {0, 0, 1, 0}, origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const float start_eye[3] = {0, 0, 2}, side_eye[3] = {2, 0, 0};
    const struct
    {
        bool swapped;
        const float* eye;
        int red;
    } cases[] = {{false, start_eye, 255}, {true, start_eye, 255}, {false, side_eye, 0}, {true, side_eye, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.swapped ? "light call first" : "look-at first") << ", eye x " << c.eye[0]);
        swapped = c.swapped;
        set_camera(c.eye, origin, up);
        set_light(light_z);
        draw_all();
        Pixel p = pixel(screen, 128, 128);
        EXPECT_NEAR(p.r, c.red, 2);
        EXPECT_EQ(p.g, 0);
        EXPECT_EQ(p.b, 0);
    }
    // At the start values both orders light the model alike.
    for (int order = 0; order < 2; order++)
    {
        fresh();
        swapped = order == 1;
        draw_all();
        EXPECT_NEAR(pixel(screen, 128, 128).r, 124, 3) << "order " << order;
    }
}

TEST(BeamplotScene, WorldViewLightLineInTheFrameOfTheCallOrder)
{
    fresh();
    // Points are chosen outside the cube and off the camera's glyphs, at 0.8 and 1.3 of the light vector.
    // Look-at first: from the origin towards (15, 10, 10) for a directional light, to (1.5, 1, 1) for a
    // positional one. Light first: from the look-at point, along the light vector turned as the camera is:
    // from +x looking at the origin, eye x, y, z are world -z, y, x, so (1.5, 1, 1) becomes (1, 1, -1.5).
    const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const float start_eye[3] = {0, 0, 2}, side_eye[3] = {2, 0, 0}, far_eye[3] = {0, 0, 3}, near_at[3] = {0, 0, 1};
    const float directional[4] = {1.5f, 1, 1, 0}, positional[4] = {1.5f, 1, 1, 1};
    const double on_start[3] = {1.2, 0.8, 0.8}, beyond_start[3] = {1.95, 1.3, 1.3};
    const double on_side[3] = {1.2, 1.2, -1.8}, on_shifted[3] = {1.2, 0.8, 1.8};
    const struct
    {
        const char* name;
        bool swapped;
        const float *eye, *at, *pos;
        const double* lit;
        const double* dark;
    } cases[] = {
        {"start, look-at first", false, start_eye, origin, directional, beyond_start, nullptr},
        {"start, light first", true, start_eye, origin, directional, beyond_start, nullptr},
        {"positional stops at the light", false, start_eye, origin, positional, on_start, beyond_start},
        {"eye moved, look-at first", false, side_eye, origin, directional, on_start, on_side},
        {"eye moved, light first", true, side_eye, origin, directional, on_side, on_start},
        {"look-at point moved, light first", true, far_eye, near_at, directional, on_shifted, on_start},
        {"look-at point moved, look-at first", false, far_eye, near_at, directional, on_start, on_shifted},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        swapped = c.swapped;
        set_camera(c.eye, c.at, up);
        set_light(c.pos);
        draw_all();
        EXPECT_TRUE(white_near(c.lit));
        if (c.dark)
        {
            EXPECT_FALSE(white_near(c.dark));
        }
    }
}

// ---- Menus ----------------------------------------------------------------------------------------------------

TEST(BeamplotMenus, ToggleModelHidesOnlyTheWorldViewsModel)
{
    fresh();
    // The world view looks at the origin, where the cube sits; the screen view always shows it.
    Pixel shown = pixel(world, 128, 128);
    EXPECT_GT(shown.r, 100);
    EXPECT_EQ(shown.g, 0);
    world_menu(0);
    EXPECT_TRUE(world_draw);
    world_menu('m');
    EXPECT_FALSE(world_draw);
    draw_all();
    Pixel hidden = pixel(world, 128, 128);
    EXPECT_LT(hidden.r, 100);
    EXPECT_NEAR(pixel(screen, 128, 128).r, 124, 3);
    // The light line and the camera's glyphs stay.
    const double on_line[3] = {1.2, 0.8, 0.8};
    EXPECT_TRUE(white_near(on_line));
    EXPECT_GT(count(world, 0, 0, 256, 256, {0, 0, 255}), 0) << "the eye's blue arrow";
    world_menu('m');
    EXPECT_TRUE(world_draw);
}

TEST(BeamplotMenus, ModelsMenuLoadsEachFileAndOtherValuesOnlyRedraw)
{
    fresh();
    const struct
    {
        int value;
        const char* path;
    } entries[] = {{'a', "data/fedorix.obj"}, {'j', "data/f-16.obj"}, {'d', "data/dolphins.obj"}, {'f', "data/flowers.obj"}, {'p', "data/porsche.obj"}, {'r', "data/rose+vase.obj"}, {'s', "data/soccerball.obj"}};
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.path);
        screen_menu(e.value);
        ASSERT_NE(pmodel, nullptr);
        EXPECT_STREQ(pmodel->path, e.path);
        // Loading processes the model for lit display.
        EXPECT_NE(pmodel->normals, nullptr);
        EXPECT_NE(pmodel->facetnorms, nullptr);
    }
    // The title and separator send 0; keys that name no model change nothing either.
    _KROmodel* model = pmodel;
    light[0].value = 2.0f;
    screen_menu(0);
    screen_menu('m');
    screen_menu('x');
    EXPECT_EQ(pmodel, model);
    EXPECT_EQ(light[0].value, 2.0f) << "the models menu's 'r' is not the reset key";
}

// The program is started once, in a private folder with the fixture cube under every model name; the
// tests then share its windows, each starting from fresh(). The first pass of the event loop maps the
// windows and runs their first displays, which load the default model.
static void start(int* argc, char** argv)
{
    std::string dir = testdir();
    if (mkdir((dir + "/data").c_str(), 0700) != 0)
    {
        perror("mkdir");
        exit(1);
    }
    const char* names[7] = {"soccerball", "fedorix", "f-16", "dolphins", "flowers", "porsche", "rose+vase"};
    for (const char* name : names)
        testfile(dir, std::string("data/") + name + ".obj", cube_obj);
    testfile(dir, "data/cube.mtl", cube_mtl);
    if (chdir(dir.c_str()) != 0)
    {
        perror(dir.c_str());
        exit(1);
    }
    beamplot_start(argc, argv);
}

static testing::Environment* const windows = gl_windows("beamplot_test", start, windows_up);
