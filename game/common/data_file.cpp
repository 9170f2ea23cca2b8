// Data files opened only when they are regular files, and why one was refused.
#include "common/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/lang.h"
#include "common/lang_ids.h"

// A descriptor of path when it is a regular file, else -1 with *state set.
static int data_open_fd(const char *path, int *state, int *sys_errno)
{
    *state = DATA_FILE_UNREADABLE;
    *sys_errno = EINVAL;
    // A null path is refused as unreadable with EINVAL, the values set just above.
    if (!path) return -1;
    // Without blocking: opening a pipe for reading would wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // ENOENT, or ENOTDIR when a path component is a file, counts as missing; any other failure as
    // unreadable.
    if (fd < 0) {
        *sys_errno = errno;
        *state = errno == ENOENT || errno == ENOTDIR ? DATA_FILE_MISSING : DATA_FILE_UNREADABLE;
        return -1;
    }
    struct stat st;
    // An fstat failure keeps UNREADABLE with its errno.
    if (fstat(fd, &st) != 0) {
        *sys_errno = errno;
        close(fd);
        return -1;
    }
    // Folders, pipes and devices are closed and refused.
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *state = DATA_FILE_NOT_REGULAR;
        return -1;
    }
    *state = DATA_FILE_OK;
    *sys_errno = 0;
    return fd;
}

FILE *data_open(const char *path)
{
    int state, e;
    const int fd = data_open_fd(path, &state, &e);
    if (fd < 0) {
        // errno carries the cause to the caller after a null return.
        errno = e;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK makes later stdio reads block normally; if F_GETFL fails the flag stays.
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    // When fdopen fails the descriptor is closed here, since no FILE owns it.
    if (!f) close(fd);
    return f;
}

int data_file_state(const char *path, int *sys_errno)
{
    int state, e;
    const int fd = data_open_fd(path, &state, &e);
    // The file is opened only to learn its state and closed again; it can change before a later
    // data_open.
    if (fd >= 0) close(fd);
    if (sys_errno) *sys_errno = e;
    return state;
}

char *data_problem_text(const char *path, char *out, size_t size)
{
    if (!out || size == 0) return out;
    int e = 0;
    // A file that opens as a regular file falls to default, giving the damaged-content text.
    switch (data_file_state(path, &e)) {
    case DATA_FILE_MISSING:
        snprintf(out, size, "%s", lang_get_or(LANG_FILE_NOT_FOUND, "the file was not found"));
        break;
    case DATA_FILE_NOT_REGULAR:
        snprintf(out, size, "%s",
                 lang_get_or(LANG_CFG_NOT_REGULAR, "it is not a regular file (a folder, a pipe or a device)"));
        break;
    case DATA_FILE_UNREADABLE:
        snprintf(out, size, lang_get_or(LANG_CFG_UNREADABLE, "it cannot be read (%s)"), strerror(e));
        break;
    default:
        snprintf(out, size, "%s", lang_get_or(LANG_FILE_DAMAGED, "it is empty, cut short or damaged"));
        break;
    }
    return out;
}
