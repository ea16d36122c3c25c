// Writing: the exact writer (shortest round-trip numbers, formatted on every core) against kroWriteOBJ's
// "%f" through stdio, on each generated mesh kind, and on the same file read fully; then the kro tool's whole convert against its info
// on the same file, each a fresh process as a user runs it, with the peak memory of each.
#include "kro/kro.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/meshes.h"
#include "bench/mesh.h"

#ifndef KRO_TOOL
#error "KRO_TOOL must name the kro program"
#endif

static std::string scratch(const char* name)
{
    const char* env = getenv("KRO_BENCH_MESHES");
    return std::string(env && *env ? env : "/tmp") + "/kro_bench_out_" + name;
}

static double file_megabytes(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    double mb = ftell(f) / 1e6;
    fclose(f);
    return mb;
}

// threads: -1 kroWriteOBJ, else the exact writer on that many threads (0 all); full: the model read
// fully, its faces, lines and points written as the file gave them.
static void BM_WriteOBJ(benchmark::State& state, int kind, int threads, bool full)
{
    size_t bytes;
    std::string path = meshpath(kind, &bytes);
    char error[512];
    _KROmodel* model = full ? kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error) : kroReadOBJ(path.c_str());
    if (!model)
    {
        state.SkipWithError(error);
        return;
    }
    // Without materials: the library beside the output is another writer's business.
    GLuint mode = model->normals ? KRO_SMOOTH : KRO_NONE;
    if (model->texcoords)
        mode |= KRO_TEXTURE;
    std::string out = scratch("write.obj");
    kroSetThreads(threads < 0 ? 0 : threads);
    for (auto _ : state)
    {
        // threads < 0: kroWriteOBJ, which has no threads.
        if (threads < 0)
            kroWriteOBJ(model, out.c_str(), mode);
        else
        {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || kroWriteOBJExact(model, fd, mode, nullptr) != 0 || close(fd) != 0)
            {
                state.SkipWithError("the write failed");
                break;
            }
        }
    }
    kroSetThreads(0);
    double mb = file_megabytes(out);
    state.counters["out_MB"] = mb;
    state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    unlink(out.c_str());
    kroDelete(model);
}

// One run of the tool in a fresh process: wall seconds, and the peak resident size in MiB.
static bool run_tool(const std::vector<std::string>& args, double* seconds, double* peak)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv = {(char*)KRO_TOOL};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(KRO_TOOL, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peak = usage.ru_maxrss / 1024.0;
    return true;
}

// kro info and kro convert with no operations, alternated so that a drift of the machine's speed meets
// both; the ratio is the median of the pairs' ratios.
static void BM_ConvertAgainstInfo(benchmark::State& state, int kind)
{
    size_t bytes;
    std::string path = meshpath(kind, &bytes);
    std::string out = scratch("convert.obj");
    std::vector<double> ratios;
    double info_s = 0, convert_s = 0, info_peak = 0, convert_peak = 0;
    for (auto _ : state)
    {
        double ti, tc, pi, pc;
        // A new output each time: replacing one also pays for the old file's release, which is the
        // file system's cost of a 150 MB unlink (about 15 ms here) and not the tool's.
        unlink(out.c_str());
        if (!run_tool({"info", path}, &ti, &pi) || !run_tool({"convert", path, out}, &tc, &pc))
        {
            state.SkipWithError("the tool failed");
            break;
        }
        ratios.push_back(tc / ti);
        info_s += ti;
        convert_s += tc;
        info_peak = pi > info_peak ? pi : info_peak;
        convert_peak = pc > convert_peak ? pc : convert_peak;
    }
    std::sort(ratios.begin(), ratios.end());
    double n = (double)state.iterations();
    state.counters["info_ms"] = info_s / n * 1000;
    state.counters["convert_ms"] = convert_s / n * 1000;
    state.counters["convert_per_info"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["info_peak_MiB"] = info_peak;
    state.counters["convert_peak_MiB"] = convert_peak;
    unlink(out.c_str());
    std::string library = out.substr(0, out.size() - 4) + ".mtl";
    unlink(library.c_str());
}

static int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_WriteOBJ_Percent_f/" + name).c_str(), BM_WriteOBJ, kind, -1, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("BM_WriteOBJExact/" + name).c_str(), BM_WriteOBJ, kind, 0, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
        benchmark::RegisterBenchmark(("BM_WriteOBJExact_OneThread/" + name).c_str(), BM_WriteOBJ, kind, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark(("BM_WriteOBJExactFull/" + name).c_str(), BM_WriteOBJ, kind, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
        benchmark::RegisterBenchmark(("BM_WriteOBJExactFull_OneThread/" + name).c_str(), BM_WriteOBJ, kind, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark(("BM_ConvertAgainstInfo/" + name).c_str(), BM_ConvertAgainstInfo, kind)->Unit(benchmark::kMillisecond)->Iterations(9);
    }
    return 0;
}();
