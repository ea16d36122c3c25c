// The full reading's cutting of faces on its own: judging each face of more than three corners by its
// fan (kroFanCovers) and ear clipping those the fan does not cover (kroClipEars), over the faces of the
// benchmark meshes with concave faces, in file order, as the reading meets them. The time per face
// shows what the cutting adds to a read apart from the text's scanning.
#include "kro/kro_internal.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/mesh.h"
#include "bench/meshes.h"

// The faces of more than three corners of a mesh, their vertex numbers one after the other.
struct _KROfacelist
{
    _KROmodel* model;
    std::vector<GLuint> start, vertices; // face i: vertices[start[i]] to vertices[start[i + 1]]
    std::vector<GLuint> cut;             // the faces whose fan does not cover them
};

static _KROfacelist* facelist(int kind)
{
    static _KROfacelist* lists[KRO_MESH_KINDS];
    if (lists[kind])
        return lists[kind];
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    char error[512];
    _KROfacelist* list = new _KROfacelist;
    list->model = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
    if (!list->model || !list->model->full)
        abort();
    std::vector<GLuint> corners(3 * 64);
    list->start.push_back(0);
    for (GLuint f = 0; f < list->model->full->facecount; f++)
    {
        bool whole;
        GLuint n = kroFaceCorners(list->model, f, corners.data(), 64, &whole);
        if (n < 4 || n > 64)
            continue;
        for (GLuint k = 0; k < n; k++)
            list->vertices.push_back(corners[3 * k]);
        list->start.push_back((GLuint)list->vertices.size());
        double normal[3];
        size_t i = list->start.size() - 2;
        if (!kroFanCovers(list->model->vertices, &list->vertices[list->start[i]], n, 1, normal))
            list->cut.push_back((GLuint)i);
    }
    return lists[kind] = list;
}

static void BM_FanCovers(benchmark::State& state, int kind)
{
    _KROfacelist* list = facelist(kind);
    size_t faces = list->start.size() - 1;
    for (auto _ : state)
    {
        size_t uncovered = 0;
        for (size_t i = 0; i < faces; i++)
        {
            double normal[3];
            uncovered += !kroFanCovers(list->model->vertices, &list->vertices[list->start[i]], list->start[i + 1] - list->start[i], 1, normal);
        }
        benchmark::DoNotOptimize(uncovered);
    }
    state.counters["ns_per_face"] = benchmark::Counter((double)faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["faces"] = (double)faces;
}

// Each face judged, and cut where its fan does not cover it, one after the other as the reading does:
// ear clipping finds the face's vertices in the cache, as it does there.
static void BM_CutFaces(benchmark::State& state, int kind)
{
    _KROfacelist* list = facelist(kind);
    size_t faces = list->start.size() - 1;
    std::vector<GLuint> triangles;
    std::vector<double> space;
    for (auto _ : state)
    {
        size_t clipped = 0;
        for (size_t i = 0; i < faces; i++)
        {
            GLuint n = list->start[i + 1] - list->start[i];
            double normal[3];
            if (kroFanCovers(list->model->vertices, &list->vertices[list->start[i]], n, 1, normal))
                continue;
            if (triangles.size() < 3 * (size_t)n)
            {
                triangles.resize(3 * (size_t)n);
                space.resize(kroEarBytes(n) / sizeof(double) + 1);
            }
            clipped += kroClipEars(list->model->vertices, &list->vertices[list->start[i]], n, 1, kroEarPlane(normal), triangles.data(), space.data());
        }
        benchmark::DoNotOptimize(clipped);
    }
    state.counters["ns_per_face"] = benchmark::Counter((double)faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cut"] = (double)list->cut.size();
}

static int registered = []()
{
    int kinds[] = {KRO_MESH_MESSY, KRO_MESH_SHUFFLED, KRO_MESH_WILD};
    for (int kind : kinds)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_FanCovers/" + name).c_str(), BM_FanCovers, kind)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CutFaces/" + name).c_str(), BM_CutFaces, kind)->Unit(benchmark::kMillisecond);
    }
    return 0;
}();
