// The files a command reads, and what the library says while it reads them. A regular file the library
// opens by its name; anything else is read once into memory of its own, so that the library can map it
// like a file and every command can read it as often as it needs. What the library prints goes through
// the tool, which names the file before each line, says a repeated line once with its count, and after
// a failure says why in its own words.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unordered_map>

static bool is_stdin(const char* arg)
{
    return strcmp(arg, "-") == 0;
}

// The path through which a process reads one of its own descriptors.
static std::string fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// ---- Copies of what is not a regular file ---------------------------------------------------------------

// Each file copied, by device and inode: standard input named twice, or as "-" and "/dev/stdin", is one
// copy, and a FIFO is not waited on for a second writer.
struct _copy
{
    dev_t dev;
    ino_t ino;
    int fd;
};
static std::vector<_copy> copies;

// The whole of fd into an anonymous memory file (no file on any disk); its descriptor, or -1 with the
// reason said.
static int copy_whole(int fd, const char* name)
{
    int copy = memfd_create("kro-input", MFD_CLOEXEC);
    if (copy < 0)
    {
        note("%s: can't keep a copy of it: %s", name, strerror(errno));
        return -1;
    }
    static char buffer[1 << 16];
    while (true)
    {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return copy;
        if (n < 0)
            note("%s: %s", name, strerror(errno));
        else if (write_all(copy, buffer, (size_t)n))
            continue;
        else
            note("%s: can't keep a copy of it: %s", name, strerror(errno));
        close(copy);
        return -1;
    }
}

bool input_open(_input* in, const char* arg)
{
    in->arg = arg;
    in->name = is_stdin(arg) ? "<stdin>" : arg;
    in->file = arg;
    in->path = in->name;
    in->copy = -1;

    // A regular file, a folder and a name that is nothing are the library's to open and to refuse.
    struct stat st;
    bool known = (is_stdin(arg) ? fstat(0, &st) : stat(arg, &st)) == 0;
    if (!is_stdin(arg) && (!known || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return true;
    for (const _copy& c : copies)
        if (known && c.dev == st.st_dev && c.ino == st.st_ino)
            in->copy = c.fd;
    if (in->copy < 0)
    {
        int fd = is_stdin(arg) ? 0 : open(arg, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            note("%s: %s", arg, strerror(errno));
            return false;
        }
        in->copy = copy_whole(fd, in->name);
        if (fd != 0)
            close(fd);
        if (in->copy < 0)
            return false;
        copies.push_back({known ? st.st_dev : 0, known ? st.st_ino : 0, in->copy});
    }
    in->file = fd_path(in->copy);
    return true;
}

// The library's read, named as the input is.
static _KROmodel* read_model(const _input* in)
{
    return in->copy >= 0 ? kroReadOBJNamed(in->file.c_str(), in->path.c_str()) : kroReadOBJ(in->arg);
}

const char* input_map(const _input* in, size_t* size)
{
    int fd = open(in->file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const char* text = nullptr;
    bool known = fstat(fd, &st) == 0;
    if (known && S_ISREG(st.st_mode))
    {
        *size = (size_t)st.st_size;
        if (*size == 0)
            text = "";
        else
        {
            void* map = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
            text = map == MAP_FAILED ? nullptr : (const char*)map;
        }
    }
    else if (known)
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    int error = errno;
    close(fd);
    errno = error;
    return text;
}

void release_text(const char* text, size_t size)
{
    if (text && size > 0)
        munmap((void*)text, size);
}

bool slurp(const char* path, std::string* text)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text->clear();
    char buffer[1 << 16];
    bool ok = true;
    while (true)
    {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        text->append(buffer, (size_t)n);
    }
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// ---- What the library said -----------------------------------------------------------------------------

// The lines the library printed, each once in the order it first came, with how often it came. Memory
// grows with the distinct lines, not with the repeats: a file that makes the library say one thing a
// million times costs one line.
struct _said
{
    std::vector<std::string> lines;
    std::vector<size_t> counts;
    std::unordered_map<std::string, size_t> seen;
    std::string partial;
};

static void said_line(_said* said)
{
    auto found = said->seen.find(said->partial);
    if (found != said->seen.end())
        said->counts[found->second]++;
    else
    {
        said->seen.emplace(said->partial, said->lines.size());
        said->lines.push_back(said->partial);
        said->counts.push_back(1);
    }
    said->partial.clear();
}

static void said_take(_said* said, const char* data, size_t n)
{
    while (n > 0)
    {
        const char* newline = (const char*)memchr(data, '\n', n);
        size_t length = newline ? (size_t)(newline - data) : n;
        said->partial.append(data, length);
        if (!newline)
            break;
        said_line(said);
        data += length + 1;
        n -= length + 1;
    }
}

static void said_clear(_said* said)
{
    said->lines.clear();
    said->counts.clear();
    said->seen.clear();
    said->partial.clear();
}

// Each line after the name, a repeated one with its count; a last line without its line end too.
static void said_print(_said* said, const char* name)
{
    if (!said->partial.empty())
        said_line(said);
    for (size_t i = 0; i < said->lines.size(); i++)
    {
        if (said->counts[i] > 1)
            fprintf(stderr, "%s: %s (%zu times)\n", name, said->lines[i].c_str(), said->counts[i]);
        else
            fprintf(stderr, "%s: %s\n", name, said->lines[i].c_str());
    }
    fflush(stderr);
}

// The material library the library's message says it could not open: its texts stay as they are, so
// the name between the quotes is the path it tried.
static bool said_library(const _said* said, std::string* library)
{
    static const char before[] = "kroReadMTL() failed: can't open material file \"";
    static const char after[] = "\".";
    for (const std::string& line : said->lines)
        if (line.size() >= sizeof before + sizeof after - 2 && line.compare(0, sizeof before - 1, before) == 0 &&
            line.compare(line.size() - (sizeof after - 1), sizeof after - 1, after) == 0)
        {
            *library = line.substr(sizeof before - 1, line.size() - (sizeof before - 1) - (sizeof after - 1));
            return true;
        }
    return false;
}

// Why a file the reader was to read cannot be read, in the system's words where the system refuses it;
// false when it can be.
static bool refused(const char* path)
{
    // Not blocking, so that a FIFO is asked about, not waited on.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        note("%s: %s", path, strerror(errno));
        return true;
    }
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    close(fd);
    if (known && S_ISDIR(st.st_mode))
        note("%s: %s", path, strerror(EISDIR));
    else if (known && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        note("%s: not a regular file, which the reader does not read", path);
    else
        return false;
    return true;
}

// The tool's line after the library failed on a file: the file itself, its material library, or else
// the reader's own verdict.
static void say_why(const _input* in, const _said* said, int status)
{
    std::string library;
    if (in->copy < 0 && refused(in->arg))
        return;
    if (said_library(said, &library) && refused(library.c_str()))
        return;
    if (WIFSIGNALED(status))
        note("%s: not read: the reader ended (%s)", in->name, strsignal(WTERMSIG(status)));
    else
        note("%s: not read: the reader's message says why", in->name);
}

// ---- Capturing in this process ------------------------------------------------------------------------------

// While on, standard output and error are a pipe, drained by a thread of the tool's into said, so that
// the library never waits on a full pipe.
static struct
{
    bool on;
    int saved[2];
    int pipe;
    pthread_t thread;
    _said said;
    std::string name;
    const _input* reading;
    pid_t owner;
} capture;

static void* capture_drain(void*)
{
    char buffer[1 << 16];
    while (true)
    {
        ssize_t n = read(capture.pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        said_take(&capture.said, buffer, (size_t)n);
    }
}

// A library that ends the program while its messages are held: they are passed on, then the tool's line.
static void capture_at_exit(void)
{
    if (!capture.on || getpid() != capture.owner)
        return;
    const _input* reading = capture.reading;
    std::string name = capture.name;
    capture_end();
    if (reading)
        say_why(reading, &capture.said, 0);
    else
        note("%s: stopped: the library's message says why", name.c_str());
}

void capture_begin(const char* name, const _input* reading)
{
    capture_end();
    if (capture.owner != getpid())
    {
        capture.owner = getpid();
        atexit(capture_at_exit);
    }
    fflush(stdout);
    fflush(stderr);
    // Without a pipe or a thread the messages go out as they come, unnamed: the work goes on.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    capture.saved[0] = fcntl(1, F_DUPFD_CLOEXEC, 3);
    capture.saved[1] = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (capture.saved[0] < 0 || capture.saved[1] < 0 || dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0)
    {
        if (capture.saved[0] >= 0)
            dup2(capture.saved[0], 1);
        for (int fd : {capture.saved[0], capture.saved[1], fds[0], fds[1]})
            if (fd >= 0)
                close(fd);
        return;
    }
    close(fds[1]);
    capture.pipe = fds[0];
    said_clear(&capture.said);
    capture.name = name;
    capture.reading = reading;
    if (pthread_create(&capture.thread, nullptr, capture_drain, nullptr) != 0)
    {
        dup2(capture.saved[0], 1);
        dup2(capture.saved[1], 2);
        for (int fd : {capture.saved[0], capture.saved[1], capture.pipe})
            close(fd);
        return;
    }
    capture.on = true;
}

void capture_end(void)
{
    if (!capture.on)
        return;
    capture.on = false;
    fflush(stdout);
    fflush(stderr);
    // The pipe's last write end goes with the streams' return: the thread then reads to its end.
    dup2(capture.saved[0], 1);
    dup2(capture.saved[1], 2);
    close(capture.saved[0]);
    close(capture.saved[1]);
    pthread_join(capture.thread, nullptr);
    close(capture.pipe);
    said_print(&capture.said, capture.name.c_str());
}

_KROmodel* input_read(const _input* in)
{
    capture_begin(in->name, in);
    _KROmodel* model = read_model(in);
    capture_end();
    return model;
}

_KROmodel* input_read_full(const _input* in)
{
    std::string error(4096 + in->path.size(), '\0');
    _KROmodel* model = kroReadOBJFull(in->file.c_str(), in->path.c_str(), &error[0], error.size());
    if (!model)
        fail("%s", error.c_str());
    return model;
}

size_t input_notices(const _input* in, const _KROmodel* model, std::string* report)
{
    size_t found = 0;
    const _KROfull* full = model->full;
    for (GLuint i = 0; full && i < full->noticecount; i++)
    {
        const _KROnotice* n = &full->notices[i];
        *report += std::string(in->name) + ":" + std::to_string(n->line) + ": warning: " + n->text;
        if (n->count > 1)
            *report += " (" + std::to_string(n->count) + " times)";
        *report += "\n";
        found += n->count;
    }
    return found;
}

// ---- Reading in a process of its own ---------------------------------------------------------------------

// The child: the library's messages, then a NUL once the file has read and prepared, then the report.
[[noreturn]] static void apart_child(const _input* in, const _apart* apart, int pipe_write)
{
    dup2(pipe_write, 1);
    dup2(pipe_write, 2);
    close(pipe_write);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    _KROmodel* model = read_model(in);
    if (apart->prepare)
        apart->prepare(model);
    fflush(stdout);
    fflush(stderr);
    if (write(1, "", 1) != 1)
        _exit(1);

    std::string report;
    if (apart->report)
        apart->report(in, model, &report);
    if (!write_all(1, report.data(), report.size()))
        _exit(1);
    kroDelete(model);
    _exit(0);
}

_read read_apart(const _input* in, const _apart* apart)
{
    _read result = {false, false, 0, std::string()};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("%s: can't make a pipe: %s", in->name, strerror(errno));
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        fail("%s: can't start a process: %s", in->name, strerror(errno));
    if (pid == 0)
    {
        close(fds[0]);
        apart_child(in, apart, fds[1]);
    }
    close(fds[1]);

    // Everything is read before waiting, so that a child with much to say never blocks on a full pipe.
    _said said;
    char buffer[1 << 16];
    while (true)
    {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const char* mark = result.read ? nullptr : (const char*)memchr(buffer, '\0', (size_t)n);
        if (result.read)
            result.report.append(buffer, (size_t)n);
        else if (!mark)
            said_take(&said, buffer, (size_t)n);
        else
        {
            said_take(&said, buffer, (size_t)(mark - buffer));
            result.report.append(mark + 1, (size_t)(buffer + n - mark - 1));
            result.read = true;
        }
    }
    close(fds[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR)
    {
    }
    result.whole = WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;

    said_print(&said, in->name);
    if (!result.read)
        say_why(in, &said, result.status);
    return result;
}
