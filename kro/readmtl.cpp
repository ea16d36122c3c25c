#include "kro/kro_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

char* kroDirName(const char* path)
{
    const char* slash = strrchr(path, '/');
    size_t n = slash ? (size_t)(slash - path) + 1 : 0;
    char* dir = (char*)malloc(n + 1);
    if (!dir)
        kroFail(stderr, "kroDirName() failed: out of memory.\n");
    memcpy(dir, path, n);
    dir[n] = '\0';
    return dir;
}

static void kroDefaultMaterial(_KROmaterial* material)
{
    material->name = nullptr;
    material->diffuse[0] = material->diffuse[1] = material->diffuse[2] = 0.8f;
    material->ambient[0] = material->ambient[1] = material->ambient[2] = 0.2f;
    material->specular[0] = material->specular[1] = material->specular[2] = 0.0f;
    material->diffuse[3] = material->ambient[3] = material->specular[3] = 1.0f;
    material->shininess = 65.0f;
}

// Red, green and blue; alpha is never read. A number that cannot be read keeps its value and those after.
static const char* kroReadColour(const char* p, const char* end, GLfloat* colour)
{
    bool got = true;
    for (int i = 0; i < 3 && got; i++)
        p = kroScanFloat(p, end, &colour[i], &got);
    return p;
}

void kroReadMTL(_KROmodel* model, const char* name)
{
    // Opening the library: it lies in the directory of the model file.
    char* dir = kroDirName(model->path);
    size_t dirlen = strlen(dir), namelen = strlen(name);
    char* file = (char*)malloc(dirlen + namelen + 1);
    if (!file)
        kroFail(stderr, "kroReadMTL() failed: out of memory.\n");
    memcpy(file, dir, dirlen);
    memcpy(file + dirlen, name, namelen + 1);
    free(dir);
    size_t size;
    const char* text = kroLoadText(file, &size);
    if (!text)
        kroFail(stderr, "kroReadMTL() failed: can't open material file \"%s\".\n", file);
    free(file);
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

    // The table, replacing any the model held.
    if (model->materials)
    {
        for (GLuint i = 0; i < model->materialcount; i++)
            free(model->materials[i].name);
        free(model->materials);
        model->materials = nullptr;
        model->materialcount = 0;
    }
    _KROmaterial* table = nullptr;
    if (count < UINT32_MAX && count <= SIZE_MAX / sizeof(_KROmaterial))
        table = (_KROmaterial*)malloc(count * sizeof(_KROmaterial));
    char* fallback = strdup("default");
    if (!table || !fallback)
        kroFail(stderr, "kroReadMTL() failed: out of memory for %zu materials.\n", count);
    for (size_t i = 0; i < count; i++)
        kroDefaultMaterial(&table[i]);
    table[0].name = fallback;
    model->materials = table;
    model->materialcount = (GLuint)count;

    // Second pass. Statements ahead of the first "newmtl" change the default material. A material that
    // the first pass did not count (a name word after the numbers of a colour or shininess statement)
    // is not stored: it and its statements go into a spare record.
    _KROmaterial spare;
    kroDefaultMaterial(&spare);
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
                material->name = strdup(label);
                if (!material->name)
                    kroFail(stderr, "kroReadMTL() failed: out of memory.\n");
            }
            else
                material = &spare;
            break;
        }
        case 'N':
            if (word[1] == 's')
            {
                p = kroScanFloat(p, end, &material->shininess, &got);
                // From the library's 0 to 1000 to the graphics library's 0 to 128, in two roundings.
                material->shininess = (GLfloat)(material->shininess / 1000.0);
                material->shininess = (GLfloat)(material->shininess * 128.0);
            }
            else
                p = kroSkipLine(p, end);
            break;
        case 'K':
            switch (word[1])
            {
            case 'a':
                p = kroReadColour(p, end, material->ambient);
                break;
            case 'd':
                p = kroReadColour(p, end, material->diffuse);
                break;
            case 's':
                p = kroReadColour(p, end, material->specular);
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
