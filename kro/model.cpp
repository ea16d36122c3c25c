#include "kro/kro_internal.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

void (*kroFailHook)(void) = nullptr;

void kroFail(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
    fflush(stream);
    if (kroFailHook)
        kroFailHook();
    exit(1);
}

_KROgroup* kroFindGroup(_KROmodel* model, const char* name)
{
    assert(model);

    for (_KROgroup* group = model->groups; group; group = group->next)
        if (strcmp(group->name, name) == 0)
            return group;
    return nullptr;
}

_KROgroup* kroAddGroup(_KROmodel* model, const char* name)
{
    _KROgroup* group = kroFindGroup(model, name);
    if (group)
        return group;

    group = (_KROgroup*)malloc(sizeof(_KROgroup));
    group->name = strdup(name);
    group->trianglecount = 0;
    group->triangleidx = nullptr;
    group->material = 0;
    group->next = model->groups;
    model->groups = group;
    model->groupcount++;
    return group;
}

GLuint kroFindMaterial(_KROmodel* model, const char* name)
{
    for (GLuint i = 0; i < model->materialcount; i++)
        if (strcmp(model->materials[i].name, name) == 0)
            return i;

    printf("kroFindMaterial():  can't find material \"%s\".\n", name);
    return 0;
}

void kroDelete(_KROmodel* model)
{
    assert(model);

    free(model->path);
    free(model->mtllib);
    free(model->vertices);
    free(model->normals);
    free(model->texcoords);
    free(model->facetnorms);
    free(model->triangles);
    if (model->materials)
    {
        for (GLuint i = 0; i < model->materialcount; i++)
            free(model->materials[i].name);
        free(model->materials);
    }
    while (model->groups)
    {
        _KROgroup* group = model->groups;
        model->groups = group->next;
        free(group->name);
        free(group->triangleidx);
        free(group);
    }
    free(model);
}
