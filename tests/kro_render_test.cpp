// kro render, run as its own process with no display ($DISPLAY and $WAYLAND_DISPLAY removed from its
// environment): the pictures it writes, read back with libpng and measured, its refusals, and the
// file manager's thumbnailer entry with the command it names.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/testutil.h"

#ifndef KRO_TOOL
#error "KRO_TOOL must name the kro program"
#endif
#ifndef KRO_DATA
#error "KRO_DATA must name the sample models' folder"
#endif
#ifndef KRO_THUMBNAILER
#error "KRO_THUMBNAILER must name the thumbnailer entry's template"
#endif

namespace
{
struct Outcome
{
    int status; // the exit status, or -signal
    std::string out;
    std::string err;
    double seconds;
};

// Runs `argv[0] args...` in dir with no display in its environment; argv[0] is the tool unless given.
Outcome run(const std::string& dir, const std::vector<std::string>& args, const std::string& program = KRO_TOOL)
{
    std::string streams = testdir();
    std::string out = streams + "/out", err = streams + "/err";
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd0 = open("/dev/null", O_RDONLY);
        int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd0 < 0 || fd1 < 0 || fd2 < 0 || dup2(fd0, 0) < 0 || dup2(fd1, 1) < 0 || dup2(fd2, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv = {(char*)program.c_str()};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw), readfile(out), readfile(err), seconds};
}

// A PNG file read back: its size, whether it has an alpha channel, and its pixels as RGBA, top row first.
struct Picture
{
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const
    {
        return &rgba[4 * ((size_t)y * (size_t)width + (size_t)x)];
    }
};

bool read_png(const std::string& path, Picture* picture)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    picture->alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    picture->width = (int)image.width;
    picture->height = (int)image.height;
    picture->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

Picture picture_of(const std::string& path)
{
    Picture picture;
    EXPECT_TRUE(read_png(path, &picture)) << path << " is no PNG file";
    return picture;
}

// Renders with the options and reads the picture back; the run must succeed and print nothing.
Picture render(const std::string& dir, const std::string& model, std::vector<std::string> options)
{
    std::vector<std::string> args = {"render", model, "out.png"};
    args.insert(args.end(), options.begin(), options.end());
    Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    return picture_of(dir + "/out.png");
}

bool is_background(const unsigned char* p, const unsigned char* background)
{
    return abs(p[0] - background[0]) + abs(p[1] - background[1]) + abs(p[2] - background[2]) < 24;
}

// The box of the pixels that are not the background, as (left, top, right, bottom) inclusive, and how
// many of them there are.
struct Cover
{
    int left, top, right, bottom;
    long count;
};

Cover cover(const Picture& p, const unsigned char* background)
{
    Cover c = {p.width, p.height, -1, -1, 0};
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (!is_background(p.at(x, y), background))
            {
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
                c.count++;
            }
    return c;
}

// The mean of r + g + b over the pixels that are not the background.
double brightness(const Picture& p, const unsigned char* background)
{
    double sum = 0;
    long n = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (!is_background(p.at(x, y), background))
            {
                sum += p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2];
                n++;
            }
    return n ? sum / (double)n : 0;
}

const unsigned char black[3] = {0, 0, 0};

// A cube from (0, 0, 0) to (2, 2, 2), each side its own group and material: the front (+z) red, the back
// blue, the right (+x) green, the rest grey; counter-clockwise seen from outside.
const char* sided_cube_obj = "mtllib sided.mtl\n"
                             "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
                             "g front\nusemtl red\nf 5 6 7 8\n"
                             "g back\nusemtl blue\nf 2 1 4 3\n"
                             "g right\nusemtl green\nf 6 2 3 7\n"
                             "g rest\nusemtl grey\nf 1 5 8 4\nf 8 7 3 4\nf 1 2 6 5\n";
const char* sided_cube_mtl = "newmtl red\nKa 0.2 0 0\nKd 1 0 0\nKs 0 0 0\n"
                             "newmtl blue\nKa 0 0 0.2\nKd 0 0 1\nKs 0 0 0\n"
                             "newmtl green\nKa 0 0.2 0\nKd 0 1 0\nKs 0 0 0\n"
                             "newmtl grey\nKa 0.2 0.2 0.2\nKd 0.5 0.5 0.5\nKs 0 0 0\n";

// The same cube in one material of the given diffuse grey, and no specular highlight.
std::string grey_cube(const std::string& dir, const std::string& name, double diffuse)
{
    std::string obj = sided_cube_obj;
    obj.replace(obj.find("sided.mtl"), 9, name + ".mtl");
    for (const char* m : {"red", "blue", "green"})
        obj.replace(obj.find(std::string("usemtl ") + m), 7 + strlen(m), "usemtl grey");
    char mtl[128];
    snprintf(mtl, sizeof mtl, "newmtl grey\nKa 0.1 0.1 0.1\nKd %g %g %g\nKs 0 0 0\n", diffuse, diffuse, diffuse);
    testfile(dir, name + ".mtl", mtl);
    return testfile(dir, name + ".obj", obj);
}

// A sphere of radius 1 in slices round the vertical axis and stacks from pole to pole, as quads (with
// triangles at the poles), no library.
std::string sphere_obj(int slices, int stacks)
{
    std::string text;
    char line[96];
    text += "v 0 1 0\n";
    for (int i = 1; i < stacks; i++)
        for (int j = 0; j < slices; j++)
        {
            double theta = M_PI * i / stacks, phi = 2 * M_PI * j / slices;
            snprintf(line, sizeof line, "v %.7f %.7f %.7f\n", sin(theta) * cos(phi), cos(theta), -sin(theta) * sin(phi));
            text += line;
        }
    text += "v 0 -1 0\n";
    int south = 2 + (stacks - 1) * slices;
    auto ring = [&](int i, int j)
    { return 2 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; j++)
    {
        snprintf(line, sizeof line, "f 1 %d %d\n", ring(1, j), ring(1, j + 1));
        text += line;
        snprintf(line, sizeof line, "f %d %d %d\n", south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
        text += line;
    }
    for (int i = 1; i < stacks - 1; i++)
        for (int j = 0; j < slices; j++)
        {
            snprintf(line, sizeof line, "f %d %d %d %d\n", ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
            text += line;
        }
    return text;
}

// The pixels whose 3 x 3 neighbourhood is all one colour and not the background, and their colours:
// what is left of a picture once the edges, where shading blends, are taken out.
struct Inner
{
    long pixels, model; // inner pixels, and all pixels that are not the background
    std::set<unsigned> colours;
};

Inner inner(const Picture& p, const unsigned char* background)
{
    Inner in = {0, 0, {}};
    for (int y = 1; y + 1 < p.height; y++)
        for (int x = 1; x + 1 < p.width; x++)
        {
            const unsigned char* c = p.at(x, y);
            if (is_background(c, background))
                continue;
            in.model++;
            bool same = true;
            for (int dy = -1; dy <= 1 && same; dy++)
                for (int dx = -1; dx <= 1 && same; dx++)
                    same = memcmp(p.at(x + dx, y + dy), c, 3) == 0;
            if (same)
            {
                in.pixels++;
                in.colours.insert((unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2]);
            }
        }
    return in;
}

// The names in dir, sorted: what "nothing written" is compared by.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (d)
    {
        dirent* e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// ---- The picture ----------------------------------------------------------------------------------------

TEST(KroRender, CubeSeenFaceOnCoversTheSquareItsFrontProjectsTo)
{
    // Face on, only the front face shows, and the framing puts its edges at the filled part's edges: 5 %
    // of the narrower side in from each side of the picture, centred.
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    const struct
    {
        int width, height;
    } sizes[] = {{256, 256}, {320, 200}, {200, 320}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        Picture p = render(dir, "cube.obj", {"--view", "0,0", "--size", size, "--background", "#000000"});
        ASSERT_EQ(p.width, s.width);
        ASSERT_EQ(p.height, s.height);
        EXPECT_FALSE(p.alpha);
        double side = 0.9 * std::min(s.width, s.height);
        double left = (s.width - side) / 2, top = (s.height - side) / 2;
        Cover c = cover(p, black);
        EXPECT_NEAR(c.left, left, 1.5);
        EXPECT_NEAR(c.right + 1, left + side, 1.5);
        EXPECT_NEAR(c.top, top, 1.5);
        EXPECT_NEAR(c.bottom + 1, top + side, 1.5);
        // Whole, with no hole: the square's area within its rim of partly covered pixels.
        EXPECT_NEAR((double)c.count, side * side, 4 * side);
        // The front is the red side (lit at a slant: the light stands above, left and in front).
        const unsigned char* middle = p.at(s.width / 2, s.height / 2);
        EXPECT_GT(middle[0], 60);
        EXPECT_LT(middle[1] + middle[2], 20);
    }
}

TEST(KroRender, ViewTurnsTheCameraRoundTheModel)
{
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    const struct
    {
        const char* view;
        int channel; // the one that dominates the middle: 0 red, 1 green, 2 blue
    } views[] = {{"0,0", 0}, {"90,0", 1}, {"180,0", 2}, {"-270,0", 1}, {"360,0", 0}};
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.view);
        Picture p = render(dir, "cube.obj", {"--view", v.view, "--size", "64x64"});
        const unsigned char* middle = p.at(32, 32);
        for (int c = 0; c < 3; c++)
        {
            if (c != v.channel)
            {
                EXPECT_GT(middle[v.channel], middle[c] + 40) << "channel " << c;
            }
        }
    }
    // From straight above, the top (grey) side faces the camera; the front is at the bottom of the
    // picture, the back at its top, each seen edge on.
    Picture above = render(dir, "cube.obj", {"--view", "0,90", "--size", "64x64"});
    const unsigned char* middle = above.at(32, 32);
    EXPECT_NEAR(middle[0], middle[1], 2);
    EXPECT_NEAR(middle[1], middle[2], 2);
}

TEST(KroRender, BrighterDiffuseColourGivesTheBrighterPicture)
{
    std::string dir = testdir();
    grey_cube(dir, "light", 0.8);
    grey_cube(dir, "dark", 0.3);
    const struct
    {
        const char* brighter_model;
        std::vector<std::string> brighter;
        const char* darker_model;
        std::vector<std::string> darker;
    } pairs[] = {
        {"light.obj", {}, "dark.obj", {}},
        // Presets over the model's own material, in the order of their diffuse colours.
        {"dark.obj", {"--material", "Pearl"}, "light.obj", {"--material", "Obsidian"}},
        {"dark.obj", {"--material", "gold"}, "light.obj", {"--material", "Ruby"}},
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(testing::Message() << pair.brighter_model << " " << (pair.brighter.empty() ? "" : pair.brighter[1]));
        std::vector<std::string> a = pair.brighter, b = pair.darker;
        for (auto* options : {&a, &b})
            options->insert(options->end(), {"--size", "96x96", "--background", "#000000"});
        double high = brightness(render(dir, pair.brighter_model, a), black);
        double low = brightness(render(dir, pair.darker_model, b), black);
        EXPECT_GT(high, low * 1.5);
    }
}

TEST(KroRender, FlatShadingGivesEachFacetOneColourAndSmoothShadingGradients)
{
    // 12 slices of 8 stacks: 96 facets in 144 triangles, which meet at 30 and 22.5 degrees, well within the crease angle
    // of 90, so that smooth shading blends across every edge.
    std::string dir = testdir();
    testfile(dir, "sphere.obj", sphere_obj(12, 8));
    std::vector<std::string> options = {"--size", "192x192", "--background", "#000000"};
    std::vector<std::string> flat = options, smooth = options, wire = options;
    flat.insert(flat.end(), {"--shading", "flat"});
    wire.insert(wire.end(), {"--shading", "wire"});
    Picture f = render(dir, "sphere.obj", flat);
    Picture s = render(dir, "sphere.obj", smooth);
    Picture w = render(dir, "sphere.obj", wire);

    // A facet is one colour inside its edges: most of the sphere is inside some facet's edges, in no
    // more colours than there are triangles (a quad's two halves are lit at different corners). Smooth
    // shading changes colour from pixel to pixel wherever the light reaches; only the side it cannot
    // reach is one colour, the ambient light's.
    Inner faceted = inner(f, black), shaded = inner(s, black);
    EXPECT_GT(faceted.pixels, faceted.model * 3 / 5);
    EXPECT_LE(faceted.colours.size(), 144u);
    EXPECT_GE(faceted.colours.size(), 20u);
    EXPECT_LT(shaded.pixels, shaded.model / 4);
    // The same outline either way; the wire frame covers the same box but leaves most of it open.
    Cover cf = cover(f, black), cs = cover(s, black), cw = cover(w, black);
    EXPECT_NEAR(cf.left, cs.left, 1);
    EXPECT_NEAR(cf.right, cs.right, 1);
    EXPECT_NEAR(cf.top, cs.top, 1);
    EXPECT_NEAR(cf.bottom, cs.bottom, 1);
    EXPECT_NEAR(cw.left, cs.left, 2);
    EXPECT_NEAR(cw.bottom, cs.bottom, 2);
    EXPECT_LT(cw.count, cs.count / 2);
}

TEST(KroRender, SameBytesOnEveryRunAndForAnyThreadCount)
{
    // Large enough to be read on several threads.
    std::string dir = testdir();
    testfile(dir, "sphere.obj", sphere_obj(500, 300));
    std::string first;
    const std::vector<std::vector<std::string>> runs = {{}, {}, {"--threads", "1"}, {"--threads", "7"}};
    for (const auto& threads : runs)
    {
        SCOPED_TRACE(threads.empty() ? "default threads" : threads[1]);
        std::vector<std::string> args = threads;
        args.insert(args.end(), {"render", "sphere.obj", "out.png", "--size", "200x150"});
        Outcome o = run(dir, args);
        ASSERT_EQ(o.status, 0) << o.err;
        std::string bytes = readfile(dir + "/out.png");
        ASSERT_FALSE(bytes.empty());
        if (first.empty())
            first = bytes;
        EXPECT_TRUE(bytes == first) << "the picture differs from the first run's";
    }
}

TEST(KroRender, PictureGoesToStandardOutputAndModelComesFromStandardInput)
{
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    Outcome file = run(dir, {"render", "cube.obj", "file.png", "--size", "48x40"});
    ASSERT_EQ(file.status, 0) << file.err;
    Outcome piped = run(dir, {"-c", std::string("exec '") + KRO_TOOL + "' render - - --size 48x40 < cube.obj"}, "/bin/sh");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == readfile(dir + "/file.png"));
    EXPECT_EQ(piped.err, "");
}

TEST(KroRender, OptionsGoAnywhereInEitherFormAndGiveTheSameBytes)
{
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    const std::vector<std::vector<std::string>> lines = {
        {"render", "cube.obj", "a.png", "--size", "40x30", "--view", "90,10", "--background", "#102030", "--shading", "flat"},
        {"--size=40x30", "render", "--view=90,10", "cube.obj", "--background=#102030", "b.png", "--shading=flat"},
        {"render", "--shading", "flat", "--background", "#102030", "--view", "90,10", "--size", "40x30", "--", "cube.obj", "c.png"},
    };
    for (const auto& line : lines)
    {
        std::string text;
        for (const auto& a : line)
            text += " " + a;
        SCOPED_TRACE(text);
        Outcome o = run(dir, line);
        ASSERT_EQ(o.status, 0) << o.err;
    }
    std::string first = readfile(dir + "/a.png");
    Picture p = picture_of(dir + "/a.png");
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 30);
    EXPECT_TRUE(readfile(dir + "/b.png") == first);
    EXPECT_TRUE(readfile(dir + "/c.png") == first);
}

TEST(KroRender, ADeviceOrAFifoAsOutputIsWrittenThroughNeverReplaced)
{
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    Outcome file = run(dir, {"render", "cube.obj", "file.png", "--size", "24x24"});
    ASSERT_EQ(file.status, 0) << file.err;

    // The null device takes the picture and stays the device; nothing is made in its folder.
    Outcome null = run(dir, {"render", "cube.obj", "/dev/null", "--size", "24x24"});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_EQ(null.err, "");
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const std::string& name : listing("/dev"))
        EXPECT_EQ(name.find(".kro-"), std::string::npos) << name;

    // A FIFO's reader gets the very bytes a file gets, and the FIFO is still one.
    std::string fifo = testdir() + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string got = testdir() + "/got.png";
    pid_t reader = fifocopier(fifo, got);
    ASSERT_GT(reader, 0);
    Outcome piped = run(dir, {"render", "cube.obj", fifo, "--size", "24x24"});
    bool kept = lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    EXPECT_TRUE(kept);
    // A reader still waiting for a writer that never came is let go.
    int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0)
        close(release);
    int raw = 0;
    waitpid(reader, &raw, 0);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(readfile(got) == readfile(dir + "/file.png"));
}

TEST(KroRender, SheetHasACellPerModelInTheOrderGiven)
{
    // Three cubes in rows of two: red, green, blue, then a cell of background alone.
    std::string dir = testdir();
    const char* colours[3] = {"1 0 0", "0 1 0", "0 0 1"};
    std::vector<std::string> args = {"render", "--sheet", "sheet.png", "--size", "40x30", "--view", "0,0", "--background", "#000000"};
    for (int i = 0; i < 3; i++)
    {
        std::string name = "c" + std::to_string(i);
        testfile(dir, name + ".mtl", std::string("newmtl m\nKa 0 0 0\nKd ") + colours[i] + "\nKs 0 0 0\n");
        testfile(dir, name + ".obj", "mtllib " + name + ".mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
        args.push_back(name + ".obj");
    }
    Outcome o = run(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    Picture p = picture_of(dir + "/sheet.png");
    ASSERT_EQ(p.width, 80);
    ASSERT_EQ(p.height, 60);
    const struct
    {
        int x, y, channel; // the middle of a cell, and its colour (-1: the background)
    } cells[] = {{20, 15, 0}, {60, 15, 1}, {20, 45, 2}, {60, 45, -1}};
    for (const auto& c : cells)
    {
        SCOPED_TRACE(testing::Message() << "cell at " << c.x << "," << c.y);
        const unsigned char* px = p.at(c.x, c.y);
        for (int k = 0; k < 3; k++)
        {
            if (k == c.channel)
                EXPECT_GT(px[k], 60);
            else
                EXPECT_LT(px[k], 10);
        }
    }
}

TEST(KroRender, ThumbnailIsSquareOnATransparentBackgroundWithStraightAlpha)
{
    std::string dir = testdir();
    Outcome o = run(dir, {"render", "--thumbnail", "96", std::string(KRO_DATA) + "/soccerball.obj", "thumb.png"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    Picture t = picture_of(dir + "/thumb.png");
    ASSERT_EQ(t.width, 96);
    ASSERT_EQ(t.height, 96);
    EXPECT_TRUE(t.alpha);
    EXPECT_EQ(t.at(0, 0)[3], 0);
    EXPECT_EQ(t.at(48, 48)[3], 255);

    // Laid over white, it is the picture drawn on white: the partly covered edge pixels carry the
    // model's own colour, not one darkened by the transparent black they were drawn over.
    Outcome w = run(dir, {"render", "--size", "96x96", "--background", "white", std::string(KRO_DATA) + "/soccerball.obj", "white.png"});
    ASSERT_EQ(w.status, 0) << w.err;
    Picture on_white = picture_of(dir + "/white.png");
    int worst = 0, edges = 0;
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 96; x++)
        {
            const unsigned char* a = t.at(x, y);
            edges += a[3] > 0 && a[3] < 255;
            for (int c = 0; c < 3; c++)
            {
                int over = (a[c] * a[3] + 255 * (255 - a[3]) + 127) / 255;
                worst = std::max(worst, abs(over - on_white.at(x, y)[c]));
            }
        }
    EXPECT_GT(edges, 50);
    EXPECT_LE(worst, 3);
}

// ---- Refusals -------------------------------------------------------------------------------------------

TEST(KroRender, BadInputIsRefusedWithNothingWritten)
{
    std::string dir = testdir();
    testfile(dir, "sided.mtl", sided_cube_mtl);
    testfile(dir, "cube.obj", sided_cube_obj);
    testfile(dir, "bad.obj", "v 0 0 0\nf 1 2 3\n");
    mkdir((dir + "/adir").c_str(), 0755);
    // A file above the thumbnail limit, which holds no data: it must be refused without being read.
    std::string huge = testfile(dir, "huge.obj", "");
    ASSERT_EQ(truncate(huge.c_str(), (257LL << 20)), 0);
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"bad.obj", "out.png"}, 1, "kro: bad.obj:2: vertex index 2 reaches no vertex (the file has 1)"},
        {{"none.obj", "out.png"}, 1, "kro: none.obj: No such file or directory"},
        {{"cube.obj", "adir"}, 1, "kro: adir: Is a directory"},
        {{"cube.obj", "out.png", "--size", "16385x16"}, 2, "kro: --size needs WIDTHxHEIGHT, each from 1 to 16384, not \"16385x16\""},
        {{"cube.obj", "out.png", "--size", "0x16"}, 2, "not \"0x16\""},
        {{"cube.obj", "out.png", "--size", "64"}, 2, "not \"64\""},
        {{"cube.obj", "out.png", "--size", "64x64x1"}, 2, "not \"64x64x1\""},
        {{"cube.obj", "out.png", "--size", "99999999999999999999x1"}, 2, "not \"99999999999999999999x1\""},
        {{"cube.obj", "out.png", "--thumbnail", "0"}, 2, "kro: --thumbnail needs a size from 1 to 16384, not \"0\""},
        {{"cube.obj", "out.png", "--thumbnail", "16", "--size", "8x8"}, 2, "kro: --thumbnail gives the size"},
        {{"-", "out.png", "--thumbnail", "16"}, 2, "kro: --thumbnail reads and writes named files"},
        {{"huge.obj", "out.png", "--thumbnail", "16"}, 1, "kro: huge.obj: 269484032 bytes, more than the 256 MiB a thumbnail is made of"},
        {{"cube.obj", "out.png", "--view", "0,91"}, 2, "kro: --view needs AZIMUTH,ELEVATION in degrees, the elevation from -90 to 90, not \"0,91\""},
        {{"cube.obj", "out.png", "--view", "30"}, 2, "not \"30\""},
        {{"cube.obj", "out.png", "--view", "inf,0"}, 2, "not \"inf,0\""},
        {{"cube.obj", "out.png", "--material", "Tin"}, 2, "kro: --material: no preset \"Tin\" (Brass, Bronze,"},
        {{"cube.obj", "out.png", "--shading", "toon"}, 2, "kro: --shading needs flat, smooth or wire, not \"toon\""},
        {{"cube.obj", "out.png", "--background", "#12345"}, 2, "kro: --background needs #RRGGBB, #RRGGBBAA, white, black, grey or transparent, not \"#12345\""},
        {{"cube.obj", "out.png", "--background", "#12345g"}, 2, "not \"#12345g\""},
        {{"cube.obj", "out.png", "--shine"}, 2, "kro: render: unknown option \"--shine\""},
        {{"cube.obj", "out.png", "--size"}, 2, "kro: --size needs a value"},
        {{"cube.obj"}, 2, "kro: render needs a model and an output file, not 1 file names"},
        {{"--sheet", "out.png"}, 2, "kro: render --sheet needs one or more models"},
        {{"--sheet", "out.png", "--size", "9000x9000", "cube.obj", "cube.obj"}, 1, "kro: out.png: a sheet of 2 x 1 cells of 9000 x 9000 is 18000 x 9000, more than 16384 x 16384"},
        {{"--sheet", "out.png", "cube.obj", "bad.obj"}, 1, "kro: bad.obj:2: "},
    };
    std::vector<std::string> before = listing(dir);
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const auto& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        Outcome o = run(dir, args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        if (c.status == 2)
        {
            EXPECT_NE(o.err.find("usage: kro [--threads N] render MODEL.obj OUT.png"), std::string::npos);
        }
        EXPECT_EQ(listing(dir), before);
        // At once: refused before the model, or a picture of it, is ever made.
        if (c.args[0] == "huge.obj")
        {
            EXPECT_LT(o.seconds, 2.0);
        }
    }
}

TEST(KroRender, ModelWithNoFacesGivesTheBackgroundAndSaysSo)
{
    std::string dir = testdir();
    testfile(dir, "points.obj", "v 0 0 0\nv 1 0 0\n");
    Outcome o = run(dir, {"render", "points.obj", "out.png", "--size", "16x16", "--background", "#102030"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "kro: points.obj: no faces to draw\n");
    Picture p = picture_of(dir + "/out.png");
    const unsigned char want[3] = {0x10, 0x20, 0x30};
    EXPECT_EQ(cover(p, want).count, 0);
}

TEST(KroRender, ThumbnailThatCannotFinishGivesUpAfterTenSeconds)
{
    // A FIFO that nobody writes holds the reader forever; the thumbnail run must end itself and leave
    // nothing behind.
    std::string dir = testdir();
    ASSERT_EQ(mkfifo((dir + "/stuck.obj").c_str(), 0644), 0);
    std::vector<std::string> before = listing(dir);
    Outcome o = run(dir, {"render", "--thumbnail", "32", "stuck.obj", "out.png"});
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.err.find("kro: no thumbnail within 10 seconds: given up"), std::string::npos) << o.err;
    EXPECT_GE(o.seconds, 9.5);
    EXPECT_LT(o.seconds, 20.0);
    EXPECT_EQ(listing(dir), before);
}

// ---- The thumbnailer entry ------------------------------------------------------------------------------

namespace
{
// The entry as installed with the tool's folder for its @KRO_BINDIR@: key to value, in its one group.
std::map<std::string, std::string> thumbnailer(std::string* group)
{
    std::string text = readfile(KRO_THUMBNAILER);
    std::string tool = KRO_TOOL;
    std::string bindir = tool.substr(0, tool.rfind('/'));
    for (size_t at; (at = text.find("@KRO_BINDIR@")) != std::string::npos;)
        text.replace(at, 12, bindir);
    std::map<std::string, std::string> keys;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            EXPECT_TRUE(group->empty()) << "a second group: " << line;
            *group = line;
            continue;
        }
        size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        EXPECT_EQ(keys.count(line.substr(0, eq)), 0u) << "twice: " << line;
        keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> list;
    size_t start = 0;
    while ((start = text.find_first_not_of(' ', start)) != std::string::npos)
    {
        size_t end = text.find(' ', start);
        list.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end;
    }
    return list;
}

// The entry's command with %s, %i and %o in place, run in dir: the picture it wrote.
Outcome run_entry(const std::string& dir, const std::string& size, const std::string& input, const std::string& output)
{
    std::string group;
    std::vector<std::string> command = words(thumbnailer(&group)["Exec"]);
    for (auto& w : command)
        if (w == "%s")
            w = size;
        else if (w == "%i")
            w = input;
        else if (w == "%o")
            w = output;
    std::string program = command[0];
    command.erase(command.begin());
    return run(dir, command, program);
}
} // namespace

TEST(KroThumbnailer, EntryNamesTheToolForOBJModelsWithEveryField)
{
    std::string group;
    std::map<std::string, std::string> keys = thumbnailer(&group);
    EXPECT_EQ(group, "[Thumbnailer Entry]");
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys["MimeType"], "model/obj;");
    // The command it names is the one TryExec tests for, and it exists: the built tool.
    std::vector<std::string> command = words(keys["Exec"]);
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command[0], keys["TryExec"]);
    EXPECT_EQ(command[0], KRO_TOOL);
    EXPECT_EQ(access(command[0].c_str(), X_OK), 0);
    // Each of the size, the input and the output once, as separate words.
    for (const char* field : {"%s", "%i", "%o"})
        EXPECT_EQ(std::count(command.begin(), command.end(), field), 1) << field;
    EXPECT_EQ(std::count_if(command.begin(), command.end(), [](const std::string& w)
                            { return w.find('%') != std::string::npos; }),
              3);
}

TEST(KroThumbnailer, CommandWritesAPictureOfTheSizeAskedFor)
{
    std::string dir = testdir();
    const char* sizes[] = {"128", "256"};
    for (const char* size : sizes)
    {
        SCOPED_TRACE(size);
        Outcome o = run_entry(dir, size, std::string(KRO_DATA) + "/porsche.obj", dir + "/thumb.png");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        Picture p = picture_of(dir + "/thumb.png");
        EXPECT_EQ(p.width, atoi(size));
        EXPECT_EQ(p.height, atoi(size));
    }
}

// To the full reading a missing material library is a notice and the default material: the tutors'
// reader would end the run on it.
TEST(KroThumbnailer, CommandWritesAPictureOfAModelWhoseLibraryIsMissing)
{
    std::string dir = testdir();
    testfile(dir, "lost.obj", "mtllib lost.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Outcome o = run_entry(dir, "128", dir + "/lost.obj", dir + "/thumb.png");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    Picture p = picture_of(dir + "/thumb.png");
    EXPECT_EQ(p.width, 128);
    EXPECT_EQ(p.height, 128);
    // The default material's grey where the triangle is.
    const unsigned char none[3] = {0, 0, 0};
    EXPECT_GT(cover(p, none).count, 100);
}
