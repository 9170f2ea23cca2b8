// Ban and admin list files.
#include "server/srv_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/lang.h"
#include "common/lang_ids.h"
#include "server/srv_log.h"

SrvAccessList srv_bans = {SRV_BAN_LIST, SRV_ACCESS_BANS, {}, 0, 0, 0, nullptr, 0, {}, {}};
SrvAccessList srv_admins = {SRV_ADMIN_LIST, SRV_ACCESS_ADMINS, {}, 0, 0, 0, nullptr, 0, {}, {}};

// A reason that is no errno: the path names something other than a file.
#define SRV_ACCESS_NOT_REGULAR (-1)

void srv_dotted_address(uint32_t host, char out[16])
{
    struct in_addr a;
    a.s_addr = host;
    if (!inet_ntop(AF_INET, &a, out, 16))
        out[0] = 0;
}

static int srv_hosts_has(const SrvAccessHosts *set, uint32_t host)
{
    for (size_t i = 0; i < set->count; i++)
        if (set->hosts[i] == host)
            return 1;
    return 0;
}

static void srv_hosts_add(SrvAccessHosts *set, uint32_t host)
{
    if (!host || srv_hosts_has(set, host))
        return;
    if (set->count == set->cap) {
        size_t cap = set->cap ? set->cap * 2 : 64;
        uint32_t *grown = (uint32_t *)realloc(set->hosts, cap * sizeof *grown);
        if (!grown)
            return;
        set->hosts = grown;
        set->cap = cap;
    }
    set->hosts[set->count++] = host;
}

static void srv_hosts_free(SrvAccessHosts *set)
{
    free(set->hosts);
    *set = {};
}

// The file's entries and the lines written since it was read are gone.
static void srv_access_forget_file(SrvAccessList *list)
{
    free(list->file_hosts);
    list->file_hosts = nullptr;
    list->file_count = 0;
    list->added.count = 0;
}

void srv_access_free(SrvAccessList *list)
{
    srv_access_forget_file(list);
    srv_hosts_free(&list->added);
    srv_hosts_free(&list->held);
}

void srv_access_init(SrvAccessList *list, const char *path, int kind)
{
    srv_access_free(list);
    memset(list, 0, sizeof *list);
    snprintf(list->path, sizeof list->path, "%s", path ? path : "");
    list->kind = kind;
}

void srv_access_shutdown()
{
    srv_access_free(&srv_bans);
    srv_access_free(&srv_admins);
}

void srv_access_start()
{
    srv_access_refresh(&srv_bans);
    srv_access_refresh(&srv_admins);
}

void srv_access_shown_path(const SrvAccessList *list, char *out, size_t size)
{
    char cwd[SRV_PATH_MAX];
    if (list->path[0] == '/' || !getcwd(cwd, sizeof cwd))
        snprintf(out, size, "%s", list->path);
    else
        snprintf(out, size, "%s%s%s", cwd, strcmp(cwd, "/") == 0 ? "" : "/", list->path);
}

static SrvAccessFileId srv_access_id_of(const struct stat *st)
{
    SrvAccessFileId id = {};
    id.looked = 1;
    id.exists = 1;
    id.dev = (uint64_t)st->st_dev;
    id.ino = (uint64_t)st->st_ino;
    id.size = (int64_t)st->st_size;
    id.mtime_ns = (int64_t)st->st_mtim.tv_sec * 1000000000 + st->st_mtim.tv_nsec;
    id.ctime_ns = (int64_t)st->st_ctim.tv_sec * 1000000000 + st->st_ctim.tv_nsec;
    return id;
}

static int srv_access_same(const SrvAccessFileId *a, const SrvAccessFileId *b)
{
    return a->looked && b->looked && a->exists == b->exists && a->dev == b->dev && a->ino == b->ino &&
           a->size == b->size && a->mtime_ns == b->mtime_ns && a->ctime_ns == b->ctime_ns;
}

static const char *srv_access_reason(int err)
{
    return err == SRV_ACCESS_NOT_REGULAR ? "not a regular file" : strerror(err);
}

// Said once for as long as the reason stays the same.
static void srv_access_say_unreadable(SrvAccessList *list, int err)
{
    if (list->said_err == err)
        return;
    list->said_err = err;
    char shown[SRV_PATH_MAX + 8];
    srv_access_shown_path(list, shown, sizeof shown);
    int id = list->kind == SRV_ACCESS_BANS ? LANG_BANLIST_UNREADABLE : LANG_ADMINLIST_UNREADABLE;
    srv_console_printf(lang_get(id), shown, srv_access_reason(err));
}

// The entries being read: a growing array of addresses.
struct SrvAccessRead {
    uint32_t *hosts;
    size_t count, cap;
    int failed; // out of memory
};

static void srv_access_push(SrvAccessRead *r, uint32_t host)
{
    if (r->failed)
        return;
    if (r->count == r->cap) {
        size_t cap = r->cap ? r->cap * 2 : 1024;
        uint32_t *grown = (uint32_t *)realloc(r->hosts, cap * sizeof *grown);
        if (!grown) {
            r->failed = 1;
            return;
        }
        r->hosts = grown;
        r->cap = cap;
    }
    r->hosts[r->count++] = host;
}

// A line's first word: listed when it is an address exactly as the server
// writes it (inet_ntop's dotted form, which the comparison with the peer's
// address took): four numbers 0..255 without leading zeros, so "10.0.0.05"
// or "10.0.0.5#x" lists nobody.
static void srv_access_take_word(SrvAccessRead *r, const char *word, size_t len)
{
    uint8_t parts[4];
    int part = 0;
    size_t i = 0;
    while (part < 4) {
        size_t start = i;
        unsigned v = 0;
        while (i < len && word[i] >= '0' && word[i] <= '9' && i - start < 3)
            v = v * 10 + (unsigned)(word[i++] - '0');
        size_t digits = i - start;
        if (digits == 0 || v > 255 || (digits > 1 && word[start] == '0'))
            return;
        parts[part++] = (uint8_t)v;
        if (part < 4) {
            if (i >= len || word[i] != '.')
                return;
            i++;
        }
    }
    if (i != len)
        return;
    // As a number (10.0.0.2 after 10.0.0.1), so a list kept in address
    // order needs no sorting.
    srv_access_push(r, (uint32_t)parts[0] << 24 | (uint32_t)parts[1] << 16 | (uint32_t)parts[2] << 8 | parts[3]);
}

// Reads the open regular file whole. 0 with the list's entries in r, or the
// errno of a failed read. *nul_line: the first line holding a NUL byte, 0
// for none.
static int srv_access_parse(int fd, SrvAccessRead *r, int *nul_line)
{
    static unsigned char buf[65536];
    char word[16];
    size_t word_len = 0; // may run past the buffer: such a word is no address
    int in_word = 0, line_done = 0, line = 1;
    int64_t offset = 0;
    *nul_line = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        size_t i = 0;
        // A byte-order mark, as some editors save text, is no part of the entry.
        if (offset == 0 && n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF)
            i = 3;
        offset += n;
        for (; i < (size_t)n; i++) {
            if (line_done) {
                // The rest of the line is comment: on to its end at memchr's
                // pace (most of a long list's bytes are names).
                const unsigned char *nl = (const unsigned char *)memchr(buf + i, '\n', (size_t)n - i);
                size_t end = nl ? (size_t)(nl - buf) : (size_t)n;
                if (!*nul_line && memchr(buf + i, 0, end - i))
                    *nul_line = line;
                i = end;
                if (i == (size_t)n)
                    break;
            }
            unsigned char c = buf[i];
            if (c == 0 && !*nul_line)
                *nul_line = line;
            // NUL bytes (a file cut by a crash, a bad copy) are blanks: they
            // never join a word or make the next line part of this one.
            int blank = c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
            if (!blank && !line_done) {
                if (word_len < sizeof word)
                    word[word_len] = (char)c;
                word_len++;
                in_word = 1;
            } else if (in_word) {
                if (word_len <= sizeof word - 1)
                    srv_access_take_word(r, word, word_len);
                in_word = 0;
                line_done = 1; // the rest of the line is comment
            }
            if (c == '\n') {
                line++;
                line_done = 0;
                word_len = 0;
            }
        }
    }
    if (in_word && word_len <= sizeof word - 1)
        srv_access_take_word(r, word, word_len);
    return r->failed ? ENOMEM : 0;
}

// Sorts in two passes of 16 bits: a list of millions in a few tens of
// milliseconds, where a comparison sort takes ten times that.
static int srv_access_sort(uint32_t *v, size_t n)
{
    if (std::is_sorted(v, v + n))
        return 1; // a list kept in address order
    uint32_t *tmp = (uint32_t *)malloc(n * sizeof *tmp);
    if (!tmp)
        return 0;
    static size_t count[65536];
    uint32_t *from = v, *to = tmp;
    for (int shift = 0; shift < 32; shift += 16) {
        memset(count, 0, sizeof count);
        for (size_t i = 0; i < n; i++)
            count[(from[i] >> shift) & 0xFFFF]++;
        size_t at = 0;
        for (size_t d = 0; d < 65536; d++) {
            size_t c = count[d];
            count[d] = at;
            at += c;
        }
        for (size_t i = 0; i < n; i++)
            to[count[(from[i] >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    // Two passes: the sorted values are back in v.
    free(tmp);
    return 1;
}

// The file's entries take the place of the ones read before.
static int srv_access_keep(SrvAccessList *list, SrvAccessRead *r)
{
    if (!srv_access_sort(r->hosts, r->count))
        return ENOMEM;
    r->count = (size_t)(std::unique(r->hosts, r->hosts + r->count) - r->hosts);
    srv_access_forget_file(list); // the lines written since are in the file now, or were taken out
    list->file_hosts = r->hosts;
    list->file_count = r->count;
    r->hosts = nullptr;
    return 0;
}

// What an unreadable file leaves of the list.
static int srv_access_unreadable(SrvAccessList *list, int err)
{
    list->readable = 0;
    // The lines this run wrote still count: they are in the file.
    if (list->kind == SRV_ACCESS_ADMINS) {
        free(list->file_hosts);
        list->file_hosts = nullptr;
        list->file_count = 0;
    }
    srv_access_say_unreadable(list, err);
    return 0;
}

int srv_access_refresh(SrvAccessList *list)
{
    struct stat st;
    SrvAccessFileId now = {};
    now.looked = 1;
    int stat_err = stat(list->path, &st) == 0 ? 0 : errno;
    if (stat_err == 0)
        now = srv_access_id_of(&st);
    else if (stat_err != ENOENT && stat_err != ENOTDIR)
        now.size = -stat_err; // an identity of its own: tried again when it changes
    if (srv_access_same(&now, &list->id))
        return list->readable;
    list->id = now;
    if (stat_err == ENOENT || stat_err == ENOTDIR) {
        // No list: nobody is on it.
        srv_access_forget_file(list);
        list->readable = 1;
        list->said_err = 0;
        return 1;
    }
    if (stat_err)
        return srv_access_unreadable(list, stat_err);
    // Without blocking: a pipe with no writer would hold the game thread.
    int fd = open(list->path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return srv_access_unreadable(list, errno);
    struct stat fst;
    int err = 0;
    if (fstat(fd, &fst) != 0)
        err = errno;
    else if (S_ISDIR(fst.st_mode))
        err = EISDIR;
    else if (!S_ISREG(fst.st_mode))
        err = SRV_ACCESS_NOT_REGULAR;
    SrvAccessRead r = {};
    int nul_line = 0;
    if (!err) {
        // What was read is what the next look compares with.
        list->id = srv_access_id_of(&fst);
        list->reads++;
        err = srv_access_parse(fd, &r, &nul_line);
    }
    close(fd);
    if (!err)
        err = srv_access_keep(list, &r);
    if (err) {
        free(r.hosts);
        return srv_access_unreadable(list, err);
    }
    list->readable = 1;
    list->said_err = 0;
    if (nul_line) {
        char shown[SRV_PATH_MAX + 8];
        srv_access_shown_path(list, shown, sizeof shown);
        srv_console_printf(lang_get(LANG_ACCESS_NUL), shown, nul_line);
    }
    return 1;
}

int srv_access_listed(SrvAccessList *list, uint32_t host)
{
    srv_access_refresh(list);
    if (list->file_count && std::binary_search(list->file_hosts, list->file_hosts + list->file_count, ntohl(host)))
        return 1;
    return srv_hosts_has(&list->added, host) || srv_hosts_has(&list->held, host);
}

// Appends the line. 0, or the errno (or SRV_ACCESS_NOT_REGULAR) of what failed.
static int srv_access_append(SrvAccessList *list, const char *line, size_t len)
{
    // Whether the file is still the one last read: then the line written
    // here (listed for the run already) needs no new read of the whole file.
    struct stat st;
    SrvAccessFileId before = {};
    before.looked = 1;
    if (stat(list->path, &st) == 0)
        before = srv_access_id_of(&st);
    const int was_current = srv_access_same(&before, &list->id) && list->readable;
    int fd = open(list->path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = SRV_ACCESS_NOT_REGULAR;
    for (size_t put = 0; !err && put < len;) {
        ssize_t n = write(fd, line + put, len - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            put += (size_t)n;
    }
    // The file as read plus this line: what the next look compares with.
    if (!err && was_current && fstat(fd, &st) == 0)
        list->id = srv_access_id_of(&st);
    if (close(fd) != 0 && !err)
        err = errno;
    return err;
}

int srv_access_add(SrvAccessList *list, uint32_t host, const char *name)
{
    char dotted[16] = "";
    if (host)
        srv_dotted_address(host, dotted);
    char line[16 + 8 + 64];
    int len = snprintf(line, sizeof line, "\n%s\t# %s", dotted, name ? name : "");
    if (len < 0)
        return EINVAL;
    if ((size_t)len >= sizeof line)
        len = (int)sizeof line - 1;
    int err = srv_access_append(list, line, (size_t)len);
    // A ban of this run holds until the server stops, whatever becomes of
    // the file. An admin written is listed until the file is read again (then
    // the file says); one not written is held for the run.
    srv_hosts_add(err || list->kind == SRV_ACCESS_BANS ? &list->held : &list->added, host);
    return err;
}

void srv_access_say_unwritten(const SrvAccessList *list, uint32_t host, int reason)
{
    char dotted[16] = "";
    if (host)
        srv_dotted_address(host, dotted);
    char shown[SRV_PATH_MAX + 8];
    srv_access_shown_path(list, shown, sizeof shown);
    int id = list->kind == SRV_ACCESS_BANS ? LANG_BAN_NOT_WRITTEN : LANG_ADMIN_NOT_WRITTEN;
    srv_console_printf(lang_get(id), dotted, shown, srv_access_reason(reason));
}
