// Loading the sample models of data/ the way the programs do (read, unitize, facet normals, vertex
// normals at 90 degrees): each load must stay well under 50 ms, since it happens inside a menu pick.
// Then the same load of each generated mesh kind, step by step in fresh processes, as a user pays it.
//
// data/ is found beside this source file, so the benchmark runs from any working directory. The
// generated meshes are those of the reader's benchmark ($KRO_BENCH_MESHES or /tmp, kro_bench_<kind>.obj),
// made here too when missing.
#include "kro/kro.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/mesh.h"

static std::string modelpath(const char* name)
{
    std::string source = __FILE__;
    size_t slash = source.rfind('/');
    std::string root = slash == std::string::npos ? std::string(".") : source.substr(0, slash) + "/..";
    return root + "/data/" + name + ".obj";
}

static void BM_LoadModel(benchmark::State& state, const char* name)
{
    std::string path = modelpath(name);
    FILE* probe = fopen(path.c_str(), "r");
    if (!probe)
    {
        state.SkipWithError(("no " + path).c_str());
        return;
    }
    fclose(probe);

    GLuint triangles = 0;
    for (auto _ : state)
    {
        _KROmodel* model = kroReadOBJ(path.c_str());
        kroUnitize(model);
        kroFacetNormals(model);
        kroVertexNormals(model, 90.0f);
        triangles = model->trianglecount;
        benchmark::DoNotOptimize(model->normals);
        kroDelete(model);
    }
    state.counters["triangles"] = triangles;
    state.counters["triangles/s"] = benchmark::Counter((double)triangles, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_LoadModel, soccerball, "soccerball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, fedorix, "fedorix")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, f16, "f-16")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, dolphins, "dolphins")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, flowers, "flowers")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, porsche, "porsche")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, rose_vase, "rose+vase")->Unit(benchmark::kMillisecond);

// The kind's mesh, generated when it is missing; "" when it cannot be made.
static std::string meshfile(int kind)
{
    const char* env = getenv("KRO_BENCH_MESHES");
    std::string path = std::string(env && *env ? env : "/tmp") + "/kro_bench_" + genmesh_name(kind) + ".obj";
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    fprintf(stderr, "models_bench: generating %s\n", path.c_str());
    std::string part = path + ".part";
    if (!genmesh(part.c_str(), kind, 150.0) || rename(part.c_str(), path.c_str()) != 0)
        return "";
    return path;
}

// The load's steps in milliseconds: read, unitize, facet normals, vertex normals.
static void loadsteps(const char* path, double* steps)
{
    typedef std::chrono::steady_clock clock;
    clock::time_point t[5];
    t[0] = clock::now();
    _KROmodel* model = kroReadOBJ(path);
    t[1] = clock::now();
    kroUnitize(model);
    t[2] = clock::now();
    kroFacetNormals(model);
    t[3] = clock::now();
    kroVertexNormals(model, 90.0f);
    t[4] = clock::now();
    for (int i = 0; i < 4; i++)
        steps[i] = std::chrono::duration<double, std::milli>(t[i + 1] - t[i]).count();
    kroDelete(model);
}

// A fresh process is this program started again with the mesh's path and a pipe in its environment: it
// loads the mesh, writes the steps' times to the pipe and ends before the benchmarks start. Started
// anew rather than forked, it pays what a user's program pays, with none of this process's pages or
// allocator state to share.
static int loadchild = []()
{
    const char* path = getenv("KRO_BENCH_LOAD_PATH");
    const char* fd = getenv("KRO_BENCH_LOAD_FD");
    if (!path || !fd)
        return 0;
    double steps[4];
    loadsteps(path, steps);
    _exit(write(atoi(fd), steps, sizeof steps) == sizeof steps ? 0 : 1);
}();

// The load's steps in a fresh process; false when it failed.
static bool freshsteps(const std::string& path, double* steps)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return false;
    pid_t child = fork();
    if (child == 0)
    {
        close(pipes[0]);
        setenv("KRO_BENCH_LOAD_PATH", path.c_str(), 1);
        setenv("KRO_BENCH_LOAD_FD", std::to_string(pipes[1]).c_str(), 1);
        execl("/proc/self/exe", "kro_bench", (char*)nullptr);
        _exit(1);
    }
    close(pipes[1]);
    bool got = child > 0 && read(pipes[0], steps, 4 * sizeof(double)) == 4 * sizeof(double);
    close(pipes[0]);
    int status;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return got;
}

// Seven fresh loads of the kind's mesh; the median of each step, and of the whole load per read.
static void BM_LoadStepsFreshProcess(benchmark::State& state, int kind)
{
    std::string path = meshfile(kind);
    if (path.empty())
    {
        state.SkipWithError("the mesh cannot be made");
        return;
    }
    std::vector<double> step[4], ratio;
    for (auto _ : state)
        for (int run = 0; run < 7; run++)
        {
            double steps[4];
            if (!freshsteps(path, steps))
            {
                state.SkipWithError("the load in the child process failed");
                return;
            }
            for (int i = 0; i < 4; i++)
                step[i].push_back(steps[i]);
            ratio.push_back((steps[0] + steps[1] + steps[2] + steps[3]) / steps[0]);
        }
    auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["read_ms"] = median(step[0]);
    state.counters["unitize_ms"] = median(step[1]);
    state.counters["facetnormals_ms"] = median(step[2]);
    state.counters["vertexnormals_ms"] = median(step[3]);
    state.counters["load_per_read"] = median(ratio);
}

static int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
        benchmark::RegisterBenchmark((std::string("BM_LoadStepsFreshProcess/") + genmesh_name(kind)).c_str(), BM_LoadStepsFreshProcess, kind)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return 0;
}();
