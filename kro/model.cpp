/*
 * Supplies checked memory allocation, fatal error reporting, huge page advice for large arrays,
 * render and output mode filtering, and the upkeep of a model's groups and materials. The
 * allocators share one size calculation and one test counter; the "try" forms hand back null,
 * while the others release what they were given and end the process through kroFail. Callers of
 * those others therefore never test for null. A model owns its arrays, names and groups as
 * separate heap blocks, which kroDelete releases together.
 */
#include "kro/kro_internal.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

// Runs after the message is flushed and before the exit; when it returns, the process still ends
// with status 1.
void (*kroFailHook)(void) = nullptr;
// Counts allocations down to the one that fails: 1 fails the next, 3 lets two through first. Zero
// or below turns the seam off, so allocations after the failed one succeed again.
long kroAllocFailAt = 0;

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

// True when the test seam says this allocation is the one to fail. Counted down atomically: the reader
// allocates on several threads at once.
static bool kroAllocFails(void)
{
    // Several threads may pass the load together, but the subtraction returns a different value to
    // each, so just one sees 0. The others push the counter below zero, which also means off.
    return __atomic_load_n(&kroAllocFailAt, __ATOMIC_RELAXED) > 0 && __atomic_sub_fetch(&kroAllocFailAt, 1, __ATOMIC_RELAXED) == 0;
}

void kroOutOfMemory(const char* function, size_t bytes)
{
    kroFail(stderr, "%s() failed: out of memory (%zu bytes).\n", function, bytes);
}

// count x size, or SIZE_MAX when that overflows (no allocation can have it).
static size_t kroBytes(size_t count, size_t size)
{
    // An empty request becomes one byte: malloc(0) may return null, which would look like
    // exhausted memory, and realloc to 0 may free the block.
    if (count == 0 || size == 0)
        return 1;
    return count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

void* kroTryAlloc(size_t count, size_t size, bool zero)
{
    size_t bytes = kroBytes(count, size);
    // Overflow is tested first, so an impossible request does not use up a step of the test
    // counter.
    if (bytes == SIZE_MAX || kroAllocFails())
        return nullptr;
    return zero ? calloc(1, bytes) : malloc(bytes);
}

void* kroAlloc(const char* function, size_t count, size_t size)
{
    return kroAllocOrRelease(function, count, size, false, {});
}

void* kroZalloc(const char* function, size_t count, size_t size)
{
    return kroAllocOrRelease(function, count, size, true, {});
}

// On null the old block is untouched and still the caller's. Bytes gained by growing are not
// zeroed.
void* kroTryRealloc(void* block, size_t count, size_t size)
{
    size_t bytes = kroBytes(count, size);
    return bytes == SIZE_MAX || kroAllocFails() ? nullptr : realloc(block, bytes);
}

void* kroRealloc(const char* function, void* block, size_t count, size_t size)
{
    void* grown = kroTryRealloc(block, count, size);
    if (!grown)
    {
        // A failed realloc leaves the old block allocated, so it is released here before the
        // process ends.
        free(block);
        kroOutOfMemory(function, kroBytes(count, size));
    }
    return grown;
}

char* kroStrdup(const char* function, const char* text)
{
    size_t n = strlen(text) + 1;
    char* copy = (char*)kroAlloc(function, n, 1);
    memcpy(copy, text, n);
    return copy;
}

// Replaces the last component of path: "models/car.obj" with "car.mtl" gives dirlen 7 and
// "models/car.mtl". Without a slash the result is name alone. The caller frees it.
char* kroJoinPath(const char* function, const char* path, const char* name)
{
    const char* slash = strrchr(path, '/');
    size_t dirlen = slash ? (size_t)(slash - path) + 1 : 0;
    size_t namelen = strlen(name);
    char* joined = (char*)kroAlloc(function, dirlen + namelen + 1, 1);
    memcpy(joined, path, dirlen);
    memcpy(joined + dirlen, name, namelen + 1);
    return joined;
}

// The blocks in held are freed only on failure; on success they stay with the caller. Null entries
// do no harm, since free ignores them.
void* kroAllocOrRelease(const char* function, size_t count, size_t size, bool zero, std::initializer_list<void*> held)
{
    void* block = kroTryAlloc(count, size, zero);
    if (!block)
    {
        for (void* h : held)
            free(h);
        kroOutOfMemory(function, kroBytes(count, size));
    }
    return block;
}

// ---- Huge pages for large arrays ------------------------------------------------------------------------
// A huge page, and the least block that huge pages are asked for and made room for.
static const size_t kroHugePage = (size_t)2 << 20;
static const size_t kroHugeLeast = 2 * kroHugePage;

// Raises an element count so that the block fills its last huge page. For 1500000 floats, 6000000
// bytes plus 64 round up to three huge pages, 6291456 bytes, which gives 1572848 floats. The
// result is never below count.
size_t kroHugeCount(size_t count, size_t size)
{
    // Keeping kroHugeLeast below SIZE_MAX leaves room for the header and the rounding, so neither
    // the product nor the sum can wrap.
    if (size == 0 || count > (SIZE_MAX - kroHugeLeast) / size || count * size < kroHugeLeast)
        return count;
    // The allocator maps a large block with a header of a few words in front: 64 bytes leave room for it
    // without a page more.
    size_t mapped = (count * size + 64 + kroHugePage - 1) & ~(kroHugePage - 1);
    return (mapped - 64) / size;
}

void kroAdviseHuge(void* block, size_t bytes)
{
    if (bytes < kroHugeLeast)
        return;
    // The pages the block shares at its ends are advised too: a large block is a mapping of its own,
    // which then stays one piece that realloc can move and grow without copying.
    uintptr_t from = (uintptr_t)block & ~(uintptr_t)4095;
    uintptr_t to = ((uintptr_t)block + bytes + 4095) & ~(uintptr_t)4095;
    // The result is ignored because this is only advice: if refused, the memory works the same on
    // ordinary pages.
    madvise((void*)from, to - from, MADV_HUGEPAGE);
}

// ---- Modes ----------------------------------------------------------------------------------------------

const _KROmodecheck kroModeChecks[] = {
    {KRO_FLAT, KRO_NEEDS_FACETNORMS, 0, "flat render mode requested with no facet normals defined.",
     "flat normal output requested with no facet normals defined."},
    {KRO_SMOOTH, KRO_NEEDS_NORMALS, 0, "smooth render mode requested with no normals defined.",
     "smooth normal output requested with no normals defined."},
    {KRO_TEXTURE, KRO_NEEDS_TEXCOORDS, 0, "texture render mode requested with no texture coordinates defined.",
     "texture coordinate output requested with no texture coordinates defined."},
    {KRO_FLAT, KRO_NEEDS_NO_RIVAL, KRO_SMOOTH, "flat render mode requested and smooth render mode requested (using smooth).",
     "flat normal output requested and smooth normal output requested (using smooth)."},
    {KRO_COLOR, KRO_NEEDS_MATERIALS, 0, "color render mode requested with no materials defined.",
     "color output requested with no colors (materials) defined."},
    {KRO_MATERIAL, KRO_NEEDS_MATERIALS, 0, "material render mode requested with no materials defined.",
     "material output requested with no materials defined."},
    {KRO_COLOR, KRO_NEEDS_NO_RIVAL, KRO_MATERIAL, "color and material render mode requested using only material mode.",
     "color and material output requested outputting only materials."},
};
const size_t kroModeCheckCount = sizeof kroModeChecks / sizeof kroModeChecks[0];

// Whether the model, asked for mode, can meet the check's need.
static bool kroMeets(_KROmodel* model, GLuint mode, const _KROmodecheck* check)
{
    switch (check->need)
    {
    case KRO_NEEDS_FACETNORMS:
        return model->facetnorms != nullptr;
    case KRO_NEEDS_NORMALS:
        return model->normals != nullptr;
    case KRO_NEEDS_TEXCOORDS:
        return model->texcoords != nullptr;
    case KRO_NEEDS_MATERIALS:
        return model->materials != nullptr;
    case KRO_NEEDS_NO_RIVAL:
        return !(mode & check->rival);
    }
    return true;
}

// Returns mode without the bits the model cannot serve, printing a warning for each check that
// fails.
GLuint kroSupportedMode(_KROmodel* model, GLuint mode, bool writing)
{
    // Table order matters, since each check sees the mode as the earlier ones left it. With flat
    // and smooth both asked for and only facet normals present, the smooth check clears smooth
    // first, so the later rival check keeps flat.
    for (size_t i = 0; i < kroModeCheckCount; i++)
    {
        const _KROmodecheck* check = &kroModeChecks[i];
        if ((mode & check->mode) && !kroMeets(model, mode, check))
        {
            printf("%s() warning: %s\n", writing ? "kroWriteOBJ" : "kroDraw", writing ? check->writing : check->drawing);
            mode &= ~check->mode;
        }
    }
    return mode;
}

// ---- Groups, materials, the whole model -----------------------------------------------------------------

_KROgroup* kroFindGroup(_KROmodel* model, const char* name)
{
    assert(model);

    for (_KROgroup* group = model->groups; group; group = group->next)
        if (strcmp(group->name, name) == 0)
            return group;
    return nullptr;
}

// Returns the existing group when the name is taken, so adding twice yields one group.
_KROgroup* kroAddGroup(_KROmodel* model, const char* name)
{
    _KROgroup* group = kroFindGroup(model, name);
    if (group)
        return group;

    char* copy = kroStrdup("kroAddGroup", name);
    group = (_KROgroup*)kroAllocOrRelease("kroAddGroup", 1, sizeof(_KROgroup), false, {copy});
    group->name = copy;
    // The block is not zeroed, so a field added to _KROgroup must be set here too.
    group->trianglecount = 0;
    group->triangleidx = nullptr;
    group->material = 0;
    // New groups go in front, so the list runs from newest to oldest.
    group->next = model->groups;
    model->groups = group;
    model->groupcount++;
    return group;
}

// Returns materialcount when nothing matches, which is not a valid index: compare before using it.
// Among duplicate names the first wins.
GLuint kroLookupMaterial(_KROmodel* model, const char* name)
{
    for (GLuint i = 0; i < model->materialcount; i++)
        if (strcmp(model->materials[i].name, name) == 0)
            return i;
    return model->materialcount;
}

GLuint kroFindMaterial(_KROmodel* model, const char* name)
{
    GLuint found = kroLookupMaterial(model, name);
    if (found < model->materialcount)
        return found;

    printf("kroFindMaterial():  can't find material \"%s\".\n", name);
    // Index 0 is the fallback even when the model has no materials at all.
    return 0;
}

void kroFreeMaterials(_KROmodel* model)
{
    if (model->materials)
        for (GLuint i = 0; i < model->materialcount; i++)
            free(model->materials[i].name);
    free(model->materials);
    // Pointer and count are reset together, so later lookups find an empty list and a second call
    // frees nothing.
    model->materials = nullptr;
    model->materialcount = 0;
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
    kroFreeMaterials(model);
    while (model->groups)
    {
        _KROgroup* group = model->groups;
        // The head moves on before the group is freed, because next lives inside it.
        model->groups = group->next;
        free(group->name);
        free(group->triangleidx);
        free(group);
    }
    kroFreeFull(model->full);
    // The model goes last, as every release above reads its pointer from it.
    free(model);
}
