// sheenwork's start-up: the frame's windows with every callback and menu, and the state shown first.
#include "sheenwork/sheenwork.h"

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
    static const char* const material_labels[21] = {
        "Materials", "", "Brass", "Bronze", "Polished_Bronze", "Chrome", "Copper", "Polished_Copper", "Gold",
        "Polished_Gold", "Pewter", "Silver", "Polished_Silver", "Emerald", "Jade", "Obsidian", "Pearl", "Ruby",
        "Turquoise", "Black_Plastic", "Black_Rubber"};
    static const int material_values[21] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    glutCreateMenu(world_menu);
    add_entries(material_labels, material_values, 21);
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
