// Reading a 150 MB generated mesh: kroReadOBJ against tinyobjloader's reader (with triangulation) on the
// same file, the whole load the programs run with the time of each step, and the peak memory of a load.
//
// The mesh is taken from $KRO_BENCH_MESH when set, otherwise from /tmp/kro_bench_mesh.obj, which is
// generated on first use. Peak memory is measured in a child process; run that benchmark on its own
// (--benchmark_filter=PeakMemory) so that nothing the others left behind is inherited.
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

#include "tools/mesh.h"

// The mesh's path and size in bytes; generated (once per machine) when it is missing.
static const std::string& meshpath(size_t* bytes)
{
    static std::string path;
    static size_t size = 0;
    if (path.empty())
    {
        const char* env = getenv("KRO_BENCH_MESH");
        path = env && *env ? env : "/tmp/kro_bench_mesh.obj";
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
        {
            fprintf(stderr, "readobj_bench: generating %s\n", path.c_str());
            std::string part = path + ".part";
            if (!genmesh(part.c_str(), 150.0) || rename(part.c_str(), path.c_str()) != 0)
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
        size = (size_t)st.st_size;
    }
    *bytes = size;
    return path;
}

// Mean seconds of one kroReadOBJ, for the ratio that the peer's benchmark reports beside its own time.
static double readseconds = 0;

static void BM_ReadOBJ(benchmark::State& state)
{
    size_t bytes;
    const std::string& path = meshpath(&bytes);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        _KROmodel* model = kroReadOBJ(path.c_str());
        benchmark::DoNotOptimize(model->triangles);
        kroDelete(model);
    }
    readseconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)state.iterations();
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_ReadOBJ)->Unit(benchmark::kMillisecond)->MinTime(3.0);

static void BM_TinyObjReader(benchmark::State& state)
{
    size_t bytes;
    const std::string& path = meshpath(&bytes);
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
    if (readseconds > 0)
        state.counters["kroReadOBJ_speedup"] = seconds / readseconds;
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_TinyObjReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The programs' load: read, unitize, facet normals, vertex normals at 90 degrees; each step's mean time
// in milliseconds as a counter.
static void BM_LoadSequence(benchmark::State& state)
{
    size_t bytes;
    const std::string& path = meshpath(&bytes);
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
BENCHMARK(BM_LoadSequence)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Peak resident memory of one load, measured in a child process of its own so that nothing else of this
// program counts: the child's maximum resident set size, and the file size beside it.
static void BM_LoadPeakMemory(benchmark::State& state)
{
    size_t bytes;
    const std::string& path = meshpath(&bytes);
    double peak = 0, before = 0;
    for (auto _ : state)
    {
        pid_t child = fork();
        if (child == 0)
        {
            _KROmodel* model = kroReadOBJ(path.c_str());
            kroUnitize(model);
            kroFacetNormals(model);
            kroVertexNormals(model, 90.0f);
            kroDelete(model);
            _exit(0);
        }
        struct rusage usage;
        int status;
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("the load in the child process failed");
            return;
        }
        peak = usage.ru_maxrss / 1024.0;
        struct rusage self;
        getrusage(RUSAGE_SELF, &self);
        before = self.ru_maxrss / 1024.0;
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["bench_process_peak_MB"] = before;
}
BENCHMARK(BM_LoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
