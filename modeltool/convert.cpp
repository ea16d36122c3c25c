// convert: a model through the library's operations into a file that reads back to the same bits, and
// its material library, carried over whole.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

enum _operation
{
    OP_UNITIZE,
    OP_SCALE,
    OP_WELD,
    OP_REVERSE,
    OP_FACET_NORMALS,
    OP_NORMALS,
    OP_LINEAR_TEXTURE,
    OP_SPHEREMAP_TEXTURE,
};

struct _step
{
    _operation op;
    GLfloat value;
};

static const struct
{
    const char* option;
    _operation op;
    bool takes_value;
} operations[] = {
    {"--unitize", OP_UNITIZE, false},
    {"--scale", OP_SCALE, true},
    {"--weld", OP_WELD, true},
    {"--reverse", OP_REVERSE, false},
    {"--facet-normals", OP_FACET_NORMALS, false},
    {"--normals", OP_NORMALS, true},
    {"--linear-texture", OP_LINEAR_TEXTURE, false},
    {"--spheremap-texture", OP_SPHEREMAP_TEXTURE, false},
};

static void apply(_KROmodel* model, const _step& step)
{
    switch (step.op)
    {
    case OP_UNITIZE:
        kroUnitize(model);
        break;
    case OP_SCALE:
        kroScale(model, step.value);
        break;
    case OP_WELD:
        kroWeld(model, step.value);
        break;
    case OP_REVERSE:
        kroReverseWinding(model);
        break;
    case OP_FACET_NORMALS:
        kroFacetNormals(model);
        break;
    case OP_NORMALS:
        if (!model->facetnorms)
            kroFacetNormals(model);
        kroVertexNormals(model, step.value);
        break;
    case OP_LINEAR_TEXTURE:
        kroLinearTexture(model);
        break;
    case OP_SPHEREMAP_TEXTURE:
        // The sphere map is made from the vertex normals; without them there is nothing to map.
        if (!model->normals)
            fail("%s: --spheremap-texture needs vertex normals, and the model has none (give --normals ANGLE first)", model->path);
        kroSpheremapTexture(model);
        break;
    }
}

// Everything the model holds: vertex normals rather than facet normals when it has both. The writer
// gives each triangle the texture coordinates and normals that its corners have.
static GLuint held_mode(_KROmodel* model)
{
    GLuint mode = KRO_NONE;
    if (model->normals)
        mode |= KRO_SMOOTH;
    else if (model->facetnorms)
        mode |= KRO_FLAT;
    if (model->texcoords)
        mode |= KRO_TEXTURE;
    if (model->materials && model->mtllib)
        mode |= KRO_MATERIAL;
    return mode;
}

// The output's own library: its name without ".obj", plus ".mtl", beside it.
static std::string library_name(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".obj") == 0)
        base.resize(base.size() - 4);
    return base + ".mtl";
}

int command_convert(int argc, char** argv, int first)
{
    std::vector<const char*> files;
    std::vector<_step> steps;
    bool mode_given = false;
    GLuint mode = KRO_NONE;
    bool options = true;
    for (int i = first; i < argc; i++)
    {
        const char* arg = argv[i];
        if (options && strcmp(arg, "--") == 0)
        {
            options = false;
            continue;
        }
        if (!options || arg[0] != '-' || arg[1] == '\0')
        {
            files.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--mode") == 0)
        {
            mode = mode_arg("convert", option_value("convert", argc, argv, &i));
            mode_given = true;
            continue;
        }
        bool known = false;
        for (const auto& o : operations)
            if (strcmp(arg, o.option) == 0)
            {
                _step step = {o.op, 0.0f};
                if (o.takes_value)
                    step.value = number_arg("convert", o.option, option_value("convert", argc, argv, &i));
                if (o.op == OP_WELD && step.value < 0)
                    usage_error("convert", "--weld needs an epsilon of 0 or more, not %s", argv[i]);
                if (o.op == OP_NORMALS && (step.value < 0 || step.value > 180))
                    usage_error("convert", "--normals needs an angle from 0 to 180 degrees, not %s", argv[i]);
                steps.push_back(step);
                known = true;
            }
        if (!known)
            usage_error("convert", "convert: unknown option \"%s\"", arg);
    }
    if (files.size() != 2)
        usage_error("convert", "convert needs an input and an output file, not %zu file names", files.size());
    const char* target = files[1];
    bool to_stdout = strcmp(target, "-") == 0;

    // Everything is read before anything is written: the model, then its library's text.
    input_ready(files[0]);
    _KROmodel* model = read_input(files[0]);
    for (const _step& step : steps)
        apply(model, step);
    if (!mode_given)
        mode = held_mode(model);
    if (to_stdout && (mode & KRO_MATERIAL))
    {
        note("<stdout>: materials not written: standard output holds the model alone");
        mode &= ~KRO_MATERIAL;
    }
    bool with_library = (mode & KRO_MATERIAL) && model->materials && model->mtllib;
    std::string source, library, library_text;
    if (with_library)
    {
        source = folder_of(model->path) + model->mtllib;
        if (!slurp(source.c_str(), &library_text))
            fail("%s: %s", source.c_str(), strerror(errno));
        library = library_name(target);
        // The reader takes a library's name as a word of at most 127 characters: a name with blanks, or
        // a longer one, would not read back.
        if (library.find_first_of(" \t\n\v\f\r") != std::string::npos)
            fail("%s: the material library's name \"%s\" would hold blanks, which no reader takes back: name the output without them", target, library.c_str());
        if (library.size() > 127)
            fail("%s: the material library's name would be longer than the 127 characters a reader takes: give the output a shorter name", target);
    }

    if (to_stdout)
    {
        fflush(out);
        int error = kroWriteOBJExact(model, fileno(out), mode, nullptr);
        if (error)
            fail("<stdout>: %s", strerror(error));
        kroDelete(model);
        return 0;
    }

    _output obj, mtl;
    if (!output_open(&obj, target))
        exit(1);
    int error = kroWriteOBJExact(model, obj.fd, mode, with_library ? library.c_str() : nullptr);
    if (error)
        fail("%s: %s", target, strerror(error));
    if (!output_finish(&obj))
        exit(1);
    std::vector<_output*> outputs = {&obj};
    if (with_library)
    {
        if (!output_open(&mtl, folder_of(target) + library))
            exit(1);
        if (!write_all(mtl.fd, library_text.data(), library_text.size()))
            fail("%s: %s", mtl.target.c_str(), strerror(errno));
        if (!output_finish(&mtl))
            exit(1);
        outputs.push_back(&mtl);
    }
    if (!output_commit(outputs))
        exit(1);
    kroDelete(model);
    return 0;
}
