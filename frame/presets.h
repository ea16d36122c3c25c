// What the light-and-material tutor starts with and offers: its light and light model at start-up, and
// the nineteen material presets of its materials menu, in menu order, each under its menu name.
//
// One list of the presets, from which sheenwork's preset arrays and menu and the kro tool's --material
// table are all made, so that a picture the tool renders is lit and coloured as the tutor shows it.
// Header only and free of GL and GLUT: the tool takes it without the frame.
#pragma once

// ---- Material presets -----------------------------------------------------------------------------------
// X(name, ambient RGBA, diffuse RGBA, specular RGBA, shininess): 13 numbers after the name.
#define MATERIAL_PRESETS(X)                                                                                                                  \
    X(Brass, 0.329412f, 0.223529f, 0.027451f, 1.0f, 0.780392f, 0.568627f, 0.113725f, 1.0f, 0.992157f, 0.941176f, 0.807843f, 1.0f, 27.8974f)  \
    X(Bronze, 0.2125f, 0.1275f, 0.054f, 1.0f, 0.714f, 0.4284f, 0.18144f, 1.0f, 0.393548f, 0.271906f, 0.166721f, 1.0f, 25.6f)                 \
    X(Polished_Bronze, 0.25f, 0.148f, 0.06475f, 1.0f, 0.4f, 0.2368f, 0.1036f, 1.0f, 0.774597f, 0.458561f, 0.200621f, 1.0f, 76.8f)            \
    X(Chrome, 0.25f, 0.25f, 0.25f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 0.774597f, 0.774597f, 0.774597f, 1.0f, 76.8f)                               \
    X(Copper, 0.19125f, 0.0735f, 0.0225f, 1.0f, 0.7038f, 0.27048f, 0.0828f, 1.0f, 0.256777f, 0.137622f, 0.086014f, 1.0f, 12.8f)              \
    X(Polished_Copper, 0.2295f, 0.08825f, 0.0275f, 1.0f, 0.5508f, 0.2118f, 0.066f, 1.0f, 0.580594f, 0.223257f, 0.06957f, 1.0f, 51.2f)        \
    X(Gold, 0.24725f, 0.1995f, 0.0745f, 1.0f, 0.75164f, 0.60648f, 0.22648f, 1.0f, 0.628281f, 0.555802f, 0.366065f, 1.0f, 51.2f)              \
    X(Polished_Gold, 0.24725f, 0.2245f, 0.0645f, 1.0f, 0.34615f, 0.3143f, 0.0903f, 1.0f, 0.797357f, 0.723991f, 0.208006f, 1.0f, 83.2f)       \
    X(Pewter, 0.105882f, 0.058824f, 0.113725f, 1.0f, 0.427451f, 0.470588f, 0.541176f, 1.0f, 0.333333f, 0.333333f, 0.521569f, 1.0f, 9.84615f) \
    X(Silver, 0.19225f, 0.19225f, 0.19225f, 1.0f, 0.50754f, 0.50754f, 0.50754f, 1.0f, 0.508273f, 0.508273f, 0.508273f, 1.0f, 51.2f)          \
    X(Polished_Silver, 0.23125f, 0.23125f, 0.23125f, 1.0f, 0.2775f, 0.2775f, 0.2775f, 1.0f, 0.773911f, 0.773911f, 0.773911f, 1.0f, 89.6f)    \
    X(Emerald, 0.0215f, 0.1745f, 0.0215f, 0.55f, 0.07568f, 0.61424f, 0.07568f, 0.55f, 0.633f, 0.727811f, 0.633f, 0.55f, 76.8f)               \
    X(Jade, 0.135f, 0.2225f, 0.1575f, 0.95f, 0.54f, 0.89f, 0.63f, 0.95f, 0.316228f, 0.316228f, 0.316228f, 0.95f, 12.8f)                      \
    X(Obsidian, 0.05375f, 0.05f, 0.06625f, 0.82f, 0.18275f, 0.17f, 0.22525f, 0.82f, 0.332741f, 0.328634f, 0.346435f, 0.82f, 38.4f)           \
    X(Pearl, 0.25f, 0.20725f, 0.20725f, 0.922f, 1.0f, 0.829f, 0.829f, 0.922f, 0.296648f, 0.296648f, 0.296648f, 0.922f, 11.264f)              \
    X(Ruby, 0.1745f, 0.01175f, 0.01175f, 0.55f, 0.61424f, 0.04136f, 0.04136f, 0.55f, 0.727811f, 0.626959f, 0.626959f, 0.55f, 76.8f)          \
    X(Turquoise, 0.1f, 0.18725f, 0.1745f, 0.8f, 0.396f, 0.74151f, 0.69102f, 0.8f, 0.297254f, 0.30829f, 0.306678f, 0.8f, 12.8f)               \
    X(Black_Plastic, 0.0f, 0.0f, 0.0f, 1.0f, 0.01f, 0.01f, 0.01f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 32.0f)                                       \
    X(Black_Rubber, 0.02f, 0.02f, 0.02f, 1.0f, 0.01f, 0.01f, 0.01f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f, 10.0f)

// A preset under its menu name, its 13 numbers as the list gives them.
struct _preset
{
    const char* name;
    float values[13];
};

#define MATERIAL_PRESET_ROW(name, ...) {#name, {__VA_ARGS__}},
inline constexpr _preset material_presets[] = {MATERIAL_PRESETS(MATERIAL_PRESET_ROW)};
#undef MATERIAL_PRESET_ROW
inline constexpr int material_preset_count = sizeof material_presets / sizeof material_presets[0];
static_assert(material_preset_count == 19, "the materials menu has 19 presets");

// ---- Light and light model at start-up ------------------------------------------------------------------
// Light 0 as the tutor's cells start: positional, up, left and in front of the model, white; no spotlight
// (a cut-off of 180) and no attenuation (constant 1), which are OpenGL's own defaults. The position is
// given where the tutor gives it, in the world of a model at the origin seen from +z. The light model:
// a dim grey ambient, an infinite viewer, one-sided lighting.
struct _startlight
{
    float position[4];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float model_ambient[4];
    float local_viewer;
    float two_side;
};

inline constexpr _startlight start_light = {
    {-2.0f, 2.0f, 2.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {0.2f, 0.2f, 0.2f, 1.0f},
    0.0f,
    0.0f,
};
