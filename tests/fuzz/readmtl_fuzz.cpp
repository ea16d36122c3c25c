// Arbitrary bytes as a material library, read through a fixed OBJ file that names it and picks three
// materials from it. Every table must keep the promises of the model record: entry 0 named "default",
// every entry named, alpha 1, every group's material inside the table.
#include "tests/fuzz/fuzzutil.h"

#include <stdint.h>
#include <string.h>

#include <string>

static std::string library;
static std::string model;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = fuzzFolder("kro_readmtl_fuzz");
    library = folder + "/lib.mtl";
    model = folder + "/model.obj";
    const char obj[] = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n"
                       "g second\nusemtl blue\nf 3 2 1\ng third\nusemtl default\nf 1 3 2\n";
    fuzzWrite(model, obj, sizeof obj - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWrite(library, data, size);
    fuzzCatch();
    if (setjmp(fuzzBack) == 0)
    {
        _KROmodel* read = kroReadOBJ(model.c_str());
        fuzzCheckModel(read);
        if (!read->materials || !read->materials[0].name || strcmp(read->materials[0].name, "default") != 0)
            abort();
        for (GLuint i = 0; i < read->materialcount; i++)
        {
            const _KROmaterial& m = read->materials[i];
            if (!m.name || m.diffuse[3] != 1.0f || m.ambient[3] != 1.0f || m.specular[3] != 1.0f)
                abort();
            // Touch every byte of the name: a name must end inside its block.
            volatile size_t length = strlen(m.name);
            (void)length;
        }
        kroDelete(read);
    }
    fuzzRelease();
    return 0;
}
