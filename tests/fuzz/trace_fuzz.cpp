// Arbitrary bytes as an OBJ file beside a material library: kroTraceOBJ must read what kroReadOBJ
// reads, refuse what it refuses, and tell of statements in file order inside the text; kro check's
// warnings, which follow the trace, must come out of any file that reads without a fault.
#include "kro/kro_internal.h"
#include "modeltool/warnings.h"
#include "tests/fuzz/fuzzutil.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static std::string folder;
static std::string model;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzzFolder("kro_trace_fuzz");
    model = folder + "/model.obj";
    const char library[] = "newmtl red\nKd 1 0 0\nnewmtl wood dark\nnewmtl stone dark\nKd 0 0 1 newmtl extra\nnewmtl red\n";
    fuzzWrite(folder + "/lib.mtl", library, sizeof library - 1);
    fuzzWrite(folder + "/a.mtl", library, sizeof library - 1);
    return 0;
}

struct _told
{
    const char* text;
    size_t size;
    const char* last;
};

static void told(void* data, const _KROstatement* s)
{
    _told* t = (_told*)data;
    if (s->kind == KRO_STATEMENT_MATERIAL)
        return;
    // In file order, inside the text, each met by a pass.
    if (s->at < t->text || s->at >= t->text + t->size || (t->last && s->at <= t->last) || !(s->passes & (KRO_PASS_COUNT | KRO_PASS_FILL)))
        abort();
    if (s->stop && (s->stop < s->at || s->stop > t->text + t->size))
        abort();
    t->last = s->at;
}

static void corner(void* data, const _KROstatement* face, GLuint, const _KROtracecorner* c)
{
    _told* t = (_told*)data;
    if (c->at < face->at || c->stop < c->at || c->next < c->stop || c->next > t->text + t->size || c->yielded < 0 || c->yielded > 3)
        abort();
}

static bool same(const _KROmodel* a, const _KROmodel* b)
{
    if (a->vertexcount != b->vertexcount || a->normalcount != b->normalcount || a->texcoordcount != b->texcoordcount ||
        a->trianglecount != b->trianglecount || a->materialcount != b->materialcount || a->groupcount != b->groupcount)
        return false;
    if (memcmp(a->vertices + 3, b->vertices + 3, 3 * sizeof(GLfloat) * a->vertexcount) != 0 ||
        memcmp(a->triangles, b->triangles, sizeof(_KROtriangle) * a->trianglecount) != 0)
        return false;
    for (_KROgroup *g = a->groups, *h = b->groups; g && h; g = g->next, h = h->next)
        if (strcmp(g->name, h->name) != 0 || g->material != h->material || g->trianglecount != h->trianglecount)
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWrite(model, data, size);
    _KROmodel* volatile read = nullptr;
    fuzzCatch();
    if (setjmp(fuzzBack) == 0)
        read = kroReadOBJ(model.c_str());
    fuzzRelease();

    // The text in a block of its exact size, so that a read past it is caught.
    char* text = (char*)malloc(size ? size : 1);
    memcpy(text, data, size);
    _told t = {text, size, nullptr};
    _KROtrace trace = {told, corner, &t};
    char error[4096];
    _KROmodel* traced = kroTraceOBJ(text, size, model.c_str(), &trace, error, sizeof error);
    if ((read == nullptr) != (traced == nullptr) || (read && !same(read, traced)))
        abort();
    if (read)
    {
        std::string report;
        warn_obj("model.obj", text, size, read, &report);
        kroDelete(read);
        kroDelete(traced);
    }
    free(text);
    return 0;
}
