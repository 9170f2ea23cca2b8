// Settings file access over iniparser 4.
#include "common/cfg.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/lang.h"
#include "common/lang_ids.h"

// Used until cfg_set_report installs another; because null restores this one, cfg_report is never
// null.
static void cfg_default_report(const char *text, const char *caption) { fprintf(stderr, "%s: %s\n", caption, text); }

static CfgReportFn cfg_report = cfg_default_report;

// iniparser reports parse errors through a printf-like callback.
static int cfg_iniparser_error(const char *fmt, ...)
{
    // Messages longer than 511 characters are cut here, while n still gives the length vsnprintf
    // would have written in full.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Trailing newlines are dropped because reporters add their own; the default would otherwise
    // print a blank line after each message.
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == '\n') text[--len] = 0;
    cfg_report(text, "Config Error");
    return n;
}

void cfg_set_report(CfgReportFn fn)
{
    cfg_report = fn ? fn : cfg_default_report;
    // iniparser's error callback is installed here, so parse errors reach the new reporter from
    // then on.
    iniparser_set_error_callback(cfg_iniparser_error);
}

int cfg_load(const char *path, ConfigDict **out_dict)
{
    // Returns 0 only when out_dict is null; every other path returns 1 and leaves the outcome in
    // *out_dict.
    if (!out_dict) return 0;
    *out_dict = nullptr;
    // A missing file is a normal case for callers: keep iniparser from reporting it.
    FILE *f = path ? fopen(path, "r") : nullptr;
    // A null path or a file that cannot be opened gives 1 with a null dictionary, which callers
    // take as running on defaults.
    if (!f) return 1;
    fclose(f);
    // Set again before every load so parse errors reach cfg_report even when cfg_set_report was
    // never called.
    iniparser_set_error_callback(cfg_iniparser_error);
    *out_dict = iniparser_load(path);
    return 1;
}

// Size 0 leaves the starting size to iniparser.
ConfigDict *cfg_new() { return dictionary_new(0); }

void cfg_free(ConfigDict *d)
{
    if (d) iniparser_freedict(d);
}

char *cfg_key(const char *prefix, const char *key, char *buffer)
{
    // Null prefix or key count as empty, so cfg_key(nullptr, "fov", buf) gives "fov"; snprintf
    // cuts longer results at 255 characters.
    snprintf(buffer, CFG_KEY_SIZE, "%s%s", prefix ? prefix : "", key ? key : "");
    return buffer;
}

const char *cfg_get_string(const ConfigDict *d, const char *key, const char *def)
{
    // Each getter returns def without calling iniparser when the dictionary or key is null.
    if (!d || !key) return def;
    return iniparser_getstring(d, key, def);
}

int cfg_get_int(const ConfigDict *d, const char *key, int def)
{
    if (!d || !key) return def;
    return iniparser_getint(d, key, def);
}

double cfg_get_double(const ConfigDict *d, const char *key, double def)
{
    if (!d || !key) return def;
    return iniparser_getdouble(d, key, def);
}

int cfg_get_bool(const ConfigDict *d, const char *key, int def)
{
    if (!d || !key) return def;
    return iniparser_getboolean(d, key, def);
}

int cfg_set(ConfigDict *d, const char *key, const char *value)
{
    if (!d || !key) return 0;
    const char *colon = strchr(key, ':');
    if (colon) {
        // iniparser writes only keys whose section entry exists.
        char section[CFG_KEY_SIZE];
        // For "client:name" the section is "client", n = 6.
        size_t n = (size_t)(colon - key);
        // An empty section (":name") or one too long for the buffer is refused.
        if (n == 0 || n >= sizeof section) return 0;
        memcpy(section, key, n);
        section[n] = 0;
        // A section entry is created with a null value, which is how iniparser marks sections.
        if (!iniparser_find_entry(d, section) && iniparser_set(d, section, nullptr) != 0) return 0;
    }
    // iniparser_set returns 0 on success, turned here into this file's 1.
    return iniparser_set(d, key, value) == 0;
}

// The dictionary goes to a new file beside the old one, which takes the old
// one's place only once every byte is on the disk: a full disk or a crash
// half-way leaves the old file whole, never a cut one.
int cfg_save(const ConfigDict *d, const char *path)
{
    if (!d || !path) {
        cfg_report("Failed to open config file.", "File Not Found");
        return 0;
    }
    // Through a symbolic link: the file it names is replaced, the link stays.
    char target[PATH_MAX];
    const char *dest = path;
    struct stat st;
    // realpath follows the whole chain of links; for a dangling link it fails, dest stays path and
    // the rename replaces the link itself.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, target)) dest = target;
    char tmp[PATH_MAX + 32];
    int fd = -1;
    // For dest "settings.ini" and process id 4242 the name is "settings.ini.4242.tmp"; a name that
    // does not fit leaves fd at -1.
    if (snprintf(tmp, sizeof tmp, "%s.%d.tmp", dest, (int)getpid()) < (int)sizeof tmp) {
        // O_EXCL with O_NOFOLLOW refuses any existing file or link at that name, so nothing is
        // written through one.
        fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST && unlink(tmp) == 0) // left by an earlier run of this process id
            fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    }
    if (fd < 0) {
        cfg_report("Failed to open config file.", "File Not Found");
        return 0;
    }
    // The permissions a person gave the old file stay.
    if (stat(dest, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    FILE *f = fdopen(fd, "w");
    bool failed = f == nullptr;
    if (f) {
        iniparser_dump_ini(d, f);
        // fflush empties the stdio buffer, ferror catches write errors during the dump, and fsync
        // puts the bytes on disk before the rename makes them the file.
        failed = fflush(f) != 0 || ferror(f) != 0 || fsync(fileno(f)) != 0;
        if (fclose(f) != 0) failed = true;
    } else {
        close(fd);
    }
    // rename replaces dest in one step, so readers see either the old file or the whole new one.
    if (!failed && rename(tmp, dest) != 0) failed = true;
    if (failed) {
        // Only the new file is removed; the old one is untouched.
        unlink(tmp);
        cfg_report("Failed to write config file.", "Config Error");
        return 0;
    }
    return 1;
}

int cfg_save_name(ConfigDict *d, const char *path, const char *name)
{
    // A null name or failed set is reported here; cfg_save makes its own reports.
    if (!name || !cfg_set(d, "client:name", name)) {
        cfg_report("Failed to save new name.", "Config Error");
        return 0;
    }
    return cfg_save(d, path);
}

// ---- Whole-file reading --------------------------------------------------

#define CFG_LINE_BUF 1025 // iniparser's line buffer

static void cfg_strip(char *s)
{
    // Trailing whitespace goes first, then the leading part is shifted down with its terminator: "
    // a b \r" becomes "a b".
    size_t n = strlen(s);
    while (n > 0 && isspace((unsigned char)s[n - 1])) s[--n] = 0;
    size_t lead = 0;
    while (s[lead] && isspace((unsigned char)s[lead])) lead++;
    if (lead) memmove(s, s + lead, n - lead + 1);
}

static void cfg_lower(char *s)
{
    // The cast keeps tolower from receiving a negative char, which is undefined.
    for (; *s; s++) *s = (char)tolower((unsigned char)*s);
}

enum CfgLineKind { CFG_LINE_EMPTY, CFG_LINE_SECTION, CFG_LINE_VALUE, CFG_LINE_ERROR };

// Classifies one logical line with iniparser's own patterns, so that a line
// passed here is one it takes, under the same section and key names.
// section keeps the current section across calls.
static int cfg_classify(const char *text, char *section, char *key)
{
    // Static buffers of iniparser's line size make this function not reentrant.
    static char line[CFG_LINE_BUF], value[CFG_LINE_BUF];
    snprintf(line, sizeof line, "%s", text);
    cfg_strip(line);
    size_t len = strlen(line);
    // Comment lines are judged after stripping, so "  # x" is a comment too.
    if (len == 0 || line[0] == '#' || line[0] == ';') return CFG_LINE_EMPTY;
    // A line beginning with [ but not ending with ] falls through to the key patterns and, when
    // none match, becomes an error.
    if (line[0] == '[' && line[len - 1] == ']') {
        // "[ Net ]" sets section "net"; for "[]" sscanf fails and the previous section stays,
        // though the line still counts as a section.
        if (sscanf(line, "[%1024[^]]", section) == 1) {
            cfg_strip(section);
            cfg_lower(section);
        }
        return CFG_LINE_SECTION;
    }
    // Tried in order: a double-quoted value, a single-quoted one, a bare value up to ; or #, a
    // value that is only a comment character, and "key =" with nothing after; "Name = 'x'" gives
    // key "name".
    if (sscanf(line, "%1024[^=] = \"%1024[^\"]\"", key, value) == 2 ||
        sscanf(line, "%1024[^=] = '%1024[^\']'", key, value) == 2 ||
        sscanf(line, "%1024[^=] = %1024[^;#]", key, value) == 2 ||
        sscanf(line, "%1024[^=] = %1024[;#]", key, value) == 2 ||
        sscanf(line, "%1024[^=] %1024[=]", key, value) == 2) {
        cfg_strip(key);
        cfg_lower(key);
        return CFG_LINE_VALUE;
    }
    // Such as a line "name" with no equals sign.
    return CFG_LINE_ERROR;
}

// Fills every field and returns CFG_READ_BAD, so callers can return its result directly.
static int cfg_fail(CfgProblem *p, int fault, int line, int sys_errno, int byte)
{
    p->fault = fault;
    p->line = line;
    p->sys_errno = sys_errno;
    p->byte = byte;
    return CFG_READ_BAD;
}

// Checks every line of text and names each entry; CFG_READ_OK or BAD.
static int cfg_check_lines(const char *text, size_t size, CfgProblem *p, CfgEntryFn on_entry, void *ctx)
{
    static char logical[CFG_LINE_BUF], section[CFG_LINE_BUF], key[CFG_LINE_BUF];
    section[0] = 0;
    // logical holds the joined lines; last is where the next physical line is appended.
    size_t last = 0; // length of a value continued with a backslash
    int first_line = 0;
    int lineno = 0;
    size_t pos = 0;
    while (pos < size) {
        lineno++;
        const char *start = text + pos;
        // Lines split on LF only; a trailing CR is removed with the other trailing whitespace.
        const char *nl = (const char *)memchr(start, '\n', size - pos);
        size_t n = nl ? (size_t)(nl - start) : size - pos;
        pos += n + (nl ? 1 : 0);
        for (size_t i = 0; i < n; i++) {
            unsigned char c = (unsigned char)start[i];
            // The first bad byte ends the check; for a control character its value is kept for the
            // message.
            if (c == 0) return cfg_fail(p, CFG_FAULT_NUL, lineno, 0, 0);
            if (c < 0x20 && c != '\t' && c != '\r') return cfg_fail(p, CFG_FAULT_CONTROL, lineno, 0, c);
        }
        // Checked before the copy, so logical never holds more than 1022 characters plus a
        // terminator.
        if (last + n > CFG_LINE_MAX) return cfg_fail(p, CFG_FAULT_LONG, lineno, 0, 0);
        // first_line stays on the line where a continued value began, so entries and faults point
        // there.
        if (last == 0) first_line = lineno;
        memcpy(logical + last, start, n);
        size_t len = last + n;
        logical[len] = 0;
        while (len > 0 && isspace((unsigned char)logical[len - 1])) logical[--len] = 0;
        // The backslash is dropped and the next line appended in its place: "a = 1\" then "2"
        // gives "a = 12".
        if (len > 0 && logical[len - 1] == '\\') {
            last = len - 1;
            continue;
        }
        last = 0;
        switch (cfg_classify(logical, section, key)) {
        case CFG_LINE_SECTION:
            if (on_entry) on_entry(section, nullptr, first_line, ctx);
            break;
        case CFG_LINE_VALUE:
            if (on_entry) on_entry(section, key, first_line, ctx);
            break;
        case CFG_LINE_ERROR: {
            const char *t = logical;
            while (isspace((unsigned char)*t)) t++;
            // Leading spaces are skipped so "  [net" is named a section fault rather than a syntax
            // fault.
            return cfg_fail(p, *t == '[' ? CFG_FAULT_SECTION : CFG_FAULT_SYNTAX, first_line, 0, 0);
        }
        default: break;
        }
    }
    if (last > 0) {
        // A file that ends inside a continued value: iniparser drops it.
        return cfg_fail(p, CFG_FAULT_SYNTAX, first_line, 0, 0);
    }
    return CFG_READ_OK;
}

// Empty unless iniparser reported during the latest cfg_parse_bytes; cfg_read uses it to choose
// EINVAL over EIO.
static char cfg_parse_error[256];

static int cfg_capture_error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Each message overwrites the last, so only the latest is kept.
    int n = vsnprintf(cfg_parse_error, sizeof cfg_parse_error, fmt, ap);
    va_end(ap);
    return n;
}

// iniparser reads only a named file: hand it the checked bytes (without the
// byte-order mark) through an anonymous memory file, so what it parses is
// what was checked even if the file changes meanwhile.
static ConfigDict *cfg_parse_bytes(const char *text, size_t size)
{
    // When memfd_create fails, a temporary file from mkstemp is used instead.
    int fd = memfd_create("bkm-settings", MFD_CLOEXEC);
    char name[64];
    char tmp_path[] = "/tmp/bkm-settings-XXXXXX";
    bool temp_file = false;
    if (fd >= 0) {
        // The /proc/self/fd name lets iniparser open the memory file like any named file.
        snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    } else {
        fd = mkstemp(tmp_path);
        if (fd < 0) return nullptr;
        temp_file = true;
        snprintf(name, sizeof name, "%s", tmp_path);
    }
    size_t done = 0;
    // Short writes and EINTR are retried; any other failure leaves done below size and nothing is
    // parsed.
    while (done < size) {
        ssize_t w = write(fd, text + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
    }
    ConfigDict *d = nullptr;
    if (done == size) {
        cfg_parse_error[0] = 0;
        // Swapped so iniparser's messages land in cfg_parse_error instead of cfg_report, then
        // restored.
        iniparser_set_error_callback(cfg_capture_error);
        d = iniparser_load(name);
        iniparser_set_error_callback(cfg_iniparser_error);
    }
    // The temporary file is unlinked once loaded; the memory file disappears with its descriptor.
    if (temp_file) unlink(tmp_path);
    close(fd);
    return d;
}

int cfg_read(const char *path, ConfigDict **out_dict, CfgProblem *problem, CfgEntryFn on_entry, void *ctx)
{
    CfgProblem spare;
    // spare lets a caller pass a null problem.
    CfgProblem *p = problem ? problem : &spare;
    *p = CfgProblem{};
    if (out_dict) *out_dict = nullptr;
    if (!path || !out_dict) return cfg_fail(p, CFG_FAULT_UNREADABLE, 0, EINVAL, 0);

    // O_NONBLOCK keeps a FIFO at path from stalling open, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Only ENOENT counts as missing; ENOTDIR is reported as unreadable.
        if (errno == ENOENT) return CFG_READ_MISSING;
        return cfg_fail(p, CFG_FAULT_UNREADABLE, 0, errno, 0);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return cfg_fail(p, CFG_FAULT_UNREADABLE, 0, e, 0);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return cfg_fail(p, CFG_FAULT_NOT_REGULAR, 0, 0, 0);
    }
    // A first size check from fstat; the read loop checks again in case the file grew.
    if (st.st_size > CFG_FILE_MAX) {
        close(fd);
        return cfg_fail(p, CFG_FAULT_TOO_LARGE, 0, 0, 0);
    }
    // One byte more than allowed tells a file that grew since fstat.
    char *text = (char *)malloc(CFG_FILE_MAX + 1);
    if (!text) {
        close(fd);
        return cfg_fail(p, CFG_FAULT_UNREADABLE, 0, ENOMEM, 0);
    }
    size_t size = 0;
    int read_errno = 0;
    // Reads until end of file, an error or CFG_FILE_MAX + 1 bytes; a file grown to 1 MiB + 5 stops
    // at 1 MiB + 1 and is refused as too large.
    while (size < (size_t)CFG_FILE_MAX + 1) {
        ssize_t r = read(fd, text + size, (size_t)CFG_FILE_MAX + 1 - size);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) read_errno = errno;
        if (r <= 0) break;
        size += (size_t)r;
    }
    close(fd);
    int result = CFG_READ_OK;
    // A read error takes precedence over the size fault.
    if (read_errno) result = cfg_fail(p, CFG_FAULT_UNREADABLE, 0, read_errno, 0);
    else if (size > (size_t)CFG_FILE_MAX) result = cfg_fail(p, CFG_FAULT_TOO_LARGE, 0, 0, 0);

    const char *body = text;
    if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        body += 3;
        size -= 3;
    }
    // Every on_entry call happens before parsing, and a file with any bad line never reaches
    // iniparser.
    if (result == CFG_READ_OK) result = cfg_check_lines(body, size, p, on_entry, ctx);
    if (result == CFG_READ_OK) {
        *out_dict = cfg_parse_bytes(body, size);
        // EINVAL when iniparser reported an error, EIO otherwise (no memory file, a failed write,
        // or a load failing silently).
        if (!*out_dict) result = cfg_fail(p, CFG_FAULT_UNREADABLE, 0, cfg_parse_error[0] ? EINVAL : EIO, 0);
    }
    free(text);
    return result;
}

char *cfg_problem_text(const CfgProblem *p, char *out, size_t size)
{
    // An empty string comes back for a null problem or CFG_FAULT_NONE.
    if (!out || size == 0) return out;
    out[0] = 0;
    if (!p) return out;
    // "0x1B" plus its terminator takes 5 of the 8 bytes.
    char byte[8];
    switch (p->fault) {
    case CFG_FAULT_NOT_REGULAR:
        snprintf(out, size, "%s", lang_get_or(LANG_CFG_NOT_REGULAR, "it is not a regular file (a folder, a pipe or a device)"));
        break;
    case CFG_FAULT_TOO_LARGE:
        // The language table's format gets the number filled in, so a translation must keep one
        // %d.
        snprintf(out, size, lang_get_or(LANG_CFG_TOO_LARGE, "it is larger than %d bytes"), CFG_FILE_MAX);
        break;
    case CFG_FAULT_UNREADABLE:
        snprintf(out, size, lang_get_or(LANG_CFG_UNREADABLE, "it cannot be read (%s)"), strerror(p->sys_errno));
        break;
    case CFG_FAULT_NUL:
        snprintf(out, size, lang_get_or(LANG_CFG_NUL, "line %d holds a NUL byte"), p->line);
        break;
    case CFG_FAULT_CONTROL:
        snprintf(byte, sizeof byte, "0x%02X", (unsigned)p->byte & 0xFF);
        snprintf(out, size, lang_get_or(LANG_CFG_CONTROL, "line %d holds the control character %s"), p->line, byte);
        break;
    case CFG_FAULT_LONG:
        snprintf(out, size, lang_get_or(LANG_CFG_LONG, "line %d is longer than %d characters"), p->line, CFG_LINE_MAX);
        break;
    case CFG_FAULT_SECTION:
        snprintf(out, size, lang_get_or(LANG_CFG_SECTION, "line %d opens a [section] without its closing ]"), p->line);
        break;
    case CFG_FAULT_SYNTAX:
        snprintf(out, size, lang_get_or(LANG_CFG_SYNTAX, "line %d is neither a [section], a key = value nor a comment"), p->line);
        break;
    default: break;
    }
    return out;
}
