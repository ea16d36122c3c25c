#include "kro/kro_internal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/readfull_oracle.h"
#include "tests/testutil.h"

TEST(ReadFullOracle, GeneratedFilesReadAlike)
{
    fullEachGenerated(3000, expectFullReadAsOracle);
}

TEST(ReadFullDebug, WriteSeed)
{
    const char* seed = getenv("KRO_SEED");
    if (!seed)
        return;
    std::string library, other;
    std::string text = fullGeneratedText((unsigned)atoi(seed), &library, &other);
    testfile("/tmp/fullread_try", "lib.mtl", library);
    testfile("/tmp/fullread_try", "other.mtl", other);
    testfile("/tmp/fullread_try", "gen.obj", text);
}

TEST(ReadFullDebug, Stats)
{
    if (!getenv("KRO_STATS"))
        return;
    std::string dir = testdir();
    int refused = 0, polys = 0, stretches = 0, notices = 0, total = 3000;
    std::map<std::string, int> why;
    for (int seed = 1; seed <= total; seed++)
    {
        std::string library, other;
        std::string text = fullGeneratedText(seed, &library, &other);
        testfile(dir, "lib.mtl", library);
        testfile(dir, "other.mtl", other);
        std::string path = testfile(dir, "gen.obj", text);
        char error[512];
        _KROmodel* m = kroReadOBJFull(path.c_str(), path.c_str(), error, sizeof error);
        if (!m)
        {
            refused++;
            std::string e = error;
            e = e.substr(e.find(": ", e.find(":", path.size())) + 2);
            why[e.substr(0, 25)]++;
            continue;
        }
        polys += m->full->polygoncount > 0;
        stretches += m->full->stretchcount > 2;
        notices += m->full->noticecount > 0;
        kroDelete(m);
    }
    printf("refused %d of %d; cut %d, stretches>2 %d, notices %d\n", refused, total, polys, stretches, notices);
    for (auto& w : why)
        printf("  %5d %s\n", w.second, w.first.c_str());
}

TEST(ReadFullDebug, Many)
{
    const char* n = getenv("KRO_MANY");
    if (!n)
        return;
    kroSetThreads(atoi(getenv("KRO_THREADS") ? getenv("KRO_THREADS") : "1"));
    kroFullChunkBytes = (size_t)atoi(getenv("KRO_CHUNK") ? getenv("KRO_CHUNK") : "1048576");
    fullEachGenerated((unsigned)atoi(n), expectFullReadAsOracle);
    kroFullChunkBytes = (size_t)1 << 20;
    kroSetThreads(0);
}
