// beamplot's start-up: the frame's windows with every callback and menu.
#include "beamplot/beamplot.h"

// GLUT hands callbacks and menus to whichever window is current, and entries to the current menu,
// so each block must finish with its own window before the next frame_subwindow call.
void beamplot_start(int* argc, char** argv)
{
    frame_window(argc, argv);

    world = frame_subwindow(25, 25);
    glutReshapeFunc(world_reshape);
    glutDisplayFunc(world_display);
    glutCreateMenu(world_menu);
    glutAddMenuEntry("Toggle model", 'm');
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    screen = frame_subwindow(306, 25);
    glutReshapeFunc(screen_reshape);
    glutDisplayFunc(screen_display);
    glutCreateMenu(screen_menu);
    glutAddMenuEntry("Models", 0);
    glutAddMenuEntry("", 0);
    model_entries();
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    // The command menu's values are keys: command_menu hands them to main_keyboard.
    command = frame_subwindow(306, 306);
    glutReshapeFunc(command_reshape);
    glutDisplayFunc(command_display);
    glutMotionFunc(command_motion);
    glutMouseFunc(command_mouse);
    glutCreateMenu(command_menu);
    // Value 0 matches no case in main_keyboard, so picking this title or a blank row only redraws.
    glutAddMenuEntry("Beamplot", 0);
    glutAddMenuEntry("", 0);
    glutAddMenuEntry("[s]  Swap lookat/position calls", 's');
    glutAddMenuEntry("[r]  Reset parameters", 'r');
    glutAddMenuEntry("", 0);
    glutAddMenuEntry("Quit", 27);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    // This comes last because it runs screen_reshape to place camera and light, which needs the
    // screen window to exist.
    redisplay_all();
}
