// The command lines: each command's usage and help, and the values its options take.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

static const struct
{
    const char* name;
    const char* usage;
    const char* help;
} commands[] = {
    {"check", "kro [--threads N] check [--strict] FILE.obj...",
     "Reads and prepares each file as the tutors do (read with its material library, unitize, facet\n"
     "normals, vertex normals at 90 degrees) and prints \"FILE: ok\" or \"FILE: failed\" on standard output.\n"
     "The reader's messages and then warnings of the form FILE:LINE: warning: TEXT go to standard error:\n"
     "statements the tutors pass over, keywords they read as another, a group whose material changes, a\n"
     "usemtl of no material, faces the fan triangulation folds over, a file with no triangles or that is\n"
     "not text. Status 0 when every file reads, 1 otherwise.\n"
     "\n"
     "--strict  status 1 also when there is a warning\n"},
    {"info", "kro [--threads N] info [--json] FILE.obj...",
     "Prints the counts, bounding box, extents, material library and groups of each file.\n"
     "\n"
     "--json  one JSON array with an object per file\n"},
    {"convert", "kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE]",
     "Reads IN, applies the operations in the order given and writes OUT, every number so that it reads\n"
     "back to the same bits. With materials, OUT's own library is written beside it (OUT without .obj,\n"
     "plus .mtl) holding the source library's text; no other file is written. Each file is replaced\n"
     "whole, or not at all. OUT may be IN. \"-\" as IN reads standard input, as OUT writes the model to\n"
     "standard output (without materials).\n"
     "\n"
     "operations: --unitize  --scale S  --weld EPSILON  --reverse  --facet-normals  --normals ANGLE\n"
     "            --linear-texture  --spheremap-texture\n"
     "--mode MODE  a comma-separated list of flat, smooth, texture, color, material, or none; by default\n"
     "             everything the model holds (smooth normals over facet normals)\n"},
    {"render", "kro [--threads N] render MODEL.obj OUT.png [OPTION...]\n"
               "       kro [--threads N] render --sheet OUT.png MODEL.obj... [OPTION...]",
     "Draws the model as the tutors prepare it (unitized, vertex normals at a crease of 90 degrees) with no\n"
     "display, lit as the light-and-material tutor starts, and writes the picture to OUT as PNG; \"-\" as\n"
     "MODEL reads standard input, as OUT writes standard output. By default: 512 x 512, the model's own\n"
     "materials (the library's default where it has none), a three-quarter view from above that frames\n"
     "the whole model, a grey background, smooth shading, multisampled edges. The same model and options\n"
     "give the same bytes on every run. OUT is replaced whole, or not at all.\n"
     "\n"
     "--size WxH           the picture's width and height, each from 1 to 16384\n"
     "--view AZ,EL         the side seen: azimuth round the vertical axis, elevation above the horizon,\n"
     "                     in degrees; 0,0 looks along -z at the model's front, 90,0 at its +x side\n"
     "--material PRESET    one of the tutor's 19 presets for the whole model, by its menu name (Brass,\n"
     "                     Bronze, Polished_Bronze, Chrome, Copper, Polished_Copper, Gold, Polished_Gold,\n"
     "                     Pewter, Silver, Polished_Silver, Emerald, Jade, Obsidian, Pearl, Ruby,\n"
     "                     Turquoise, Black_Plastic, Black_Rubber)\n"
     "--shading MODE       smooth, flat (one colour per triangle) or wire (the triangles' edges)\n"
     "--background COLOUR  #RRGGBB, #RRGGBBAA, white, black, grey or transparent\n"
     "--sheet OUT.png      every operand is a model: one picture of --size per model, in the order given,\n"
     "                     in rows from the top left\n"
     "--thumbnail N        a file manager's thumbnail: N x N, transparent background, MODEL and OUT named\n"
     "                     files; a model over 256 MiB is refused, and a run past 10 seconds gives up\n"},
    {"help", "kro help [COMMAND]", "Prints the usage and options of COMMAND, or of every command.\n"},
};

static const char general_help[] =
    "--threads N  reads and writes on at most N threads; 0, the default, uses every core there is\n"
    "\"-\" as a file name is standard input (or, as convert's and render's output, standard output).\n";

bool known_command(const char* command)
{
    for (const auto& c : commands)
        if (strcmp(c.name, command) == 0)
            return true;
    return false;
}

void print_usage(FILE* stream, const char* command)
{
    bool first = true;
    for (const auto& c : commands)
        if (!command || strcmp(c.name, command) == 0)
        {
            fprintf(stream, "%s %s\n", first ? "usage:" : "      ", c.usage);
            first = false;
        }
    if (!command)
        fputs("       kro -h | --help | --version\n", stream);
}

void print_help(FILE* stream, const char* command)
{
    print_usage(stream, command);
    for (const auto& c : commands)
        if (!command || strcmp(c.name, command) == 0)
            fprintf(stream, "\n%s:\n%s", c.name, c.help);
    fprintf(stream, "\n%s", general_help);
}

GLfloat number_arg(const char* command, const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    GLfloat value = strtof(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !isfinite(value))
        usage_error(command, "%s needs a number, not \"%s\"", option, text);
    return value;
}

int count_arg(const char* command, const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > 4096)
        usage_error(command, "%s needs a count from 0 to 4096, not \"%s\"", option, text);
    return (int)value;
}

const char* option_value(const char* command, int argc, char** argv, int* i)
{
    if (*i + 1 >= argc)
        usage_error(command, "%s needs a value", argv[*i]);
    *i += 1;
    return argv[*i];
}

static const struct
{
    const char* name;
    GLuint bit;
} mode_names[] = {
    {"none", KRO_NONE},
    {"flat", KRO_FLAT},
    {"smooth", KRO_SMOOTH},
    {"texture", KRO_TEXTURE},
    {"color", KRO_COLOR},
    {"material", KRO_MATERIAL},
};

GLuint mode_arg(const char* command, const char* text)
{
    GLuint mode = KRO_NONE;
    std::string list = text;
    size_t start = 0;
    while (true)
    {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (const auto& m : mode_names)
            if (name == m.name)
            {
                mode |= m.bit;
                known = true;
            }
        if (!known)
            usage_error(command, "--mode: unknown mode \"%s\" (flat, smooth, texture, color, material or none)", name.c_str());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return mode;
}

std::vector<const char*> file_args(const char* command, const char* option, int argc, char** argv, int first, bool* flag)
{
    *flag = false;
    bool options = true;
    std::vector<const char*> files;
    for (int i = first; i < argc; i++)
    {
        const char* arg = argv[i];
        if (options && strcmp(arg, "--") == 0)
            options = false;
        else if (options && strcmp(arg, option) == 0)
            *flag = true;
        else if (options && arg[0] == '-' && arg[1] != '\0')
            usage_error(command, "%s: unknown option \"%s\"", command, arg);
        else
            files.push_back(arg);
    }
    if (files.empty())
        usage_error(command, "%s: no model files given", command);
    return files;
}
