// bigread: one read of a large OBJ file in this process, as a user's program pays it, for the figures of
// bench/bigread.sh; or, beside it, the floors that read stands on.
//
//     bigread FILE          kroReadOBJ on all cores
//     bigread --floor FILE  the same two passes over the file with the numbers taken out: the first
//                           counts the lines of each kind, the second fills arrays of the model's sizes
//                           with constants, each thread over its own part, pages released as the reader
//                           releases them
//     bigread --touch FILE  the first touch of as many bytes as the model's arrays, on all cores, then a
//                           copy of them
//
// Prints one line: the seconds, the rate in GB/s of the file, the peak resident size and the bytes of
// the model's arrays (vertices, normals, texture coordinates, triangles, group lists) in MiB.
#include "kro/kro.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

typedef std::chrono::steady_clock bigclock;

static double seconds(bigclock::time_point since)
{
    return std::chrono::duration<double>(bigclock::now() - since).count();
}

static double peakmib()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The lines of one thread's part of the file: [from, to), each part beginning after a line end.
struct bigpart
{
    const char* from;
    const char* to;
    size_t vertices, normals, triangles;
};

// The reader releases the pages it has read each time it enters a new 2 MiB block of the mapping, so that
// the file is never resident whole.
static void bigdrop(const char* text, const char* from, const char* to)
{
    uintptr_t first = ((uintptr_t)from + 4095) & ~(uintptr_t)4095;
    uintptr_t last = (uintptr_t)to & ~(uintptr_t)4095;
    if (first < last && first >= (uintptr_t)text)
        madvise((void*)first, last - first, MADV_DONTNEED);
}

// One pass over a part, line by line: counting (arrays null) or filling the next slot of each kind with
// constants from the part's first slots on. A face counts one triangle for each corner after the second,
// as the plain kind's faces are written.
static void bigpass(const char* text, bigpart* part, float* vertices, float* normals, uint32_t* triangles, uint32_t* groups)
{
    const char* p = part->from;
    const char* dropped = p;
    size_t v = part->vertices, n = part->normals, t = part->triangles;
    while (p < part->to)
    {
        const char* eol = (const char*)memchr(p, '\n', (size_t)(part->to - p));
        const char* next = eol ? eol + 1 : part->to;
        if (p[0] == 'v' && p[1] == ' ')
        {
            if (vertices)
                vertices[3 * v] = vertices[3 * v + 1] = vertices[3 * v + 2] = 1.0f;
            v++;
        }
        else if (p[0] == 'v' && p[1] == 'n')
        {
            if (normals)
                normals[3 * n] = normals[3 * n + 1] = normals[3 * n + 2] = 1.0f;
            n++;
        }
        else if (p[0] == 'f')
        {
            size_t words = 0;
            for (const char* c = p; c < next; c++)
                words += *c == ' ';
            for (size_t k = 2; k < words; k++, t++)
                if (triangles)
                {
                    for (int i = 0; i < 10; i++)
                        triangles[10 * t + i] = 1;
                    groups[t] = (uint32_t)t;
                }
        }
        p = next;
        const char* block = (const char*)((uintptr_t)p & ~(uintptr_t)((2 << 20) - 1));
        if (dropped < block)
        {
            bigdrop(text, dropped, block);
            dropped = block;
        }
    }
    bigdrop(text, dropped, p);
    if (!vertices)
    {
        part->vertices = v - part->vertices;
        part->normals = n - part->normals;
        part->triangles = t - part->triangles;
    }
}

// Huge pages for an array, as the library asks for them: madvise takes only a page-aligned start, and
// the allocator's large blocks begin a few words into their first page.
static void bighuge(void* block, size_t bytes)
{
    uintptr_t from = (uintptr_t)block & ~(uintptr_t)4095;
    uintptr_t to = ((uintptr_t)block + bytes + 4095) & ~(uintptr_t)4095;
    madvise((void*)from, to - from, MADV_HUGEPAGE);
}

static double bigarrays(size_t vertices, size_t normals, size_t texcoords, size_t triangles)
{
    return ((vertices + 1.0) * 12 + (normals + 1.0) * 12 + (texcoords + 1.0) * 8 + triangles * 44.0) / (1024.0 * 1024.0);
}

static int bigfloor(const char* path, bool touch)
{
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        perror(path);
        return 1;
    }
    size_t size = (size_t)st.st_size;
    bigclock::time_point start = bigclock::now();
    const char* text = (const char*)mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
    {
        perror(path);
        return 1;
    }
    unsigned threads = std::thread::hardware_concurrency();
    std::vector<bigpart> parts(threads);
    const char* from = text;
    for (unsigned i = 0; i < threads; i++)
    {
        const char* to = text + size / threads * (i + 1);
        if (i + 1 == threads)
            to = text + size;
        else
        {
            const char* eol = (const char*)memchr(to, '\n', (size_t)(text + size - to));
            to = eol ? eol + 1 : text + size;
        }
        parts[i] = {from, to, 0, 0, 0};
        from = to;
    }
    bigdrop(text, text, text + size);
    std::vector<std::thread> team;
    for (bigpart& part : parts)
        team.emplace_back([&]
                          { bigpass(text, &part, nullptr, nullptr, nullptr, nullptr); });
    for (std::thread& member : team)
        member.join();
    double counted = seconds(start);
    size_t vertices = 0, normals = 0, triangles = 0;
    for (bigpart& part : parts)
    {
        size_t v = part.vertices, n = part.normals, t = part.triangles;
        part.vertices = vertices + 1;
        part.normals = normals + 1;
        part.triangles = triangles;
        vertices += v;
        normals += n;
        triangles += t;
    }
    float* vertexarray = (float*)malloc(3 * (vertices + 1) * sizeof(float));
    float* normalarray = (float*)malloc(3 * (normals + 1) * sizeof(float));
    uint32_t* trianglearray = (uint32_t*)malloc(10 * triangles * sizeof(uint32_t));
    uint32_t* grouparray = (uint32_t*)malloc(triangles * sizeof(uint32_t));
    if (!vertexarray || !normalarray || !trianglearray || !grouparray)
    {
        fprintf(stderr, "bigread: out of memory\n");
        return 1;
    }
    bighuge(vertexarray, 3 * (vertices + 1) * sizeof(float));
    bighuge(normalarray, 3 * (normals + 1) * sizeof(float));
    bighuge(trianglearray, 10 * triangles * sizeof(uint32_t));
    bighuge(grouparray, triangles * sizeof(uint32_t));
    team.clear();
    if (touch)
    {
        // Every page of the arrays touched once, each array's share by share on every thread.
        const struct
        {
            void* block;
            size_t bytes;
        } arrays[4] = {{vertexarray, 3 * (vertices + 1) * sizeof(float)},
                       {normalarray, 3 * (normals + 1) * sizeof(float)},
                       {trianglearray, 10 * triangles * sizeof(uint32_t)},
                       {grouparray, triangles * sizeof(uint32_t)}};
        for (unsigned i = 0; i < threads; i++)
            team.emplace_back([=]
                              {
                for (const auto& a : arrays)
                    for (size_t k = a.bytes / threads * i; k < a.bytes / threads * (i + 1); k += 4096)
                        ((char*)a.block)[k] = 1; });
    }
    else
        for (bigpart& part : parts)
            team.emplace_back([&]
                              { bigpass(text, &part, vertexarray, normalarray, trianglearray, grouparray); });
    for (std::thread& member : team)
        member.join();
    double time = seconds(start);
    if (touch)
    {
        // The copy rate: the triangles' bytes into the vertices' and normals' room and back, as far as it
        // reaches.
        size_t bytes = 3 * (vertices + 1) * sizeof(float);
        bigclock::time_point copied = bigclock::now();
        team.clear();
        for (unsigned i = 0; i < threads; i++)
            team.emplace_back([=]
                              {
                size_t share = bytes / threads;
                memcpy((char*)vertexarray + share * i, (char*)trianglearray + share * i, share); });
        for (std::thread& member : team)
            member.join();
        double copy = seconds(copied);
        printf("touch %.3f s (%.3f s of them the lines counted)  copy %.1f GB/s  peak %.1f MiB  arrays %.1f MiB\n", time, counted, bytes / copy / 1e9, peakmib(),
               bigarrays(vertices, normals, 0, triangles));
        return 0;
    }
    printf("floor %.3f s (%.3f s of them the lines counted)  %.2f GB/s  peak %.1f MiB  arrays %.1f MiB  (%zu vertices, %zu normals, %zu triangles)\n", time, counted, size / time / 1e9,
           peakmib(), bigarrays(vertices, normals, 0, triangles), vertices, normals, triangles);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && (strcmp(argv[1], "--floor") == 0 || strcmp(argv[1], "--touch") == 0))
        return bigfloor(argv[2], strcmp(argv[1], "--touch") == 0);
    if (argc != 2)
    {
        fprintf(stderr, "usage: bigread [--floor|--touch] FILE\n");
        return 2;
    }
    struct stat st;
    if (stat(argv[1], &st) != 0)
    {
        perror(argv[1]);
        return 1;
    }
    bigclock::time_point start = bigclock::now();
    _KROmodel* model = kroReadOBJ(argv[1]);
    double time = seconds(start);
    double arrays = bigarrays(model->vertexcount, model->normalcount, model->texcoordcount, 0) + model->trianglecount * 40.0 / (1024.0 * 1024.0);
    for (_KROgroup* group = model->groups; group; group = group->next)
        arrays += group->trianglecount * 4.0 / (1024.0 * 1024.0);
    printf("read %.4f s  %.2f GB/s  peak %.1f MiB  arrays %.1f MiB  (%u vertices, %u normals, %u triangles)\n", time, st.st_size / time / 1e9,
           peakmib(), arrays, model->vertexcount, model->normalcount, model->trianglecount);
    kroDelete(model);
    return 0;
}
