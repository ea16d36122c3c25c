// Finishing a built model: rounding it to what the file keeps, settling each piece's winding, refusing
// what breaks the sample files' rules, and writing it through kroWriteOBJ.
#include "tools/finish.h"

#include "kro/kro.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

void die(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "genmodels: %s: ", name);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(1);
}

// The record is released by kroDelete, so its parts come from the C heap, zeroed.
static void* zalloc(const char* name, size_t count, size_t size)
{
    void* block = calloc(count, size);
    if (!block)
        die(name, "out of memory (%zu bytes)", count * size);
    return block;
}

static char* copy(const char* name, const std::string& s)
{
    char* c = (char*)zalloc(name, s.size() + 1, 1);
    memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// The file keeps six decimals; round here so that the checks below judge the geometry that is written.
static void quantize(Builder& model)
{
    for (size_t i = 0; i < model.vertices.size(); i++)
    {
        V3& p = model.vertices[i];
        p = v3(round(p.x * 1e6) / 1e6, round(p.y * 1e6) / 1e6, round(p.z * 1e6) / 1e6);
    }
}

static V3 corner(const Builder& model, int t, int k)
{
    return model.vertices[model.corners[3 * t + k]];
}

// Outward winding: a closed piece wound counter-clockwise seen from outside encloses a positive volume.
static void orient(Builder& model, const char* name)
{
    for (size_t i = 0; i < model.pieces.size(); i++)
    {
        Piece& piece = model.pieces[i];
        double volume = 0.0;
        V3 o = model.vertices[piece.firstvertex];
        for (int t = piece.firsttriangle; t < piece.firsttriangle + piece.trianglecount; t++)
            volume += dot(sub(corner(model, t, 0), o), cross(sub(corner(model, t, 1), o), sub(corner(model, t, 2), o)));
        if (fabs(volume) < 1e-12)
            die(name, "a piece encloses no volume");
        if (volume < 0.0)
            for (int t = piece.firsttriangle; t < piece.firsttriangle + piece.trianglecount; t++)
            {
                int swap = model.corners[3 * t + 1];
                model.corners[3 * t + 1] = model.corners[3 * t + 2];
                model.corners[3 * t + 2] = swap;
            }
    }
}

// Refuses a model that breaks the rules the sample files promise: closed pieces, no sliver, no vertex
// left over, a triangle count the programs handle with ease.
static void check(const Builder& model, const char* name)
{
    int n = (int)model.trianglegroup.size();
    if (n < 1000 || n > 40000)
        die(name, "%d triangles", n);

    V3 lo = model.vertices[0], hi = model.vertices[0];
    for (size_t i = 0; i < model.vertices.size(); i++)
    {
        V3 p = model.vertices[i];
        lo = v3(fmin(lo.x, p.x), fmin(lo.y, p.y), fmin(lo.z, p.z));
        hi = v3(fmax(hi.x, p.x), fmax(hi.y, p.y), fmax(hi.z, p.z));
    }
    double size = len(sub(hi, lo));
    if (fmax(fmax(fabs(lo.x), fabs(lo.y)), fmax(fmax(fabs(lo.z), fabs(hi.x)), fmax(fabs(hi.y), fabs(hi.z)))) > 8.0)
        die(name, "coordinates beyond 8 lose their sixth decimal");

    std::vector<int> used(model.vertices.size(), 0);
    for (int t = 0; t < n; t++)
    {
        double area = len(cross(sub(corner(model, t, 1), corner(model, t, 0)), sub(corner(model, t, 2), corner(model, t, 0)))) / 2.0;
        if (area < 1e-8 * size * size)
            die(name, "sliver triangle %d in group %s (area %g)", t, model.groups[model.trianglegroup[t]].name.c_str(), area);
        for (int k = 0; k < 3; k++)
            used[model.corners[3 * t + k]]++;
    }
    for (size_t i = 0; i < used.size(); i++)
        if (!used[i])
            die(name, "a vertex that no triangle uses");

    // Every edge of a closed, consistently wound piece is walked once in each direction.
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < n; t++)
        for (int k = 0; k < 3; k++)
            edges[std::make_pair(model.corners[3 * t + k], model.corners[3 * t + (k + 1) % 3])]++;
    for (std::map<std::pair<int, int>, int>::iterator e = edges.begin(); e != edges.end(); ++e)
    {
        std::map<std::pair<int, int>, int>::iterator back = edges.find(std::make_pair(e->first.second, e->first.first));
        if (e->second != 1 || back == edges.end() || back->second != 1)
        {
            V3 p = model.vertices[e->first.first];
            die(name, "open or doubled edge near %g %g %g", p.x, p.y, p.z);
        }
    }
}

// Area-weighted vertex normals: the file carries them for readers that draw it as it is; the programs
// make their own with a crease angle.
static std::vector<V3> vertexnormals(Builder& model)
{
    std::vector<V3> normals(model.vertices.size(), v3(0, 0, 0));
    for (size_t t = 0; t < model.trianglegroup.size(); t++)
    {
        V3 n = cross(sub(corner(model, t, 1), corner(model, t, 0)), sub(corner(model, t, 2), corner(model, t, 0)));
        for (int k = 0; k < 3; k++)
            normals[model.corners[3 * t + k]] = add(normals[model.corners[3 * t + k]], n);
    }
    for (size_t i = 0; i < normals.size(); i++)
        normals[i] = unit(normals[i]);
    return normals;
}

// Hands the finished model to kroWriteOBJ as a model record assembled by hand: the groups in the order
// they were made, each with its own material, and the library written beside the OBJ file.
void finish(Builder& model, const char* dir, const char* name)
{
    quantize(model);
    orient(model, name);
    check(model, name);
    std::vector<V3> normals = vertexnormals(model);

    std::string path = std::string(dir) + "/" + name + ".obj";
    _KROmodel* record = (_KROmodel*)zalloc(name, 1, sizeof(_KROmodel));
    record->path = copy(name, path);
    record->mtllib = copy(name, std::string(name) + ".mtl");

    GLuint nv = (GLuint)model.vertices.size();
    record->vertexcount = nv;
    record->vertices = (GLfloat*)zalloc(name, 3 * (nv + 1), sizeof(GLfloat));
    record->normalcount = nv;
    record->normals = (GLfloat*)zalloc(name, 3 * (nv + 1), sizeof(GLfloat));
    for (GLuint i = 0; i < nv; i++)
    {
        V3 p = model.vertices[i], q = normals[i];
        GLfloat* v = &record->vertices[3 * (i + 1)];
        GLfloat* w = &record->normals[3 * (i + 1)];
        v[0] = (GLfloat)p.x, v[1] = (GLfloat)p.y, v[2] = (GLfloat)p.z;
        w[0] = (GLfloat)q.x, w[1] = (GLfloat)q.y, w[2] = (GLfloat)q.z;
    }

    GLuint nt = (GLuint)model.trianglegroup.size();
    record->trianglecount = nt;
    record->triangles = (_KROtriangle*)zalloc(name, nt, sizeof(_KROtriangle));
    for (GLuint t = 0; t < nt; t++)
        for (int k = 0; k < 3; k++)
        {
            record->triangles[t].vertexidx[k] = (GLuint)model.corners[3 * t + k] + 1;
            record->triangles[t].normalidx[k] = (GLuint)model.corners[3 * t + k] + 1;
        }

    // Entry 0 is the default material with the reader's starting values; ours follow it.
    GLuint nm = (GLuint)model.materials.size() + 1;
    record->materialcount = nm;
    record->materials = (_KROmaterial*)zalloc(name, nm, sizeof(_KROmaterial));
    for (GLuint i = 0; i < nm; i++)
    {
        _KROmaterial* m = &record->materials[i];
        if (i == 0)
        {
            *m = kroDefaultMaterial;
            m->name = copy(name, "default");
            continue;
        }
        const Material& src = model.materials[i - 1];
        m->name = copy(name, src.name);
        for (int k = 0; k < 3; k++)
        {
            m->ambient[k] = (GLfloat)src.ka[k];
            m->diffuse[k] = (GLfloat)src.kd[k];
            m->specular[k] = (GLfloat)src.ks[k];
        }
        m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
        m->shininess = (GLfloat)src.shininess;
    }

    // The list runs head first, so the first group made goes in front: it is written first.
    record->groupcount = (GLuint)model.groups.size();
    for (int g = (int)model.groups.size() - 1; g >= 0; g--)
    {
        _KROgroup* group = (_KROgroup*)zalloc(name, 1, sizeof(_KROgroup));
        group->name = copy(name, model.groups[g].name);
        group->material = (GLuint)model.groups[g].material + 1;
        for (GLuint t = 0; t < nt; t++)
            if (model.trianglegroup[t] == g)
                group->trianglecount++;
        if (group->trianglecount == 0)
            die(name, "a group without triangles");
        group->triangleidx = (GLuint*)zalloc(name, group->trianglecount, sizeof(GLuint));
        GLuint k = 0;
        for (GLuint t = 0; t < nt; t++)
            if (model.trianglegroup[t] == g)
                group->triangleidx[k++] = t;
        group->next = record->groups;
        record->groups = group;
    }

    kroWriteOBJ(record, path.c_str(), KRO_SMOOTH | KRO_MATERIAL);
    printf("%-12s %6u triangles %6u vertices %2u groups\n", name, nt, nv, record->groupcount);
    kroDelete(record);
}
