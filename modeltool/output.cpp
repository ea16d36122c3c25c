// Replacing files whole. Each output is written to a temporary file in its target's folder (the same
// file system, so that the rename cannot copy), synced to the device, and put in place only when
// complete. The temporary file has no name while it is written (O_TMPFILE) and gets one only for the
// instant between its link and its rename, under the folder's lock; where the file system cannot make a
// file without a name, it is named from the start with the tool's mark, ".NAME.kro-XXXXXX", and locked
// by its writer. A marked file whose lock is free was left by a run that was killed: the next convert
// into that folder removes it, and never one whose writer is alive.
#include "modeltool/modeltool.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

bool output_named_temps = false;

// The named temporary files that exist now, for the exit and the signal handlers, which may not
// allocate; only the process that made them removes them.
enum
{
    MAX_TEMPS = 8
};
static char temps[MAX_TEMPS][PATH_MAX];
static pid_t temps_owner;

static void remove_temps(void)
{
    if (getpid() != temps_owner)
        return;
    for (int i = 0; i < MAX_TEMPS; i++)
        if (temps[i][0])
        {
            unlink(temps[i]);
            temps[i][0] = '\0';
        }
}

static void stopped(int signal)
{
    remove_temps();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

static void watch(void)
{
    if (temps_owner == getpid())
        return;
    temps_owner = getpid();
    atexit(remove_temps);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(s, stopped);
    // A file-size limit then fails the write with EFBIG, reported and cleaned up, instead of ending
    // the process where it stands.
    signal(SIGXFSZ, SIG_IGN);
}

static bool remember(const std::string& path)
{
    for (int i = 0; i < MAX_TEMPS; i++)
        if (!temps[i][0] && path.size() < PATH_MAX)
        {
            memcpy(temps[i], path.c_str(), path.size() + 1);
            return true;
        }
    return false;
}

static void forget(const std::string& path)
{
    for (int i = 0; i < MAX_TEMPS; i++)
        if (temps[i][0] && path == temps[i])
            temps[i][0] = '\0';
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool write_all(int fd, const char* data, size_t n)
{
    while (n > 0)
    {
        ssize_t done = write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        n -= (size_t)done;
    }
    return true;
}

// ---- Where an output goes ----------------------------------------------------------------------------------

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor of this process that a name stands for ("/dev/stdout", "/dev/fd/3", "/proc/self/fd/3",
// or a link to one), or -1. Such a name is the process's own descriptor, which the tool has pointed
// elsewhere for its standard output: it is told by the name, not by what it leads to now.
static int descriptor_named(const std::string& name)
{
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/" + std::to_string(getpid()) + "/fd/"};
    std::string path = name;
    for (int links = 0; links < 40; links++)
    {
        for (const std::string& prefix : prefixes)
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                path.find_first_not_of("0123456789", prefix.size()) == std::string::npos && path.size() - prefix.size() < 9)
                return atoi(path.c_str() + prefix.size());
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return -1;
        std::string next(target, (size_t)n);
        path = next[0] == '/' ? next : folder_of(path) + next;
    }
    return -1;
}

// What the name is: a folder, a socket and a link to nothing are refused here, before anything is read.
// The output's library is only ever a file.
void find_target(const std::string& name, bool library, _target* t)
{
    t->kind = REPLACED;
    t->name = name;
    t->file = name;
    t->exists = false;
    if (!library && name == "-")
    {
        t->kind = TO_STDOUT;
        return;
    }
    struct stat link;
    t->exists = stat(name.c_str(), &t->st) == 0;
    // A descriptor by the system's name for it is written through, as "-" is, and nothing is written
    // beside a name in the system's folders. Standard output is the one the tool was started with.
    int fd = library ? -1 : descriptor_named(name);
    if (fd >= 0)
    {
        t->kind = fd == 1 ? TO_STDOUT : THROUGH;
        return;
    }
    if (!t->exists)
    {
        if (errno == ENOENT && lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            fail("%s: a symbolic link to a file that does not exist: not written through it", name.c_str());
        // Anything else the folder says when the file is made.
        return;
    }
    if (S_ISDIR(t->st.st_mode))
        fail("%s: %s", name.c_str(), strerror(EISDIR));
    if (S_ISSOCK(t->st.st_mode))
    {
        // The system's own reason, as an open for writing gives it.
        int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        fail("%s: %s", name.c_str(), strerror(fd < 0 ? errno : ENXIO));
    }
    if (!S_ISREG(t->st.st_mode))
    {
        if (library)
            fail("%s: not a regular file: the material library is not written through it (give the output another name)", name.c_str());
        t->kind = THROUGH;
        return;
    }
    // A link is kept, and the file it points to replaced: the new file goes into that file's folder.
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
        char real[PATH_MAX];
        if (!realpath(name.c_str(), real))
            fail("%s: %s", name.c_str(), strerror(errno));
        t->file = real;
    }
}

// A file with other names keeps its old text under them: the new one is a new file.
void say_other_names(const _target& t)
{
    if (!t.exists || t.kind != REPLACED || t.st.st_nlink < 2)
        return;
    unsigned long others = (unsigned long)t.st.st_nlink - 1;
    note("%s: its %lu other %s (hard %s) %s the old text", t.name.c_str(), others, others == 1 ? "name" : "names",
         others == 1 ? "link" : "links", others == 1 ? "keeps" : "keep");
}

int output_through(const _target* t)
{
    if (t->kind == TO_STDOUT)
    {
        fflush(out);
        if (out_fd() < 0)
            note("<stdout>: %s", strerror(EBADF));
        return out_fd();
    }
    // As a copy onto a device or a FIFO is written: opened as it is, and a reader that leaves is a write
    // error, not the end of the tool.
    signal(SIGPIPE, SIG_IGN);
    int fd = open(t->name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        note("%s: %s", t->name.c_str(), strerror(errno));
    return fd;
}

bool output_through_end(const _target* t, int fd)
{
    if (t->kind == TO_STDOUT || close(fd) == 0)
        return true;
    note("%s: %s", t->name.c_str(), strerror(errno));
    return false;
}

// ---- The tool's mark ---------------------------------------------------------------------------------------

static const char mark[] = ".kro-";
static const size_t mark_random = 6;

// A marked name for a temporary file of target: ".", its name (cut so that the whole stays within a
// name's 255 bytes), the mark and six random letters or digits.
static std::string marked_name(const std::string& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    base.resize(std::min(base.size(), (size_t)255 - 1 - (sizeof mark - 1) - mark_random));
    unsigned char bytes[mark_random];
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes)
        for (size_t i = 0; i < mark_random; i++)
            bytes[i] = (unsigned char)(rand() ^ getpid());
    std::string name = "." + base + mark;
    for (unsigned char b : bytes)
        name += letters[b % (sizeof letters - 1)];
    return name;
}

static bool is_marked(const char* name)
{
    size_t n = strlen(name);
    size_t tail = sizeof mark - 1 + mark_random;
    if (name[0] != '.' || n < 1 + tail || memcmp(name + n - tail, mark, sizeof mark - 1) != 0)
        return false;
    for (size_t i = n - mark_random; i < n; i++)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9')))
            return false;
    return true;
}

// Removes the marked files in the folder whose writer's lock is free. Called with the folder's lock
// held, which every writer holds while it makes or names a marked file: a name seen here stays the file
// it was until the lock goes.
static void remove_stale(int folder)
{
    int fd = dup(folder);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d)
    {
        if (fd >= 0)
            close(fd);
        return;
    }
    while (dirent* e = readdir(d))
    {
        if (!is_marked(e->d_name))
            continue;
        int file = openat(folder, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0 && errno == EACCES)
            file = openat(folder, e->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat st;
        if (fstat(file, &st) == 0 && S_ISREG(st.st_mode) && flock(file, LOCK_EX | LOCK_NB) == 0)
            unlinkat(folder, e->d_name, 0);
        close(file);
    }
    closedir(d);
}

// A folder this user may not read has no descriptor that takes a lock: converts there are not
// serialised, as where the tool ran before it had the lock.
static void lock_folder(int folder)
{
    while (flock(folder, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

// ---- Writing a temporary file ------------------------------------------------------------------------------

bool output_open(_output* file, const std::string& target, const std::string& name)
{
    watch();
    file->target = target;
    file->name = name;
    file->temp.clear();
    file->fd = -1;
    std::string folder = folder_of(target);
    file->folder = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->folder < 0 && errno == EACCES)
        file->folder = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file->folder < 0)
    {
        note("%s: can't create a file in its folder: %s", name.c_str(), strerror(errno));
        return false;
    }

    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
    {
        note("%s: %s", name.c_str(), strerror(EISDIR));
        output_discard(file);
        return false;
    }
    int fd = output_named_temps ? -1 : openat(file->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    int error = errno;
    // A file system that cannot make a file without a name: one with the tool's mark, made and locked
    // under the folder's lock, so that no other run takes it for one left behind.
    if (fd < 0 && (output_named_temps || error == EOPNOTSUPP || error == EISDIR || error == EINVAL))
    {
        std::string temp = folder + marked_name(target);
        lock_folder(file->folder);
        remove_stale(file->folder);
        // Blocked while the name is made and remembered, so that a stop in between leaves nothing behind.
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = errno;
        bool kept = fd >= 0 && flock(fd, LOCK_EX) == 0 && remember(temp);
        if (fd >= 0)
            file->temp = temp;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        flock(file->folder, LOCK_UN);
        if (fd >= 0 && !kept)
        {
            file->fd = fd;
            output_discard(file);
            note("%s: too many files at once", name.c_str());
            return false;
        }
    }
    else if (fd >= 0)
        flock(fd, LOCK_EX);
    if (fd < 0)
    {
        note("%s: can't create a file in its folder: %s", name.c_str(), strerror(error));
        output_discard(file);
        return false;
    }
    file->fd = fd;

    // A replaced file keeps its permissions and, where this process may give them, its owners; a new
    // one gets what the umask leaves of read and write for all.
    if (exists)
    {
        fchmod(fd, st.st_mode & 07777);
        if (fchown(fd, st.st_uid, st.st_gid) != 0)
        {
            // Only a privileged process may give a file away: the file is then this user's, as any new one.
        }
    }
    else
    {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return true;
}

bool output_finish(_output* file)
{
    bool ok = fsync(file->fd) == 0;
    if (!ok)
        note("%s: %s", file->name.c_str(), strerror(errno));
    return ok;
}

void output_discard(_output* file)
{
    if (!file->temp.empty())
    {
        unlink(file->temp.c_str());
        forget(file->temp);
        file->temp.clear();
    }
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    if (file->folder >= 0)
        close(file->folder);
    file->folder = -1;
}

// ---- The old file's pages -------------------------------------------------------------------------------------

// The file whose pages a helper lets go, while it runs; set by output_let_go, cleared by output_let_go_end.
static struct
{
    pthread_t thread;
    int fd;
    bool running;
} let_go_record = {pthread_t(), -1, false};

static void* let_go_pages(void*)
{
    // A hint: pages that are dirty are written and kept, pages another process maps are kept.
    posix_fadvise(let_go_record.fd, 0, 0, POSIX_FADV_DONTNEED);
    return nullptr;
}

void output_let_go(const _target& t, const char* source)
{
    // On a single core the thread would only take its time from the reading.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2)
        return;
    if (let_go_record.running || t.kind != REPLACED || !t.exists || !S_ISREG(t.st.st_mode) || t.st.st_nlink != 1)
        return;
    struct stat in;
    if (strcmp(source, "-") == 0 || stat(source, &in) != 0 || same_file(in, t.st))
        return;
    int fd = open(t.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return;
    let_go_record.fd = fd;
    if (fstat(fd, &st) == 0 && same_file(st, t.st) && pthread_create(&let_go_record.thread, nullptr, let_go_pages, nullptr) == 0)
        let_go_record.running = true;
    else
    {
        close(fd);
        let_go_record.fd = -1;
    }
}

void output_let_go_end(void)
{
    if (!let_go_record.running)
        return;
    pthread_join(let_go_record.thread, nullptr);
    close(let_go_record.fd);
    let_go_record.fd = -1;
    let_go_record.running = false;
}

// ---- Putting files in place ----------------------------------------------------------------------------------

// The folders of the paths, each once (two descriptors of one folder would lock each other out), in the
// order of their device and inode, so that two converts take them in the same order.
static std::vector<int> open_folders(const std::vector<std::string>& paths)
{
    struct _folder
    {
        dev_t dev;
        ino_t ino;
        int fd;
    };
    std::vector<_folder> found;
    for (const std::string& path : paths)
    {
        std::string folder = folder_of(path);
        int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
        {
            if (fd >= 0)
                close(fd);
            continue;
        }
        bool seen = false;
        for (const _folder& f : found)
            seen = seen || (f.dev == st.st_dev && f.ino == st.st_ino);
        if (seen)
            close(fd);
        else
            found.push_back({st.st_dev, st.st_ino, fd});
    }
    std::sort(found.begin(), found.end(), [](const _folder& a, const _folder& b)
              { return a.dev < b.dev || (a.dev == b.dev && a.ino < b.ino); });
    std::vector<int> folders;
    for (const _folder& f : found)
        folders.push_back(f.fd);
    return folders;
}

void output_lock(const std::vector<std::string>& targets, std::vector<int>* held)
{
    *held = open_folders(targets);
    for (int folder : *held)
    {
        lock_folder(folder);
        remove_stale(folder);
    }
}

void output_unlock(std::vector<int>* held)
{
    for (int folder : *held)
    {
        flock(folder, LOCK_UN);
        close(folder);
    }
    held->clear();
}

// Gives a temporary file without a name its marked name, beside its target.
static bool name_temp(_output* file)
{
    if (!file->temp.empty())
        return true;
    std::string proc = "/proc/self/fd/" + std::to_string(file->fd);
    for (int tries = 0; tries < 100; tries++)
    {
        std::string name = marked_name(file->target);
        int linked = linkat(AT_FDCWD, proc.c_str(), file->folder, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself, which a privileged process may link.
        if (linked != 0 && errno == ENOENT)
            linked = linkat(file->fd, "", file->folder, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0)
        {
            file->temp = folder_of(file->target) + name;
            remember(file->temp);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    note("%s: can't name the new file in its folder: %s", file->name.c_str(), strerror(errno));
    return false;
}

// Syncs a folder, so that the renames in it reach the device too.
static void sync_folder(const _output* file)
{
    if (fsync(file->folder) != 0)
    {
        // A folder opened only as a path cannot be synced; its renames reach the device in time.
    }
}

static bool place(const std::vector<_output*>& files)
{
    // The later files go first, each swapped with its target where there is one, so that the old file
    // waits under the temporary name until the first one is in place, and can be put back if it cannot.
    enum _placed
    {
        NOT_YET,
        SWAPPED,  // the old file waits under the temporary name
        NEW,      // there was no file
        REPLACED, // the old file is gone
    };
    std::vector<_placed> placed(files.size(), NOT_YET);
    bool ok = true;
    int error = 0;
    _output* refused = nullptr;
    for (size_t i = files.size(); i-- > 0 && ok;)
    {
        _output* file = files[i];
        struct stat st;
        bool last = i == 0;
        if (!last && lstat(file->target.c_str(), &st) == 0)
        {
            if (renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, file->target.c_str(), RENAME_EXCHANGE) == 0)
            {
                placed[i] = SWAPPED;
                continue;
            }
            // A file system that cannot swap: a plain rename, which cannot be taken back.
            if (errno != EINVAL && errno != ENOSYS)
            {
                ok = false;
                error = errno;
                refused = file;
                break;
            }
        }
        bool existed = !last && lstat(file->target.c_str(), &st) == 0;
        if (rename(file->temp.c_str(), file->target.c_str()) == 0)
            placed[i] = existed ? REPLACED : NEW;
        else
        {
            ok = false;
            error = errno;
            refused = file;
        }
    }
    for (size_t i = 0; i < files.size(); i++)
    {
        _output* file = files[i];
        if (!ok && placed[i] == SWAPPED)
            renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, file->target.c_str(), RENAME_EXCHANGE);
        else if (!ok && placed[i] == NEW && i > 0)
            unlink(file->target.c_str());
        // What is left under the temporary name is the old file, or the new one that did not go in.
        if (placed[i] == NOT_YET || placed[i] == SWAPPED)
            unlink(file->temp.c_str());
        forget(file->temp);
        file->temp.clear();
    }
    if (!ok)
    {
        note("%s: %s", refused->name.c_str(), strerror(error));
        return false;
    }
    for (_output* file : files)
        sync_folder(file);
    return true;
}

bool output_commit(const std::vector<_output*>& files)
{
    // A stop between two renames would take the old file waiting under its temporary name with it:
    // signals wait until every file is in place or put back.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    bool named = true;
    for (_output* file : files)
        named = named && name_temp(file);
    bool placed = named && place(files);
    if (!placed)
        for (_output* file : files)
            if (!file->temp.empty())
            {
                unlink(file->temp.c_str());
                forget(file->temp);
                file->temp.clear();
            }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // The new files' locks go with their descriptors; the folders' locks, held apart, until output_unlock.
    for (_output* file : files)
    {
        close(file->fd);
        close(file->folder);
        file->fd = file->folder = -1;
    }
    return placed;
}
