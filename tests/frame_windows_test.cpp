// The frame's windows under the X server in $DISPLAY, with the test program of settings_test.cpp: the
// other layout (command window below), redisplay_all, the command menu, drawstr's limit, the screen view's
// GL state and the hooks world_display calls.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <string>

#include "tests/glutil.h"
#include "tests/settings_test.h"

static bool placed(int id, int x, int y, int w, int h)
{
    glutSetWindow(id);
    return glutGet(GLUT_WINDOW_X) == x && glutGet(GLUT_WINDOW_Y) == y && glutGet(GLUT_WINDOW_WIDTH) == w &&
           glutGet(GLUT_WINDOW_HEIGHT) == h;
}

static void blank_display(void)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

TEST(FrameWindows, CommandBelowLayoutFollowsTheSize)
{
    const struct
    {
        int width, height;
        int sub_w, sub_h;
    } sizes[] = {{587, 587, 256, 256}, {677, 587, 301, 256}, {588, 588, 256, 256}, {60, 50, 1, 1}, {587, 587, 256, 256}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        glutSetWindow(window);
        glutReshapeWindow(s.width, s.height);
        EXPECT_TRUE(pump_until([&]
                               { return placed(world, 25, 25, s.sub_w, s.sub_h) && placed(screen, s.sub_w + 50, 25, s.sub_w, s.sub_h) &&
                                        placed(command, 25, s.sub_h + 50, 2 * s.sub_w + 25, s.sub_h); }));
        EXPECT_EQ(sub_width, s.sub_w);
        EXPECT_EQ(sub_height, s.sub_h);
    }
}

TEST(FrameWindows, RedisplayAllRunsTheScreenReshapeWithTheLayoutUnit)
{
    calls.screen_reshape = 0;
    redisplay_all();
    EXPECT_EQ(calls.screen_reshape, 1);
    EXPECT_EQ(calls.screen_width, sub_width);
    EXPECT_EQ(calls.screen_height, sub_height);
    EXPECT_EQ(glutGetWindow(), screen);
}

TEST(FrameWindows, CommandMenuHandsItsValueOnAsAKey)
{
    const struct
    {
        int value;
        unsigned char key;
    } rows[] = {{'s', 's'}, {27, 27}, {0, 0}, {256 + 'r', 'r'}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "value " << r.value);
        calls.key_x = calls.key_y = -1;
        command_menu(r.value);
        EXPECT_EQ(calls.last_key, r.key);
        EXPECT_EQ(calls.key_x, 0);
        EXPECT_EQ(calls.key_y, 0);
    }
}

TEST(FrameWindows, WorldDisplayCallsTheProgramHooks)
{
    glutSetWindow(world);
    calls = hook_calls();
    world_draw = true;
    world_display();
    EXPECT_EQ(calls.world_lighting, 1);
    EXPECT_EQ(calls.world_light, 1);
    EXPECT_EQ(calls.world_object, 1);
    // d = look-at point - eye point, before normalize changes it.
    EXPECT_EQ(calls.light_d[0], 0.0f);
    EXPECT_EQ(calls.light_d[2], -2.0f);

    world_draw = false;
    world_display();
    EXPECT_EQ(calls.world_light, 2);
    EXPECT_EQ(calls.world_object, 1);
    world_draw = true;
    // The world view leaves lighting off once it is done.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST(FrameWindows, ScreenStateTakesTheProgramsClearColour)
{
    glutSetWindow(screen);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    screen_state();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(clear[i], settings.screen_clear[i]) << "component " << i;
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // The other windows keep their own state.
    glutSetWindow(world);
    world_reshape(sub_width, sub_height);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST(FrameWindows, DisplayWaitsForTheReshapeOfThePresentSize)
{
    glutSetWindow(world);
    world_reshape(sub_width, sub_height);
    EXPECT_TRUE(frame_ready());
    // A viewport of another size: the reshape for the window's size is still to come.
    glViewport(0, 0, sub_width + 1, sub_height);
    calls = hook_calls();
    EXPECT_FALSE(frame_ready());
    world_display();
    EXPECT_EQ(calls.world_lighting, 0);
    world_reshape(sub_width, sub_height);
    world_display();
    EXPECT_EQ(calls.world_lighting, 1);
}

TEST(FrameWindows, WorldViewRedrawsWhenARecordedMatrixChanges)
{
    redisplay_all();
    ASSERT_TRUE(pump_until([]
                           { return calls.world_lighting > 0; }));
    // Drawn with the matrix recorded now: nothing to follow.
    calls = hook_calls();
    world_follow();
    for (int i = 0; i < 20; i++)
    {
        glutMainLoopEvent();
    }
    EXPECT_EQ(calls.world_lighting, 0);

    // Either matrix: the screen view may record its projection after the world view drew.
    for (double* m : {&modelview[12], &projection[0]})
    {
        calls = hook_calls();
        double saved = *m;
        *m += 0.5;
        world_follow();
        EXPECT_TRUE(pump_until([]
                               { return calls.world_lighting == 1; }));
        *m = saved;
    }
}

// Where drawstr leaves the raster position: each 8x13 character moves it 8 pixels.
static float raster_after(const std::string& text)
{
    // The window's pixel projection, whatever size an earlier test left its reshape event at.
    glutSetWindow(command);
    command_reshape(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    setfont("8x13", 0);
    drawstr(10, 100, "%s", text.c_str());
    float position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    return position[0];
}

TEST(FrameWindows, DrawstrStopsAt255Characters)
{
    EXPECT_EQ(raster_after(std::string(10, 'M')), 10.0f + 80.0f);
    EXPECT_EQ(raster_after(std::string(254, 'M')), 10.0f + 254 * 8.0f);
    EXPECT_EQ(raster_after(std::string(255, 'M')), 10.0f + 255 * 8.0f);
    EXPECT_EQ(raster_after(std::string(256, 'M')), 10.0f + 255 * 8.0f);
    EXPECT_EQ(raster_after(std::string(5000, 'M')), 10.0f + 255 * 8.0f);
}

static void start(int* argc, char** argv)
{
    frame_window(argc, argv);
    world = frame_subwindow(25, 25);
    glutReshapeFunc(world_reshape);
    glutDisplayFunc(world_display);
    screen = frame_subwindow(306, 25);
    glutDisplayFunc(blank_display);
    command = frame_subwindow(306, 306);
    glutReshapeFunc(command_reshape);
    glutDisplayFunc(blank_display);
    redisplay_all();
}

static bool laid_out(void)
{
    return placed(command, 25, 306, 537, 256) && shown(world) && shown(command);
}

static testing::Environment* const windows = gl_windows("frame_windows_test", start, laid_out);
