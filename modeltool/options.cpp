// The command lines: the commands with their usage, help and options, one parser for all of them, and
// the values options take.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// The tool's own options, which every command takes.
static const _option tool_options[] = {
    {"--threads", true},
    {"-h", false},
    {"--help", false},
    {"--version", false},
    {nullptr, false},
};

// Each option table ends with an entry whose name is null. find_option stops there and is given no
// count, so a new table needs that entry too.
static const _option check_options[] = {{"--strict", false}, {nullptr, false}};
static const _option info_options[] = {{"--json", false}, {nullptr, false}};
// The value flags matter beyond convert. Until the command is known, takes_value searches every
// command's table and uses the first entry of that name, so an option that two commands share, as
// --strict is with check, must have the same flag in both.
static const _option convert_options[] = {
    {"--unitize", false},
    {"--scale", true},
    {"--weld", true},
    {"--reverse", false},
    {"--facet-normals", false},
    {"--normals", true},
    {"--linear-texture", false},
    {"--spheremap-texture", false},
    {"--mode", true},
    {"--triangulate", false},
    {"--strict", false},
    {"--force", false},
    {nullptr, false},
};
// All of these take a value, --sheet included: in "render --sheet o.png a.obj b.obj" the word
// o.png belongs to the option, and only a.obj and b.obj become files.
static const _option render_options[] = {
    {"--size", true},
    {"--view", true},
    {"--material", true},
    {"--shading", true},
    {"--background", true},
    {"--thumbnail", true},
    {"--sheet", true},
    {nullptr, false},
};
// Holds just the end entry, so that find_option can read the first name without a test for a null
// table.
static const _option no_options[] = {{nullptr, false}};

// The order here is the order in which the usages and help texts are printed. Each help text ends
// with its own newline, because print_help adds none after it.
static const _command commands[] = {
    {"check", "kro [--threads N] check [--strict] FILE.obj...",
     "Reads and prepares each file as the tutors do (read with its material library, unitize, facet\n"
     "normals, vertex normals at 90 degrees) and prints \"FILE: ok\" or \"FILE: failed\" on standard output.\n"
     "The reader's messages and then warnings of the form FILE:LINE: warning: TEXT go to standard error:\n"
     "statements the tutors pass over, keywords they read as another, a group whose material changes, a\n"
     "usemtl of no material, faces the fan triangulation folds over, a file with no triangles or that is\n"
     "not text. Status 0 when every file reads, 1 otherwise.\n"
     "\n"
     "--strict  status 1 also when there is a warning\n",
     check_options, command_check},
    {"info", "kro [--threads N] info [--json] FILE.obj...",
     "Prints the counts, bounding box, extents, material library and groups of the model the tutors read\n"
     "of each file that reads, then what the full reading finds the file writes: faces by their corner\n"
     "count, vertex colours, lines, points, objects, smoothing groups and the faces of each material (or\n"
     "why it refuses the file); status 1 when a file does not read.\n"
     "\n"
     "--json  one JSON array with an object per file\n",
     info_options, command_info},
    {"convert", "kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE] [--triangulate] [--strict] [--force]",
     "Reads all that IN says of its geometry and grouping (the full reading: faces with their corners,\n"
     "vertex colours, lines, points, objects, groups, smoothing groups, a material per face, every\n"
     "library), applies the operations in the order given and writes it all to OUT, every number so that\n"
     "it reads back to the same bits. With materials, OUT's own library is written beside it (OUT without\n"
     ".obj, plus .mtl) holding the text of every library IN names, in order; no other file is written.\n"
     "Each file is replaced whole, or not at all; a device or FIFO as OUT is written through, without\n"
     "materials. OUT may be IN, but neither IN's libraries nor a library that OUT does not name is\n"
     "replaced. What the full reading does not keep is said, FILE:LINE of its first place, and a file it\n"
     "refuses is not converted. \"-\" as IN reads standard input, as OUT writes the model to standard\n"
     "output (without materials).\n"
     "\n"
     "operations: --unitize  --scale S  --weld EPSILON  --reverse  --facet-normals  --normals ANGLE\n"
     "            --linear-texture  --spheremap-texture\n"
     "--mode MODE    a comma-separated list of flat, smooth, texture, color, material, or none; by\n"
     "               default everything the model holds (smooth normals over facet normals)\n"
     "--triangulate  every face written as its triangles\n"
     "--strict       write nothing when the model written would lack anything the file says, or a mode\n"
     "               would write nothing\n"
     "--force        replace a library of OUT's name that OUT does not name\n",
     convert_options, command_convert},
    {"render", "kro [--threads N] render MODEL.obj OUT.png [OPTION...]\n"
               "       kro [--threads N] render --sheet OUT.png MODEL.obj... [OPTION...]",
     "Draws the model as the tutors prepare it (unitized, vertex normals at a crease of 90 degrees) with no\n"
     "display, lit as the light-and-material tutor starts, and writes the picture to OUT as PNG; \"-\" as\n"
     "MODEL reads standard input, as OUT writes standard output. By default: 512 x 512, the model's own\n"
     "materials (the library's default where it has none), a three-quarter view from above that frames\n"
     "the whole model, a grey background, smooth shading, multisampled edges. The same model and options\n"
     "give the same bytes on every run. OUT is replaced whole, or not at all; a device or FIFO as OUT is\n"
     "written through.\n"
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
     "                     files; a model over 256 MiB is refused, and a run past 10 seconds gives up\n",
     render_options, command_render},
    {"help", "kro help [COMMAND]", "Prints the usage and options of COMMAND, or of every command.\n", no_options, command_help},
};

static const char general_help[] =
    "--threads N  reads and writes on at most N threads; 0, the default, uses every core there is\n"
    "Options may come anywhere, as --opt VALUE or --opt=VALUE; after \"--\" every word is a file name.\n"
    "\"-\" as a file name is standard input (or, as convert's and render's output, standard output).\n";

// The result points into the commands table itself. print_usage and print_help pick their entry by
// comparing addresses, so they must be given this pointer and not one to a copy of the entry.
const _command* find_command(const char* name)
{
    // By reference, since the address of c is returned: a copy would be gone once the loop ends.
    for (const auto& c : commands)
        if (strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// Prints the usage of one command, or of the whole tool when command is null.
void print_usage(FILE* stream, const _command* command)
{
    bool first = true;
    for (const auto& c : commands)
        if (!command || &c == command)
        {
            // Six spaces take the place of "usage:", so that the later usages line up under the
            // first. A usage text with a second line, as render's, brings its own seven spaces.
            fprintf(stream, "%s %s\n", first ? "usage:" : "      ", c.usage);
            first = false;
        }
    if (!command)
        fputs("       kro -h | --help | --version\n", stream);
}

// A null command prints every help text. The general notes on options and file names come last in
// both cases.
void print_help(FILE* stream, const _command* command)
{
    print_usage(stream, command);
    for (const auto& c : commands)
        if (!command || &c == command)
            fprintf(stream, "\n%s:\n%s", c.name, c.help);
    fprintf(stream, "\n%s", general_help);
}

// The word "help" is the command and is not among the files, so "kro help convert" arrives with
// one file, "convert", which is looked up as the topic. With no file the topic stays null and
// everything is printed.
int command_help(const _cmdline* line)
{
    if (line->files.size() > 1)
        usage_error("help", "help: one command at most, not %zu", line->files.size());
    const _command* topic = nullptr;
    if (!line->files.empty() && !(topic = find_command(line->files[0])))
        usage_error(nullptr, "help: unknown command \"%s\"", line->files[0]);
    print_help(out, topic);
    return 0;
}

// ---- The parser ----------------------------------------------------------------------------------------

// The entry of that name (its first length bytes) in a table, or null.
static const _option* find_option(const _option* table, const char* name, size_t length)
{
    // The lengths are compared first, so "--norm" does not match "--normals", and memcmp then
    // stays inside both strings. The name need not end at length: in "--scale=2" it is followed by
    // the "=".
    for (const _option* o = table; o->name; o++)
        if (strlen(o->name) == length && memcmp(o->name, name, length) == 0)
            return o;
    return nullptr;
}

// A word that is an option: one that begins with "-" and is not "-" itself.
static bool option_word(const char* arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

// The option's name as written: up to a "=" in a long option.
static size_t name_length(const char* arg)
{
    // Only a word starting with "--" is cut at "=": "--scale=2" gives 7, while "-h=2" counts as a
    // name of four characters, which no table has.
    const char* equals = arg[1] == '-' ? strchr(arg, '=') : nullptr;
    return equals ? (size_t)(equals - arg) : strlen(arg);
}

// Whether an option of that name takes a value, in the tool's table or any command's: before the command
// is known, this is how the words that are values are told from the command.
static bool takes_value(const char* arg)
{
    size_t length = name_length(arg);
    // The value is in this same word, so the next word is not used up by it.
    if (arg[length] == '=')
        return false;
    const _option* o = find_option(tool_options, arg, length);
    for (const auto& c : commands)
        if (!o)
            o = find_option(c.options, arg, length);
    // An option that no table has counts as taking no value, so the word after it may still be the
    // command. The parser's second pass then refuses the option.
    return o && o->value;
}

// A count from 0 to 4096 that fills the whole argument, or a usage error naming the option.
static int count_arg(const char* command, const char* option, const char* text)
{
    // strtol shows its failures in three ways: end stays at text when there are no digits (an
    // empty value too), end stops early at trailing text as in "4x", and errno is ERANGE when a
    // long cannot hold the number. errno is cleared first because a success leaves an older value
    // in it.
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0')
        usage_error(command, "%s needs a count from 0 to 4096, not \"%s\"", option, text);
    // Checked while the value is still a long, so that the cast to int below cannot cut it.
    if (errno == ERANGE || value < 0 || value > 4096)
        usage_error(command, "%s: %s is out of range (0 to 4096)", option, text);
    return (int)value;
}

// Works in two passes, because an option can stand before the command whose table describes it.
// The first pass only finds the command's index; the second sorts all the other words into options
// and files. The files and option values collected are pointers into argv, which has to outlive
// their use.
void parse_line(int argc, char** argv, _cmdline* line)
{
    line->command = nullptr;
    line->options.clear();
    line->files.clear();
    line->help = false;
    line->version = false;
    // Tells a line without --threads from "--threads 0", since count_arg lets no negative number
    // through.
    line->threads = -1;

    // The command is the first word that is neither an option nor an option's value.
    int at = -1;
    bool options = true;
    // In "kro --threads 4 check a.obj" the first word takes a value, so i skips the 4 and at
    // becomes 3. With "--threads=4" nothing is skipped and at is 2. After "--" the next word is
    // the command even if it begins with "-".
    for (int i = 1; i < argc && at < 0; i++)
    {
        if (options && strcmp(argv[i], "--") == 0)
            options = false;
        else if (!options || !option_word(argv[i]))
            at = i;
        else if (takes_value(argv[i]))
            i++;
    }
    const char* name = at >= 0 ? argv[at] : nullptr;
    if (name && !(line->command = find_command(name)))
        usage_error(nullptr, "unknown command \"%s\"", name);
    // Stays null when the line names no command, as in "kro --version". Messages then name no
    // command, and only the tool's own options are known.
    const char* command = name;

    // The first pass may have met a "--" and cleared this, so the second starts afresh.
    options = true;
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        // Comes before the other tests: in "kro -- check a.obj" the command stands after "--" and
        // would otherwise be taken for a file.
        if (i == at)
            continue;
        if (options && strcmp(arg, "--") == 0)
        {
            options = false;
            continue;
        }
        if (!options || !option_word(arg))
        {
            line->files.push_back(arg);
            continue;
        }
        size_t length = name_length(arg);
        // The tool's table is searched before the command's, so a command's option of the same
        // name would never be reached.
        const _option* o = find_option(tool_options, arg, length);
        if (!o && line->command)
            o = find_option(line->command->options, arg, length);
        // The precision prints the name without any "=value". The code below reads o without
        // another test, so it relies on usage_error not returning.
        if (!o && command)
            usage_error(command, "%s: unknown option \"%.*s\"", command, (int)length, arg);
        if (!o)
            usage_error(nullptr, "unknown option \"%.*s\"", (int)length, arg);
        const char* value = nullptr;
        // The "=" form wins, and "--threads=" gives an empty value, not a missing one. Otherwise
        // the next word is taken whatever it looks like, so "--view -30,10" works and a "--" in
        // that place is a value. The first pass skips the same word, which keeps the two in step.
        if (o->value && arg[length] == '=')
            value = arg + length + 1;
        else if (o->value && i + 1 < argc)
            value = argv[++i];
        else if (o->value)
            usage_error(command, "%s needs a value", o->name);
        else if (arg[length] == '=')
            usage_error(command, "%s takes no value", o->name);

        // The tool's own options go to fields of their own, where a repeated --threads leaves the
        // last count. The command's options are appended with their values still as text, repeats
        // included, in the order written.
        if (strcmp(o->name, "--threads") == 0)
            line->threads = count_arg(command, o->name, value);
        else if (strcmp(o->name, "-h") == 0 || strcmp(o->name, "--help") == 0)
            line->help = true;
        else if (strcmp(o->name, "--version") == 0)
            line->version = true;
        else
            line->options.push_back({o, value});
    }
}

// Sees only the command's options: --threads, --help and --version are never in this list.
bool given(const _cmdline* line, const char* name)
{
    for (const _given& g : line->options)
        if (strcmp(g.option->name, name) == 0)
            return true;
    return false;
}

// ---- Values --------------------------------------------------------------------------------------------

GLfloat number_arg(const char* command, const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    GLfloat value = strtof(text, &end);
    // The word "nan" is something strtof reads, so it is turned away here by name, along with
    // empty text and trailing characters.
    if (end == text || *end != '\0' || isnan(value))
        usage_error(command, "%s needs a number, not \"%s\"", option, text);
    // The two tests catch different input: "1e50" overflows and sets ERANGE, while "inf" is read
    // without an error and is only found by isfinite.
    if (errno == ERANGE || !isfinite(value))
        usage_error(command, "%s: %s is out of range for a float", option, text);
    return value;
}

// The error text in mode_arg lists these names by hand, so a new mode has to be added there as
// well.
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

// Combines the bits of all the names in the list, so their order and repeats make no difference.
// Names must match exactly, without spaces or capitals.
GLuint mode_arg(const char* command, const char* text)
{
    GLuint mode = KRO_NONE;
    std::string list = text;
    size_t start = 0;
    while (true)
    {
        // For "smooth,color" the comma is at 6, which gives "smooth", and start moves to 7; the
        // next search finds no comma, so the rest, "color", is the last name.
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (const auto& m : mode_names)
            if (name == m.name)
            {
                mode |= m.bit;
                known = true;
            }
        // An empty name matches nothing and ends here too. After "flat," start equals the list's
        // length, where substr gives an empty string and does not throw.
        if (!known)
            usage_error(command, "--mode: unknown mode \"%s\" (flat, smooth, texture, color, material or none)", name.c_str());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return mode;
}
