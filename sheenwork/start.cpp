// sheenwork's start-up: the frame's windows with every callback and menu, and the state shown first.
#include "sheenwork/sheenwork.h"

#include "frame/presets.h"

static void add_entries(const char* const* labels, const int* values, int n)
{
    for (int i = 0; i < n; i++)
    {
        glutAddMenuEntry(labels[i], values[i]);
    }
}

void sheenwork_start(int* argc, char** argv)
{
    frame_window(argc, argv);

    // Titles and separators are plain entries of value 0, which only redraws.
    world = frame_subwindow(25, 25);
    glutReshapeFunc(world_reshape);
    glutDisplayFunc(world_display);
    glutCreateMenu(world_menu);
    static const char* const material_title[2] = {"Materials", ""};
    static const int material_title_values[2] = {0, 0};
    add_entries(material_title, material_title_values, 2);
    // The presets under their own names, menu value i + 1 for preset i, as world_menu takes them.
    for (int i = 0; i < material_preset_count; i++)
    {
        glutAddMenuEntry(material_presets[i].name, i + 1);
    }
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    screen = frame_subwindow(306, 25);
    glutReshapeFunc(screen_reshape);
    glutDisplayFunc(screen_display);
    glutMotionFunc(screen_motion);
    glutMouseFunc(screen_mouse);
    static const char* const model_labels[4] = {"Models", "", "Torus", "Flat plane"};
    static const int model_values[4] = {0, 0, 'n', 'l'};
    glutCreateMenu(screen_menu);
    add_entries(model_labels, model_values, 4);
    model_entries();
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    command = frame_subwindow(306, 306);
    glutReshapeFunc(command_reshape);
    glutDisplayFunc(material_display);
    glutMotionFunc(command_motion);
    glutMouseFunc(material_mouse);
    static const char* const command_labels[8] = {
        "Sheenwork", "", "Material parameters", "Light model parameters", "Spotlight & attenuation",
        "Reset parameters (r)", "", "Quit"};
    static const int command_values[8] = {0, 0, 'm', 'l', 's', 'r', 0, 27};
    glutCreateMenu(command_menu);
    add_entries(command_labels, command_values, 8);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    // The cells from their table with Pewter over the material, then the first redisplay_all: the
    // reset's own steps.
    reset();
}
