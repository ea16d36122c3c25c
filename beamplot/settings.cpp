// beamplot's settings: the values the frame reads of this program.
#include "beamplot/beamplot.h"

const _settings settings = {
    "Beamplot",
    587,
    587,
    LAYOUT_COMMAND_BELOW,
    {"World-space view", "Screen-space view", "Command manipulation window"},
    10,
    240,
    30,
    0,
    5.0f,
    KRO_SMOOTH | KRO_MATERIAL,
    {0.2f, 0.2f, 0.2f, 0.0f},
};
