// Settings access: keys, typed lookups, save and reload, failure reports.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>

#include <cstdio>
#include <string>
#include <vector>

#include "common/cfg.h"

// Each call of the report callback lands here as a (text, caption) pair, in order; SetUp clears
// it, so counts such as `reports.size() == 1` refer to the current test alone.
static std::vector<std::pair<std::string, std::string>> reports;
static void capture(const char *text, const char *caption) { reports.push_back({text, caption}); }

// Each test runs in a fresh directory under /tmp made by mkdtemp, with `capture` installed as the
// report callback; TearDown removes the directory with `rm -rf` and installs nullptr in place of
// `capture`.
struct Cfg : ::testing::Test {
    // Must stay a writable array ending in exactly six X's, since mkdtemp rewrites those bytes in
    // place with the unique suffix.
    char dir[32] = "/tmp/bkm_cfg_XXXXXX";
    void SetUp() override
    {
        reports.clear();
        cfg_set_report(capture);
        ASSERT_NE(mkdtemp(dir), nullptr);
    }
    void TearDown() override
    {
        cfg_set_report(nullptr);
        std::string cmd = std::string("rm -rf ") + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char *name) { return std::string(dir) + "/" + name; }
    // Reads a file whole in binary mode; a file that cannot be opened gives an empty string, so a
    // comparison with expected text fails instead of crashing.
    std::string read(const std::string &p)
    {
        std::string s;
        FILE *f = fopen(p.c_str(), "rb");
        if (!f) return s;
        char buf[1024];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
};

// The joined key is expected to be cut to 255 characters: "controls:" plus 400 k's would be 409.
TEST_F(Cfg, KeyJoinsWithoutSeparatorAndCutsAt255)
{
    char buf[CFG_KEY_SIZE];
    EXPECT_STREQ(cfg_key("controls:", "jump", buf), "controls:jump");
    std::string longkey(400, 'k');
    EXPECT_EQ(std::string(cfg_key("controls:", longkey.c_str(), buf)).size(), 255u);
}

TEST_F(Cfg, SaveAndReloadKeepsEveryValue)
{
    ConfigDict *d = cfg_new();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(cfg_set(d, "client:xres", "800"), 1);
    ASSERT_EQ(cfg_set(d, "client:sensitivity", "0.75"), 1);
    ASSERT_EQ(cfg_set(d, "client:windowed", "1"), 1);
    ASSERT_EQ(cfg_set(d, "controls:jump", "57"), 1);
    ASSERT_EQ(cfg_set(d, "server:name", "Zedeza Diro"), 1);
    std::string p = path("config.ini");
    ASSERT_EQ(cfg_save(d, p.c_str()), 1);
    cfg_free(d);

    ConfigDict *back = nullptr;
    ASSERT_EQ(cfg_load(p.c_str(), &back), 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cfg_get_int(back, "client:xres", 0), 800);
    EXPECT_DOUBLE_EQ(cfg_get_double(back, "client:sensitivity", 0), 0.75);
    EXPECT_EQ(cfg_get_bool(back, "client:windowed", 0), 1);
    EXPECT_EQ(cfg_get_int(back, "controls:jump", 0), 57);
    EXPECT_STREQ(cfg_get_string(back, "server:name", ""), "Zedeza Diro");
    EXPECT_EQ(cfg_get_int(back, "client:missing", -7), -7);
    cfg_free(back);
    // The saved text is checked for its section headers, "[client]" on a line of its own after a
    // newline.
    std::string text = read(p);
    EXPECT_NE(text.find("\n[client]\n"), std::string::npos);
    EXPECT_NE(text.find("[controls]"), std::string::npos);
    // A save and a load that both succeed send nothing to the report callback.
    EXPECT_TRUE(reports.empty());
}

TEST_F(Cfg, SaveNameWritesTheWholeDictionaryEvenWithoutAClientSection)
{
    ConfigDict *d = cfg_new();
    ASSERT_EQ(cfg_set(d, "controls:jump", "57"), 1);
    std::string p = path("config.ini");
    // The dictionary has no client section yet; the reload shows both the new client:name and the
    // untouched controls:jump, so the whole dictionary was written.
    ASSERT_EQ(cfg_save_name(d, p.c_str(), "Zarar"), 1);
    cfg_free(d);
    ConfigDict *back = nullptr;
    cfg_load(p.c_str(), &back);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(cfg_get_string(back, "client:name", ""), "Zarar");
    EXPECT_EQ(cfg_get_int(back, "controls:jump", 0), 57);
    cfg_free(back);

    // A null dictionary returns 0 and gives exactly one report, captioned "Config Error".
    EXPECT_EQ(cfg_save_name(nullptr, p.c_str(), "Zarar"), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Failed to save new name.");
    EXPECT_EQ(reports[0].second, "Config Error");
}

TEST_F(Cfg, FailuresAreReportedNotHidden)
{
    ConfigDict *d = cfg_new();
    std::string missing_dir = path("no/such/dir/config.ini");
    EXPECT_EQ(cfg_save(d, missing_dir.c_str()), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Failed to open config file.");
    EXPECT_EQ(reports[0].second, "File Not Found");
    cfg_free(d);

    // A missing file: no dictionary, result 1, nothing reported.
    reports.clear();
    // Seeded with a non-null value so the test proves cfg_load writes nullptr for a missing file
    // instead of leaving the pointer as it was.
    ConfigDict *none = (ConfigDict *)1;
    EXPECT_EQ(cfg_load(path("absent.ini").c_str(), &none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(reports.empty());
    // The same missing file with no out-pointer gives 0 instead of 1.
    EXPECT_EQ(cfg_load(path("absent.ini").c_str(), nullptr), 0);
    // Lookups on a null dictionary fall back to their defaults, and cfg_set on it returns 0.
    EXPECT_EQ(cfg_get_int(none, "client:xres", 640), 640);
    EXPECT_STREQ(cfg_get_string(none, "client:name", "deuce"), "deuce");
    EXPECT_EQ(cfg_set(none, "client:name", "x"), 0);

    // A malformed file goes to the report callback.
    std::string bad = path("bad.ini");
    FILE *f = fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("[client]\nname = ok\nthis line is not a setting\n", f);
    fclose(f);
    ConfigDict *parsed = nullptr;
    // A malformed file still returns 1 but leaves `parsed` null and reports, so the later cfg_free
    // must accept nullptr.
    EXPECT_EQ(cfg_load(bad.c_str(), &parsed), 1);
    EXPECT_EQ(parsed, nullptr);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].second, "Config Error");
    cfg_free(parsed);
}

// A save that cannot finish (the disk full half-way, here a file-size limit
// that the system enforces with EFBIG) leaves the old file byte for byte,
// and no half-written file beside it; a save that finishes keeps the old
// file's permissions and, through a symbolic link, the link.
TEST_F(Cfg, ASaveThatCannotFinishLeavesTheOldFileWhole)
{
    const std::string p = path("config.ini");
    const std::string old = "[client]\nname = Alice\nxres = 640\n";
    FILE *f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(old.c_str(), f);
    fclose(f);
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    ConfigDict *d = cfg_new();
    ASSERT_EQ(cfg_set(d, "client:name", "Bob"), 1);
    // 100 keys with 22-byte values put the saved text far past the 512-byte limit set below.
    for (int i = 0; i < 100; i++) // far more than the limit below
        ASSERT_EQ(cfg_set(d, ("client:key" + std::to_string(i)).c_str(), "a value of some length"), 1);

    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it
    // makes the write fail with EFBIG instead, so cfg_save can return. The old limit and handler
    // come back right after the save, before any expectation can stop the test.
    void (*was_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int saved = cfg_save(d, p.c_str());
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, was_handler);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read(p), old);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Failed to write config file.");
    // Counts directory entries whose names do not start with '.', which leaves out "." and "..";
    // only config.ini should remain.
    size_t files = 0;
    for (DIR *dp = opendir(dir); dp;) {
        const dirent *e = readdir(dp);
        if (!e) {
            closedir(dp);
            break;
        }
        if (e->d_name[0] != '.') files++;
    }
    EXPECT_EQ(files, 1u) << "a half-written file was left";

    // Without the limit the same dictionary saves, and the file keeps the 0640 mode given before
    // the failed attempt.
    ASSERT_EQ(cfg_save(d, p.c_str()), 1);
    ConfigDict *back = nullptr;
    ASSERT_EQ(cfg_load(p.c_str(), &back), 1);
    EXPECT_STREQ(cfg_get_string(back, "client:name", ""), "Bob");
    cfg_free(back);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = path("link.ini");
    // The relative target resolves against the link's own directory, so link.ini points at
    // config.ini in the same folder; after the save lstat must still see a link, and the new name
    // must be in the target.
    ASSERT_EQ(symlink("config.ini", link.c_str()), 0);
    ASSERT_EQ(cfg_set(d, "client:name", "Carol"), 1);
    ASSERT_EQ(cfg_save(d, link.c_str()), 1);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(read(p).find("Carol"), std::string::npos);
    cfg_free(d);
}

// ---- Reading a file whole or refusing it with its line ----

struct CfgReadCase {
    // Label shown through SCOPED_TRACE when a case fails.
    const char *what;
    // Raw file content, written with fwrite so zero bytes are kept.
    std::string bytes;
    int result;
    // Expected CfgProblem fault and line after cfg_read; 0 for both when the file is read.
    int fault;
    int line;
    bool iniparser_drops = false; // the library itself refuses the whole file
};

// Error callback that prints nothing, so iniparser_load's own complaints stay off the output while
// the test checks that it returns null.
static int quiet(const char *, ...) { return 0; }

// A comment line of exactly n bytes, newline not counted: "# " plus n-2 x's, so n = 5 gives "#
// xxx".
static std::string long_line(size_t n) { return "# " + std::string(n - 2, 'x'); }

TEST_F(Cfg, AFileIsReadWholeOrRefusedWithTheLineAtFault)
{
    const std::string ok = "[server]\nport = 43302\nregister = 0\n";
    // The NUL case gives the string an explicit length so it keeps the zero byte and the bytes
    // after it, and splits the literal after \0 so the following digits are not read as part of an
    // octal escape.
    const CfgReadCase cases[] = {
        {"plain", ok, CFG_READ_OK, CFG_FAULT_NONE, 0},
        {"CRLF lines", "[server]\r\nport = 43302\r\nregister = 0\r\n", CFG_READ_OK, CFG_FAULT_NONE, 0},
        {"byte-order mark", "\xEF\xBB\xBF" + ok, CFG_READ_OK, CFG_FAULT_NONE, 0},
        {"empty file", "", CFG_READ_OK, CFG_FAULT_NONE, 0},
        {"line at the limit", ok + long_line(CFG_LINE_MAX) + "\n", CFG_READ_OK, CFG_FAULT_NONE, 0},
        {"stray line", ok + "this line has no equals sign\n", CFG_READ_BAD, CFG_FAULT_SYNTAX, 4, true},
        {"line over the limit", ok + long_line(CFG_LINE_MAX + 1) + "\n", CFG_READ_BAD, CFG_FAULT_LONG, 4, true},
        {"NUL byte", std::string("[server]\nport = 4\0" "3302\n", 22), CFG_READ_BAD, CFG_FAULT_NUL, 2},
        {"control byte", "[server]\nname = a\x1b[31mred\n", CFG_READ_BAD, CFG_FAULT_CONTROL, 2},
        {"unclosed section", "[server\nport = 1\n", CFG_READ_BAD, CFG_FAULT_SECTION, 1, true},
        {"mark not at the start", "\n\xEF\xBB\xBF[server]\n", CFG_READ_BAD, CFG_FAULT_SYNTAX, 2, true},
        {"continued to the end", ok + "name = a \\\n", CFG_READ_BAD, CFG_FAULT_SYNTAX, 4},
    };
    for (const CfgReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = path("s.ini");
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        // Sentinel: a refused file must turn it into nullptr. The cfg_free below skips the
        // sentinel if cfg_read left it in place.
        ConfigDict *d = (ConfigDict *)1;
        CfgProblem problem;
        // The two nulls are the per-entry callback and its context, used in a later test.
        EXPECT_EQ(cfg_read(p.c_str(), &d, &problem, nullptr, nullptr), c.result);
        EXPECT_EQ(problem.fault, c.fault);
        EXPECT_EQ(problem.line, c.line);
        if (c.result == CFG_READ_OK) {
            ASSERT_NE(d, nullptr);
            if (c.bytes.find("43302") != std::string::npos) {
                EXPECT_EQ(cfg_get_int(d, "server:port", 0), 43302);
                EXPECT_EQ(cfg_get_int(d, "server:register", 1), 0);
            }
        } else {
            EXPECT_EQ(d, nullptr);
            // A NUL, a control byte or a value continued past the end the
            // library takes in silence, cut; the others it drops whole.
            if (c.iniparser_drops) {
                // cfg_set_report(capture) is called again afterwards, so capture is in place for
                // the remaining cases and for the final check.
                iniparser_set_error_callback(quiet);
                EXPECT_EQ(iniparser_load(p.c_str()), nullptr);
                cfg_set_report(capture);
            }
        }
        cfg_free(d == (ConfigDict *)1 ? nullptr : d);
    }
    // No case, refused or read, goes through the report callback: cfg_read hands its problem back
    // to the caller instead.
    EXPECT_TRUE(reports.empty());
}

TEST_F(Cfg, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    ConfigDict *d = nullptr;
    CfgProblem problem;
    // A missing file has its own result, not CFG_READ_BAD.
    EXPECT_EQ(cfg_read(path("absent.ini").c_str(), &d, &problem, nullptr, nullptr), CFG_READ_MISSING);
    EXPECT_EQ(cfg_read(dir, &d, &problem, nullptr, nullptr), CFG_READ_BAD);
    EXPECT_EQ(problem.fault, CFG_FAULT_NOT_REGULAR);
    // A FIFO with no writer: an open that blocked would hang here.
    std::string fifo = path("fifo.ini");
    // With no writer, an open for reading that waited for one would never return, and this test
    // would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cfg_read(fifo.c_str(), &d, &problem, nullptr, nullptr), CFG_READ_BAD);
    EXPECT_EQ(problem.fault, CFG_FAULT_NOT_REGULAR);
    EXPECT_EQ(d, nullptr);
    // Too large: refused by its size.
    std::string big = path("big.ini");
    FILE *f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // truncate grows the empty file to one byte past CFG_FILE_MAX without writing data, so the
    // refusal can only come from its size.
    ASSERT_EQ(truncate(big.c_str(), CFG_FILE_MAX + 1), 0);
    EXPECT_EQ(cfg_read(big.c_str(), &d, &problem, nullptr, nullptr), CFG_READ_BAD);
    EXPECT_EQ(problem.fault, CFG_FAULT_TOO_LARGE);
    // Root reads whatever the mode bits say, so the unreadable case runs only as another user.
    if (geteuid() != 0) {
        std::string locked = path("locked.ini");
        f = fopen(locked.c_str(), "w");
        fclose(f);
        chmod(locked.c_str(), 0);
        EXPECT_EQ(cfg_read(locked.c_str(), &d, &problem, nullptr, nullptr), CFG_READ_BAD);
        EXPECT_EQ(problem.fault, CFG_FAULT_UNREADABLE);
        EXPECT_EQ(problem.sys_errno, EACCES);
    }
}

// One call of the entry callback: "section:key", or the section alone for a section line, and its
// line number.
struct SeenEntry {
    std::string name;
    int line;
};

TEST_F(Cfg, EntriesAreNamedAsIniparserNamesThem)
{
    const char *text = "; comment\n"
                       "top = 1\n"
                       "[Server]\n"
                       "  Port = 43302 ; trailing comment\n"
                       "NAME = \"Quoted # name\"\n"
                       "empty =\n"
                       "\n"
                       "[ sever ]\n"
                       "long = first \\\n"
                       "   second\n"
                       "prot=41122\n";
    std::string p = path("e.ini");
    FILE *f = fopen(p.c_str(), "wb");
    fputs(text, f);
    fclose(f);
    std::vector<SeenEntry> seen;
    ConfigDict *d = nullptr;
    CfgProblem problem;
    ASSERT_EQ(cfg_read(p.c_str(), &d, &problem,
                       [](const char *section, const char *key, int line, void *ctx) {
                           // A null key marks a section line.
                           std::string name = key ? std::string(section) + ":" + key : section;
                           ((std::vector<SeenEntry> *)ctx)->push_back({name, line});
                       },
                       &seen),
              CFG_READ_OK);
    ASSERT_NE(d, nullptr);
    const std::vector<std::pair<std::string, int>> want = {
        {":top", 2}, {"server", 3}, {"server:port", 4}, {"server:name", 5}, {"server:empty", 6},
        {"sever", 8}, {"sever:long", 9}, {"sever:prot", 11}};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(seen[i].name, want[i].first);
        EXPECT_EQ(seen[i].line, want[i].second);
        // The library's own dictionary holds every name reported.
        EXPECT_EQ(iniparser_find_entry(d, seen[i].name.c_str()), 1) << seen[i].name;
    }
    EXPECT_STREQ(cfg_get_string(d, "server:name", ""), "Quoted # name");
    EXPECT_EQ(cfg_get_int(d, "server:port", 0), 43302);
    cfg_free(d);
}

TEST_F(Cfg, AProblemIsSaidWithItsLine)
{
    char text[256];
    // Fields in order: fault, line, system error number, offending byte. cfg_problem_text returns
    // the buffer it filled, so it is compared directly.
    CfgProblem p = {CFG_FAULT_SYNTAX, 5, 0, 0};
    EXPECT_STREQ(cfg_problem_text(&p, text, sizeof text), "line 5 is neither a [section], a key = value nor a comment");
    p = {CFG_FAULT_CONTROL, 2, 0, 0x1b};
    EXPECT_STREQ(cfg_problem_text(&p, text, sizeof text), "line 2 holds the control character 0x1B");
    p = {CFG_FAULT_UNREADABLE, 0, EACCES, 0};
    EXPECT_STREQ(cfg_problem_text(&p, text, sizeof text), "it cannot be read (Permission denied)");
}
