// sheenwork's settings: the values the frame reads of this program.
#include "sheenwork/sheenwork.h"

const _settings settings = {
    "Sheenwork",
    880,
    587,
    LAYOUT_COMMAND_RIGHT,
    {"Screen-space view", "Command manipulation window", "World-space view"},
    10,
    525,
    20,
    21, // spot_cutoff
    6.0f,
    KRO_SMOOTH,
    {0.2f, 0.2f, 0.2f, 1.0f},
};
