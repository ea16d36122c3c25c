// info: what a model holds, as text or JSON: the model the tutors read, then what the full reading finds
// the file writes (faces by their corners, colours, lines, points, objects, smoothing groups, materials
// per face).
#include "modeltool/modeltool.h"
#include "modeltool/warnings.h"

#include <math.h>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>

#include <map>
#include <set>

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

// ---- What the file writes --------------------------------------------------------------------------------

// The full reading's counts of a file: or why it refused the file.
struct _written
{
    std::string refused; // empty when the file read
    GLuint faces;
    std::map<GLuint, GLuint> corners; // faces by their corner count
    bool colors;
    GLuint lines, linecorners; // "l" polylines, and their corners
    GLuint pointlists, points; // "p" statements, and their points
    GLuint objects;
    GLuint smoothing; // smoothing groups, "s off" and "s 0" aside
    // Faces by material, in the order of the material table, those of none left out; no name for a
    // model with no table.
    struct _faces
    {
        bool named;
        std::string name;
        GLuint faces;
    };
    std::vector<_faces> materials;
};

static void written_counts(_KROmodel* model, _written* w)
{
    const _KROfull* full = model->full;
    w->faces = full->facecount;
    w->corners.clear();
    for (GLuint f = 0; f < full->facecount; f++)
        w->corners[full->facetriangles ? full->facetriangles[f + 1] - full->facetriangles[f] + 2 : 3]++;
    w->colors = full->colors != nullptr;
    w->lines = full->linecount;
    w->linecorners = full->linestart ? full->linestart[full->linecount] - full->linestart[0] : 0;
    w->pointlists = full->pointcount;
    w->points = full->pointstart ? full->pointstart[full->pointcount] - full->pointstart[0] : 0;
    w->objects = full->objectcount;

    std::set<GLuint> smoothing;
    std::vector<GLuint> faces(model->materials ? model->materialcount : 1, 0);
    for (GLuint i = 0; i < full->stretchcount; i++)
    {
        const _KROstretch* s = &full->stretches[i];
        GLuint end = i + 1 < full->stretchcount ? full->stretches[i + 1].face : full->facecount;
        if (s->material < faces.size())
            faces[s->material] += end - s->face;
        if (s->smoothing != 0 && end > s->face)
            smoothing.insert(s->smoothing);
    }
    w->smoothing = (GLuint)smoothing.size();
    w->materials.clear();
    for (size_t m = 0; m < faces.size(); m++)
        if (faces[m] > 0)
            w->materials.push_back({model->materials != nullptr, model->materials ? model->materials[m].name : "", faces[m]});
}

// Reads the input with the full reading, in the process that reads it for the report.
static void written_read(const _input* in, _written* w)
{
    std::string error(4096 + in->path.size(), '\0');
    _KROmodel* model = kroReadOBJFull(in->file.c_str(), in->path.c_str(), &error[0], error.size());
    if (!model)
    {
        w->refused = error.c_str();
        return;
    }
    written_counts(model, w);
    kroDelete(model);
}

// A name from a model file, as the report shows it (escape_bytes): the file's bytes may hold anything,
// and a control byte sent to a terminal as is could move its cursor or change its settings. Bytes from
// 0x80 up pass through, so that names in any script read as written.
static void put_name(FILE* f, const char* name, bool quoted)
{
    std::string text;
    if (quoted)
        text.push_back('"');
    escape_bytes(&text, name, strlen(name), quoted, false);
    if (quoted)
        text.push_back('"');
    fputs(text.c_str(), f);
}

static void written_text(FILE* f, const _written* w)
{
    if (!w->refused.empty())
    {
        fprintf(f, "  full reading:        refused: %s\n", w->refused.c_str());
        return;
    }
    fputs("  full reading:\n", f);
    fprintf(f, "    faces:             %u", w->faces);
    const char* sep = " (";
    for (const auto& c : w->corners)
    {
        fprintf(f, "%s%u of %u corners", sep, c.second, c.first);
        sep = ", ";
    }
    fputs(w->corners.empty() ? "\n" : ")\n", f);
    fprintf(f, "    vertex colours:    %s\n", w->colors ? "yes" : "no");
    fprintf(f, "    lines:             %u (%u corners)\n", w->lines, w->linecorners);
    fprintf(f, "    points:            %u (in %u %s)\n", w->points, w->pointlists, w->pointlists == 1 ? "statement" : "statements");
    fprintf(f, "    objects:           %u\n", w->objects);
    fprintf(f, "    smoothing groups:  %u\n", w->smoothing);
    fputs("    faces by material:", f);
    if (w->materials.empty())
        fputs(" (no faces)", f);
    for (size_t i = 0; i < w->materials.size(); i++)
    {
        const _written::_faces& m = w->materials[i];
        fputs(i ? ", " : " ", f);
        if (m.named)
            put_name(f, m.name.c_str(), true);
        else
            fputs("(none)", f);
        fprintf(f, " %u", m.faces);
    }
    fputs("\n", f);
}

static void info_text(FILE* f, _KROmodel* model, const _written* w)
{
    put_name(f, model->path, false);
    fputc('\n', f);
    fprintf(f, "  vertices:            %u\n", model->vertexcount);
    fprintf(f, "  normals:             %u\n", model->normalcount);
    fprintf(f, "  texture coordinates: %u\n", model->texcoordcount);
    fprintf(f, "  triangles:           %u\n", model->trianglecount);
    fprintf(f, "  groups:              %u\n", model->groupcount);
    fprintf(f, "  materials:           %u\n", model->materialcount);
    fputs("  material library:    ", f);
    put_name(f, model->mtllib ? model->mtllib : "(none)", false);
    fputc('\n', f);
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
        fputs("  group ", f);
        put_name(f, group->name, true);
        fprintf(f, ": %u triangles, material ", group->trianglecount);
        if (material)
            put_name(f, material, true);
        else
            fputs("(none)", f);
        fputc('\n', f);
    }
    written_text(f, w);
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

// The full reading's counts as one JSON object: {"refused": MESSAGE} for a file it refuses.
static void written_json(FILE* f, const _written* w)
{
    if (!w->refused.empty())
    {
        fputs("{\"refused\": ", f);
        json_string(f, w->refused.c_str());
        fputs("}", f);
        return;
    }
    fprintf(f, "{\"faces\": %u, \"corners\": {", w->faces);
    const char* sep = "";
    for (const auto& c : w->corners)
    {
        fprintf(f, "%s\"%u\": %u", sep, c.first, c.second);
        sep = ", ";
    }
    fprintf(f, "}, \"colors\": %s, \"lines\": %u, \"linecorners\": %u, \"points\": %u, \"pointlists\": %u, \"objects\": %u, \"smoothing\": %u,\n",
            w->colors ? "true" : "false", w->lines, w->linecorners, w->points, w->pointlists, w->objects, w->smoothing);
    fputs("      \"materials\": [", f);
    for (size_t i = 0; i < w->materials.size(); i++)
    {
        fputs(i ? ", {\"name\": " : "{\"name\": ", f);
        json_string(f, w->materials[i].named ? w->materials[i].name.c_str() : nullptr);
        fprintf(f, ", \"faces\": %u}", w->materials[i].faces);
    }
    fputs("]}", f);
}

static void info_json(FILE* f, _KROmodel* model, const _written* w)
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
    fputs(first ? "],\n    \"full\": " : "\n    ],\n    \"full\": ", f);
    written_json(f, w);
    fputs("\n  }", f);
}

// In the process that reads the file: the report of one model, as text or as one JSON object.
static bool json;

static void report(const _input* in, _KROmodel* model, std::string* text)
{
    _written w;
    written_read(in, &w);
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    if (!f)
        _exit(1);
    if (json)
        info_json(f, model, &w);
    else
        info_text(f, model, &w);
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
