// kro: the model library from the command line. Checks whether model files read as the tutors read
// them, reports what a model holds, and converts a model through the library's own operations and
// writer. Every step on a model is a library call; this file only parses arguments and prints.
//
// Results go to standard output; the library's own messages, its warnings included, go to standard
// error (a warning printed in the middle of JSON would spoil it). A file the library cannot go on with
// ends the program inside the library, with its message and status 1; a bad command line ends it with
// a one-line error and the usage on standard error and status 2.
#include "kro/kro.h"

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

static const char usage_text[] =
    "usage: kro [--threads N] check FILE.obj...\n"
    "       kro [--threads N] info [--json] FILE.obj...\n"
    "       kro [--threads N] convert IN.obj OUT.obj [OPERATION...] [--mode MODE]\n"
    "       kro -h | --help | --version\n";

static const char help_text[] =
    "\n"
    "--threads N  reads each file on at most N threads; 0, the default, uses every core there is\n"
    "\n"
    "check    reads and prepares each file as the tutors do (read, unitize, facet normals, vertex\n"
    "         normals at 90 degrees); status 0 when every file reads, 1 otherwise\n"
    "info     counts, bounding box, extents, material library and groups of each file\n"
    "convert  reads IN, applies the operations in the order given, writes OUT\n"
    "\n"
    "operations: --unitize  --scale S  --weld EPSILON  --reverse  --facet-normals  --normals ANGLE\n"
    "            --linear-texture  --spheremap-texture\n"
    "MODE: a comma-separated list of flat, smooth, texture, color, material, or none; by default\n"
    "      everything the model holds (smooth normals over facet normals)\n";

// Where results go: the standard output the program was started with. File descriptor 1 itself is
// pointed at standard error, so that whatever the library prints lands there.
static FILE* out = stdout;

// ---- Command line ---------------------------------------------------------------------------------------

[[noreturn]] static void usage_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] static void usage_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("kro: ", stderr);
    vfprintf(stderr, format, args);
    va_end(args);
    fputs("\n", stderr);
    fputs(usage_text, stderr);
    exit(2);
}

// A finite number that fills the whole argument, or a usage error naming the option.
static GLfloat number_arg(const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    GLfloat value = strtof(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !isfinite(value))
        usage_error("%s needs a number, not \"%s\"", option, text);
    return value;
}

// A count of 0 or more that fills the whole argument, or a usage error naming the option.
static int count_arg(const char* option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > 4096)
        usage_error("%s needs a count from 0 to 4096, not \"%s\"", option, text);
    return (int)value;
}

// The value after an option, or a usage error when the command line ends first.
static const char* option_value(int argc, char** argv, int* i)
{
    if (*i + 1 >= argc)
        usage_error("%s needs a value", argv[*i]);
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

// "smooth,material" to its mode bits; an empty or unknown name is a usage error.
static GLuint mode_arg(const char* text)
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
            usage_error("--mode: unknown mode \"%s\" (flat, smooth, texture, color, material or none)", name.c_str());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return mode;
}

// ---- check ----------------------------------------------------------------------------------------------

// Reads and prepares one file as the tutors' model loading does. Runs in a child process: a file the
// reader cannot go on with ends the child, not the check.
[[noreturn]] static void check_child(const char* path, int pipe_write)
{
    dup2(pipe_write, 1);
    dup2(pipe_write, 2);
    close(pipe_write);
    // Both streams share the pipe; line by line, the messages keep their order.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    _KROmodel* model = kroReadOBJ(path);
    kroUnitize(model);
    kroFacetNormals(model);
    kroVertexNormals(model, 90.0f);
    kroDelete(model);
    fflush(stdout);
    _exit(0);
}

// Prints each line of text as "path: line".
static void print_messages(const char* path, const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string::npos ? text.size() : newline;
        fprintf(out, "%s: %.*s\n", path, (int)(end - start), text.c_str() + start);
        start = end + 1;
    }
}

// Checks one file; true when it reads.
static bool check_file(const char* path)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        fprintf(stderr, "kro check: can't make a pipe: %s\n", strerror(errno));
        exit(1);
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
    {
        fprintf(stderr, "kro check: can't start a process: %s\n", strerror(errno));
        exit(1);
    }
    if (pid == 0)
    {
        close(fds[0]);
        check_child(path, fds[1]);
    }
    close(fds[1]);

    // Read everything before waiting, so that a child with much to say never blocks on a full pipe.
    std::string messages;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) != 0)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        messages.append(buffer, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    print_messages(path, messages);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok)
        fprintf(out, "%s: ok\n", path);
    else if (WIFEXITED(status))
        fprintf(out, "%s: failed (status %d)\n", path, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        fprintf(out, "%s: failed (%s)\n", path, strsignal(WTERMSIG(status)));
    else
        fprintf(out, "%s: failed\n", path);
    fflush(out);
    return ok;
}

static int command_check(const std::vector<const char*>& files)
{
    if (files.empty())
        usage_error("check: no model files given");
    bool all = true;
    for (const char* path : files)
        all = check_file(path) && all;
    return all ? 0 : 1;
}

// ---- info -----------------------------------------------------------------------------------------------

// The groups in the order the file made them: the model lists the newest first.
static std::vector<_KROgroup*> groups_in_file_order(_KROmodel* model)
{
    std::vector<_KROgroup*> groups;
    for (_KROgroup* group = model->groups; group; group = group->next)
        groups.insert(groups.begin(), group);
    return groups;
}

// The name of a group's material, or null when the model has no material table.
static const char* material_name(_KROmodel* model, _KROgroup* group)
{
    if (!model->materials || group->material >= model->materialcount)
        return nullptr;
    return model->materials[group->material].name;
}

// The smallest and largest coordinate on each axis; false for a model without vertices.
static bool bounds(_KROmodel* model, GLfloat* min, GLfloat* max)
{
    if (model->vertexcount == 0)
        return false;
    for (int a = 0; a < 3; a++)
    {
        min[a] = model->vertices[3 + a];
        max[a] = model->vertices[3 + a];
    }
    for (GLuint i = 2; i <= model->vertexcount; i++)
        for (int a = 0; a < 3; a++)
        {
            GLfloat c = model->vertices[3 * (size_t)i + a];
            min[a] = fminf(min[a], c);
            max[a] = fmaxf(max[a], c);
        }
    return true;
}

static void info_text(_KROmodel* model)
{
    fprintf(out, "%s\n", model->path);
    fprintf(out, "  vertices:            %u\n", model->vertexcount);
    fprintf(out, "  normals:             %u\n", model->normalcount);
    fprintf(out, "  texture coordinates: %u\n", model->texcoordcount);
    fprintf(out, "  triangles:           %u\n", model->trianglecount);
    fprintf(out, "  groups:              %u\n", model->groupcount);
    fprintf(out, "  materials:           %u\n", model->materialcount);
    fprintf(out, "  material library:    %s\n", model->mtllib ? model->mtllib : "(none)");
    GLfloat min[3], max[3], extents[3];
    if (bounds(model, min, max))
        fprintf(out, "  bounding box:        %g %g %g to %g %g %g\n", min[0], min[1], min[2], max[0], max[1], max[2]);
    else
        fprintf(out, "  bounding box:        (no vertices)\n");
    kroDimensions(model, extents);
    fprintf(out, "  extents:             %g %g %g\n", extents[0], extents[1], extents[2]);
    for (_KROgroup* group : groups_in_file_order(model))
    {
        const char* material = material_name(model, group);
        fprintf(out, "  group \"%s\": %u triangles, material %s%s%s\n", group->name, group->trianglecount,
                material ? "\"" : "", material ? material : "(none)", material ? "\"" : "");
    }
}

// Length of the well-formed UTF-8 sequence at s (at most left bytes long), or 0 when it is not one.
static size_t utf8_length(const unsigned char* s, size_t left)
{
    size_t n = s[0] < 0x80 ? 1 : (s[0] & 0xE0) == 0xC0 ? 2
                             : (s[0] & 0xF0) == 0xE0   ? 3
                             : (s[0] & 0xF8) == 0xF0   ? 4
                                                       : 0;
    if (n == 0 || n > left)
        return 0;
    for (size_t i = 1; i < n; i++)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    // Over-long forms, surrogates and values past U+10FFFF are not UTF-8 either.
    unsigned long c = n == 1 ? s[0] : n == 2 ? s[0] & 0x1F
                                  : n == 3   ? s[0] & 0x0F
                                             : s[0] & 0x07;
    for (size_t i = 1; i < n; i++)
        c = (c << 6) | (s[i] & 0x3F);
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return n;
}

// A JSON string; file names and model names are bytes, so a byte that is not UTF-8 becomes U+FFFD.
static void json_string(const char* text)
{
    if (!text)
    {
        fputs("null", out);
        return;
    }
    const unsigned char* s = (const unsigned char*)text;
    size_t left = strlen(text);
    fputc('"', out);
    while (left > 0)
    {
        size_t n = utf8_length(s, left);
        if (n == 0)
        {
            fputs("\\ufffd", out);
            n = 1;
        }
        else if (*s == '"' || *s == '\\')
            fprintf(out, "\\%c", *s);
        else if (*s < 0x20)
            fprintf(out, "\\u%04x", *s);
        else
            fwrite(s, 1, n, out);
        s += n;
        left -= n;
    }
    fputc('"', out);
}

// A JSON number, in the fewest digits that read back as the same float (nine always do); infinities and
// not-a-number, which a file may hold, have no JSON form.
static void json_number(GLfloat value)
{
    if (!isfinite(value))
    {
        fputs("null", out);
        return;
    }
    char text[32];
    for (int digits = 6; digits <= 9; digits++)
    {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtof(text, nullptr) == value)
            break;
    }
    fputs(text, out);
}

static void json_vector(const GLfloat* v)
{
    fputc('[', out);
    for (int a = 0; a < 3; a++)
    {
        if (a > 0)
            fputs(", ", out);
        json_number(v[a]);
    }
    fputc(']', out);
}

static void info_json(_KROmodel* model)
{
    fputs("  {\n    \"file\": ", out);
    json_string(model->path);
    fprintf(out, ",\n    \"counts\": {\"vertices\": %u, \"normals\": %u, \"texcoords\": %u, \"triangles\": %u, \"groups\": %u, \"materials\": %u},\n",
            model->vertexcount, model->normalcount, model->texcoordcount, model->trianglecount, model->groupcount, model->materialcount);
    fputs("    \"mtllib\": ", out);
    json_string(model->mtllib);
    fputs(",\n    \"bounds\": ", out);
    GLfloat min[3], max[3], extents[3];
    if (bounds(model, min, max))
    {
        fputs("{\"min\": ", out);
        json_vector(min);
        fputs(", \"max\": ", out);
        json_vector(max);
        fputs("}", out);
    }
    else
        fputs("null", out);
    kroDimensions(model, extents);
    fputs(",\n    \"extents\": ", out);
    json_vector(extents);
    fputs(",\n    \"groups\": [", out);
    bool first = true;
    for (_KROgroup* group : groups_in_file_order(model))
    {
        fputs(first ? "\n      {\"name\": " : ",\n      {\"name\": ", out);
        json_string(group->name);
        fprintf(out, ", \"triangles\": %u, \"material\": ", group->trianglecount);
        json_string(material_name(model, group));
        fputs("}", out);
        first = false;
    }
    fputs(first ? "]\n  }" : "\n    ]\n  }", out);
}

static int command_info(const std::vector<const char*>& files, bool json)
{
    if (files.empty())
        usage_error("info: no model files given");
    // Every file is read before anything is printed: a file that ends the reader leaves no half report.
    std::vector<_KROmodel*> models;
    for (const char* path : files)
        models.push_back(kroReadOBJ(path));

    if (json)
        fputs("[\n", out);
    for (size_t i = 0; i < models.size(); i++)
    {
        if (json)
        {
            info_json(models[i]);
            fputs(i + 1 < models.size() ? ",\n" : "\n", out);
        }
        else
        {
            if (i > 0)
                fputs("\n", out);
            info_text(models[i]);
        }
    }
    if (json)
        fputs("]\n", out);
    for (_KROmodel* model : models)
        kroDelete(model);
    return 0;
}

// ---- convert --------------------------------------------------------------------------------------------

enum _operation
{
    OP_UNITIZE,
    OP_SCALE,
    OP_WELD,
    OP_REVERSE,
    OP_FACET_NORMALS,
    OP_NORMALS,
    OP_LINEAR_TEXTURE,
    OP_SPHEREMAP_TEXTURE,
};

struct _step
{
    _operation op;
    GLfloat value;
};

static const struct
{
    const char* option;
    _operation op;
    bool takes_value;
} operations[] = {
    {"--unitize", OP_UNITIZE, false},
    {"--scale", OP_SCALE, true},
    {"--weld", OP_WELD, true},
    {"--reverse", OP_REVERSE, false},
    {"--facet-normals", OP_FACET_NORMALS, false},
    {"--normals", OP_NORMALS, true},
    {"--linear-texture", OP_LINEAR_TEXTURE, false},
    {"--spheremap-texture", OP_SPHEREMAP_TEXTURE, false},
};

static void apply(_KROmodel* model, const _step& step)
{
    switch (step.op)
    {
    case OP_UNITIZE:
        kroUnitize(model);
        break;
    case OP_SCALE:
        kroScale(model, step.value);
        break;
    case OP_WELD:
        kroWeld(model, step.value);
        break;
    case OP_REVERSE:
        kroReverseWinding(model);
        break;
    case OP_FACET_NORMALS:
        kroFacetNormals(model);
        break;
    case OP_NORMALS:
        if (!model->facetnorms)
            kroFacetNormals(model);
        kroVertexNormals(model, step.value);
        break;
    case OP_LINEAR_TEXTURE:
        kroLinearTexture(model);
        break;
    case OP_SPHEREMAP_TEXTURE:
        // The sphere map is made from the vertex normals; without them there is nothing to map.
        if (!model->normals)
        {
            fprintf(stderr, "kro convert: --spheremap-texture needs vertex normals: \"%s\" has none (give --normals ANGLE first).\n", model->path);
            exit(1);
        }
        kroSpheremapTexture(model);
        break;
    }
}

// True when every corner of every triangle names an entry (numbered from 1) of that kind.
static bool every_corner(_KROmodel* model, bool normals)
{
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
            if ((normals ? model->triangles[t].normalidx[k] : model->triangles[t].texcoordidx[k]) == 0)
                return false;
    return true;
}

// Everything the model holds: vertex normals rather than facet normals when it has both. Normals or
// texture coordinates that only some corners have stay out: the writer would give the others number 0,
// which no reader takes back.
static GLuint held_mode(_KROmodel* model)
{
    GLuint mode = KRO_NONE;
    if (model->normals && every_corner(model, true))
        mode |= KRO_SMOOTH;
    else if (model->facetnorms)
        mode |= KRO_FLAT;
    if (model->texcoords && every_corner(model, false))
        mode |= KRO_TEXTURE;
    if (model->materials && model->mtllib)
        mode |= KRO_MATERIAL;
    return mode;
}

static int command_convert(int argc, char** argv, int first)
{
    std::vector<const char*> files;
    std::vector<_step> steps;
    bool mode_given = false;
    GLuint mode = KRO_NONE;
    bool options = true;
    for (int i = first; i < argc; i++)
    {
        const char* arg = argv[i];
        if (options && strcmp(arg, "--") == 0)
        {
            options = false;
            continue;
        }
        if (!options || arg[0] != '-' || arg[1] == '\0')
        {
            files.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--mode") == 0)
        {
            mode = mode_arg(option_value(argc, argv, &i));
            mode_given = true;
            continue;
        }
        bool known = false;
        for (const auto& o : operations)
            if (strcmp(arg, o.option) == 0)
            {
                _step step = {o.op, 0.0f};
                if (o.takes_value)
                    step.value = number_arg(o.option, option_value(argc, argv, &i));
                if (o.op == OP_WELD && step.value < 0)
                    usage_error("--weld needs an epsilon of 0 or more, not %s", argv[i]);
                if (o.op == OP_NORMALS && (step.value < 0 || step.value > 180))
                    usage_error("--normals needs an angle from 0 to 180 degrees, not %s", argv[i]);
                steps.push_back(step);
                known = true;
            }
        if (!known)
            usage_error("convert: unknown option \"%s\"", arg);
    }
    if (files.size() != 2)
        usage_error("convert needs an input and an output file, not %zu file names", files.size());

    _KROmodel* model = kroReadOBJ(files[0]);
    for (const _step& step : steps)
        apply(model, step);
    kroWriteOBJ(model, files[1], mode_given ? mode : held_mode(model));
    kroDelete(model);
    return 0;
}

// ---- main -----------------------------------------------------------------------------------------------

int main(int argc, char** argv)
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
    {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0)
        {
            fputs(usage_text, stdout);
            fputs(help_text, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0)
        {
            printf("kro %d.%d.%d\n", KRO_VERSION_MAJOR, KRO_VERSION_MINOR, KRO_VERSION_PATCH);
            return 0;
        }
    }
    // The one option before the command: how many threads the library may read with.
    if (argc >= 2 && strcmp(argv[1], "--threads") == 0)
    {
        int i = 1;
        kroSetThreads(count_arg("--threads", option_value(argc, argv, &i)));
        argv[i] = argv[0];
        argv += i;
        argc -= i;
    }
    if (argc < 2)
        usage_error("no command given");

    // Results keep the original standard output; the library's messages join standard error.
    int results = dup(1);
    if (results < 0 || !(out = fdopen(results, "w")) || dup2(2, 1) < 0)
    {
        fprintf(stderr, "kro: can't set up standard output: %s\n", strerror(errno));
        return 1;
    }

    const char* command = argv[1];
    int status;
    if (strcmp(command, "convert") == 0)
        status = command_convert(argc, argv, 2);
    else if (strcmp(command, "check") == 0 || strcmp(command, "info") == 0)
    {
        bool json = false;
        bool options = true;
        std::vector<const char*> files;
        for (int i = 2; i < argc; i++)
        {
            const char* arg = argv[i];
            if (options && strcmp(arg, "--") == 0)
                options = false;
            else if (options && strcmp(command, "info") == 0 && strcmp(arg, "--json") == 0)
                json = true;
            else if (options && arg[0] == '-' && arg[1] != '\0')
                usage_error("%s: unknown option \"%s\"", command, arg);
            else
                files.push_back(arg);
        }
        status = strcmp(command, "check") == 0 ? command_check(files) : command_info(files, json);
    }
    else
        usage_error("unknown command \"%s\"", command);

    if (fflush(out) != 0 || ferror(out))
    {
        fprintf(stderr, "kro: can't write the results: %s\n", strerror(errno));
        return 1;
    }
    return status;
}
