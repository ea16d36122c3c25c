// The tool's start: the streams, the command line, help and version, the thread count, then the command.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

FILE* out = stdout;

// The descriptor results go to, and the first reason a write to it failed (0 while none has).
static int results = -1;
static int results_error = 0;

int out_fd(void)
{
    return results;
}

// "kro: " and the message, on standard error, after what the library has printed so far.
static void say(const char* format, va_list args)
{
    capture_end();
    fputs("kro: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    fflush(stderr);
}

void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    say(format, args);
    va_end(args);
}

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    say(format, args);
    va_end(args);
    exit(1);
}

void usage_error(const char* command, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    say(format, args);
    va_end(args);
    print_usage(stderr, command ? find_command(command) : nullptr);
    exit(2);
}

// The results stream's writes: each whole, and the first failure kept, so that the run can end with
// its reason however much was written after it.
static ssize_t write_results(void*, const char* data, size_t n)
{
    if (results_error)
        return -1;
    if (results < 0)
        results_error = EBADF;
    else if (!write_all(results, data, n))
        results_error = errno;
    if (results_error)
    {
        errno = results_error;
        return -1;
    }
    return (ssize_t)n;
}

// Results keep the standard output the tool was started with; the library's messages join standard
// error. A standard stream that is closed gets the null device first, so that no file the tool opens
// takes its number (and with it, what the library prints).
static void set_up_streams(void)
{
    bool had_output = fcntl(1, F_GETFD) >= 0;
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            _exit(1);
    results = had_output ? fcntl(1, F_DUPFD_CLOEXEC, 3) : -1;
    cookie_io_functions_t io = {nullptr, write_results, nullptr, nullptr};
    out = fopencookie(nullptr, "w", io);
    if (!out || (had_output && results < 0) || dup2(2, 1) < 0)
    {
        fprintf(stderr, "kro: can't set up standard output: %s\n", strerror(errno));
        exit(1);
    }
    // Both streams go to standard error now; line by line, the library's messages keep their order.
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

int kro_tool(int argc, char** argv)
{
    set_up_streams();
    _cmdline line;
    parse_line(argc, argv, &line);

    int status = 0;
    if (line.help)
        print_help(out, line.command);
    else if (line.version)
        fprintf(out, "kro %d.%d.%d\n", KRO_VERSION_MAJOR, KRO_VERSION_MINOR, KRO_VERSION_PATCH);
    else if (!line.command)
        usage_error(nullptr, "no command given");
    else
    {
        if (line.threads >= 0)
            kroSetThreads(line.threads);
        status = line.command->run(&line);
    }

    if (fflush(out) != 0 || results_error)
        fail("<stdout>: %s", strerror(results_error ? results_error : errno));
    return status;
}
