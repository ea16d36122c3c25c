// Welding and vertex normals on generated grid meshes.
//
// The soup repeats every vertex of a grid mesh in each triangle that uses it, as a file that stores
// its triangles separately would; welding must find the shared vertices again. The peer, an
// exact-duplicate remap, only merges identical positions; kroWeld does the per-axis epsilon test.
#include "kro/kro.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <meshoptimizer.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

// Positions of an n x n grid over the unit square with a gentle height field.
static std::vector<GLfloat> gridpositions(GLuint n)
{
    std::vector<GLfloat> p;
    p.reserve(3 * (size_t)n * n);
    for (GLuint j = 0; j < n; j++)
        for (GLuint i = 0; i < n; i++)
        {
            GLfloat x = (GLfloat)i / (GLfloat)(n - 1);
            GLfloat y = (GLfloat)j / (GLfloat)(n - 1);
            p.push_back(x);
            p.push_back(y);
            p.push_back(0.1f * sinf(6.0f * x) * cosf(5.0f * y));
        }
    return p;
}

// Corner vertex numbers (1-based) of the grid's triangles, two per square.
static std::vector<GLuint> gridcorners(GLuint n)
{
    std::vector<GLuint> c;
    c.reserve(6 * (size_t)(n - 1) * (n - 1));
    for (GLuint j = 0; j + 1 < n; j++)
        for (GLuint i = 0; i + 1 < n; i++)
        {
            GLuint a = j * n + i + 1;
            GLuint b = a + 1;
            GLuint d = a + n;
            GLuint e = d + 1;
            GLuint tri[6] = {a, b, e, a, e, d};
            c.insert(c.end(), tri, tri + 6);
        }
    return c;
}

// The soup: vertex k + 1 is the position of corner k; slot 0 spare.
static std::vector<GLfloat> soup(GLuint n, size_t limit)
{
    std::vector<GLfloat> p = gridpositions(n);
    std::vector<GLuint> c = gridcorners(n);
    if (c.size() > limit)
        c.resize(limit);
    std::vector<GLfloat> s(3 * (c.size() + 1), 0.0f);
    for (size_t k = 0; k < c.size(); k++)
        memcpy(&s[3 * (k + 1)], &p[3 * (size_t)(c[k] - 1)], 3 * sizeof(GLfloat));
    return s;
}

static _KROmodel* soupmodel(const std::vector<GLfloat>& s)
{
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup("soup");
    GLuint count = (GLuint)(s.size() / 3 - 1);
    model->vertexcount = count;
    model->vertices = (GLfloat*)malloc(s.size() * sizeof(GLfloat));
    memcpy(model->vertices, s.data(), s.size() * sizeof(GLfloat));
    model->trianglecount = count / 3;
    model->triangles = (_KROtriangle*)calloc(model->trianglecount ? model->trianglecount : 1, sizeof(_KROtriangle));
    for (GLuint t = 0; t < model->trianglecount; t++)
        for (GLuint k = 0; k < 3; k++)
            model->triangles[t].vertexidx[k] = 3 * t + k + 1;
    kroAddGroup(model, "default");
    return model;
}

// Welding's test of two vectors: equal within epsilon on every axis.
static bool equal(const GLfloat* u, const GLfloat* v, GLfloat epsilon)
{
    return fabsf(u[0] - v[0]) < epsilon && fabsf(u[1] - v[1]) < epsilon && fabsf(u[2] - v[2]) < epsilon;
}

// The plain scan that the grid replaces: every vector against every unique vector so far.
static GLfloat* scanweld(GLfloat* vectors, GLuint* count, GLfloat epsilon)
{
    GLuint n = *count;
    GLfloat* unique = (GLfloat*)malloc(3 * sizeof(GLfloat) * ((size_t)n + 1));
    memcpy(unique, vectors, 3 * sizeof(GLfloat) * ((size_t)n + 1));
    GLuint k = 0;
    for (GLuint i = 1; i <= n; i++)
    {
        GLuint rep = 0;
        for (GLuint j = 1; j <= k && !rep; j++)
            if (equal(&vectors[3 * (size_t)i], &unique[3 * (size_t)j], epsilon))
                rep = j;
        if (!rep)
        {
            k++;
            memcpy(&unique[3 * (size_t)k], &vectors[3 * (size_t)i], 3 * sizeof(GLfloat));
            rep = k;
        }
        vectors[3 * (size_t)i] = (GLfloat)rep;
    }
    *count = k;
    return unique;
}

// 409 x 409 grid: 332928 triangles, 998784 soup vertices.
static const GLuint KRO_SOUPGRID = 409;

static double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// kroWeld on the million-vertex soup, with the exact-duplicate remap on the same positions timed in
// the same iteration; the counters give both times and their ratio.
static void BM_WeldSoupMillion(benchmark::State& state)
{
    std::vector<GLfloat> s = soup(KRO_SOUPGRID, (size_t)-1);
    size_t count = s.size() / 3 - 1;
    std::vector<unsigned int> remap(count);
    double kro = 0;
    double peer = 0;
    GLuint welded = 0;
    size_t peerunique = 0;
    for (auto _ : state)
    {
        _KROmodel* model = soupmodel(s);
        auto t0 = std::chrono::steady_clock::now();
        kroWeld(model, 1e-5f);
        auto t1 = std::chrono::steady_clock::now();
        peerunique = meshopt_generateVertexRemap(remap.data(), nullptr, count, &s[3], count, 3 * sizeof(float));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(remap.data());
        welded = model->vertexcount;
        kroDelete(model);
        kro += seconds(t0, t1);
        peer += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    double n = (double)state.iterations();
    state.counters["vertices"] = (double)count;
    state.counters["unique"] = welded;
    state.counters["peer_unique"] = (double)peerunique;
    state.counters["kroWeld_ms"] = 1e3 * kro / n;
    state.counters["remap_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = kro / peer;
}
BENCHMARK(BM_WeldSoupMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_RemapSoupMillion(benchmark::State& state)
{
    std::vector<GLfloat> s = soup(KRO_SOUPGRID, (size_t)-1);
    size_t count = s.size() / 3 - 1;
    std::vector<unsigned int> remap(count);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, count, &s[3], count, 3 * sizeof(float)));
    }
}
BENCHMARK(BM_RemapSoupMillion)->Unit(benchmark::kMillisecond);

// 20000 soup vertices: the plain scan against kroWeld.
static void BM_WeldSoup20000(benchmark::State& state)
{
    bool scan = state.range(0) != 0;
    std::vector<GLfloat> s = soup(60, 20000);
    std::vector<GLfloat> work(s.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(work.data(), s.data(), s.size() * sizeof(GLfloat));
        GLuint count = (GLuint)(s.size() / 3 - 1);
        _KROmodel* model = scan ? nullptr : soupmodel(s);
        state.ResumeTiming();
        if (scan)
        {
            GLfloat* unique = scanweld(work.data(), &count, 1e-5f);
            benchmark::DoNotOptimize(unique);
            free(unique);
        }
        else
        {
            kroWeld(model, 1e-5f);
            count = model->vertexcount;
        }
        state.PauseTiming();
        if (model)
            kroDelete(model);
        state.counters["unique"] = count;
        state.ResumeTiming();
    }
    state.SetLabel(scan ? "plain scan" : "kroWeld");
}
BENCHMARK(BM_WeldSoup20000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A shared-vertex grid mesh of n x n vertices in one group, built by hand.
static _KROmodel* gridmodel(GLuint n)
{
    std::vector<GLfloat> p = gridpositions(n);
    std::vector<GLuint> c = gridcorners(n);
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup("grid");
    model->vertexcount = n * n;
    model->vertices = (GLfloat*)calloc(p.size() + 3, sizeof(GLfloat));
    memcpy(&model->vertices[3], p.data(), p.size() * sizeof(GLfloat));
    model->trianglecount = (GLuint)(c.size() / 3);
    model->triangles = (_KROtriangle*)calloc(model->trianglecount, sizeof(_KROtriangle));
    for (size_t k = 0; k < c.size(); k++)
        model->triangles[k / 3].vertexidx[k % 3] = c[k];
    kroAddGroup(model, "default");
    return model;
}

// kroVertexNormals at 90 degrees on a 1415 x 1415 grid: 3999128 triangles.
static void BM_VertexNormalsGrid(benchmark::State& state)
{
    _KROmodel* model = gridmodel((GLuint)state.range(0));
    kroFacetNormals(model);
    for (auto _ : state)
        kroVertexNormals(model, 90.0f);
    state.counters["triangles"] = model->trianglecount;
    state.counters["normals"] = model->normalcount;
    state.counters["ns_per_corner"] = benchmark::Counter(3.0 * model->trianglecount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kroDelete(model);
}
BENCHMARK(BM_VertexNormalsGrid)->Arg(1000)->Arg(1415)->Unit(benchmark::kMillisecond);

static void BM_FacetNormalsGrid(benchmark::State& state)
{
    _KROmodel* model = gridmodel((GLuint)state.range(0));
    for (auto _ : state)
    {
        kroUnitize(model);
        kroFacetNormals(model);
    }
    state.counters["triangles"] = model->trianglecount;
    kroDelete(model);
}
BENCHMARK(BM_FacetNormalsGrid)->Arg(1000)->Unit(benchmark::kMillisecond);
