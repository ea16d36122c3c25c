// check: does each file read and prepare as the tutors do, and what will they make of it?
#include "modeltool/modeltool.h"
#include "modeltool/warnings.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

// In the process that reads the file: the tutors' preparation, whose messages are the reader's too.
static void prepare(_KROmodel* model)
{
    kroPrepare(model);
}

// Then the warnings, scanned over the text the model was read from.
static void warn(const _input* in, _KROmodel* model, std::string* report)
{
    size_t size = 0;
    const char* text = input_map(in, &size);
    if (text)
        warn_obj(in->name, text, size, model, report, in->file.c_str());
    else
        *report = std::string(in->name) + ":1: warning: can't read the file again for warnings: " + strerror(errno) + "\n";
    release_text(text, size);
}

// Checks one file; true when it reads. *warnings counts the warning lines printed.
static bool check_file(const char* arg, size_t* warnings)
{
    _input in;
    if (!input_open(&in, arg))
    {
        fprintf(out, "%s: failed\n", in.name);
        fflush(out);
        return false;
    }
    const _apart apart = {prepare, warn};
    _read r = read_apart(&in, &apart);
    // The verdict is the reader's once the file has read and prepared, even if the warnings that
    // follow it could not all be made.
    if (r.read)
        fprintf(out, "%s: ok\n", in.name);
    else if (WIFEXITED(r.status))
        fprintf(out, "%s: failed (status %d)\n", in.name, WEXITSTATUS(r.status));
    else if (WIFSIGNALED(r.status))
        fprintf(out, "%s: failed (%s)\n", in.name, strsignal(WTERMSIG(r.status)));
    else
        fprintf(out, "%s: failed\n", in.name);
    fflush(out);
    if (r.read)
    {
        fputs(r.report.c_str(), stderr);
        for (char c : r.report)
            *warnings += c == '\n';
        if (!r.whole)
        {
            note("%s: the warnings could not all be made (%s)", in.name, WIFSIGNALED(r.status) ? strsignal(WTERMSIG(r.status)) : "the scan ended early");
            *warnings += 1;
        }
        fflush(stderr);
    }
    return r.read;
}

int command_check(const _cmdline* line)
{
    if (line->files.empty())
        usage_error("check", "check: no model files given");
    bool strict = given(line, "--strict");
    bool all = true;
    size_t warnings = 0;
    for (const char* arg : line->files)
        all = check_file(arg, &warnings) && all;
    return all && !(strict && warnings > 0) ? 0 : 1;
}
