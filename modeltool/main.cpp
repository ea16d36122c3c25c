/*
 * Runs kro_tool on the process's arguments; its return value becomes the exit status.
 */
#include "modeltool/modeltool.h"

int main(int argc, char** argv)
{
    return kro_tool(argc, argv);
}
