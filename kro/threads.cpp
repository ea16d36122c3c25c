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

struct _KROsteps
{
    const _KROstep* steps;
    int count;
    void (*between)(void* data, int step);
    void* data;
    pthread_t caller;
    int threads;
    size_t size[KRO_MAX_STEPS]; // items in a range of each step
    size_t next[KRO_MAX_STEPS]; // the first item of each step's next range
    size_t done[KRO_MAX_STEPS]; // items each step has finished
    int open;                   // steps whose ranges may be taken
};

// The items in a range of a step: about four ranges for each thread, and at least least items.
static size_t kroRangeSize(size_t count, size_t least, int threads)
{
    size_t even = count / (4 * (size_t)threads);
    return even > least ? even : least;
}

// The items in a range of a step. A step too small to share is one range, which one member takes whole.
static size_t kroStepSize(const _KROstep* step, int threads)
{
    bool share = threads > 1 && step->count / 2 >= step->least;
    return share ? kroRangeSize(step->count, step->least, threads) : (step->count > 0 ? step->count : 1);
}

// Takes ranges of step k, once it is open, until none is left.
static void kroStepRanges(_KROsteps* run, int k)
{
    const _KROstep* step = &run->steps[k];
    int spins = 0;
    while (__atomic_load_n(&run->open, __ATOMIC_ACQUIRE) <= k)
        kroWait(&spins);
    for (;;)
    {
        size_t from = __atomic_fetch_add(&run->next[k], run->size[k], __ATOMIC_RELAXED);
        if (from >= step->count)
            return;
        size_t to = from + run->size[k] < step->count ? from + run->size[k] : step->count;
        step->work(run->data, from, to);
        __atomic_fetch_add(&run->done[k], to - from, __ATOMIC_RELEASE);
    }
}

// Every member takes ranges of each step in turn; the caller waits for each step to be finished, runs
// between() and opens the next.
static void kroStepsMember(void* data)
{
    _KROsteps* run = (_KROsteps*)data;
    bool caller = pthread_equal(pthread_self(), run->caller);
    for (int k = 0; k < run->count; k++)
    {
        kroStepRanges(run, k);
        if (!caller)
            continue;
        int spins = 0;
        while (__atomic_load_n(&run->done[k], __ATOMIC_ACQUIRE) < run->steps[k].count)
            kroWait(&spins);
        if (k + 1 == run->count)
            return;
        if (run->between)
            run->between(run->data, k);
        run->size[k + 1] = kroStepSize(&run->steps[k + 1], run->threads);
        __atomic_store_n(&run->open, k + 2, __ATOMIC_RELEASE);
    }
}

void kroSteps(const _KROstep* steps, int count, void (*between)(void* data, int step), void* data)
{
    assert(count >= 1 && count <= KRO_MAX_STEPS);
    int threads = kroThreadLimit();
    _KROsteps run;
    size_t ranges = 0;
    for (int k = 0; k < count; k++)
    {
        run.size[k] = kroStepSize(&steps[k], threads);
        size_t n = (steps[k].count + run.size[k] - 1) / run.size[k];
        ranges = n > ranges ? n : ranges;
    }
    if (ranges < 2)
    {
        // Too little for a second thread: each step whole on the calling thread.
        for (int k = 0; k < count; k++)
        {
            steps[k].work(data, 0, steps[k].count);
            if (k + 1 < count && between)
                between(data, k);
        }
        return;
    }

    run.steps = steps;
    run.count = count;
    run.between = between;
    run.data = data;
    run.caller = pthread_self();
    run.threads = threads;
    for (int k = 0; k < count; k++)
    {
        run.next[k] = 0;
        run.done[k] = 0;
    }
    run.open = 1;
    kroTeam(ranges < (size_t)threads ? (int)ranges : threads, kroStepsMember, &run);
}

void kroParallel(size_t count, size_t least, void (*work)(void* data, size_t from, size_t to), void* data)
{
    _KROstep step = {count, least, work};
    kroSteps(&step, 1, nullptr, data);
}
