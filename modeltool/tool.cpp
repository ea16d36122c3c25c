// The tool's start: help and version, the thread count, the streams, then the command.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

FILE* out = stdout;

// "kro: " and the message, on standard error.
static void say(const char* format, va_list args)
{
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
    print_usage(stderr, command);
    exit(2);
}

// True when an argument before any "--" asks for help.
static bool asks_help(int argc, char** argv, int first)
{
    for (int i = first; i < argc && strcmp(argv[i], "--") != 0; i++)
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

int kro_tool(int argc, char** argv)
{
    // The one option before the command: how many threads the library may read and write with.
    int first = 1;
    if (argc > first && strcmp(argv[first], "--threads") == 0)
    {
        kroSetThreads(count_arg(nullptr, "--threads", option_value(nullptr, argc, argv, &first)));
        first++;
    }
    const char* command = first < argc ? argv[first] : nullptr;

    if (command && strcmp(command, "--version") == 0)
    {
        printf("kro %d.%d.%d\n", KRO_VERSION_MAJOR, KRO_VERSION_MINOR, KRO_VERSION_PATCH);
        return 0;
    }
    if (command && strcmp(command, "help") == 0)
    {
        const char* topic = first + 1 < argc ? argv[first + 1] : nullptr;
        if (topic && !known_command(topic))
            usage_error(nullptr, "help: unknown command \"%s\"", topic);
        print_help(stdout, topic);
        return 0;
    }
    if (!command || asks_help(argc, argv, first))
    {
        if (!command || !known_command(command) || strcmp(command, "-h") == 0 || strcmp(command, "--help") == 0)
        {
            if (!command)
                usage_error(nullptr, "no command given");
            if (command[0] != '-')
                usage_error(nullptr, "unknown command \"%s\"", command);
            print_help(stdout, nullptr);
            return 0;
        }
        print_help(stdout, command);
        return 0;
    }

    // Results keep the original standard output; the library's messages join standard error.
    int results = dup(1);
    if (results < 0 || !(out = fdopen(results, "w")) || dup2(2, 1) < 0)
        fail("can't set up standard output: %s", strerror(errno));

    int status;
    if (strcmp(command, "check") == 0)
        status = command_check(argc, argv, first + 1);
    else if (strcmp(command, "info") == 0)
        status = command_info(argc, argv, first + 1);
    else if (strcmp(command, "convert") == 0)
        status = command_convert(argc, argv, first + 1);
    else if (strcmp(command, "render") == 0)
        status = command_render(argc, argv, first + 1);
    else
        usage_error(nullptr, "unknown command \"%s\"", command);

    if (fflush(out) != 0 || ferror(out))
        fail("<stdout>: %s", strerror(errno));
    return status;
}
