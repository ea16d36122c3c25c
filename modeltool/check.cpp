// check: does each file read and prepare as the tutors do, and what will they make of it?
#include "modeltool/modeltool.h"
#include "modeltool/warnings.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads and prepares one file as the tutors' model loading does, then scans it for warnings. Runs in a
// child process, so that a file the reader cannot go on with ends the child, not the check. The
// library's messages come first on the pipe, then a NUL, then the warnings.
[[noreturn]] static void check_child(const char* arg, int pipe_write)
{
    dup2(pipe_write, 1);
    dup2(pipe_write, 2);
    close(pipe_write);
    // Both streams share the pipe; line by line, the messages keep their order.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    _KROmodel* model = read_input(arg);
    kroPrepare(model);
    fflush(stdout);
    fflush(stderr);
    if (write(1, "", 1) != 1)
        _exit(1);

    std::string report;
    size_t size = 0;
    const char* text = map_input(arg, &size);
    if (text)
        warn_obj(input_name(arg), text, size, model, &report);
    else
        report = std::string(input_name(arg)) + ":1: warning: can't read the file again for warnings: " + strerror(errno) + "\n";
    release_text(text, size);
    if (!write_all(1, report.data(), report.size()))
        _exit(1);
    kroDelete(model);
    _exit(0);
}

// Prints each line of text as "name: line".
static void print_messages(FILE* stream, const char* name, const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string::npos ? text.size() : newline;
        fprintf(stream, "%s: %.*s\n", name, (int)(end - start), text.c_str() + start);
        start = end + 1;
    }
}

// Checks one file; true when it reads. *warnings counts the warning lines printed.
static bool check_file(const char* arg, size_t* warnings)
{
    const char* name = input_name(arg);
    input_ready(arg);
    int fds[2];
    if (pipe(fds) != 0)
        fail("%s: can't make a pipe: %s", name, strerror(errno));
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        fail("%s: can't start a process: %s", name, strerror(errno));
    if (pid == 0)
    {
        close(fds[0]);
        check_child(arg, fds[1]);
    }
    close(fds[1]);

    // Read everything before waiting, so that a child with much to say never blocks on a full pipe.
    std::string said;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) != 0)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    size_t nul = said.find('\0');
    std::string messages = said.substr(0, nul);
    std::string report = nul == std::string::npos ? std::string() : said.substr(nul + 1);
    // The NUL comes once the file has read and prepared: the verdict is the reader's even if the
    // warnings that follow it could not all be made.
    bool ok = nul != std::string::npos;
    bool warned = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    print_messages(stderr, name, messages);
    fflush(stderr);
    if (ok)
        fprintf(out, "%s: ok\n", name);
    else if (WIFEXITED(status))
        fprintf(out, "%s: failed (status %d)\n", name, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        fprintf(out, "%s: failed (%s)\n", name, strsignal(WTERMSIG(status)));
    else
        fprintf(out, "%s: failed\n", name);
    fflush(out);
    if (ok)
    {
        fputs(report.c_str(), stderr);
        for (char c : report)
            *warnings += c == '\n';
        if (!warned)
        {
            note("%s: the warnings could not all be made (%s)", name, WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "the scan ended early");
            *warnings += 1;
        }
        fflush(stderr);
    }
    return ok;
}

int command_check(int argc, char** argv, int first)
{
    bool strict;
    std::vector<const char*> files = file_args("check", "--strict", argc, argv, first, &strict);
    bool all = true;
    size_t warnings = 0;
    for (const char* arg : files)
        all = check_file(arg, &warnings) && all;
    return all && !(strict && warnings > 0) ? 0 : 1;
}
