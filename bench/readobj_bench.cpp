// Reading 150 MB generated meshes of each kind that bench/mesh makes (plain, exporter, scan, messy,
// shuffled, groups, wild):
// kroReadOBJ on all cores and on one thread against tinyobjloader's reader (with triangulation) on the
// same file, the whole load the programs run with the time of each step, and the peak memory of a load.
//
// The meshes are taken from the folder $KRO_BENCH_MESHES when set, otherwise from /tmp, as
// kro_bench_<kind>.obj, each generated on first use. Peak memory is measured in a child process; run
// those benchmarks on their own (--benchmark_filter=FreshProcess) so that nothing the others left behind
// is inherited.
#include "kro/kro.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/mesh.h"
#include "bench/meshes.h"

const std::string& meshpath(int kind, size_t* bytes)
{
    static std::string paths[KRO_MESH_KINDS];
    static size_t sizes[KRO_MESH_KINDS];
    std::string& path = paths[kind];
    if (path.empty())
    {
        const char* env = getenv("KRO_BENCH_MESHES");
        path = std::string(env && *env ? env : "/tmp") + "/kro_bench_" + genmesh_name(kind) + ".obj";
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
        {
            fprintf(stderr, "readobj_bench: generating %s\n", path.c_str());
            std::string part = path + ".part";
            if (!genmesh(part.c_str(), kind, 150.0) || rename(part.c_str(), path.c_str()) != 0)
            {
                perror(path.c_str());
                exit(1);
            }
        }
        if (stat(path.c_str(), &st) != 0)
        {
            perror(path.c_str());
            exit(1);
        }
        sizes[kind] = (size_t)st.st_size;
    }
    *bytes = sizes[kind];
    return path;
}

// Mean seconds of one kroReadOBJ on all cores, by kind, for the ratio that the peer's benchmark reports
// beside its own time.
static double readseconds[KRO_MESH_KINDS];

// kroReadOBJ with the threads it takes by default (all cores), or with threads of them.
static void BM_ReadOBJ(benchmark::State& state, int kind, int threads)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    kroSetThreads(threads);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        _KROmodel* model = kroReadOBJ(path.c_str());
        benchmark::DoNotOptimize(model->triangles);
        kroDelete(model);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)state.iterations();
    if (threads == 0)
        readseconds[kind] = seconds;
    else if (readseconds[kind] > 0)
        state.counters["one_thread_per_all"] = seconds / readseconds[kind];
    kroSetThreads(0);
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

static void BM_TinyObjReader(benchmark::State& state, int kind)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        if (!reader.ParseFromFile(path, config))
        {
            state.SkipWithError(reader.Error().c_str());
            return;
        }
        benchmark::DoNotOptimize(reader.GetShapes().data());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)state.iterations();
    // How many times faster kroReadOBJ read the same file, when its benchmark ran before this one.
    if (readseconds[kind] > 0)
        state.counters["kroReadOBJ_speedup"] = seconds / readseconds[kind];
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

// The programs' load: read, unitize, facet normals, vertex normals at 90 degrees; each step's mean time
// in milliseconds as a counter.
static void BM_LoadSequence(benchmark::State& state, int kind)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    typedef std::chrono::steady_clock clock;
    double steps[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        clock::time_point t0 = clock::now();
        _KROmodel* model = kroReadOBJ(path.c_str());
        clock::time_point t1 = clock::now();
        kroUnitize(model);
        clock::time_point t2 = clock::now();
        kroFacetNormals(model);
        clock::time_point t3 = clock::now();
        kroVertexNormals(model, 90.0f);
        clock::time_point t4 = clock::now();
        benchmark::DoNotOptimize(model->normals);
        kroDelete(model);
        steps[0] += std::chrono::duration<double, std::milli>(t1 - t0).count();
        steps[1] += std::chrono::duration<double, std::milli>(t2 - t1).count();
        steps[2] += std::chrono::duration<double, std::milli>(t3 - t2).count();
        steps[3] += std::chrono::duration<double, std::milli>(t4 - t3).count();
    }
    double n = (double)state.iterations();
    state.counters["read_ms"] = steps[0] / n;
    state.counters["unitize_ms"] = steps[1] / n;
    state.counters["facetnormals_ms"] = steps[2] / n;
    state.counters["vertexnormals_ms"] = steps[3] / n;
    state.counters["whole_per_read"] = (steps[0] + steps[1] + steps[2] + steps[3]) / steps[0];
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

// One read, or one whole load, in a fresh child process, as a user's program pays it (first-touch page
// faults included) and so that nothing else of this program counts: the child's maximum resident set
// size in MiB, the bytes the model's own arrays hold, and the read's and the whole load's milliseconds.
static double childpeak(const std::string& path, bool load, double* arrays, double* times)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0)
    {
        typedef std::chrono::steady_clock clock;
        clock::time_point t0 = clock::now();
        _KROmodel* model = kroReadOBJ(path.c_str());
        clock::time_point t1 = clock::now();
        double arrays = (model->vertexcount + 1.0) * 12 + (model->normalcount + 1.0) * 12 + (model->texcoordcount + 1.0) * 8 +
                        model->trianglecount * 40.0;
        for (_KROgroup* g = model->groups; g; g = g->next)
            arrays += g->trianglecount * 4.0;
        if (load)
        {
            kroUnitize(model);
            kroFacetNormals(model);
            kroVertexNormals(model, 90.0f);
        }
        clock::time_point t2 = clock::now();
        double figures[3] = {arrays, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                             std::chrono::duration<double, std::milli>(t2 - t0).count()};
        if (write(pipes[1], figures, sizeof figures) != sizeof figures)
            _exit(1);
        kroDelete(model);
        _exit(0);
    }
    close(pipes[1]);
    double figures[3] = {-1, 0, 0};
    if (child < 0 || read(pipes[0], figures, sizeof figures) != sizeof figures)
        figures[0] = -1;
    *arrays = figures[0];
    times[0] = figures[1];
    times[1] = figures[2];
    close(pipes[0]);
    struct rusage usage;
    int status;
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

static void BM_LoadFreshProcess(benchmark::State& state, int kind)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    double read = 0, load = 0, arrays = 0, readtimes[2], loadtimes[2];
    for (auto _ : state)
    {
        read = childpeak(path, false, &arrays, readtimes);
        load = childpeak(path, true, &arrays, loadtimes);
        if (read < 0 || load < 0)
        {
            state.SkipWithError("the read in the child process failed");
            return;
        }
    }
    state.counters["read_peak_MiB"] = read;
    state.counters["load_peak_MiB"] = load;
    state.counters["arrays_MiB"] = arrays / (1024.0 * 1024.0);
    state.counters["read_over_arrays_MiB"] = read - arrays / (1024.0 * 1024.0);
    state.counters["file_MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["fresh_read_ms"] = loadtimes[0];
    state.counters["fresh_load_ms"] = loadtimes[1];
    state.counters["fresh_load_per_read"] = loadtimes[1] / loadtimes[0];
}

// Every benchmark for every kind, the kinds in turn.
static int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_ReadOBJ/" + name).c_str(), BM_ReadOBJ, kind, 0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_ReadOBJ_OneThread/" + name).c_str(), BM_ReadOBJ, kind, 1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_TinyObjReader/" + name).c_str(), BM_TinyObjReader, kind)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_LoadSequence/" + name).c_str(), BM_LoadSequence, kind)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_LoadFreshProcess/" + name).c_str(), BM_LoadFreshProcess, kind)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    return 0;
}();
