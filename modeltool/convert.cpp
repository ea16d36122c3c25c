// convert: a model through the library's operations into a file that reads back to the same bits, and
// its material library, carried over whole. It writes the output it is told to and that output's own
// library, nothing else, and says what the model written lacks of what the file said.
#include "modeltool/modeltool.h"
#include "modeltool/warnings.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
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
    if (model->materials && model->mtllib)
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
        {KRO_MATERIAL, model->materials && model->mtllib, "--mode material writes nothing: the model has no material library"},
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

// ---- Where it goes -------------------------------------------------------------------------------------

enum _kind
{
    TO_STDOUT, // the model alone, to standard output
    THROUGH,   // a device or a FIFO, written through as it is
    REPLACED,  // a file created or replaced whole
};

struct _target
{
    _kind kind;
    std::string name; // as given
    std::string file; // the file replaced: the name, or the file the link it is points to
    bool exists;
    struct stat st; // of file, when it exists
};

static bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor of this process that a name stands for ("/dev/stdout", "/dev/fd/3", "/proc/self/fd/3",
// or a link to one), or -1. Such a name is the process's own descriptor, which the tool has pointed
// elsewhere for its standard output: it is told by the name, not by what it leads to now.
static int descriptor_named(const std::string& name)
{
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/" + std::to_string(getpid()) + "/fd/"};
    std::string path = name;
    for (int links = 0; links < 40; links++)
    {
        for (const std::string& prefix : prefixes)
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                path.find_first_not_of("0123456789", prefix.size()) == std::string::npos && path.size() - prefix.size() < 9)
                return atoi(path.c_str() + prefix.size());
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return -1;
        std::string next(target, (size_t)n);
        path = next[0] == '/' ? next : folder_of(path) + next;
    }
    return -1;
}

// What the name is: a folder, a socket and a link to nothing are refused here, before anything is read.
// The output's library is only ever a file.
static void find_target(const std::string& name, bool library, _target* t)
{
    t->kind = REPLACED;
    t->name = name;
    t->file = name;
    t->exists = false;
    if (!library && name == "-")
    {
        t->kind = TO_STDOUT;
        return;
    }
    struct stat link;
    t->exists = stat(name.c_str(), &t->st) == 0;
    // A descriptor by the system's name for it is written through, as "-" is, and nothing is written
    // beside a name in the system's folders. Standard output is the one the tool was started with.
    int fd = library ? -1 : descriptor_named(name);
    if (fd >= 0)
    {
        t->kind = fd == 1 ? TO_STDOUT : THROUGH;
        return;
    }
    if (!t->exists)
    {
        if (errno == ENOENT && lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            fail("%s: a symbolic link to a file that does not exist: not written through it", name.c_str());
        // Anything else the folder says when the file is made.
        return;
    }
    if (S_ISDIR(t->st.st_mode))
        fail("%s: %s", name.c_str(), strerror(EISDIR));
    if (S_ISSOCK(t->st.st_mode))
    {
        // The system's own reason, as an open for writing gives it.
        int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        fail("%s: %s", name.c_str(), strerror(fd < 0 ? errno : ENXIO));
    }
    if (!S_ISREG(t->st.st_mode))
    {
        if (library)
            fail("%s: not a regular file: the material library is not written through it (give the output another name)", name.c_str());
        t->kind = THROUGH;
        return;
    }
    // A link is kept, and the file it points to replaced: the new file goes into that file's folder.
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
        char real[PATH_MAX];
        if (!realpath(name.c_str(), real))
            fail("%s: %s", name.c_str(), strerror(errno));
        t->file = real;
    }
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

// The library at library may be replaced: it is not there, it is the source's own (rewritten with the
// same text), or the existing output names it. Otherwise the convert is refused, with the way on.
static void library_free(const _target& output, const std::string& library, const struct stat* source_library, bool force)
{
    struct stat st;
    if (force || stat(library.c_str(), &st) != 0)
        return;
    if (source_library && same_file(st, *source_library))
        return;
    // The output as it is now: another convert may have made it since it was first looked at.
    if (output.kind == REPLACED && names_library(output.name, st))
        return;
    fail("%s: not replaced: %s does not name it as its library (it may be another model's); give --force to replace it, or another output name",
         library.c_str(), output.name.c_str());
}

// ---- What did not survive --------------------------------------------------------------------------------

// What the model lacks of what the file said, in check's words: the one place that says it, until the
// library reads all of a file. Returns how many warnings it found.
static size_t lost_report(const _input* in, const _KROmodel* model, std::string* report)
{
    size_t size = 0;
    const char* text = input_map(in, &size);
    if (!text)
    {
        *report += std::string(in->name) + ":1: warning: can't read the file again to say what the model lacks: " + strerror(errno) + "\n";
        return 1;
    }
    size_t found = warn_lost(in->name, text, size, model, size > 0, report);
    release_text(text, size);
    return found;
}

// The report made on a thread of its own while the operations run and the output is written: it reads
// only what neither of them changes.
struct _lost
{
    const _input* in;
    const _KROmodel* model;
    std::string report;
    size_t found;
    pthread_t thread;
    bool running;
};

static void* lost_run(void* arg)
{
    _lost* lost = (_lost*)arg;
    lost->found = lost_report(lost->in, lost->model, &lost->report);
    return nullptr;
}

static void lost_start(_lost* lost, const _input* in, const _KROmodel* model)
{
    lost->in = in;
    lost->model = model;
    lost->found = 0;
    lost->running = pthread_create(&lost->thread, nullptr, lost_run, lost) == 0;
    if (!lost->running)
        lost_run(lost);
}

// Prints the report; how many warnings it holds.
static size_t lost_finish(_lost* lost)
{
    if (lost->running)
        pthread_join(lost->thread, nullptr);
    lost->running = false;
    fputs(lost->report.c_str(), stderr);
    fflush(stderr);
    return lost->found;
}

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

// A file with other names keeps its old text under them: the new one is a new file.
static void say_other_names(const _target& t)
{
    if (!t.exists || t.kind != REPLACED || t.st.st_nlink < 2)
        return;
    unsigned long others = (unsigned long)t.st.st_nlink - 1;
    note("%s: its %lu other %s (hard %s) %s the old text", t.name.c_str(), others, others == 1 ? "name" : "names",
         others == 1 ? "link" : "links", others == 1 ? "keeps" : "keep");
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

int command_convert(const _line* line)
{
    // The operations in the order given, the mode, the files.
    std::vector<_step> steps;
    bool mode_given = false;
    GLuint mode = KRO_NONE;
    for (const _given& g : line->options)
    {
        if (strcmp(g.option->name, "--mode") == 0)
        {
            mode = mode_arg("convert", g.value);
            mode_given = true;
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
                steps.push_back(step);
            }
    }
    const std::vector<const char*>& files = line->files;
    if (files.empty())
        usage_error("convert", "convert: no input file and no output file given");
    if (files.size() == 1)
        usage_error("convert", "convert: no output file given after the input \"%s\"", files[0]);
    if (files.size() > 2)
        usage_error("convert", "convert: one input and one output file, and \"%s\" is one too many", files[2]);
    bool strict = given(line, "--strict");
    bool force = given(line, "--force");

    // What the output is, before anything is read: a folder or a socket is refused at once.
    _target target;
    find_target(files[1], false, &target);
    _input in;
    if (!input_open(&in, files[0]))
        exit(1);

    // Everything is read before anything is written: the model, then its library's text. What the model
    // lacks is found beside the operations and the writing.
    _KROmodel* model = input_read(&in);
    _lost lost;
    lost_start(&lost, &in, model);
    capture_begin(in.name, nullptr);
    for (const _step& step : steps)
        apply(model, step);
    capture_end();
    // Modes that write nothing, and warnings of what the model written lacks: --strict refuses both.
    int empty = 0;
    size_t warnings = 0;
    if (mode_given)
        empty = empty_modes(&in, model, &mode);
    else
        mode = held_mode(model);
    if (target.kind != REPLACED && (mode & KRO_MATERIAL))
    {
        const char* what = "standard output";
        if (target.kind == THROUGH)
            what = !target.exists ? "a descriptor" : S_ISFIFO(target.st.st_mode)                            ? "a FIFO"
                                                 : S_ISCHR(target.st.st_mode) || S_ISBLK(target.st.st_mode) ? "a device"
                                                                                                            : "a descriptor";
        note("%s: materials not written: %s holds the model alone", target.kind == TO_STDOUT ? "<stdout>" : target.name.c_str(), what);
        mode &= ~KRO_MATERIAL;
    }

    // The source's own library is never an output, nor is the source the output's library.
    std::string source_library;
    struct stat source_st, source_library_st;
    bool source_known = in.copy < 0 && stat(in.arg, &source_st) == 0;
    bool source_library_known = false;
    if (model->mtllib)
    {
        source_library = folder_of(model->path) + model->mtllib;
        source_library_known = stat(source_library.c_str(), &source_library_st) == 0;
    }
    if (target.exists && target.kind == REPLACED && source_library_known && same_file(target.st, source_library_st))
        fail("%s: not replaced: it is the material library of %s; give another output name", target.name.c_str(), in.name);

    bool with_library = (mode & KRO_MATERIAL) && model->materials && model->mtllib;
    std::string library, library_text;
    _target library_target;
    if (with_library)
    {
        if (!slurp(source_library.c_str(), &library_text))
            fail("%s: %s", source_library.c_str(), strerror(errno));
        library = library_name(target.name);
        // The reader takes a library's name as a word of at most 127 characters: a name with blanks, or
        // a longer one, would not read back.
        if (library.find_first_of(" \t\n\v\f\r") != std::string::npos)
            fail("%s: the material library's name \"%s\" would hold blanks, which no reader takes back: name the output without them", target.name.c_str(), library.c_str());
        if (library.size() > 127)
            fail("%s: the material library's name would be longer than the 127 characters a reader takes: give the output a shorter name", target.name.c_str());
        // Beside the output's name as given, so that reading the output by that name finds it.
        find_target(folder_of(target.name) + library, true, &library_target);
        if (library_target.exists && source_known && same_file(library_target.st, source_st))
            fail("%s: not written: its material library would be %s, the model being converted; give another output name", target.name.c_str(), library_target.name.c_str());
        if (library_target.exists && target.exists && same_file(library_target.st, target.st))
            fail("%s: not written: its material library would be the output itself; give another output name", target.name.c_str());
        // Asked under the lock that the files are put in place under, so that another convert's two
        // renames are seen both or neither.
        std::vector<int> held;
        output_lock({target.file, library_target.file}, &held);
        library_free(target, library_target.name, source_library_known ? &source_library_st : nullptr, force);
        output_unlock(&held);
    }
    bool maps = with_library && !same_folder(source_library, library_target.name);
    const char* shown = target.kind == TO_STDOUT ? "<stdout>" : target.name.c_str();

    if (target.kind != REPLACED)
    {
        // What the model lacks is said before it goes where it cannot be taken back.
        judge(strict, empty, warnings + lost_finish(&lost), shown);
        if (target.kind == TO_STDOUT)
        {
            fflush(out);
            if (out_fd() < 0)
                fail("<stdout>: %s", strerror(EBADF));
            write_through(model, out_fd(), "<stdout>", mode);
        }
        else
        {
            // As a copy onto a device or a FIFO is written: opened as it is, and a reader that leaves is
            // a write error, not the end of the tool.
            signal(SIGPIPE, SIG_IGN);
            int fd = open(target.name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                fail("%s: %s", target.name.c_str(), strerror(errno));
            write_through(model, fd, target.name.c_str(), mode);
            if (close(fd) != 0)
                fail("%s: %s", target.name.c_str(), strerror(errno));
        }
        kroDelete(model);
        return 0;
    }

    // Both temporary files first: a folder that refuses them is said before any warning. With --strict,
    // what the model would lack is known before anything is written into them.
    _output obj, mtl;
    obj.fd = mtl.fd = obj.folder = mtl.folder = -1;
    if (!output_open(&obj, target.file, target.name))
        exit(1);
    if (with_library && !output_open(&mtl, library_target.file, library_target.name))
        exit(1);
    if (maps)
        warnings += missing_maps(library_target.name, library_text);
    say_other_names(target);
    // The source's own library, rewritten with its own text, keeps that text under every name.
    if (with_library && !(source_library_known && same_file(library_target.st, source_library_st)))
        say_other_names(library_target);
    if (strict)
        judge(strict, empty, warnings + lost_finish(&lost), shown);

    capture_begin(target.name.c_str(), nullptr);
    int error = kroWriteOBJExact(model, obj.fd, mode, with_library ? library.c_str() : nullptr);
    capture_end();
    if (error)
        fail("%s: %s", target.name.c_str(), strerror(error));
    if (!output_finish(&obj))
        exit(1);
    std::vector<_output*> outputs = {&obj};
    if (with_library)
    {
        if (!write_all(mtl.fd, library_text.data(), library_text.size()))
            fail("%s: %s", mtl.name.c_str(), strerror(errno));
        if (!output_finish(&mtl))
            exit(1);
        outputs.push_back(&mtl);
    }
    if (!strict)
        judge(strict, empty, warnings + lost_finish(&lost), shown);

    // One convert at a time puts files in place in a folder: the model and its library come from one
    // run. Whether the library may be replaced is asked again under the lock, for what changed meanwhile.
    std::vector<int> held;
    output_lock(with_library ? std::vector<std::string>{target.file, library_target.file} : std::vector<std::string>{target.file}, &held);
    if (with_library)
        library_free(target, library_target.name, source_library_known ? &source_library_st : nullptr, force);
    if (!output_commit(outputs))
        exit(1);
    output_unlock(&held);
    kroDelete(model);
    return 0;
}
