// render: a picture of a model, drawn with kroDraw into an offscreen framebuffer and written as PNG; a
// contact sheet of several models; and the thumbnails that a file manager asks for.
#include "modeltool/render.h"

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

#include "frame/presets.h"

// ---- The picture --------------------------------------------------------------------------------------
// A three-quarter view from above and in front, on a cool mid grey that neither a light nor a dark
// material disappears into.
const _picture default_picture = {512, 512, 35.0, 25.0, -1, SHADING_SMOOTH, {0.62f, 0.66f, 0.71f, 1.0f}};

// The vertical field of view, and how much of the picture's height or width the model may fill: it
// keeps a margin of 5 % on each side.
static const double field_of_view = 30.0;
static const double fill = 0.9;

bool picture_prepare(_KROmodel* model)
{
    if (!model->vertices || model->trianglecount == 0)
        return false;
    kroPrepare(model);
    return true;
}

bool picture_alpha(const _picture* picture)
{
    return picture->background[3] < 1.0f;
}

// The turn that brings the view's side of the model to face +z, where the camera is: the azimuth about
// the vertical axis, then the elevation about the horizontal one. Row-major 3 x 3.
static void view_turn(double azimuth, double elevation, double* m)
{
    const double to_radians = M_PI / 180.0;
    double ca = cos(-azimuth * to_radians), sa = sin(-azimuth * to_radians);
    double ce = cos(elevation * to_radians), se = sin(elevation * to_radians);
    // Rx(elevation) * Ry(-azimuth)
    const double turn[9] = {ca, 0.0, sa, se * sa, ce, -se * ca, -ce * sa, se, ce * ca};
    memcpy(m, turn, sizeof turn);
}

// Where the camera stands for the model to fill the picture: on the +z side of the turned model at
// (x, y, distance), looking along -z, with the near and far planes around the model.
struct _camera
{
    double x, y, distance;
    double near, far;
};

static _camera frame_model(_KROmodel* model, const double* m, double aspect)
{
    // Only the corners of triangles count: a vertex that no face uses is not in the picture.
    std::vector<unsigned char> used((size_t)model->vertexcount + 1, 0);
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (int k = 0; k < 3; k++)
        {
            GLuint v = model->triangles[t].vertexidx[k];
            if (v >= 1 && v <= model->vertexcount)
                used[v] = 1;
        }

    // First the box of the turned corners across the view, whose middle the camera faces.
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (GLuint v = 1; v <= model->vertexcount; v++)
    {
        const GLfloat* p = &model->vertices[3 * (size_t)v];
        if (!used[v] || !isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2]))
            continue;
        for (int a = 0; a < 3; a++)
        {
            double q = m[3 * a] * p[0] + m[3 * a + 1] * p[1] + m[3 * a + 2] * p[2];
            low[a] = fmin(low[a], q);
            high[a] = fmax(high[a], q);
        }
    }
    _camera camera = {0.0, 0.0, 0.0, 0.0, 0.0};
    if (!(low[0] <= high[0]))
    {
        // Nothing finite to frame: the unit cube's place.
        low[0] = low[1] = low[2] = -1.0;
        high[0] = high[1] = high[2] = 1.0;
    }
    camera.x = (low[0] + high[0]) / 2.0;
    camera.y = (low[1] + high[1]) / 2.0;

    // Then the least distance at which every corner lies within the filled part of the picture: a
    // corner at depth z and offset (dx, dy) needs distance - z >= dx / tan(horizontal half-angle), and
    // likewise dy. A model with no extent across the view still gets a little room around it.
    double ty = tan(field_of_view / 2.0 * M_PI / 180.0) * fill, tx = ty * aspect;
    double distance = high[2] + 0.05;
    for (GLuint v = 1; v <= model->vertexcount; v++)
    {
        const GLfloat* p = &model->vertices[3 * (size_t)v];
        if (!used[v] || !isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2]))
            continue;
        double q[3];
        for (int a = 0; a < 3; a++)
            q[a] = m[3 * a] * p[0] + m[3 * a + 1] * p[1] + m[3 * a + 2] * p[2];
        double need = q[2] + fmax(fabs(q[0] - camera.x) / tx, fabs(q[1] - camera.y) / ty);
        distance = fmax(distance, need);
    }
    camera.distance = distance;
    camera.near = (distance - high[2]) * 0.5;
    camera.far = (distance - low[2]) * 1.1 + 0.1;
    return camera;
}

// The light and light model that the light-and-material tutor starts with, the light placed as the tutor
// places it: relative to the model's middle and the camera's direction, so that it comes from above, on
// the left and in front whatever side of the model is in view.
static void start_lighting(bool two_sided)
{
    glLightfv(GL_LIGHT0, GL_POSITION, start_light.position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, start_light.ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, start_light.diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, start_light.specular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, start_light.model_ambient);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, start_light.local_viewer);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, two_sided ? 1.0f : start_light.two_side);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

// One material for the whole model: a preset, or the library's default for a model without materials.
static void one_material(const GLfloat* ambient, const GLfloat* diffuse, const GLfloat* specular, GLfloat shininess)
{
    // The tutor never blends, so a preset's alpha below 1 shows nowhere there; here it would reach the
    // picture's alpha, which tells only where the model covers the background.
    const GLfloat opaque[4] = {diffuse[0], diffuse[1], diffuse[2], 1.0f};
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, opaque);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void picture_draw(_KROmodel* model, const _picture* picture)
{
    // The background, premultiplied: the samples then resolve to premultiplied colour, which
    // picture_read turns back.
    const float* b = picture->background;
    glClearColor(b[0] * b[3], b[1] * b[3], b[2] * b[3], b[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!model)
        return;

    double m[9];
    view_turn(picture->azimuth, picture->elevation, m);
    double aspect = (double)picture->width / (double)picture->height;
    _camera camera = frame_model(model, m, aspect);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double top = camera.near * tan(field_of_view / 2.0 * M_PI / 180.0);
    glFrustum(-top * aspect, top * aspect, -top, top, camera.near, camera.far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-camera.x, -camera.y, -camera.distance);
    start_lighting(picture->shading == SHADING_WIRE);
    const GLdouble turn[16] = {m[0], m[3], m[6], 0.0, m[1], m[4], m[7], 0.0, m[2], m[5], m[8], 0.0, 0.0, 0.0, 0.0, 1.0};
    glMultMatrixd(turn);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    glShadeModel(picture->shading == SHADING_FLAT ? GL_FLAT : GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, picture->shading == SHADING_WIRE ? GL_LINE : GL_FILL);

    GLuint mode = picture->shading == SHADING_FLAT ? KRO_FLAT : KRO_SMOOTH;
    if (picture->material >= 0)
    {
        const float* p = material_presets[picture->material].values;
        one_material(p, p + 4, p + 8, p[12]);
    }
    else if (model->materials)
        mode |= KRO_MATERIAL;
    else
        one_material(kroDefaultMaterial.ambient, kroDefaultMaterial.diffuse, kroDefaultMaterial.specular, kroDefaultMaterial.shininess);
    // Colours the vertices carry are the model's own too, where a full reading kept them.
    if (picture->material < 0 && model->full && model->full->colors)
        mode |= KRO_VERTEXCOLOR;
    kroDraw(model, mode);
}

void picture_read(const _picture* picture, unsigned char* pixels, int row_length)
{
    offscreen_read(pixels, row_length);
    if (!picture_alpha(picture))
        return;
    for (int y = 0; y < picture->height; y++)
    {
        unsigned char* p = pixels + (size_t)y * (size_t)row_length * 4;
        for (int x = 0; x < picture->width; x++, p += 4)
        {
            unsigned a = p[3];
            if (a == 255)
                continue;
            for (int c = 0; c < 3; c++)
            {
                unsigned straight = a == 0 ? 0 : ((unsigned)p[c] * 255 + a / 2) / a;
                p[c] = (unsigned char)(straight > 255 ? 255 : straight);
            }
        }
    }
}

// ---- The command line ---------------------------------------------------------------------------------
struct _render
{
    _picture picture;
    bool size_given;
    int thumbnail; // its size, or 0
    const char* sheet;
    std::vector<const char*> files;
};

// The largest picture, and contact sheet, made whatever the implementation would allow.
static const int most_pixels = 16384;
// A file larger than this gets no thumbnail.
static const long long thumbnail_bytes = 256LL << 20;
// How long a thumbnail may take, in seconds.
static const unsigned thumbnail_seconds = 10;

// A whole decimal number from 1 to most_pixels at text, stepping past it; 0 when there is none.
static int side_at(const char** text)
{
    const char* p = *text;
    long value = 0;
    while (*p >= '0' && *p <= '9' && value <= most_pixels)
        value = value * 10 + (*p++ - '0');
    if (p == *text || value < 1 || value > most_pixels)
        return 0;
    *text = p;
    return (int)value;
}

static void size_arg(const char* text, _picture* picture)
{
    const char* p = text;
    int width = side_at(&p);
    int height = width && (*p == 'x' || *p == 'X') ? (++p, side_at(&p)) : 0;
    if (!width || !height || *p != '\0')
        usage_error("render", "--size needs WIDTHxHEIGHT, each from 1 to %d, not \"%s\"", most_pixels, text);
    picture->width = width;
    picture->height = height;
}

static int thumbnail_arg(const char* text)
{
    const char* p = text;
    int side = side_at(&p);
    if (!side || *p != '\0')
        usage_error("render", "--thumbnail needs a size from 1 to %d, not \"%s\"", most_pixels, text);
    return side;
}

static void view_arg(const char* text, _picture* picture)
{
    char* end = nullptr;
    errno = 0;
    double azimuth = strtod(text, &end);
    bool ok = end != text && *end == ',' && errno != ERANGE && isfinite(azimuth);
    const char* second = end + 1;
    double elevation = ok ? strtod(second, &end) : 0.0;
    ok = ok && end != second && *end == '\0' && errno != ERANGE && isfinite(elevation);
    if (!ok || elevation < -90.0 || elevation > 90.0)
        usage_error("render", "--view needs AZIMUTH,ELEVATION in degrees, the elevation from -90 to 90, not \"%s\"", text);
    picture->azimuth = azimuth;
    picture->elevation = elevation;
}

static int material_arg(const char* text)
{
    // Menu names, which a shell user may type in any case: "polished_gold" is Polished_Gold.
    for (int i = 0; i < material_preset_count; i++)
        if (strcasecmp(text, material_presets[i].name) == 0)
            return i;
    std::string names;
    for (int i = 0; i < material_preset_count; i++)
        names += std::string(i ? ", " : "") + material_presets[i].name;
    usage_error("render", "--material: no preset \"%s\" (%s)", text, names.c_str());
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static void background_arg(const char* text, float* colour)
{
    static const struct
    {
        const char* name;
        float rgba[4];
    } names[] = {
        {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
        {"grey", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"transparent", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& n : names)
        if (strcasecmp(text, n.name) == 0)
        {
            memcpy(colour, n.rgba, sizeof n.rgba);
            return;
        }
    // #RRGGBB or #RRGGBBAA.
    size_t n = strlen(text);
    bool ok = text[0] == '#' && (n == 7 || n == 9);
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; ok && i < (n - 1) / 2; i++)
    {
        int high = hex_digit(text[1 + 2 * i]), low = hex_digit(text[2 + 2 * i]);
        ok = high >= 0 && low >= 0;
        rgba[i] = (float)(high * 16 + low) / 255.0f;
    }
    if (!ok)
        usage_error("render", "--background needs #RRGGBB, #RRGGBBAA, white, black, grey or transparent, not \"%s\"", text);
    memcpy(colour, rgba, sizeof rgba);
}

// The options in the order given, a later one of a kind over an earlier one.
static void parse(const _cmdline* line, _render* run)
{
    run->picture = default_picture;
    run->size_given = false;
    run->thumbnail = 0;
    run->sheet = nullptr;
    run->files = line->files;
    bool background_given = false;
    for (const _given& g : line->options)
    {
        const char* option = g.option->name;
        const char* value = g.value;
        if (strcmp(option, "--size") == 0)
        {
            size_arg(value, &run->picture);
            run->size_given = true;
        }
        else if (strcmp(option, "--view") == 0)
            view_arg(value, &run->picture);
        else if (strcmp(option, "--material") == 0)
            run->picture.material = material_arg(value);
        else if (strcmp(option, "--shading") == 0)
        {
            if (strcmp(value, "smooth") == 0)
                run->picture.shading = SHADING_SMOOTH;
            else if (strcmp(value, "flat") == 0)
                run->picture.shading = SHADING_FLAT;
            else if (strcmp(value, "wire") == 0)
                run->picture.shading = SHADING_WIRE;
            else
                usage_error("render", "--shading needs flat, smooth or wire, not \"%s\"", value);
        }
        else if (strcmp(option, "--background") == 0)
        {
            background_arg(value, run->picture.background);
            background_given = true;
        }
        else if (strcmp(option, "--thumbnail") == 0)
            run->thumbnail = thumbnail_arg(value);
        else if (strcmp(option, "--sheet") == 0)
            run->sheet = value;
    }

    if (run->thumbnail)
    {
        if (run->size_given)
            usage_error("render", "--thumbnail gives the size: leave out --size");
        if (run->sheet)
            usage_error("render", "--thumbnail makes one picture, not a --sheet");
        run->picture.width = run->picture.height = run->thumbnail;
        if (!background_given)
            run->picture.background[3] = 0.0f;
    }
    if (run->sheet)
    {
        if (run->files.empty())
            usage_error("render", "render --sheet needs one or more models");
    }
    else if (run->files.size() != 2)
        usage_error("render", "render needs a model and an output file, not %zu file names", run->files.size());
    if (run->thumbnail && (strcmp(run->files[0], "-") == 0 || strcmp(run->files[1], "-") == 0))
        usage_error("render", "--thumbnail reads and writes named files, not standard input or output");
}

// ---- Thumbnails ---------------------------------------------------------------------------------------
static void too_long(int)
{
    static const char message[] = "kro: no thumbnail within 10 seconds: given up\n";
    ssize_t said = write(2, message, sizeof message - 1);
    (void)said;
    // The tool's own stop removes a half-written output and ends the run by this signal; where no output
    // is open yet, the run ends here.
    signal(SIGALRM, SIG_DFL);
    raise(SIGTERM);
    _exit(1);
}

// A file manager asks for thumbnails of whatever files it shows: one too large for a quick look is
// refused at once, and any run that still takes too long ends itself.
static void thumbnail_guard(const char* model)
{
    signal(SIGALRM, too_long);
    alarm(thumbnail_seconds);
    struct stat st;
    if (stat(model, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > thumbnail_bytes)
        fail("%s: %lld bytes, more than the %lld MiB a thumbnail is made of", model, (long long)st.st_size, thumbnail_bytes >> 20);
}

// ---- Reading and writing ------------------------------------------------------------------------------
// The one place the command reads a model, with the full reading, so that each face is drawn in its own
// material and a model whose library is missing is drawn in the default one. A file it refuses ends the
// run here with its reason and status 1, before anything is written; what it did not keep is said,
// but to a file manager asking for a thumbnail, which shows no messages.
static _KROmodel* render_read(const _input* in, bool quiet)
{
    _KROmodel* model = input_read_full(in);
    std::string notices;
    input_notices(in, model, &notices);
    if (!quiet)
    {
        fputs(notices.c_str(), stderr);
        fflush(stderr);
    }
    return model;
}

// As convert writes its output: standard output, a device or a FIFO written through, any other file
// replaced whole under its folder's lock, or not at all.
static void write_picture(const _target* target, const unsigned char* pixels, int width, int height, bool alpha)
{
    if (target->kind != REPLACED)
    {
        const char* name = target->kind == TO_STDOUT ? "<stdout>" : target->name.c_str();
        int fd = output_through(target);
        if (fd < 0)
            exit(1);
        int error = png_write(fd, pixels, width, height, alpha);
        if (error)
            fail("%s: %s", name, strerror(error));
        if (!output_through_end(target, fd))
            exit(1);
        return;
    }
    _output file;
    file.fd = file.folder = -1;
    if (!output_open(&file, target->file, target->name))
        exit(1);
    int error = png_write(file.fd, pixels, width, height, alpha);
    if (error)
        fail("%s: %s", target->name.c_str(), strerror(error));
    if (!output_finish(&file))
        exit(1);
    say_other_names(*target);
    // Once the picture is whole it goes in place, however long that took.
    alarm(0);
    std::vector<int> held;
    output_lock({target->file}, &held);
    if (!output_commit({&file}))
        exit(1);
    output_unlock(&held);
}

// ---- The command --------------------------------------------------------------------------------------
int command_render(const _cmdline* line)
{
    _render run;
    parse(line, &run);
    if (run.thumbnail)
        thumbnail_guard(run.files[0]);

    // A sheet has a cell per model, in rows of as many columns as make it about square.
    std::vector<const char*> models = run.files;
    const char* target = run.sheet;
    if (!run.sheet)
    {
        models.resize(1);
        target = run.files[1];
    }
    int columns = 1;
    while (columns * columns < (int)models.size())
        columns++;
    int rows = ((int)models.size() + columns - 1) / columns;
    const _picture& picture = run.picture;
    long long sheet_width = (long long)columns * picture.width, sheet_height = (long long)rows * picture.height;
    if (sheet_width > most_pixels || sheet_height > most_pixels)
        fail("%s: a sheet of %d x %d cells of %d x %d is %lld x %lld, more than %d x %d: give a smaller --size", target, columns, rows,
             picture.width, picture.height, sheet_width, sheet_height, most_pixels, most_pixels);
    // What the output is, before anything is read or drawn: a folder or a socket is refused at once.
    _target output;
    find_target(target, false, &output);

    if (!offscreen_start())
        exit(1);
    int limit = offscreen_limit();
    if (picture.width > limit || picture.height > limit)
        fail("%d x %d is larger than this OpenGL implementation draws (at most %d x %d)", picture.width, picture.height, limit, limit);
    size_t bytes = (size_t)sheet_width * (size_t)sheet_height * 4;
    unsigned char* pixels = (unsigned char*)malloc(bytes);
    if (!pixels)
        fail("%s: %lld x %lld pixels: %s", target, sheet_width, sheet_height, strerror(ENOMEM));
    if (!offscreen_frame(picture.width, picture.height))
        exit(1);

    // Each model is read, drawn into its cell and released before the next is read; a cell past the
    // last model shows the background.
    for (int cell = 0; cell < columns * rows; cell++)
    {
        _KROmodel* model = nullptr;
        if (cell < (int)models.size())
        {
            _input in;
            if (!input_open(&in, models[cell]))
                exit(1);
            model = render_read(&in, run.thumbnail > 0);
            if (!picture_prepare(model))
            {
                note("%s: no faces to draw", in.name);
                kroDelete(model);
                model = nullptr;
            }
        }
        picture_draw(model, &picture);
        // Cells from the top left; OpenGL's rows, and so the buffer's, from the bottom.
        int column = cell % columns, row = rows - 1 - cell / columns;
        size_t at = ((size_t)row * (size_t)picture.height * (size_t)sheet_width + (size_t)column * (size_t)picture.width) * 4;
        picture_read(&picture, pixels + at, (int)sheet_width);
        if (model)
            kroDelete(model);
    }
    offscreen_end();

    write_picture(&output, pixels, (int)sheet_width, (int)sheet_height, picture_alpha(&picture));
    free(pixels);
    return 0;
}
