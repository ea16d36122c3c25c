// The full reading of the benchmark meshes of each kind (bench/mesh), beside kroReadOBJ's benchmarks of
// the same files: on all cores and on one thread, with the time per kroReadOBJ's on the same file, and
// the peak memory of a read in a fresh process against what the model and its record hold. For the
// comparison with the peer readers, whole processes one against the other, run
// bench/readfull_compare.py.
#include "kro/kro.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/mesh.h"
#include "bench/meshes.h"

// Mean seconds of one read with kroReadOBJ, then with kroReadOBJFull, on threads threads (0: all).
static double readSeconds(const std::string& path, bool full, int threads, int rounds)
{
    kroSetThreads(threads);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
    {
        char error[512];
        _KROmodel* model = full ? kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error) : kroReadOBJ(path.c_str());
        if (!model)
            abort();
        benchmark::DoNotOptimize(model->triangles);
        kroDelete(model);
    }
    kroSetThreads(0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

static void BM_ReadOBJFull(benchmark::State& state, int kind, int threads)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    double full = 0, specified = 0;
    for (auto _ : state)
    {
        // Alternating with kroReadOBJ, so that both meet the same load of the machine.
        full += readSeconds(path, true, threads, 1);
        specified += readSeconds(path, false, threads, 1);
    }
    state.counters["full_ms"] = full * 1000 / (double)state.iterations();
    state.counters["readobj_ms"] = specified * 1000 / (double)state.iterations();
    state.counters["full_per_readobj"] = full / specified;
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

// One full reading in a fresh child process: its peak resident size in MiB, and what the model's
// arrays and its record's hold.
static double childpeak(const std::string& path, double* arrays)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0)
    {
        char error[512];
        _KROmodel* m = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
        if (!m)
            _exit(1);
        _KROfull* f = m->full;
        double held = (m->vertexcount + 1.0) * 12 + (m->normals ? (m->normalcount + 1.0) * 12 : 0) +
                      (m->texcoords ? (m->texcoordcount + 1.0) * 8 : 0) + m->trianglecount * 44.0 +
                      (f->facetriangles ? (f->facecount + 1.0) * 4 : 0) + f->stretchcount * (double)sizeof(_KROstretch) +
                      (f->polygoncount ? f->polygoncount * 8.0 + f->polygonstart[f->polygoncount] * 4.0 : 0);
        if (write(pipes[1], &held, sizeof held) != sizeof held)
            _exit(1);
        kroDelete(m);
        _exit(0);
    }
    close(pipes[1]);
    double held = -1;
    if (child < 0 || read(pipes[0], &held, sizeof held) != sizeof held)
        held = -1;
    close(pipes[0]);
    *arrays = held;
    struct rusage usage;
    int status;
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

static void BM_ReadOBJFullFreshProcess(benchmark::State& state, int kind)
{
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    double peak = 0, arrays = 0;
    for (auto _ : state)
        if ((peak = childpeak(path, &arrays)) < 0)
        {
            state.SkipWithError("the read in the child process failed");
            return;
        }
    state.counters["peak_MiB"] = peak;
    state.counters["arrays_MiB"] = arrays / (1024.0 * 1024.0);
    state.counters["over_arrays_MiB"] = peak - arrays / (1024.0 * 1024.0);
}

static int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_ReadOBJFull/" + name).c_str(), BM_ReadOBJFull, kind, 0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_ReadOBJFull_OneThread/" + name).c_str(), BM_ReadOBJFull, kind, 1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_ReadOBJFullFreshProcess/" + name).c_str(), BM_ReadOBJFullFreshProcess, kind)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    return 0;
}();
