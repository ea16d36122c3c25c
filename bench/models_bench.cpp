// Loading the sample models of data/ the way the programs do (read, unitize, facet normals, vertex
// normals at 90 degrees): each load must stay well under 50 ms, since it happens inside a menu pick.
//
// data/ is found beside this source file, so the benchmark runs from any working directory.
#include "kro/kro.h"

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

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
