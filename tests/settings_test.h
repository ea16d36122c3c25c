// The test program's hooks record what the frame asked of them.
#pragma once

#include "frame/frame.h"

struct hook_calls
{
    int keyboard;
    unsigned char last_key;
    int key_x, key_y;
    int screen_reshape;
    int screen_width, screen_height;
    int world_lighting;
    int world_light;
    float light_d[3];
    int world_object;
};
extern hook_calls calls;
