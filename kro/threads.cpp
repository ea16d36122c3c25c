// How many threads the library may use, and work spread over them. The threads of one call are all
// joined before it returns, and nothing of them is kept between calls.
#include "kro/kro_internal.h"

#include <pthread.h>
#include <sched.h>
#include <stdint.h>

// As kroSetThreads left it: 0 for the cores the process may run on.
static int kroThreads = 0;

void kroSetThreads(int count)
{
    assert(count >= 0);
    kroThreads = count;
}

int kroThreadLimit(void)
{
    int threads = kroThreads;
    if (threads == 0)
    {
        cpu_set_t set;
        threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }
    return threads < KRO_MAX_THREADS ? threads : KRO_MAX_THREADS;
}

// The library's threads need far less stack than the default of a thread. The C library keeps the
// stacks of ended threads for the next ones up to a total (40 MiB): a call's threads with stacks of the
// default size (8 MiB) overflow it, and each call's threads then map their stacks anew and give them
// back, costing about as much again as starting the threads.
static const size_t kroStackBytes = (size_t)1 << 20;

static bool kroStartThread(pthread_t* id, void* (*run)(void* data), void* data)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    bool started = pthread_attr_setstacksize(&attr, kroStackBytes) == 0 && pthread_create(id, &attr, run, data) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

struct _KROteam
{
    void (*run)(void* data);
    void* data;
};

static void* kroMember(void* data)
{
    _KROteam* team = (_KROteam*)data;
    team->run(team->data);
    return nullptr;
}

void kroTeam(int count, void (*run)(void* data), void* data)
{
    assert(count >= 1 && count <= KRO_MAX_THREADS);
    _KROteam team = {run, data};
    pthread_t ids[KRO_MAX_THREADS];
    int started = 0;
    for (int i = 1; i < count; i++)
        if (kroStartThread(&ids[started], kroMember, &team))
            started++;
    run(data);
    for (int i = 0; i < started; i++)
        pthread_join(ids[i], nullptr);
}

struct _KROrange
{
    void (*work)(void* data, size_t from, size_t to);
    void* data;
    size_t count, step;
    size_t next; // the next range's first item
};

static void kroRangeWorker(void* data)
{
    _KROrange* range = (_KROrange*)data;
    for (;;)
    {
        size_t from = __atomic_fetch_add(&range->next, range->step, __ATOMIC_RELAXED);
        if (from >= range->count)
            break;
        range->work(range->data, from, from + range->step < range->count ? from + range->step : range->count);
    }
}

void kroParallel(size_t count, size_t least, void (*work)(void* data, size_t from, size_t to), void* data)
{
    int threads = kroThreadLimit();
    if (threads > 1 && count / 2 >= least)
    {
        _KROrange range = {work, data, count, 0, 0};
        range.step = count / (4 * (size_t)threads) > least ? count / (4 * (size_t)threads) : least;
        size_t ranges = (count + range.step - 1) / range.step;
        kroTeam(ranges < (size_t)threads ? (int)ranges : threads, kroRangeWorker, &range);
        return;
    }
    work(data, 0, count);
}
