// Replacing files whole. Each output is written to a temporary file in its target's folder (the same
// file system, so that the rename cannot copy), synced to the device, and renamed over the target only
// when complete; a run that fails at any point, or is stopped, removes its temporary files and leaves
// every target as it was.
#include "modeltool/modeltool.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary files that exist now, for the exit and the signal handlers, which may not allocate.
enum
{
    MAX_TEMPS = 8
};
static char temps[MAX_TEMPS][PATH_MAX];

static void remove_temps(void)
{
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
    static bool watching = false;
    if (watching)
        return;
    watching = true;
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

bool output_open(_output* file, const std::string& target)
{
    watch();
    file->target = target;
    file->temp.clear();
    file->fd = -1;

    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
    {
        note("%s: %s", target.c_str(), strerror(EISDIR));
        return false;
    }
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder_of(target) + "." + base + ".kro-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // Blocked while the name is made and remembered, so that a stop in between leaves nothing behind.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    int error = errno;
    bool kept = fd >= 0 && remember(name.data());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0)
    {
        note("%s: can't create a file in its folder: %s", target.c_str(), strerror(error));
        return false;
    }
    file->fd = fd;
    file->temp = name.data();
    if (!kept)
    {
        output_discard(file);
        note("%s: too many files at once", target.c_str());
        return false;
    }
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
    int error = errno;
    ok = close(file->fd) == 0 && ok;
    if (!ok && !error)
        error = errno;
    file->fd = -1;
    if (!ok)
        note("%s: %s", file->target.c_str(), strerror(error));
    return ok;
}

void output_discard(_output* file)
{
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    if (!file->temp.empty())
    {
        unlink(file->temp.c_str());
        forget(file->temp);
        file->temp.clear();
    }
}

// Syncs a folder, so that the renames in it reach the device too.
static void sync_folder(const std::string& path)
{
    std::string folder = folder_of(path);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

static bool place(std::vector<_output*> files)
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
        note("%s: %s", refused->target.c_str(), strerror(error));
        return false;
    }
    for (_output* file : files)
        sync_folder(file->target);
    return true;
}

bool output_commit(std::vector<_output*> files)
{
    // A stop between two renames would take the old file waiting under its temporary name with it:
    // signals wait until every file is in place or put back.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    bool placed = place(files);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return placed;
}
