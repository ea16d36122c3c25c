// info: what a model holds, as text or JSON.
#include "modeltool/modeltool.h"

#include <math.h>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>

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

static void info_text(FILE* f, _KROmodel* model)
{
    fprintf(f, "%s\n", model->path);
    fprintf(f, "  vertices:            %u\n", model->vertexcount);
    fprintf(f, "  normals:             %u\n", model->normalcount);
    fprintf(f, "  texture coordinates: %u\n", model->texcoordcount);
    fprintf(f, "  triangles:           %u\n", model->trianglecount);
    fprintf(f, "  groups:              %u\n", model->groupcount);
    fprintf(f, "  materials:           %u\n", model->materialcount);
    fprintf(f, "  material library:    %s\n", model->mtllib ? model->mtllib : "(none)");
    GLfloat min[3], max[3], extents[3];
    if (bounds(model, min, max))
        fprintf(f, "  bounding box:        %g %g %g to %g %g %g\n", min[0], min[1], min[2], max[0], max[1], max[2]);
    else
        fprintf(f, "  bounding box:        (no vertices)\n");
    kroDimensions(model, extents);
    fprintf(f, "  extents:             %g %g %g\n", extents[0], extents[1], extents[2]);
    for (_KROgroup* group : groups_in_file_order(model))
    {
        const char* material = material_name(model, group);
        fprintf(f, "  group \"%s\": %u triangles, material %s%s%s\n", group->name, group->trianglecount,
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
static void json_string(FILE* f, const char* text)
{
    if (!text)
    {
        fputs("null", f);
        return;
    }
    const unsigned char* s = (const unsigned char*)text;
    size_t left = strlen(text);
    fputc('"', f);
    while (left > 0)
    {
        size_t n = utf8_length(s, left);
        if (n == 0)
        {
            fputs("\\ufffd", f);
            n = 1;
        }
        else if (*s == '"' || *s == '\\')
            fprintf(f, "\\%c", *s);
        else if (*s < 0x20)
            fprintf(f, "\\u%04x", *s);
        else
            fwrite(s, 1, n, f);
        s += n;
        left -= n;
    }
    fputc('"', f);
}

// A JSON number, in the fewest digits that read back as the same float (nine always do); infinities and
// not-a-number, which a file may hold, have no JSON form.
static void json_number(FILE* f, GLfloat value)
{
    if (!isfinite(value))
    {
        fputs("null", f);
        return;
    }
    char text[32];
    for (int digits = 6; digits <= 9; digits++)
    {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtof(text, nullptr) == value)
            break;
    }
    fputs(text, f);
}

static void json_vector(FILE* f, const GLfloat* v)
{
    fputc('[', f);
    for (int a = 0; a < 3; a++)
    {
        if (a > 0)
            fputs(", ", f);
        json_number(f, v[a]);
    }
    fputc(']', f);
}

static void info_json(FILE* f, _KROmodel* model)
{
    fputs("  {\n    \"file\": ", f);
    json_string(f, model->path);
    fprintf(f, ",\n    \"counts\": {\"vertices\": %u, \"normals\": %u, \"texcoords\": %u, \"triangles\": %u, \"groups\": %u, \"materials\": %u},\n",
            model->vertexcount, model->normalcount, model->texcoordcount, model->trianglecount, model->groupcount, model->materialcount);
    fputs("    \"mtllib\": ", f);
    json_string(f, model->mtllib);
    fputs(",\n    \"bounds\": ", f);
    GLfloat min[3], max[3], extents[3];
    if (bounds(model, min, max))
    {
        fputs("{\"min\": ", f);
        json_vector(f, min);
        fputs(", \"max\": ", f);
        json_vector(f, max);
        fputs("}", f);
    }
    else
        fputs("null", f);
    kroDimensions(model, extents);
    fputs(",\n    \"extents\": ", f);
    json_vector(f, extents);
    fputs(",\n    \"groups\": [", f);
    bool first = true;
    for (_KROgroup* group : groups_in_file_order(model))
    {
        fputs(first ? "\n      {\"name\": " : ",\n      {\"name\": ", f);
        json_string(f, group->name);
        fprintf(f, ", \"triangles\": %u, \"material\": ", group->trianglecount);
        json_string(f, material_name(model, group));
        fputs("}", f);
        first = false;
    }
    fputs(first ? "]\n  }" : "\n    ]\n  }", f);
}

// In the process that reads the file: the report of one model, as text or as one JSON object.
static bool json;

static void report(const _input*, _KROmodel* model, std::string* text)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    if (!f)
        _exit(1);
    if (json)
        info_json(f, model);
    else
        info_text(f, model);
    if (fclose(f) != 0)
        _exit(1);
    text->assign(buffer, size);
    free(buffer);
}

int command_info(const _cmdline* line)
{
    if (line->files.empty())
        usage_error("info", "info: no model files given");
    json = given(line, "--json");
    // Each file is read in a process of its own: one that ends the reader is reported, and the rest are
    // still read, as a report that is whole or none at all.
    const _apart apart = {nullptr, report};
    bool all = true;
    size_t shown = 0;
    if (json)
        fputs("[\n", out);
    for (const char* arg : line->files)
    {
        _input in;
        _read r = {false, false, 0, std::string()};
        if (input_open(&in, arg))
            r = read_apart(&in, &apart);
        if (!r.read || !r.whole)
        {
            if (r.read)
                note("%s: the report could not be made", in.name);
            all = false;
            continue;
        }
        if (shown++ > 0)
            fputs(json ? ",\n" : "\n", out);
        fputs(r.report.c_str(), out);
        fflush(out);
    }
    if (json)
        fputs(shown > 0 ? "\n]\n" : "]\n", out);
    return all ? 0 : 1;
}
