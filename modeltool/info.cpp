// info: what a model holds, as text or JSON.
#include "modeltool/modeltool.h"

#include <math.h>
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

int command_info(int argc, char** argv, int first)
{
    bool json;
    std::vector<const char*> files = file_args("info", "--json", argc, argv, first, &json);
    // Every file is read before anything is printed: a file that ends the reader leaves no half report.
    std::vector<_KROmodel*> models;
    for (const char* arg : files)
    {
        input_ready(arg);
        models.push_back(read_input(arg));
    }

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
