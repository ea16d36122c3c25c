// Vertex normals per triangle on each kind of generated mesh (bench/mesh: plain, exporter, scan, messy,
// shuffled, groups, wild), on one thread and on all cores: kroVertexNormals at 90 degrees after
// kroFacetNormals, the step of the programs' load that depends most on the order of a file's faces.
// The plain kind is the grid, laid out in rows; each kind's time per triangle is also given as a
// multiple of the grid's at the same thread count (run the plain kind first: the default order does).
//
// The meshes are those of the reader's benchmark ($KRO_BENCH_MESHES or /tmp, kro_bench_<kind>.obj),
// made there when missing. Each kind's model is read once and kept for its two benchmarks, all in one
// process: for figures from fresh processes, medians over rounds, builds side by side and the floor of
// the buckets' layout, run bench/normals_compare.py.
#include "kro/kro.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/mesh.h"
#include "bench/meshes.h"

// The model of the kind asked for last, read once for its benchmarks.
static _KROmodel* normalsmodel(int kind)
{
    static int held = -1;
    static _KROmodel* model = nullptr;
    if (held != kind)
    {
        if (model)
            kroDelete(model);
        size_t bytes;
        model = kroReadOBJ(meshpath(kind, &bytes).c_str());
        kroFacetNormals(model);
        // The first call replaces the file's normals; the timed ones replace their own, as a program
        // that sets a new angle does.
        kroVertexNormals(model, 90.0f);
        held = kind;
    }
    return model;
}

// Nanoseconds per triangle of the grid, by thread setting (0: all cores, 1: one thread).
static double gridns[2];

static void BM_VertexNormals(benchmark::State& state, int kind, int threads)
{
    _KROmodel* model = normalsmodel(kind);
    kroSetThreads(threads);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        kroVertexNormals(model, 90.0f);
        benchmark::DoNotOptimize(model->normals);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kroSetThreads(0);
    double ns = seconds * 1e9 / (double)state.iterations() / (double)model->trianglecount;
    state.counters["ns_per_triangle"] = ns;
    state.counters["triangles"] = model->trianglecount;
    if (kind == KRO_MESH_PLAIN)
        gridns[threads] = ns;
    else if (gridns[threads] > 0)
        state.counters["per_grid"] = ns / gridns[threads];
}

static int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_VertexNormals/" + name).c_str(), BM_VertexNormals, kind, 0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark(("BM_VertexNormals_OneThread/" + name).c_str(), BM_VertexNormals, kind, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    return 0;
}();
