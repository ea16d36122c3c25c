// The files a command reads: named ones as the library opens them, and standard input, which is read
// once into memory of its own so that the library can map it like a file and every command can read it.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static bool is_stdin(const char* arg)
{
    return strcmp(arg, "-") == 0;
}

const char* input_name(const char* arg)
{
    return is_stdin(arg) ? "<stdin>" : arg;
}

// Standard input's whole text, in an anonymous memory file (no file on any disk); its descriptor.
static int stdin_copy(void)
{
    static int copy = -1;
    if (copy >= 0)
        return copy;
    copy = memfd_create("kro-stdin", MFD_CLOEXEC);
    if (copy < 0)
        fail("<stdin>: can't keep standard input: %s", strerror(errno));
    static char buffer[1 << 16];
    while (true)
    {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("<stdin>: %s", strerror(errno));
        if (n == 0)
            break;
        if (!write_all(copy, buffer, (size_t)n))
            fail("<stdin>: can't keep standard input: %s", strerror(errno));
    }
    return copy;
}

bool input_ready(const char* arg)
{
    // Standard input is taken whole here, before any child process could take it for itself.
    if (is_stdin(arg))
        return stdin_copy() >= 0;
    int fd = open(arg, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        note("%s: %s", arg, strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    int error = errno;
    close(fd);
    if (!ok)
        note("%s: %s", arg, strerror(error));
    else if (S_ISDIR(st.st_mode))
        note("%s: %s", arg, strerror(EISDIR));
    return ok && !S_ISDIR(st.st_mode);
}

// The path through which a process reads one of its own descriptors.
static std::string fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

_KROmodel* read_input(const char* arg)
{
    if (!is_stdin(arg))
        return kroReadOBJ(arg);
    std::string path = fd_path(stdin_copy());
    return kroReadOBJNamed(path.c_str(), input_name(arg));
}

const char* map_input(const char* arg, size_t* size)
{
    int fd = is_stdin(arg) ? dup(stdin_copy()) : open(arg, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const char* text = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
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
    else
        errno = EINVAL;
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
