// convert: a model read fully (everything the file says of its geometry and grouping) through the
// library's operations into a file that reads back to the same bits, and its material libraries, carried
// over whole into one. It writes the output it is told to and that output's own library, nothing else,
// and says what the full reading did not keep of what the file said.
#include "modeltool/modeltool.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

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

// The options of options.cpp's table that are operations.
static const struct
{
    const char* option;
    _operation op;
} operations[] = {
    {"--unitize", OP_UNITIZE},
    {"--scale", OP_SCALE},
    {"--weld", OP_WELD},
    {"--reverse", OP_REVERSE},
    {"--facet-normals", OP_FACET_NORMALS},
    {"--normals", OP_NORMALS},
    {"--linear-texture", OP_LINEAR_TEXTURE},
    {"--spheremap-texture", OP_SPHEREMAP_TEXTURE},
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

// ---- What is written ---------------------------------------------------------------------------------------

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
    if (model->materials)
        mode |= KRO_MATERIAL;
    return mode;
}

// The modes given that would write nothing the model has, each said and taken out; how many there were.
static int empty_modes(const _input* in, _KROmodel* model, GLuint* mode)
{
    const struct
    {
        GLuint bit;
        bool has;
        const char* text;
    } modes[] = {
        {KRO_FLAT, model->facetnorms != nullptr, "--mode flat writes nothing: the model has no facet normals (give --facet-normals)"},
        {KRO_SMOOTH, model->normals != nullptr, "--mode smooth writes nothing: the model has no vertex normals (give --normals ANGLE)"},
        {KRO_TEXTURE, model->texcoords != nullptr, "--mode texture writes nothing: the model has no texture coordinates (give --linear-texture or --spheremap-texture)"},
        {KRO_COLOR, false, "--mode color writes nothing: an OBJ file holds colours only in its materials (--mode material)"},
        {KRO_MATERIAL, model->materials != nullptr, "--mode material writes nothing: the model has no materials"},
    };
    int empty = 0;
    for (const auto& m : modes)
        if ((*mode & m.bit) && !m.has)
        {
            note("%s: %s", in->name, m.text);
            *mode &= ~m.bit;
            empty++;
        }
    return empty;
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

// Whether the existing OBJ file at path names the library as its own, found as a reader of path finds it.
static bool names_library(const std::string& path, const struct stat& library)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool named = false;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    {
        if (fd >= 0)
            close(fd);
        return false;
    }
    size_t size = (size_t)st.st_size;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return false;
    const char* p = (const char*)map;
    const char* end = p + size;
    while (p < end && !named)
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        if (end - p > 7 && memcmp(p, "mtllib", 6) == 0 && (p[6] == ' ' || p[6] == '\t'))
        {
            char name[128];
            p = kroScanName(p + 6, end, name);
            struct stat st;
            std::string file = folder_of(path) + name;
            named = stat(file.c_str(), &st) == 0 && same_file(st, library);
            continue;
        }
        const char* newline = (const char*)memchr(p, '\n', (size_t)(end - p));
        p = newline ? newline + 1 : end;
    }
    munmap(map, size);
    return named;
}

// A material library the source names, where the full reading looked for it.
struct _source_library
{
    std::string path;
    struct stat st;
    bool known; // it is there
};

// The source library that the file st is, or null.
static const _source_library* source_library_of(const std::vector<_source_library>& sources, const struct stat& st)
{
    for (const _source_library& l : sources)
        if (l.known && same_file(l.st, st))
            return &l;
    return nullptr;
}

// The library at library may be replaced with text: it is not there, it is one of the source's own and
// holds that text already (a source naming one library rewritten with it), or the existing output names
// it. Otherwise the convert is refused, with the way on.
static void library_free(const _target& output, const std::string& library, const std::vector<_source_library>& sources, const std::string& text, bool force)
{
    struct stat st;
    if (force || stat(library.c_str(), &st) != 0)
        return;
    std::string now;
    if (source_library_of(sources, st) && slurp(library.c_str(), &now) && now == text)
        return;
    // The output as it is now: another convert may have made it since it was first looked at.
    if (output.kind == REPLACED && names_library(output.name, st))
        return;
    fail("%s: not replaced: %s does not name it as its library (it may be another model's); give --force to replace it, or another output name",
         library.c_str(), output.name.c_str());
}

// ---- What did not survive --------------------------------------------------------------------------------

// The file a texture map statement names: the rest of its line after the keyword and the options, which
// may hold blanks ("map_Kd -s 2 2 1 red wall.png"). Empty when the line is no map statement.
static std::string map_file(const std::string& line)
{
    static const char* const maps[] = {"bump", "disp", "decal", "refl"};
    // Options and how many values each takes; -o, -s and -t take one to three numbers.
    static const struct
    {
        const char* name;
        int values;
    } options[] = {{"-blendu", 1}, {"-blendv", 1}, {"-bm", 1}, {"-boost", 1}, {"-cc", 1}, {"-clamp", 1}, {"-imfchan", 1}, {"-texres", 1}, {"-type", 1}, {"-mm", 2}, {"-o", -3}, {"-s", -3}, {"-t", -3}};
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos)
        return "";
    size_t q = line.find_first_of(" \t", p);
    std::string keyword = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
    for (char& c : keyword)
        c = (char)tolower((unsigned char)c);
    bool map = keyword.compare(0, 4, "map_") == 0;
    for (const char* m : maps)
        map = map || keyword == m;
    if (!map || q == std::string::npos)
        return "";

    p = line.find_first_not_of(" \t", q);
    while (p != std::string::npos && line[p] == '-')
    {
        q = line.find_first_of(" \t", p);
        std::string word = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
        int values = 0;
        for (const auto& o : options)
            if (word == o.name)
                values = o.values;
        if (values == 0 || q == std::string::npos)
            break;
        p = line.find_first_not_of(" \t", q);
        for (int taken = 0; p != std::string::npos && taken < (values < 0 ? -values : values); taken++)
        {
            q = line.find_first_of(" \t", p);
            std::string value = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
            char* end = nullptr;
            strtod(value.c_str(), &end);
            // The numbers of -o, -s and -t end where a word is no number.
            if (values < 0 && taken > 0 && (end == value.c_str() || *end != '\0'))
                break;
            p = q == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", q);
        }
    }
    if (p == std::string::npos)
        return "";
    std::string file = line.substr(p);
    file.erase(file.find_last_not_of(" \t\r") + 1);
    return file;
}

// Each texture map of the library's text that is not found from the folder it is written into, once
// per file name with its count, in the compilers' form under the library's new name.
static size_t missing_maps(const std::string& library, const std::string& text)
{
    struct _missing
    {
        size_t line;
        size_t count;
    };
    std::map<std::string, _missing> missing;
    std::vector<std::string> order;
    size_t start = 0, number = 1;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        std::string file = map_file(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        std::string path = !file.empty() && file[0] == '/' ? file : folder_of(library) + file;
        struct stat st;
        if (!file.empty() && stat(path.c_str(), &st) != 0)
        {
            auto found = missing.find(file);
            if (found != missing.end())
                found->second.count++;
            else
            {
                missing[file] = {number, 1};
                order.push_back(file);
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
        number++;
    }
    size_t found = 0;
    for (const std::string& file : order)
    {
        const _missing& m = missing[file];
        fprintf(stderr, "%s:%zu: warning: texture map \"%s\" not found from this library's folder", library.c_str(), m.line, file.c_str());
        if (m.count > 1)
            fprintf(stderr, " (%zu times)", m.count);
        fputs("\n", stderr);
        found += m.count;
    }
    fflush(stderr);
    return found;
}

// Whether two paths lie in the same folder.
static bool same_folder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    std::string fa = folder_of(a), fb = folder_of(b);
    return stat(fa.empty() ? "." : fa.c_str(), &sa) == 0 && stat(fb.empty() ? "." : fb.c_str(), &sb) == 0 && same_file(sa, sb);
}

// ---- The command ---------------------------------------------------------------------------------------

// With --strict, a mode that writes nothing or a warning of what the model lacks is a refusal (status 1,
// nothing written); without it, the warnings are summed up in one line.
static void judge(bool strict, int empty, size_t warnings, const char* shown)
{
    if (strict && (empty > 0 || warnings > 0))
        fail("%s: not written: --strict refuses what is said above", shown);
    if (warnings > 0)
        note("%s: the model written lacks what the warnings above say", shown);
}

// Writes the model to a descriptor that is no file of the tool's: standard output, a device, a FIFO.
static void write_through(_KROmodel* model, int fd, const char* name, GLuint mode)
{
    capture_begin(name, nullptr);
    int error = kroWriteOBJExact(model, fd, mode, nullptr);
    capture_end();
    if (error)
        fail("%s: %s", name, strerror(error));
}

// One convert: what it reads, what it writes where, and what it has said so far.
struct _convert
{
    std::vector<_step> steps;
    bool mode_given;
    GLuint mode;
    bool strict;
    bool force;
    bool triangulate; // every face written as its triangles

    _input in;
    _KROmodel* model;
    struct stat source_st; // the source model, when it is a file
    bool source_known;
    std::vector<_source_library> sources; // the libraries the source names, in order

    _target target;           // the output
    bool with_library;        // whether the output's own library is written
    _target library;          // it, beside the output's name as given
    std::string mtllib;       // its name in the output's "mtllib" line
    std::string library_text; // the text of every library of the source's, which it holds

    int empty;           // modes given that write nothing
    size_t warnings;     // warnings of what the model written lacks, said so far
    std::string notices; // what the full reading did not keep, still to be said
    size_t noticed;      // how many notices that is
};

// The operations in the order given, the mode, the flags; the files are checked for their count.
static void read_line(const _cmdline* line, _convert* c)
{
    c->mode_given = false;
    c->mode = KRO_NONE;
    for (const _given& g : line->options)
    {
        if (strcmp(g.option->name, "--mode") == 0)
        {
            c->mode = mode_arg("convert", g.value);
            c->mode_given = true;
        }
        for (const auto& o : operations)
            if (strcmp(g.option->name, o.option) == 0)
            {
                _step step = {o.op, 0.0f};
                if (g.value)
                    step.value = number_arg("convert", o.option, g.value);
                if (o.op == OP_WELD && step.value < 0)
                    usage_error("convert", "--weld: %s is out of range (0 or more)", g.value);
                if (o.op == OP_NORMALS && (step.value < 0 || step.value > 180))
                    usage_error("convert", "--normals: %s is out of range (0 to 180 degrees)", g.value);
                c->steps.push_back(step);
            }
    }
    const std::vector<const char*>& files = line->files;
    if (files.empty())
        usage_error("convert", "convert: no input file and no output file given");
    if (files.size() == 1)
        usage_error("convert", "convert: no output file given after the input \"%s\"", files[0]);
    if (files.size() > 2)
        usage_error("convert", "convert: one input and one output file, and \"%s\" is one too many", files[2]);
    c->strict = given(line, "--strict");
    c->force = given(line, "--force");
    c->triangulate = given(line, "--triangulate");
}

// Where the full reading looks for a library the model names: as named when absolute, else in the
// folder of the model's path.
static std::string library_path(const _KROmodel* model, const char* name)
{
    return name[0] == '/' ? std::string(name) : folder_of(model->path) + name;
}

// Where a library's lines before its first "newmtl" end: those lines set the default material (entry 0),
// not any of the library's own.
static size_t first_material(const char* text)
{
    for (const char* p = text; *p;)
    {
        const char* w = p;
        while (*w != '\n' && *w != '\0' && isspace((unsigned char)*w))
            w++;
        if (strncmp(w, "newmtl", 6) == 0 && (w[6] == '\0' || isspace((unsigned char)w[6])))
            return (size_t)(p - text);
        const char* eol = strchr(w, '\n');
        p = eol ? eol + 1 : w + strlen(w);
    }
    return strlen(text);
}

// The text of the output's one library: the text of every library the source names that could be read,
// in order. Each library's lines before its first "newmtl" go first, all of them, since after another
// library's last material they would be that material's. A source of one library gives its text as it
// is; a piece followed by another ends with a line end.
static std::string libraries_text(const _KROfull* full, bool* any)
{
    std::vector<std::string> heads, blocks;
    *any = false;
    for (GLuint i = 0; i < full->librarycount; i++)
    {
        const char* text = full->librarytexts[i];
        if (!text)
            continue;
        *any = true;
        size_t at = first_material(text);
        heads.push_back(std::string(text, at));
        blocks.push_back(std::string(text + at));
    }
    std::vector<std::string> pieces = heads;
    pieces.insert(pieces.end(), blocks.begin(), blocks.end());
    std::string whole;
    for (const std::string& piece : pieces)
    {
        if (piece.empty())
            continue;
        if (!whole.empty() && whole.back() != '\n')
            whole += '\n';
        whole += piece;
    }
    return whole;
}

// Reads the model fully and puts it through the operations; what the reading did not keep is found with
// it. The mode becomes what is written.
static void read_source(_convert* c)
{
    c->model = input_read_full(&c->in);
    c->source_known = c->in.copy < 0 && stat(c->in.arg, &c->source_st) == 0;
    const _KROfull* full = c->model->full;
    for (GLuint i = 0; i < full->librarycount; i++)
    {
        _source_library l;
        l.path = library_path(c->model, full->libraries[i]);
        l.known = stat(l.path.c_str(), &l.st) == 0;
        c->sources.push_back(l);
    }
    c->warnings = 0;
    c->noticed = input_notices(&c->in, c->model, &c->notices);
    capture_begin(c->in.name, nullptr);
    for (const _step& step : c->steps)
        apply(c->model, step);
    capture_end();

    c->empty = 0;
    if (c->mode_given)
        c->empty = empty_modes(&c->in, c->model, &c->mode);
    else
        c->mode = held_mode(c->model);
    if (c->triangulate)
        c->mode |= KRO_TRIANGLES;
    if (c->target.kind != REPLACED && (c->mode & KRO_MATERIAL))
    {
        const _target& t = c->target;
        const char* what = "standard output";
        if (t.kind == THROUGH)
            what = !t.exists ? "a descriptor" : S_ISFIFO(t.st.st_mode)                       ? "a FIFO"
                                            : S_ISCHR(t.st.st_mode) || S_ISBLK(t.st.st_mode) ? "a device"
                                                                                             : "a descriptor";
        note("%s: materials not written: %s holds the model alone", t.kind == TO_STDOUT ? "<stdout>" : t.name.c_str(), what);
        c->mode &= ~KRO_MATERIAL;
    }
    bool any = false;
    if (c->mode & KRO_MATERIAL)
        c->library_text = libraries_text(full, &any);
    c->with_library = any;
}

// Prints what the full reading did not keep, once; how many notices that was.
static size_t say_notices(_convert* c)
{
    fputs(c->notices.c_str(), stderr);
    fflush(stderr);
    c->notices.clear();
    size_t noticed = c->noticed;
    c->noticed = 0;
    return noticed;
}

// The output's library, and what neither the output nor it may be: the source's own library is never
// an output, nor is the source the output's library, nor is another model's library replaced.
static void plan_library(_convert* c)
{
    const _target& t = c->target;
    if (t.exists && t.kind == REPLACED && source_library_of(c->sources, t.st))
        fail("%s: not replaced: it is %s material library of %s; give another output name", t.name.c_str(), c->sources.size() > 1 ? "a" : "the", c->in.name);
    if (!c->with_library)
        return;

    c->mtllib = library_name(t.name);
    // The reader takes a library's name as a word of at most 127 characters: a name with blanks, or a
    // longer one, would not read back.
    if (c->mtllib.find_first_of(" \t\n\v\f\r") != std::string::npos)
        fail("%s: the material library's name \"%s\" would hold blanks, which no reader takes back: name the output without them", t.name.c_str(), c->mtllib.c_str());
    if (c->mtllib.size() > 127)
        fail("%s: the material library's name would be longer than the 127 characters a reader takes: give the output a shorter name", t.name.c_str());
    // Beside the output's name as given, so that reading the output by that name finds it.
    find_target(folder_of(t.name) + c->mtllib, true, &c->library);
    const _target& l = c->library;
    if (l.exists && c->source_known && same_file(l.st, c->source_st))
        fail("%s: not written: its material library would be %s, the model being converted; give another output name", t.name.c_str(), l.name.c_str());
    if (l.exists && t.exists && same_file(l.st, t.st))
        fail("%s: not written: its material library would be the output itself; give another output name", t.name.c_str());
    // Asked under the lock that files are put in place under, so that another convert's two renames
    // are seen both or neither.
    std::vector<int> held;
    output_lock({t.file, l.file}, &held);
    library_free(t, l.name, c->sources, c->library_text, c->force);
    output_unlock(&held);
}

// Standard output, a device, a FIFO: what the model lacks is said before it goes where it cannot be
// taken back.
static void write_elsewhere(_convert* c)
{
    const char* name = c->target.kind == TO_STDOUT ? "<stdout>" : c->target.name.c_str();
    judge(c->strict, c->empty, c->warnings + say_notices(c), name);
    int fd = output_through(&c->target);
    if (fd < 0)
        exit(1);
    write_through(c->model, fd, name, c->mode);
    if (!output_through_end(&c->target, fd))
        exit(1);
}

// The output and its library as files of their own, each whole or not at all.
static void write_files(_convert* c)
{
    const _target& t = c->target;
    const _target& l = c->library;
    // Both temporary files first: a folder that refuses them is said before any warning. With --strict,
    // what the model would lack is known before anything is written into them.
    _output obj, mtl;
    obj.fd = mtl.fd = obj.folder = mtl.folder = -1;
    if (!output_open(&obj, t.file, t.name))
        exit(1);
    if (c->with_library && !output_open(&mtl, l.file, l.name))
        exit(1);
    // Maps are named from a library's folder: one copied into another folder may no longer find them.
    bool moved = false;
    for (const _source_library& s : c->sources)
        moved = moved || !same_folder(s.path, l.name);
    if (c->with_library && moved)
        c->warnings += missing_maps(l.name, c->library_text);
    say_other_names(t);
    // The source's own library, rewritten with its own text, keeps that text under every name.
    std::string now;
    if (c->with_library && !(l.exists && source_library_of(c->sources, l.st) && slurp(l.file.c_str(), &now) && now == c->library_text))
        say_other_names(l);
    if (c->strict)
        judge(c->strict, c->empty, c->warnings + say_notices(c), t.name.c_str());

    capture_begin(t.name.c_str(), nullptr);
    int error = kroWriteOBJExact(c->model, obj.fd, c->mode, c->with_library ? c->mtllib.c_str() : nullptr);
    capture_end();
    if (error)
        fail("%s: %s", t.name.c_str(), strerror(error));
    if (!output_finish(&obj))
        exit(1);
    std::vector<_output*> outputs = {&obj};
    if (c->with_library)
    {
        if (!write_all(mtl.fd, c->library_text.data(), c->library_text.size()))
            fail("%s: %s", mtl.name.c_str(), strerror(errno));
        if (!output_finish(&mtl))
            exit(1);
        outputs.push_back(&mtl);
    }
    if (!c->strict)
        judge(c->strict, c->empty, c->warnings + say_notices(c), t.name.c_str());

    // One convert at a time puts files in place in a folder: the model and its library come from one
    // run. Whether the library may be replaced is asked again under the lock, for what changed meanwhile.
    output_let_go_end();
    std::vector<int> held;
    output_lock(c->with_library ? std::vector<std::string>{t.file, l.file} : std::vector<std::string>{t.file}, &held);
    if (c->with_library)
        library_free(t, l.name, c->sources, c->library_text, c->force);
    if (!output_commit(outputs))
        exit(1);
    output_unlock(&held);
}

int command_convert(const _cmdline* line)
{
    _convert c;
    read_line(line, &c);
    // What the output is, before anything is read: a folder or a socket is refused at once.
    find_target(line->files[1], false, &c.target);
    if (!input_open(&c.in, line->files[0]))
        exit(1);
    output_let_go(c.target, line->files[0]);
    read_source(&c);
    plan_library(&c);
    if (c.target.kind == REPLACED)
        write_files(&c);
    else
        write_elsewhere(&c);
    kroDelete(c.model);
    return 0;
}
