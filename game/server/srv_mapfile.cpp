// Reading and checking the server's map files.
#include "server/srv_mapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/lang.h"
#include "common/lang_ids.h"
#include "common/map_store.h"
#include "server/srv_settings.h"
#include "server/srv_state.h"

// The reason in the loaded language; the bare detail without a language table.
static int srv_mapfile_refuse(int result, char *why, size_t why_size, int id, const char *a, const char *b)
{
    // Without a buffer for the reason, the result code passes straight through and nothing is
    // written.
    if (!why || !why_size)
        return result;
    const char *format = lang_get(id);
    // Three cases: with no text for the id, only the bare detail a is written; with a text whose
    // signature is empty, the text is copied through "%s", so any '%' in it is never read as a
    // conversion; otherwise the text is used as the format with a and b.
    if (!format[0])
        snprintf(why, why_size, "%s", a);
    else if (!lang_signature(id)[0])
        snprintf(why, why_size, "%s", format); // a plain text is never a format
    else
        snprintf(why, why_size, format, a, b);
    return result;
}

int srv_mapfile_name_ok(const char *name)
{
    if (!name || !name[0] || name[0] == '/')
        return 0;
    // Walks the name one '/'-separated part at a time and refuses only a part that is exactly
    // "..": "maps/../x" fails on its second part, while "a..b", "..x" and the empty part in "a//b"
    // all pass.
    for (const char *part = name; part;) {
        const char *slash = strchr(part, '/');
        size_t n = slash ? (size_t)(slash - part) : strlen(part);
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part = slash ? slash + 1 : nullptr;
    }
    return 1;
}

FILE *srv_mapfile_open(const char *name, char *why, size_t why_size, int *result)
{
    int dummy;
    // The dummy lets every later path write *result without checking for null.
    if (!result)
        result = &dummy;
    // Cleared first, so a successful open leaves an empty reason.
    if (why && why_size)
        why[0] = 0;
    if (!name || !name[0]) { // "map =" in the settings
        *result = srv_mapfile_refuse(SRV_MAPFILE_BAD_NAME, why, why_size, LANG_MAP_NO_NAME, "the name is empty", "");
        return nullptr;
    }
    if (!srv_mapfile_name_ok(name)) {
        *result = srv_mapfile_refuse(SRV_MAPFILE_BAD_NAME, why, why_size, LANG_MAP_BAD_NAME,
                                     "the name leads outside vxl/", "");
        return nullptr;
    }
    char path[SRV_PATH_MAX + 16];
    srv_map_file_path(name, path, sizeof path);
    // Non-blocking, so that a pipe without a writer cannot hold the game thread.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // A missing file or folder gives SRV_MAPFILE_MISSING with the full path as the detail; any
        // other errno gives SRV_MAPFILE_UNREADABLE with its system text.
        if (err == ENOENT || err == ENOTDIR)
            *result = srv_mapfile_refuse(SRV_MAPFILE_MISSING, why, why_size, LANG_MAP_MISSING, path, "");
        else
            *result = srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, strerror(err), "");
        return nullptr;
    }
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        // errno is saved before close, which may overwrite it, and the descriptor is closed here
        // because no FILE owns it yet.
        int err = errno;
        close(fd);
        *result = srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, strerror(err), "");
        return nullptr;
    }
    *result = SRV_MAPFILE_OK;
    return f;
}

// The read buffer: one byte past the largest map tells a file that grew
// since fstat. Taken once and kept, since a fresh 16 MiB block costs the
// game thread its page faults on every map command.
static uint8_t *srv_mapfile_buf;

int srv_mapfile_init()
{
    // Safe to call repeatedly; only the first successful call allocates.
    if (srv_mapfile_buf)
        return 1;
    srv_mapfile_buf = (uint8_t *)malloc((size_t)MAP_IMAGE_MAX_BYTES + 1);
    if (!srv_mapfile_buf)
        return 0;
    // Fault the pages in now. Not zeros: a zeroing of fresh memory may be
    // turned into calloc, which leaves the pages untouched.
    memset(srv_mapfile_buf, 0xFF, (size_t)MAP_IMAGE_MAX_BYTES + 1);
    return 1;
}

void srv_mapfile_shutdown()
{
    // free accepts null, so this works even without a prior init, and clearing the pointer lets a
    // later init allocate again.
    free(srv_mapfile_buf);
    srv_mapfile_buf = nullptr;
}

int srv_mapfile_read(FILE *file, const uint8_t **bytes, size_t *size, char *why, size_t why_size)
{
    *bytes = nullptr;
    *size = 0;
    if (why && why_size)
        why[0] = 0;
    // A null file is reported as the system's bad-descriptor text; it is the only refusal that has
    // nothing to close.
    if (!file)
        return srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, strerror(EBADF), "");
    struct stat st;
    const char *not_regular = nullptr;
    // The type is checked on the open descriptor, so a pipe or device opened non-blocking is
    // refused here before any read; from this point on, every path closes the file.
    if (fstat(fileno(file), &st) != 0)
        not_regular = strerror(errno);
    else if (S_ISDIR(st.st_mode))
        not_regular = strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        not_regular = "not a regular file";
    if (not_regular) {
        fclose(file);
        return srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, not_regular, "");
    }
    char have[40], most[32];
    // The limit in decimal serves both the size refusal and the "> limit" text written after an
    // over-long read.
    snprintf(most, sizeof most, "%u", (unsigned)MAP_IMAGE_MAX_BYTES);
    // A file whose size is over the limit is refused from fstat alone, without reading a byte.
    if (st.st_size > (off_t)MAP_IMAGE_MAX_BYTES) {
        fclose(file);
        snprintf(have, sizeof have, "%lld", (long long)st.st_size);
        return srv_mapfile_refuse(SRV_MAPFILE_TOO_LARGE, why, why_size, LANG_MAP_TOO_LARGE, have, most);
    }
    // Allocates lazily when srv_mapfile_init was not called or failed at start-up.
    if (!srv_mapfile_init()) {
        fclose(file);
        return srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, strerror(ENOMEM), "");
    }
    uint8_t *buf = srv_mapfile_buf;
    size_t n = 0;
    // Asks for up to limit + 1 bytes across short reads, stopping at 0 (end of file or error); n
    // reaching limit + 1 means the file grew after fstat.
    while (n < (size_t)MAP_IMAGE_MAX_BYTES + 1) {
        size_t got = fread(buf + n, 1, (size_t)MAP_IMAGE_MAX_BYTES + 1 - n, file);
        if (got == 0)
            break;
        n += got;
    }
    // errno is taken before fclose can change it.
    int err = ferror(file) ? errno : 0;
    fclose(file);
    int result = SRV_MAPFILE_OK;
    const char *detail = nullptr;
    if (err) {
        result = srv_mapfile_refuse(SRV_MAPFILE_UNREADABLE, why, why_size, LANG_MAP_UNREADABLE, strerror(err), "");
    } else if (n > (size_t)MAP_IMAGE_MAX_BYTES) {
        snprintf(have, sizeof have, "> %s", most);
        result = srv_mapfile_refuse(SRV_MAPFILE_TOO_LARGE, why, why_size, LANG_MAP_TOO_LARGE, have, most);
    } else if (!map_validate_image(buf, n, &detail)) {
        result = srv_mapfile_refuse(SRV_MAPFILE_INVALID, why, why_size, LANG_MAP_INVALID, detail, "");
    }
    // On any refusal *bytes stays null and *size stays 0, as set at entry.
    if (result != SRV_MAPFILE_OK)
        return result;
    *bytes = buf;
    *size = n;
    return SRV_MAPFILE_OK;
}

int srv_mapfile_load(FILE *file, char *why, size_t why_size)
{
    const uint8_t *bytes;
    size_t size;
    int r = srv_mapfile_read(file, &bytes, &size, why, why_size);
    if (r != SRV_MAPFILE_OK)
        return r;
    // Only an image that passed map_validate_image reaches the store.
    int ok = map_load_image(bytes, size);
    // Checked above, so the store cannot refuse it.
    return ok ? SRV_MAPFILE_OK : SRV_MAPFILE_INVALID;
}

int srv_mapfile_check(FILE *file, char *why, size_t why_size)
{
    const uint8_t *bytes;
    size_t size;
    // The buffer is left for the next read; only the code and the reason matter here.
    return srv_mapfile_read(file, &bytes, &size, why, why_size);
}
