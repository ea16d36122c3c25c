// The kro tool: the model library from the command line. Checks whether model files read as the tutors
// read them and what the tutors will make of them (the tutors' reading, kroReadOBJ), reports what a
// model holds by both readings, converts a model read fully (kroReadOBJFull) through the library's own
// operations into a file that reads back to the same bits, and draws pictures of models read fully.
//
// Streams: results (check's verdicts, info's report, help, convert's model or render's picture when its
// output is "-") go to the standard output the program was started with, and a write to it that fails
// ends the run with status 1; file descriptor 1 itself is pointed at standard error. While the library reads a file, what
// it prints on either stream is captured and passed on after the file's name, a repeated line once with
// its count; a failure of the library is followed by the tool's own line, with the system's reason
// where the system refused.
//
// Files: a convert writes its output and that output's own material library and nothing else, each
// whole: written to a temporary file with no name (or, where the file system cannot make one, a name
// the tool marks), synced, then put in place under a lock on its folder. A device or a FIFO named as the
// output is written through, never replaced. Every message of the tool names its file.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "kro/kro.h"

// ---- Streams and messages (tool.cpp) ---------------------------------------------------------------------
// Where results go. A write that fails is remembered, and the run then ends with status 1.
extern FILE* out;

// The descriptor under out, for a writer that writes to it itself once out is flushed; -1 when the tool
// was started with standard output closed.
int out_fd(void);

// "kro: " and the message on standard error; what the library printed before it is passed on first.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As note, then status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "kro: " and the message, then the command's usage (all commands' for null), status 2.
[[noreturn]] void usage_error(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The runs of the tool: main() is this with the process's arguments; tests call it in a child process.
int kro_tool(int argc, char** argv);

// ---- Command lines (options.cpp) -------------------------------------------------------------------------
// An option: its name as written ("--scale", "-h") and whether it takes a value ("--scale 2" or
// "--scale=2").
struct _option
{
    const char* name;
    bool value;
};

struct _cmdline;

// A command: its name, usage line, help, the options it takes besides the tool's own (the table ends
// with a null name) and what runs it. A new command is one more entry in options.cpp's table.
struct _command
{
    const char* name;
    const char* usage;
    const char* help;
    const _option* options;
    int (*run)(const _cmdline* line);
};

// One option as the command line gives it, in the order given; value is null for one that takes none.
struct _given
{
    const _option* option;
    const char* value;
};

// A command line, its options taken from anywhere on it as GNU getopt_long permutes them: "--opt value",
// "--opt=value", and after "--" every word a file name; "-" is a file name too.
struct _cmdline
{
    const _command* command; // null when none is given
    std::vector<_given> options;
    std::vector<const char*> files;
    bool help;    // -h or --help
    bool version; // --version
    int threads;  // --threads N, or -1
};

// Parses argv into *line; a bad command line is a usage error (status 2).
void parse_line(int argc, char** argv, _cmdline* line);
// Whether the option of that name is given.
bool given(const _cmdline* line, const char* name);

// A command's usage lines, or every command's for null; the whole help adds what each option does.
void print_usage(FILE* stream, const _command* command);
void print_help(FILE* stream, const _command* command);
// The command of that name, or null.
const _command* find_command(const char* name);

// A finite number that fills the whole argument, or a usage error naming the option: "needs a number"
// for what is not one, "out of range" for one a float cannot hold.
GLfloat number_arg(const char* command, const char* option, const char* text);
// "smooth,material" to its mode bits; an empty or unknown name is a usage error.
GLuint mode_arg(const char* command, const char* text);

// ---- Input (input.cpp) -----------------------------------------------------------------------------------
// A file a command reads. A regular file (or a name that is none yet) the library reads by its name;
// anything else (standard input for "-", a FIFO, a device, a process substitution) is read once whole
// into memory of its own, which the library then reads, its model named as given and its material
// library looked for in the folder of the name given (the working folder for "-").
struct _input
{
    const char* arg;  // as given
    const char* name; // in messages: "<stdin>" for "-", else as given
    std::string file; // what the library reads
    std::string path; // the model's path: its name and where its library is looked for
    int copy;         // the copy in memory, or -1
};

// Makes the input ready to read: a file that is not a regular one is copied whole now, once however
// often it is named. False, with the reason said, when the copy cannot be made.
bool input_open(_input* in, const char* arg);
// Reads the model with the library, in this process: what the library prints is passed on after the
// file's name, and a read that ends the program is followed by the tool's line saying why.
_KROmodel* input_read(const _input* in);
// Reads the model with the library's full reading (kroReadOBJFull), which prints nothing: a file it
// refuses ends the run (status 1) with its reason, "kro: FILE:LINE: ..." or the system's.
_KROmodel* input_read_full(const _input* in);
// The notices of a fully read model (what the full reading does not keep, or could not find), one line
// "NAME:LINE: warning: TEXT" each in the order of their lines, " (N times)" after one that repeats.
// Returns how many there are, repeats counted.
size_t input_notices(const _input* in, const _KROmodel* model, std::string* report);
// The whole text of the input, mapped, or null (with errno) when it cannot be had. Release with
// release_text.
const char* input_map(const _input* in, size_t* size);
void release_text(const char* text, size_t size);
// The whole content of a file into text; false with errno when it cannot be read.
bool slurp(const char* path, std::string* text);

// What a command makes of a model in the process that reads it: before, a step whose messages are the
// library's too (check's preparation), after, the report the command prints (may be null).
struct _apart
{
    void (*prepare)(_KROmodel* model);
    void (*report)(const _input* in, _KROmodel* model, std::string* report);
};

// How reading a file in a process of its own went.
struct _read
{
    bool read;          // the file read (and prepared)
    bool whole;         // the report was made to its end
    int status;         // the process's wait status
    std::string report; // what report made
};

// Reads the input in a child process, so that a file that ends the reader ends only the child: the
// library's messages are passed on after the file's name, then, when the file did not read, the tool's
// line saying why.
_read read_apart(const _input* in, const _apart* apart);

// While the library works on a model: what it prints on either stream is held, and passed on after name
// (a repeated line once, with its count) at capture_end, at a message of the tool's, or when the
// library ends the program; for a read, reading is the file the tool's line then names.
void capture_begin(const char* name, const _input* reading);
void capture_end(void);

// ---- Output (output.cpp) ---------------------------------------------------------------------------------
// The folder of path, up to and including its last "/", or nothing: where a file beside it goes.
std::string folder_of(const std::string& path);
// All n bytes to fd, a write at a time as the system takes them; false with errno when one fails.
bool write_all(int fd, const char* data, size_t n);

// Where an output goes, as its name says.
enum _targetkind
{
    TO_STDOUT, // standard output, by "-" or by the system's name for it
    THROUGH,   // a device, a FIFO or another descriptor, written through as it is
    REPLACED,  // a file created or replaced whole
};

struct _target
{
    _targetkind kind;
    std::string name; // as given
    std::string file; // the file replaced: the name, or the file the link it is points to
    bool exists;
    struct stat st; // of file, when it exists
};

// Whether two files are one.
bool same_file(const struct stat& a, const struct stat& b);
// What the output name is, before anything is read: a folder, a socket and a link to nothing are
// refused here (status 1). A library (the output's material library) is only ever a file: one that is
// not is refused too.
void find_target(const std::string& name, bool library, _target* t);
// A file replaced that has other names (hard links) is said to keep its old text under them.
void say_other_names(const _target& t);
// The descriptor that an output not replaced (TO_STDOUT, THROUGH) is written to, opened as it is;
// -1, with the reason said, when it cannot be. Close it with output_through_end, false (with the
// reason said) when the close reports a failed write.
int output_through(const _target* t);
bool output_through_end(const _target* t, int fd);

// A file being replaced: the target and the temporary file that becomes it.
struct _output
{
    std::string target; // the file put in place: as named, or the file a link named points to
    std::string name;   // as messages name it: as given
    std::string temp;   // the temporary file's name, once it has one
    int fd;             // the temporary file, open (and locked) until it is in place
    int folder;         // the target's folder
};

// Test seam: when set, temporary files are named from the start, as where the file system cannot make
// one without a name. False in every normal run.
extern bool output_named_temps;

// Creates the temporary file for target, in its folder; false (with the reason said) when the folder
// refuses it.
bool output_open(_output* file, const std::string& target, const std::string& name);
// Flushes the temporary file to the device; false (with the reason said) on failure.
bool output_finish(_output* file);
// Takes the lock of the folder of each target, and removes the temporary files there that a stopped
// run left (marked by the tool's naming, their writer's lock free). Until output_unlock, no other
// convert puts a file in place in those folders, so that what is found there stays as it is; the
// folders' descriptors go into *held.
void output_lock(const std::vector<std::string>& targets, std::vector<int>* held);
void output_unlock(std::vector<int>* held);
// Puts every finished temporary file in place of its target, the first last: all or, when one cannot
// be, none (a target already replaced is put back). False, with the reason said, when none was.
// Needs: output_lock held.
bool output_commit(const std::vector<_output*>& files);
// Removes the temporary file, if any. Also done at exit and on a signal for every file still open.
void output_discard(_output* file);
// The cached pages of a file about to be replaced, let go on a thread of their own while the new one is
// read and written, so that the rename that drops the old file has less to drop; its text is untouched.
// Only a regular file of one name that is not the source (whose pages the reading needs) is let go,
// and only where the process has a second core.
// output_let_go_end waits for that thread; call it before the file is put in place.
void output_let_go(const _target& t, const char* source);
void output_let_go_end(void);

// ---- Commands ------------------------------------------------------------------------------------------
int command_check(const _cmdline* line);
int command_info(const _cmdline* line);
int command_convert(const _cmdline* line);
int command_render(const _cmdline* line); // render.cpp, with render.h
int command_help(const _cmdline* line);
