// The kro tool: the model library from the command line. Checks whether model files read as the tutors
// read them and what the tutors will make of them, reports what a model holds, and converts a model
// through the library's own operations into a file that reads back to the same bits.
//
// Streams: results (check's verdicts, info's report, convert's model when its output is "-") go to the
// standard output the program was started with; file descriptor 1 itself is pointed at standard error,
// so that every message of the library, its warnings included, lands there and never in the results.
//
// Files: a convert creates or replaces its output and that output's own material library and nothing
// else, each whole: written to a temporary file beside it, synced, then renamed over it. Every message
// of the tool names its file, and a refusal of the system gives the system's reason.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "kro/kro.h"

// ---- Streams and messages (main.cpp) ---------------------------------------------------------------------
// Where results go.
extern FILE* out;

// "kro: " and the message on standard error.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As note, then status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "kro: " and the message, then the command's usage (all commands' for null), status 2.
[[noreturn]] void usage_error(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The runs of the tool: main() is this with the process's arguments; tests call it in a child process.
int kro_tool(int argc, char** argv);

// ---- Command lines (options.cpp) -------------------------------------------------------------------------
// A command's usage lines, or every command's for null; the whole help adds what each option does.
void print_usage(FILE* stream, const char* command);
void print_help(FILE* stream, const char* command);
// True for a command this tool has.
bool known_command(const char* command);

// A finite number that fills the whole argument, or a usage error naming the option.
GLfloat number_arg(const char* command, const char* option, const char* text);
// A count from 0 to 4096 that fills the whole argument, or a usage error naming the option.
int count_arg(const char* command, const char* option, const char* text);
// The value after argv[*i], stepping past it, or a usage error when the command line ends first.
const char* option_value(const char* command, int argc, char** argv, int* i);
// "smooth,material" to its mode bits; an empty or unknown name is a usage error.
GLuint mode_arg(const char* command, const char* text);
// The file names of a command that takes one flag (--strict, --json) besides them: *flag tells whether
// it was given. "--" ends the options; "-" is a file. None, or another option, is a usage error.
std::vector<const char*> file_args(const char* command, const char* option, int argc, char** argv, int first, bool* flag);

// ---- Input (input.cpp) -----------------------------------------------------------------------------------
// How a file is named in messages: "<stdin>" for "-", else as given.
const char* input_name(const char* arg);
// Whether the file can be read, saying why not ("kro: adir.obj: Is a directory") when it cannot. The
// library is still the judge: its own message follows when it is then asked to read.
bool input_ready(const char* arg);
// Reads the model with kroReadOBJ; "-" reads standard input, whose model finds its library in the
// working folder.
_KROmodel* read_input(const char* arg);
// The whole text of the file, mapped, or null (with errno) when it cannot be had; "-" gives standard
// input as read_input took it. Release with release_text.
const char* map_input(const char* arg, size_t* size);
void release_text(const char* text, size_t size);
// The whole content of a file into text; false with errno when it cannot be read.
bool slurp(const char* path, std::string* text);

// ---- Output (output.cpp) ---------------------------------------------------------------------------------
// The folder of path, up to and including its last "/", or nothing: where a file beside it goes.
std::string folder_of(const std::string& path);
// All n bytes to fd, a write at a time as the system takes them; false with errno when one fails.
bool write_all(int fd, const char* data, size_t n);

// A file being replaced: the target and the temporary file beside it that becomes it.
struct _output
{
    std::string target;
    std::string temp;
    int fd;
};

// Creates the temporary file beside target; false (with the reason said) when the folder refuses it.
bool output_open(_output* file, const std::string& target);
// Flushes the temporary file to the device and closes it; false (with the reason said) on failure.
bool output_finish(_output* file);
// Puts every finished temporary file in place of its target, the first last: all or, when one cannot
// be, none (a target already replaced is put back). False, with the reason said, when none was.
bool output_commit(std::vector<_output*> files);
// Removes the temporary file, if any. Also done at exit and on a signal for every file still open.
void output_discard(_output* file);

// ---- Commands ------------------------------------------------------------------------------------------
int command_check(int argc, char** argv, int first);
int command_info(int argc, char** argv, int first);
int command_convert(int argc, char** argv, int first);
int command_render(int argc, char** argv, int first); // render.cpp, with render.h
