// kro render's steps, each timed on its own for the sample models and a mesh of about a million
// triangles: read (the reader and the tutors' preparation), draw (into the 512 x 512 multisampled
// framebuffer, then resolved and read back) and write (the PNG through libpng); then the whole command
// as a user runs it, in a fresh process, context start-up included.
//
// The drawing needs no display: it runs on EGL's surfaceless platform like the tool.
#include "modeltool/render.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/mesh.h"

#ifndef KRO_TOOL
#error "KRO_TOOL must name the kro program"
#endif

static std::string model_file(const char* name)
{
    std::string source = __FILE__;
    size_t slash = source.rfind('/');
    std::string root = slash == std::string::npos ? std::string(".") : source.substr(0, slash) + "/..";
    return root + "/data/" + name + ".obj";
}

// The plain mesh kind at the size that gives about a million triangles, generated once per machine.
static std::string million_file(void)
{
    const char* env = getenv("KRO_BENCH_MESHES");
    std::string path = std::string(env && *env ? env : "/tmp") + "/kro_bench_render_million.obj";
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        fprintf(stderr, "render_bench: generating %s\n", path.c_str());
        std::string part = path + ".part";
        if (!genmesh(part.c_str(), KRO_MESH_PLAIN, 78.0) || rename(part.c_str(), path.c_str()) != 0)
        {
            perror(path.c_str());
            exit(1);
        }
    }
    return path;
}

static std::string path_of(const char* name)
{
    return name ? model_file(name) : million_file();
}

// The one context of the benchmark program, started on first use.
static bool drawing(void)
{
    static int started = -1;
    if (started < 0)
        started = offscreen_start() && offscreen_frame(default_picture.width, default_picture.height);
    return started == 1;
}

static void BM_RenderRead(benchmark::State& state, const char* name)
{
    std::string path = path_of(name);
    GLuint triangles = 0;
    for (auto _ : state)
    {
        _KROmodel* model = kroReadOBJ(path.c_str());
        picture_prepare(model);
        triangles = model->trianglecount;
        kroDelete(model);
    }
    state.counters["triangles"] = triangles;
}

static void BM_RenderDraw(benchmark::State& state, const char* name)
{
    if (!drawing())
    {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    _KROmodel* model = kroReadOBJ(path_of(name).c_str());
    picture_prepare(model);
    std::vector<unsigned char> pixels((size_t)default_picture.width * default_picture.height * 4);
    for (auto _ : state)
    {
        picture_draw(model, &default_picture);
        picture_read(&default_picture, pixels.data(), default_picture.width);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["triangles"] = model->trianglecount;
    state.counters["triangles/s"] = benchmark::Counter((double)model->trianglecount, benchmark::Counter::kIsIterationInvariantRate);
    kroDelete(model);
}

static void BM_RenderWrite(benchmark::State& state, const char* name)
{
    if (!drawing())
    {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    _KROmodel* model = kroReadOBJ(path_of(name).c_str());
    picture_prepare(model);
    std::vector<unsigned char> pixels((size_t)default_picture.width * default_picture.height * 4);
    picture_draw(model, &default_picture);
    picture_read(&default_picture, pixels.data(), default_picture.width);
    kroDelete(model);
    std::string out = std::string(getenv("KRO_BENCH_MESHES") ? getenv("KRO_BENCH_MESHES") : "/tmp") + "/kro_bench_render.png";
    off_t size = 0;
    for (auto _ : state)
    {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || png_write(fd, pixels.data(), default_picture.width, default_picture.height, false) != 0)
        {
            state.SkipWithError("can't write the picture");
            break;
        }
        size = lseek(fd, 0, SEEK_CUR);
        close(fd);
    }
    unlink(out.c_str());
    state.counters["bytes"] = (double)size;
}

// The whole command, as a file manager or a user runs it: a fresh process, no display.
static void BM_RenderCommand(benchmark::State& state, const char* name)
{
    std::string path = path_of(name);
    std::string out = std::string(getenv("KRO_BENCH_MESHES") ? getenv("KRO_BENCH_MESHES") : "/tmp") + "/kro_bench_command.png";
    for (auto _ : state)
    {
        pid_t pid = fork();
        if (pid == 0)
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(KRO_TOOL, KRO_TOOL, "render", path.c_str(), out.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("kro render failed");
            break;
        }
    }
    unlink(out.c_str());
}

#define RENDER_BENCHMARKS(label, name)                                                                                    \
    BENCHMARK_CAPTURE(BM_RenderRead, label, name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime(); \
    BENCHMARK_CAPTURE(BM_RenderDraw, label, name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime(); \
    BENCHMARK_CAPTURE(BM_RenderWrite, label, name)->Unit(benchmark::kMillisecond);                                        \
    BENCHMARK_CAPTURE(BM_RenderCommand, label, name)->Unit(benchmark::kMillisecond)->UseRealTime()

RENDER_BENCHMARKS(soccerball, "soccerball");
RENDER_BENCHMARKS(fedorix, "fedorix");
RENDER_BENCHMARKS(f16, "f-16");
RENDER_BENCHMARKS(dolphins, "dolphins");
RENDER_BENCHMARKS(flowers, "flowers");
RENDER_BENCHMARKS(porsche, "porsche");
RENDER_BENCHMARKS(rose_vase, "rose+vase");
RENDER_BENCHMARKS(million, nullptr);
