// Arbitrary bytes as an OBJ file, read with kroReadOBJ. Each input is written to a private temporary
// file beside a material library, so that library statements can find one. The reader's fatal exits
// (unknown keywords, missing libraries, corner indices outside their arrays) are expected outcomes: the
// fail hook jumps back here instead of ending the process. The reader releases everything it holds
// before it fails, so leak detection stays on.
#include "kro/kro_internal.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string folder;
static std::string model;
static jmp_buf back;

static void failed()
{
    longjmp(back, 1);
}

static void writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
}

static void removeFolder()
{
    unlink(model.c_str());
    unlink((folder + "/lib.mtl").c_str());
    unlink((folder + "/mtl").c_str());
    rmdir(folder.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kro_readobj_fuzz.XXXXXX";
    if (!mkdtemp(pattern))
    {
        perror("mkdtemp");
        abort();
    }
    folder = pattern;
    model = folder + "/model.obj";
    // Libraries under the names the seeds use, "lib.mtl" and the bare "mtl".
    const char library[] = "# library\nKd 1 1 1\nnewmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 1 1 1\nNs 500\nNi 1.45\n"
                           "newmtl blue\r\nKd 0 0 1 newmtl extra\r\nNs\r\nnewmtl late\n";
    writeFile(folder + "/lib.mtl", library, sizeof library - 1);
    writeFile(folder + "/mtl", library, sizeof library - 1);
    atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeFile(model, data, size);
    kroFailHook = failed;
    if (setjmp(back) == 0)
    {
        _KROmodel* read = kroReadOBJ(model.c_str());
        // Every index the reader stored must lie inside its array.
        for (GLuint i = 0; i < read->trianglecount; i++)
            for (int k = 0; k < 3; k++)
            {
                const _KROtriangle& t = read->triangles[i];
                if (t.vertexidx[k] < 1 || t.vertexidx[k] > read->vertexcount || t.normalidx[k] > read->normalcount ||
                    t.texcoordidx[k] > read->texcoordcount)
                    abort();
            }
        GLuint listed = 0;
        for (_KROgroup* g = read->groups; g; g = g->next)
        {
            listed += g->trianglecount;
            if (read->materials ? g->material >= read->materialcount : g->material != 0)
                abort();
        }
        if (listed != read->trianglecount)
            abort();
        kroDelete(read);
    }
    kroFailHook = nullptr;
    return 0;
}
