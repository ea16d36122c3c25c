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
    kroReadMaterials(model, text, size);
}

GLfloat kroShininess(GLfloat value)
{
    // From the library's 0 to 1000 to the graphics library's 0 to 128, in two roundings.
    value = (GLfloat)(value / 1000.0);
    return (GLfloat)(value * 128.0);
}

void kroReadMaterials(_KROmodel* model, const char* text, size_t size)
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
    for (const char* p = text; (p = kroScanWord(p, end, word));)
    {
        bool got;
        switch (word[0])
        {
        case 'n':
        {
            char label[128];
            p = kroScanName(p, end, label);
            current++;
            if (current < count)
            {
                material = &table[current];
                material->name = kroMaterialName(label, text, size);
            }
            else
                material = &spare;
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
