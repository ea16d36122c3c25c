#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

const _KROmaterial kroDefaultMaterial = {nullptr, {0.8f, 0.8f, 0.8f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 65.0f};

// A copy of a material's name. The library's text is released before a failure ends the program.
static char* kroMaterialName(const char* name, const char* text, size_t size)
{
    size_t n = strlen(name) + 1;
    char* copy = (char*)kroTryAlloc(n, 1, false);
    if (!copy)
    {
        kroFreeText(text, size);
        kroOutOfMemory("kroReadOBJ", n);
    }
    memcpy(copy, name, n);
    return copy;
}

void kroReadMTL(_KROmodel* model, const char* name)
{
    // Opening the library: it lies in the directory of the model file. Running short of memory is
    // reported in the name of the reader, the library's caller.
    char* file = kroJoinPath("kroReadOBJ", model->path, name);
    size_t size;
    const char* text = kroLoadText(file, &size);
    if (!text)
        kroFail(stderr, "kroReadMTL() failed: can't open material file \"%s\".\n", file);
    free(file);
    kroReadMaterials(model, text, size, nullptr, nullptr);
}

GLfloat kroShininess(GLfloat value)
{
    // From the library's 0 to 1000 to the graphics library's 0 to 128, in two roundings.
    value = (GLfloat)(value / 1000.0);
    return (GLfloat)(value * 128.0);
}

// A material name told of to a trace: its line (counted on from *counted, the line there *line), its
// keyword and the entry it goes to (0 when none).
static void kroTraceMaterial(const _KROtrace* trace, const char* file, const char** counted, size_t* line, const char* at,
                             const char* rest, const char* stop, const char* word, const char* label, size_t entry)
{
    _KROstatement s;
    memset(&s, 0, sizeof s);
    s.kind = KRO_STATEMENT_MATERIAL;
    s.passes = KRO_PASS_FILL;
    s.file = file;
    for (const char* q = *counted; q < at && (q = (const char*)memchr(q, '\n', (size_t)(at - q))); q++)
        ++*line;
    *counted = at;
    s.line = *line;
    s.at = at;
    s.rest = rest;
    s.stop = stop;
    strcpy(s.keyword, word);
    s.name = label;
    s.material = (GLuint)entry;
    trace->statement(trace->data, &s);
}

void kroReadMaterials(_KROmodel* model, const char* text, size_t size, const _KROtrace* trace, const char* file)
{
    const char* end = text + size;
    char word[128];

    // First pass: one entry for the default material and one for each word that begins with "n".
    size_t count = 1;
    for (const char* p = text; (p = kroScanWord(p, end, word));)
    {
        if (word[0] == 'n')
            count++;
        p = kroSkipLine(p, end);
    }

    // The table, replacing any the model held. Every entry starts as the default material, unnamed, so
    // that the model can be released whole at any point from here on.
    kroFreeMaterials(model);
    _KROmaterial* table = nullptr;
    if (count < UINT32_MAX)
        table = (_KROmaterial*)kroTryAlloc(count, sizeof(_KROmaterial), false);
    if (!table)
    {
        kroFreeText(text, size);
        kroOutOfMemory("kroReadOBJ", count > SIZE_MAX / sizeof(_KROmaterial) ? SIZE_MAX : count * sizeof(_KROmaterial));
    }
    for (size_t i = 0; i < count; i++)
        table[i] = kroDefaultMaterial;
    model->materials = table;
    model->materialcount = (GLuint)count;
    table[0].name = kroMaterialName("default", text, size);

    // Second pass. Statements ahead of the first "newmtl" change the default material. A material that
    // the first pass did not count (a name word after the numbers of a colour or shininess statement)
    // is not stored: it and its statements go into a spare record.
    _KROmaterial spare = kroDefaultMaterial;
    size_t current = 0;
    _KROmaterial* material = &table[0];
    const char* counted = text;
    size_t line = 1;
    for (const char *p = text, *from = text; (p = kroScanWord(from = p, end, word));)
    {
        bool got;
        switch (word[0])
        {
        case 'n':
        {
            char label[128];
            const char* rest = p;
            p = kroScanName(p, end, label);
            current++;
            if (current < count)
            {
                material = &table[current];
                material->name = kroMaterialName(label, text, size);
            }
            else
                material = &spare;
            if (trace)
            {
                while (kroSpace(*from))
                    from++;
                kroTraceMaterial(trace, file, &counted, &line, from, rest, p, word, label, current < count ? current : 0);
            }
            break;
        }
        case 'N':
            if (word[1] == 's')
            {
                p = kroScanFloat(p, end, &material->shininess, &got);
                material->shininess = kroShininess(material->shininess);
            }
            else
                p = kroSkipLine(p, end);
            break;
        case 'K':
            // Red, green and blue; alpha is never read.
            switch (word[1])
            {
            case 'a':
                p = kroScanFloats(p, end, material->ambient, 3);
                break;
            case 'd':
                p = kroScanFloats(p, end, material->diffuse, 3);
                break;
            case 's':
                p = kroScanFloats(p, end, material->specular, 3);
                break;
            default:
                p = kroSkipLine(p, end);
                break;
            }
            break;
        default:
            p = kroSkipLine(p, end);
            break;
        }
    }

    // Materials the second pass did not meet again (their name words were taken as numbers) would have
    // no name: the table counts only the named entries.
    if (current + 1 < count)
        model->materialcount = (GLuint)(current + 1);
    kroFreeText(text, size);
}
