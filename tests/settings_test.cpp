// A program for the frame tests: settings unlike sheenwork's where that shows the frame reading them
// (two columns, a 30-pixel hit box, a cut-off cell of id 5, a screen colour of neither program), and
// hooks that only count their calls.
#include "tests/settings_test.h"

const _settings settings = {
    "Frame test",
    587,
    587,
    LAYOUT_COMMAND_BELOW,
    {"World-space view", "Screen-space view", "Command manipulation window"},
    10,
    240,
    30,
    5,
    5.0f,
    KRO_SMOOTH | KRO_MATERIAL,
    {0.25f, 0.5f, 0.75f, 0.5f},
};

hook_calls calls;

void main_keyboard(unsigned char key, int x, int y)
{
    calls.keyboard++;
    calls.last_key = key;
    calls.key_x = x;
    calls.key_y = y;
}

void screen_reshape(int width, int height)
{
    calls.screen_reshape++;
    calls.screen_width = width;
    calls.screen_height = height;
}

void world_lighting(void)
{
    calls.world_lighting++;
}

void world_eye(float* eye, float* at)
{
    eye[0] = 0.0f;
    eye[1] = 0.0f;
    eye[2] = 2.0f;
    at[0] = at[1] = at[2] = 0.0f;
}

void world_light(const float* d)
{
    calls.world_light++;
    for (int i = 0; i < 3; i++)
    {
        calls.light_d[i] = d[i];
    }
}

void world_object(void)
{
    calls.world_object++;
}
