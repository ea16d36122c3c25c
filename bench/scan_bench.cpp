// The scanner alone, on the statements of the generated meshes (bench/mesh): the numbers of every "v",
// "vn" and "vt" line as the reader reads them (kroScanLineFloats), the corners of every "f" line
// (kroScanFirstCorner, then kroScanCorners), and, for the record of what a library gives, the same
// numbers through std::from_chars and through fast_float, each behind the rules of "%f" that the
// scanner keeps (a leading plus, an exponent letter with no digit, "0x", "inf" and "nan" go to the
// scanner's general way). Times are per number, so that kinds with different lines compare.
#include "kro/kro_internal.h"

#include <benchmark/benchmark.h>
#include <string.h>

#include <charconv>
#if __has_include(<fast_float/fast_float.h>)
#include <fast_float/fast_float.h>
#define KRO_BENCH_FAST_FLOAT 1
#endif
#include <string>
#include <vector>

#include "bench/mesh.h"
#include "bench/meshes.h"

namespace
{
// A mesh's text and where its statements' arguments begin.
struct ScanText
{
    const char* text = nullptr;
    size_t size = 0;
    std::vector<const char*> items;  // after "v", "vn" or "vt"
    std::vector<int> counts;         // how many numbers each item has
    std::vector<const char*> faces;  // after "f"
    size_t numbers = 0, corners = 0; // for the rates
};

const ScanText& scantext(int kind)
{
    static ScanText texts[KRO_MESH_KINDS];
    ScanText& t = texts[kind];
    if (t.text)
        return t;
    size_t bytes;
    const std::string& path = meshpath(kind, &bytes);
    t.text = kroLoadText(path.c_str(), &t.size);
    if (!t.text)
    {
        perror(path.c_str());
        exit(1);
    }
    const char* end = t.text + t.size;
    for (const char* p = t.text; p < end; p = kroSkipLine(p, end))
    {
        if (end - p > 3 && p[0] == 'v' && (kroSpace(p[1]) || ((p[1] == 'n' || p[1] == 't') && kroSpace(p[2]))))
        {
            int count = p[1] == 't' ? 2 : 3;
            t.items.push_back(p + (kroSpace(p[1]) ? 1 : 2));
            t.counts.push_back(count);
            t.numbers += (size_t)count;
        }
        else if (end - p > 2 && p[0] == 'f' && kroSpace(p[1]))
        {
            t.faces.push_back(p + 1);
            const char* e = kroSkipLine(p, end);
            for (const char* q = p + 1; q < e; q++)
                t.corners += kroSpace(q[-1]) && !kroSpace(q[0]);
        }
    }
    return t;
}

void BM_ScanLineFloats(benchmark::State& state, int kind)
{
    const ScanText& t = scantext(kind);
    const char* end = t.text + t.size;
    GLfloat values[3];
    for (auto _ : state)
        for (size_t i = 0; i < t.items.size(); i++)
        {
            benchmark::DoNotOptimize(kroScanLineFloats(t.items[i], end, values, t.counts[i]));
            benchmark::ClobberMemory();
        }
    state.counters["s_per_number"] =
        benchmark::Counter((double)t.numbers * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The rules of "%f" around a library's conversion: it takes a decimal number from its first digit (or
// point), after an optional sign; whatever it leaves where "%f" would read on, and every form it does
// not take, goes to the scanner itself.
template <typename Convert>
const char* libraryFloat(const char* p, const char* end, GLfloat* value, bool* got, Convert convert)
{
    while (p < end && kroSpace(*p) && *p != '\n')
        p++;
    if (p == end || *p == '\n')
    {
        *got = false;
        return p;
    }
    const char* from = p + (*p == '+');
    const char* digit = p + (*p == '+' || *p == '-');
    if (digit < end && ((*digit >= '0' && *digit <= '9') || *digit == '.'))
    {
        float f;
        const char* after;
        if (convert(from, end, &f, &after) && !(after < end && ((*after | 0x20) == 'e' || (*after | 0x20) == 'x')))
        {
            *value = f;
            *got = true;
            return after;
        }
    }
    return kroScanFloat(p, end, value, got);
}

template <typename Convert>
void libraryFloats(benchmark::State& state, int kind, Convert convert)
{
    const ScanText& t = scantext(kind);
    const char* end = t.text + t.size;
    GLfloat values[3];
    for (auto _ : state)
        for (size_t i = 0; i < t.items.size(); i++)
        {
            const char* p = t.items[i];
            bool got = true;
            for (int k = 0; k < t.counts[i] && got; k++)
                p = libraryFloat(p, end, &values[k], &got, convert);
            benchmark::DoNotOptimize(p);
            benchmark::ClobberMemory();
        }
    state.counters["s_per_number"] =
        benchmark::Counter((double)t.numbers * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FromChars(benchmark::State& state, int kind)
{
    libraryFloats(state, kind,
                  [](const char* from, const char* end, float* f, const char** after)
                  {
                      std::from_chars_result r = std::from_chars(from, end, *f);
                      *after = r.ptr;
                      return r.ec == std::errc();
                  });
}

#ifdef KRO_BENCH_FAST_FLOAT
void BM_FastFloat(benchmark::State& state, int kind)
{
    libraryFloats(state, kind,
                  [](const char* from, const char* end, float* f, const char** after)
                  {
                      fast_float::from_chars_result r = fast_float::from_chars(from, end, *f);
                      *after = r.ptr;
                      return r.ec == std::errc();
                  });
}
#endif

void BM_ScanCorners(benchmark::State& state, int kind)
{
    const ScanText& t = scantext(kind);
    const char* end = t.text + t.size;
    int corners[3 * 16];
    for (auto _ : state)
        for (const char* p : t.faces)
        {
            int form, index[3] = {0, 0, 0}, count;
            p = kroScanFirstCorner(p, end, &form, index);
            int must = 2;
            do
            {
                p = kroScanCorners(p, end, form, index, corners, 16, must, &count);
                must = 0;
            } while (count == 16);
            benchmark::DoNotOptimize(p);
            benchmark::ClobberMemory();
        }
    state.counters["s_per_corner"] =
        benchmark::Counter((double)t.corners * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int registered = []()
{
    for (int kind = 0; kind < KRO_MESH_KINDS; kind++)
    {
        std::string name = genmesh_name(kind);
        benchmark::RegisterBenchmark(("BM_ScanLineFloats/" + name).c_str(), BM_ScanLineFloats, kind)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FromChars/" + name).c_str(), BM_FromChars, kind)->Unit(benchmark::kMillisecond);
#ifdef KRO_BENCH_FAST_FLOAT
        benchmark::RegisterBenchmark(("BM_FastFloat/" + name).c_str(), BM_FastFloat, kind)->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("BM_ScanCorners/" + name).c_str(), BM_ScanCorners, kind)->Unit(benchmark::kMillisecond);
    }
    return 0;
}();
} // namespace
