// The floor under kro convert: a model's exact text written by kroWriteOBJExact into a new file, then
// the same bytes written from memory into a new file in each way the machine offers, so that the
// writer's figure can be set against the fastest the machine does.
//
//     writefloor FILE MODEL.obj [THREADS [writer]]
//
// Reads MODEL fully, writes it into FILE (which must not exist) with everything the model holds, as
// convert does, on THREADS threads (every core by default); then writes those bytes into FILE in each
// of these ways, removing it between them: one write() of 1 MiB pieces; pwrite() of pieces from every
// thread; fallocate, then a shared mapping filled by every thread with memcpy; the same with the pages
// faulted in serially first (MAP_POPULATE); vmsplice into a pipe and splice into the file; write() with
// the device's writes begun every 8 MiB, by the writer or by a second thread; a shared mapping of a file
// only sized (ftruncate), which keeps no space and so would end in SIGBUS on a full disk; each of these
// alone and followed by fsync. Then the cost of removing a file of that size whose pages are cached: by
// unlink, by a rename over it, and by a rename once its pages were let go. Each figure is the median
// of five. With "writer", only the writer's own figures, of eleven runs, for a change to it measured
// quickly.
#include "kro/kro.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

static double now(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void die(const char* what)
{
    fprintf(stderr, "writefloor: %s: %s\n", what, strerror(errno));
    exit(1);
}

static const size_t piece = (size_t)1 << 20;

static void serial_write(int fd, const char* text, size_t n)
{
    for (size_t at = 0; at < n; at += piece)
    {
        size_t k = std::min(piece, n - at);
        if (write(fd, text + at, k) != (ssize_t)k)
            die("write");
    }
}

static void parallel(int threads, size_t n, void (*fill)(size_t from, size_t to, void* data), void* data)
{
    std::vector<std::thread> team;
    size_t pieces = (n + piece - 1) / piece;
    for (int t = 0; t < threads; t++)
        team.emplace_back([=]()
                          {
                              // Pieces dealt round the team, as the writer takes them.
                              for (size_t p = (size_t)t; p < pieces; p += (size_t)threads)
                                  fill(p * piece, std::min(n, (p + 1) * piece), data); });
    for (std::thread& t : team)
        t.join();
}

struct _job
{
    int fd;
    const char* text;
    char* map;
};

static void fill_pwrite(size_t from, size_t to, void* data)
{
    _job* job = (_job*)data;
    if (pwrite(job->fd, job->text + from, to - from, (off_t)from) != (ssize_t)(to - from))
        die("pwrite");
}

static void fill_map(size_t from, size_t to, void* data)
{
    _job* job = (_job*)data;
    memcpy(job->map + from, job->text + from, to - from);
}

enum _way
{
    SERIAL,
    PWRITE,
    MAPPED,
    POPULATED,
    SPLICED,
    STARTED,
    HELPED,
    SPARSE
};

static const off_t writeback = (off_t)8 << 20;

// One write() of 1 MiB pieces, the device's writes begun every 8 MiB as the file grows: by the writer
// itself, or by a second thread that follows it, so that the writer never waits on the device's queue.
static void started_write(int fd, const char* text, size_t n, bool helped)
{
    std::atomic<size_t> done(0);
    std::thread helper;
    if (helped)
        helper = std::thread([&]()
                             {
                                 off_t started = 0;
                                 while (true)
                                 {
                                     off_t at = (off_t)done.load();
                                     if (at - started >= writeback || (at == (off_t)n && at > started))
                                     {
                                         sync_file_range(fd, started, at - started, SYNC_FILE_RANGE_WRITE);
                                         started = at;
                                     }
                                     else if (at == (off_t)n)
                                         break;
                                     else
                                         std::this_thread::yield();
                                 } });
    off_t started = 0;
    for (size_t at = 0; at < n; at += piece)
    {
        size_t k = std::min(piece, n - at);
        if (write(fd, text + at, k) != (ssize_t)k)
            die("write");
        done.store(at + k);
        if (!helped && (off_t)(at + k) - started >= writeback)
        {
            sync_file_range(fd, started, (off_t)(at + k) - started, SYNC_FILE_RANGE_WRITE);
            started = (off_t)(at + k);
        }
    }
    if (helped)
        helper.join();
}

// The user's pages lent to a pipe and spliced from it into the file: the page cache still copies them.
static void spliced(int fd, const char* text, size_t n)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        die("pipe");
    fcntl(pipes[1], F_SETPIPE_SZ, (int)piece);
    for (size_t at = 0; at < n;)
    {
        struct iovec v = {(void*)(text + at), std::min(piece, n - at)};
        ssize_t lent = vmsplice(pipes[1], &v, 1, 0);
        if (lent <= 0)
            die("vmsplice");
        for (ssize_t left = lent; left > 0;)
        {
            ssize_t moved = splice(pipes[0], nullptr, fd, nullptr, (size_t)left, SPLICE_F_MOVE);
            if (moved <= 0)
                die("splice");
            left -= moved;
        }
        at += (size_t)lent;
    }
    close(pipes[0]);
    close(pipes[1]);
}

static double once(const char* file, const char* text, size_t n, int threads, _way way, bool sync)
{
    double t = now();
    int fd = open(file, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        die(file);
    _job job = {fd, text, nullptr};
    if (way == SERIAL)
        serial_write(fd, text, n);
    else if (way == SPLICED)
        spliced(fd, text, n);
    else if (way == STARTED || way == HELPED)
        started_write(fd, text, n, way == HELPED);
    else if (way == PWRITE)
        parallel(threads, n, fill_pwrite, &job);
    else
    {
        if (way == SPARSE ? ftruncate(fd, (off_t)n) != 0 : fallocate(fd, 0, 0, (off_t)n) != 0)
            die("fallocate");
        void* map = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | (way == POPULATED ? MAP_POPULATE : 0), fd, 0);
        if (map == MAP_FAILED)
            die("mmap");
        job.map = (char*)map;
        parallel(threads, n, fill_map, &job);
        munmap(map, n);
    }
    if (sync && fsync(fd) != 0)
        die("fsync");
    close(fd);
    return now() - t;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: writefloor FILE MODEL.obj [THREADS]\n");
        return 2;
    }
    const char* file = argv[1];
    int threads = argc > 3 ? atoi(argv[3]) : (int)std::thread::hardware_concurrency();
    if (threads < 1)
    {
        fprintf(stderr, "writefloor: no threads\n");
        return 2;
    }
    char error[1024];
    _KROmodel* model = kroReadOBJFull(argv[2], argv[2], error, sizeof error);
    if (!model)
    {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    kroSetThreads(threads);
    GLuint mode = (model->normals ? KRO_SMOOTH : model->facetnorms ? KRO_FLAT
                                                                   : KRO_NONE) |
                  (model->texcoords ? KRO_TEXTURE : KRO_NONE) |
                  (model->materials ? KRO_MATERIAL : KRO_NONE);

    // The writer itself, then its text read back: the bytes every other way writes.
    std::vector<double> wrote, synced;
    std::vector<char> text;
    bool writer = argc > 4 && strcmp(argv[4], "writer") == 0;
    for (int r = 0; r < (writer ? 11 : 5); r++)
    {
        int fd = open(file, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            die(file);
        double t = now();
        if (kroWriteOBJExact(model, fd, mode, nullptr) != 0)
            die("kroWriteOBJExact");
        wrote.push_back(now() - t);
        if (fsync(fd) != 0)
            die("fsync");
        synced.push_back(now() - t);
        if (r == 0)
        {
            text.resize((size_t)lseek(fd, 0, SEEK_END));
            if (pread(fd, text.data(), text.size(), 0) != (ssize_t)text.size())
                die("pread");
        }
        close(fd);
        unlink(file);
    }
    kroDelete(model);
    size_t n = text.size();

    const struct
    {
        const char* name;
        _way way;
    } ways[] = {{"write(), one thread", SERIAL},
                {"pwrite(), every thread", PWRITE},
                {"fallocate + shared mapping, every thread", MAPPED},
                {"fallocate + MAP_POPULATE mapping, every thread", POPULATED},
                {"vmsplice + splice, one thread", SPLICED},
                {"write(), writeback begun by the writer", STARTED},
                {"write(), writeback begun by a second thread", HELPED},
                {"ftruncate (no space kept) + shared mapping", SPARSE}};
    printf("%zu bytes, %d threads: median of 5, ms (GB/s)\n", n, threads);
    printf("  %-48s         %8.1f (%.2f)\n", "kroWriteOBJExact", median(wrote) * 1e3, n / median(wrote) / 1e9);
    printf("  %-48s + fsync %8.1f (%.2f)\n", "kroWriteOBJExact", median(synced) * 1e3, n / median(synced) / 1e9);
    if (writer)
        return 0;
    for (bool sync : {false, true})
        for (const auto& w : ways)
        {
            std::vector<double> t;
            for (int r = 0; r < 5; r++)
            {
                t.push_back(once(file, text.data(), n, threads, w.way, sync));
                unlink(file);
            }
            double m = median(t);
            printf("  %-48s%s %8.1f (%.2f)\n", w.name, sync ? " + fsync" : "        ", m * 1e3, n / m / 1e9);
        }

    // Removing a file whose pages are cached: what replacing one costs beyond writing the new.
    std::vector<double> gone, renamed, dropped, dropping;
    std::string other = std::string(file) + ".new";
    for (int r = 0; r < 5; r++)
    {
        once(file, text.data(), n, threads, SERIAL, true);
        double t = now();
        unlink(file);
        gone.push_back(now() - t);
        once(file, text.data(), n, threads, SERIAL, true);
        int fd = open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            die("open");
        close(fd);
        t = now();
        if (rename(other.c_str(), file) != 0)
            die("rename");
        renamed.push_back(now() - t);
        unlink(file);
        // The same rename once the old file's pages have been let go, as a helper thread could ahead of it.
        once(file, text.data(), n, threads, SERIAL, true);
        fd = open(file, O_RDONLY);
        t = now();
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        dropping.push_back(now() - t);
        close(fd);
        fd = open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        close(fd);
        t = now();
        if (rename(other.c_str(), file) != 0)
            die("rename");
        dropped.push_back(now() - t);
        unlink(file);
    }
    printf("  %-56s %8.1f\n", "unlink of a cached file of that size", median(gone) * 1e3);
    printf("  %-56s %8.1f\n", "rename of an empty file over one", median(renamed) * 1e3);
    printf("  %-56s %8.1f\n", "POSIX_FADV_DONTNEED of such a file", median(dropping) * 1e3);
    printf("  %-56s %8.1f\n", "rename over one whose pages were let go so", median(dropped) * 1e3);
    return 0;
}
