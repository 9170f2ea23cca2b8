// Unit tests of the server modules that need no network: settings clamps,
// log lines and paths, the access-list reader, the console editor and the
// master registration bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/lang.h"
#include "common/lang_ids.h"
#include "server/srv_access.h"
#include "server/srv_console.h"
#include "server/srv_log.h"
#include "server/srv_master.h"
#include "server/srv_settings.h"
#include "server/srv_state.h"
#include "server/sys_host.h"

namespace fs = std::filesystem;

static std::string read_all(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static fs::path fresh_dir(const std::string &name)
{
    fs::path d = fs::path(BKM_UNIT_TMP) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

static void write_config(const fs::path &path, const std::string &body)
{
    std::ofstream f(path);
    f << "[server]\n" << body;
}

TEST(ServerSettings, CapLimitAndPlayerValuesAreClampedAndDefaultsHold)
{
    struct Case { const char *value; int caplimit; };
    const Case cases[] = {{"0", 1}, {"-5", 1}, {"64", 63}, {"63", 63}, {"3", 3}};
    fs::path dir = fresh_dir("settings");
    for (const Case &c : cases) {
        write_config(dir / "cfg.ini", std::string("caplimit = ") + c.value + "\nteam1name = ABCDEFGHIJKL\n");
        snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
        srv_read_config();
        EXPECT_EQ(srv_settings.caplimit, c.caplimit) << c.value;
        EXPECT_STREQ(srv_settings.team_name[0], "ABCDEFGHI"); // cut to 9
        EXPECT_STREQ(srv_settings.team_name[1], "Team 2");
        EXPECT_EQ(srv_settings.has_map, 0);
    }
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "missing.ini").c_str());
    srv_read_config();
    EXPECT_EQ(srv_settings.port, 32887);
    EXPECT_EQ(srv_settings.masterport, 32885);
    EXPECT_STREQ(srv_settings.masterhost, SRV_DEFAULT_MASTER_HOST);
    EXPECT_STREQ(srv_settings.name, "Zedeza Diro");
    EXPECT_EQ(srv_settings.players, 32);
    EXPECT_EQ(srv_settings.register_master, 1);
    EXPECT_EQ(srv_settings.fog_b, 127);
    EXPECT_EQ(srv_settings.team_b[0], 196);
    EXPECT_EQ(srv_settings.team_g[1], 196);
    EXPECT_EQ(srv_settings.file_missing, 1);

    write_config(dir / "cfg.ini", "map = gen\nbfog = 300\ngfog = -4\nlanguage = -2\n");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    srv_read_config();
    EXPECT_EQ(srv_settings.has_map, 1);
    EXPECT_STREQ(srv_settings.map, "gen");
    EXPECT_EQ(srv_settings.fog_b, 255);
    EXPECT_EQ(srv_settings.fog_g, 0);
    EXPECT_EQ(srv_settings.language_ok, 0); // refused at start, not taken as English
    EXPECT_EQ(srv_settings.file_missing, 0);
}

// A language is an index into the six language codes; anything else would
// leave every text empty, and is refused like a port that is not one.
TEST(ServerSettings, LanguageIsAWholeNumberFromZeroToFive)
{
    struct Case { const char *value; int ok; int language; };
    const Case cases[] = {{"0", 1, 0},  {"5", 1, 5},   {" 3 ", 1, 3}, {"6", 0, 0},  {"9", 0, 0},
                          {"-1", 0, 0}, {"abc", 0, 0}, {"", 0, 0},    {"1x", 0, 0}, {"99999999999", 0, 0}};
    fs::path dir = fresh_dir("language");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        write_config(dir / "cfg.ini", std::string("language = ") + c.value + "\n");
        srv_read_config();
        EXPECT_EQ(srv_settings.language_ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(srv_settings.language, c.language);
        }
    }
    write_config(dir / "cfg.ini", "name = x\n");
    srv_read_config();
    EXPECT_EQ(srv_settings.language_ok, 1);
    EXPECT_EQ(srv_settings.language, 0);
}

// Only a whole number 1..65535 is a port: what a 16-bit cast of the number
// read would make of the rest (0 picks any port, 70000 is 4464, -1 is 65535)
// is refused, and so is a number with anything after it.
TEST(ServerSettings, PortIsAWholeNumberFromOneTo65535)
{
    struct Case { const char *value; int ok; int port; };
    const Case cases[] = {{"32887", 1, 32887}, {"1", 1, 1},     {"65535", 1, 65535}, {"007", 1, 7},
                          {"65536", 0, 0},     {"70000", 0, 0}, {"0", 0, 0},         {"-1", 0, 0},
                          {"abc", 0, 0},       {"12ab", 0, 0},  {"0x10", 0, 0},      {"", 0, 0},
                          {"1 2", 0, 0},       {"99999999999999999999", 0, 0}};
    fs::path dir = fresh_dir("port");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        write_config(dir / "cfg.ini", std::string("port = ") + c.value + "\n");
        srv_read_config();
        EXPECT_EQ(srv_settings.port_ok, c.ok);
        EXPECT_STREQ(srv_settings.port_text, c.value);
        if (c.ok) {
            EXPECT_EQ(srv_settings.port, c.port);
        }
    }
    // Absent: the default, which is a port.
    write_config(dir / "cfg.ini", "name = x\n");
    srv_read_config();
    EXPECT_EQ(srv_settings.port_ok, 1);
    EXPECT_EQ(srv_settings.port, 32887);
}

// Each text key missing from a file that sets all the others: it keeps its
// default (a lookup that hands the default back must not clear it), and the
// others take their values.
TEST(ServerSettings, EveryTextSettingKeepsItsDefaultWhenItsKeyIsMissing)
{
    using S = const ServerSettings &;
    struct Key { const char *key, *value; const char *(*field)(S); };
    const Key keys[] = {
        {"logfilename", "a.log", [](S s) { return (const char *)s.logfilename; }},
        {"perffilename", "b.dat", [](S s) { return (const char *)s.perffilename; }},
        {"logfolder", "/tmp/elsewhere/", [](S s) { return (const char *)s.logfolder; }},
        {"team1name", "Reds", [](S s) { return (const char *)s.team_name[0]; }},
        {"team2name", "Blues", [](S s) { return (const char *)s.team_name[1]; }},
        {"masterhost", "master.example", [](S s) { return (const char *)s.masterhost; }},
        {"gamemode", "tc", [](S s) { return (const char *)s.gamemode; }},
        {"name", "Some Server", [](S s) { return (const char *)s.name; }},
        {"map", "island", [](S s) { return (const char *)s.map; }},
    };
    srv_settings_defaults();
    const ServerSettings defaults = srv_settings;
    EXPECT_STREQ(defaults.logfilename, "bkm_server_log.txt");
    EXPECT_STREQ(defaults.perffilename, "bkm_server_perf.dat");
    fs::path dir = fresh_dir("settings_missing");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    for (const Key &missing : keys) {
        std::string body;
        for (const Key &k : keys)
            if (&k != &missing)
                body += std::string(k.key) + " = " + k.value + "\n";
        write_config(dir / "cfg.ini", body);
        srv_read_config();
        for (const Key &k : keys)
            EXPECT_STREQ(k.field(srv_settings), &k == &missing ? k.field(defaults) : k.value)
                << k.key << " with " << missing.key << " missing";
        EXPECT_EQ(srv_settings.has_map, strcmp(missing.key, "map") != 0) << missing.key;
    }
}

// One line in [server] (line 2 of the file): the value in use follows the
// clamps of the settings table, and whatever differs from what was written
// is noted with the line, the value as written and the value in use.
TEST(ServerSettings, EveryValueNotUsedAsWrittenIsNotedWithItsLineAndTheValueInUse)
{
    using S = const ServerSettings &;
    auto players = [](S s) { return std::to_string(s.players); };
    auto caplimit = [](S s) { return std::to_string(s.caplimit); };
    auto bfog = [](S s) { return std::to_string(s.fog_b); };
    auto masterport = [](S s) { return std::to_string(s.masterport); };
    auto logging = [](S s) { return std::to_string(s.logging); };
    auto interactive = [](S s) { return std::to_string(s.interactive); };
    auto reg = [](S s) { return std::to_string(s.register_master); };
    auto query = [](S s) { return std::to_string(s.query_address); };
    auto mode = [](S s) { return std::string(s.gamemode); };
    auto team1 = [](S s) { return std::string(s.team_name[0]); };
    auto name = [](S s) { return std::string(s.name); };
    const int none = -1;
    struct Case {
        std::string line;
        std::string (*field)(S);
        std::string in_use;
        int note; // SrvNoteKind, or none
        int note_in_use, lo, hi;
    };
    const std::string long_name(40, 'n');
    const Case cases[] = {
        {"players = 7", players, "7", none, 0, 0, 0},
        {"players = 010", players, "10", none, 0, 0, 0}, // decimal, not octal
        {"players = abc", players, "32", SRV_NOTE_NOT_NUMBER, 32, 0, 0},
        {"players = 0x10", players, "32", SRV_NOTE_NOT_NUMBER, 32, 0, 0},
        {"players = 2.5", players, "32", SRV_NOTE_NOT_NUMBER, 32, 0, 0},
        {"players =", players, "32", SRV_NOTE_NOT_NUMBER, 32, 0, 0},
        {"players = 40", players, "32", SRV_NOTE_OUT_OF_RANGE, 32, 1, 32},
        {"players = 0", players, "1", SRV_NOTE_OUT_OF_RANGE, 1, 1, 32},
        {"players = -3", players, "32", SRV_NOTE_OUT_OF_RANGE, 32, 1, 32},
        {"players = 4294967297", players, "32", SRV_NOTE_OUT_OF_RANGE, 32, 1, 32},
        {"players = 99999999999999999999999", players, "32", SRV_NOTE_OUT_OF_RANGE, 32, 1, 32},
        {"caplimit = 64", caplimit, "63", SRV_NOTE_OUT_OF_RANGE, 63, 1, 63},
        {"caplimit = -5", caplimit, "1", SRV_NOTE_OUT_OF_RANGE, 1, 1, 63},
        {"caplimit = +5", caplimit, "5", none, 0, 0, 0},
        {"bfog = 300", bfog, "255", SRV_NOTE_OUT_OF_RANGE, 255, 0, 255},
        {"bfog = 12.5", bfog, "127", SRV_NOTE_NOT_NUMBER, 127, 0, 0},
        {"masterport = 70000", masterport, "32885", SRV_NOTE_OUT_OF_RANGE, 32885, 1, 65535},
        {"masterport = 40000", masterport, "40000", none, 0, 0, 0},
        {"logging = yes", logging, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"logging = 0", logging, "0", none, 0, 0, 0},
        {"interactive = 1e9", interactive, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"register = 1", reg, "1", none, 0, 0, 0},
        {"register = no", reg, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"register = yes", reg, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"register = 2", reg, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"queryaddress = 2", query, "0", SRV_NOTE_NOT_SWITCH, 0, 0, 0},
        {"gamemode = ctf", mode, "ctf", none, 0, 0, 0},
        {"gamemode = tc", mode, "tc", none, 0, 0, 0},
        {"gamemode = CTF", mode, "CTF", SRV_NOTE_MODE, 0, 0, 0},
        {"gamemode = capture", mode, "capture", SRV_NOTE_MODE, 0, 0, 0},
        {"team1name = ABCDEFGHI", team1, "ABCDEFGHI", none, 0, 0, 0},
        {"team1name = ABCDEFGHIJKL", team1, "ABCDEFGHI", SRV_NOTE_CUT, 0, 0, 9},
        {"name = " + long_name, name, long_name.substr(0, 31), SRV_NOTE_CUT, 0, 0, 31},
    };
    fs::path dir = fresh_dir("notes");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        write_config(dir / "cfg.ini", c.line + "\n");
        srv_read_config();
        ASSERT_EQ(srv_settings.file_refused, 0);
        EXPECT_EQ(c.field(srv_settings), c.in_use);
        if (c.note == none) {
            EXPECT_EQ(srv_settings_note_count, 0);
            continue;
        }
        ASSERT_EQ(srv_settings_note_count, 1);
        const SrvSettingNote &n = srv_settings_notes[0];
        EXPECT_EQ(n.kind, c.note);
        EXPECT_EQ(n.line, 2);
        const std::string written = c.line.substr(c.line.find('=') + 1);
        const std::string value = written.empty() ? "" : written.substr(1);
        if (c.note == SRV_NOTE_CUT) {
            EXPECT_EQ(n.hi, c.hi);
            ASSERT_NE(n.in_use_text, nullptr);
            EXPECT_EQ(std::string(n.in_use_text), c.in_use);
        } else {
            EXPECT_EQ(std::string(n.value), value);
        }
        if (c.note == SRV_NOTE_NOT_NUMBER || c.note == SRV_NOTE_OUT_OF_RANGE) {
            EXPECT_EQ(n.in_use, c.note_in_use);
        }
        if (c.note == SRV_NOTE_OUT_OF_RANGE) {
            EXPECT_EQ(n.lo, c.lo);
            EXPECT_EQ(n.hi, c.hi);
        }
    }
}

// A value too long to show is cut between characters, never inside one.
TEST(ServerSettings, ALongValueIsShownCutBetweenUtf8Characters)
{
    fs::path dir = fresh_dir("notes_utf8");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    std::string word = "a";
    for (int i = 0; i < 40; i++)
        word += "\xC3\xA9"; // e acute: its second byte falls on the cut
    write_config(dir / "cfg.ini", "gamemode = " + word + "\n");
    srv_read_config();
    ASSERT_GE(srv_settings_note_count, 1);
    const std::string shown = srv_settings_notes[0].value;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(word.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(kept.size() % 2, 1u); // "a" and whole two-byte characters
    EXPECT_GE(kept.size(), (size_t)SRV_NOTE_TEXT - 6);
}

// Sections and keys the server does not know are named with their lines, in
// the file's order; a key of an unknown section is covered by its section's
// line, and a key set twice is noted at the line that counts (the last).
TEST(ServerSettings, UnknownSectionsAndKeysAreNotedWithTheirLinesInOrder)
{
    fs::path dir = fresh_dir("unknown");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "cfg.ini").c_str());
    std::ofstream(dir / "cfg.ini") << "; comment\n"      // 1
                                      "port = 5\n"        // 2: before any section
                                      "[server]\n"        // 3
                                      "prot = 41122\n"    // 4
                                      "players = 40\n"    // 5
                                      "[Sever]\n"         // 6
                                      "port = 41123\n"    // 7
                                      "[SERVER]\n"        // 8
                                      "players = 50\n"    // 9
                                      "Name = Upper\n";   // 10
    srv_read_config();
    ASSERT_EQ(srv_settings.file_refused, 0);
    struct Expected { int kind, line; const char *name; };
    const Expected want[] = {{SRV_NOTE_NO_SECTION, 2, "port"},
                             {SRV_NOTE_UNKNOWN_KEY, 4, "prot"},
                             {SRV_NOTE_UNKNOWN_SECTION, 6, "sever"},
                             {SRV_NOTE_OUT_OF_RANGE, 9, "players"}};
    ASSERT_EQ(srv_settings_note_count, 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(srv_settings_notes[i].kind, want[i].kind);
        EXPECT_EQ(srv_settings_notes[i].line, want[i].line);
        EXPECT_STREQ(srv_settings_notes[i].name, want[i].name);
    }
    EXPECT_STREQ(srv_settings_notes[3].value, "50");
    EXPECT_EQ(srv_settings.port, 32887);
    EXPECT_EQ(srv_settings.players, 32);
    EXPECT_STREQ(srv_settings.name, "Upper"); // section and key names are not case-sensitive

    // More than the table holds: the first ones by line, the rest counted.
    std::string many;
    for (int i = 0; i < 100; i++)
        many += "unknown" + std::to_string(i) + " = 1\n";
    write_config(dir / "cfg.ini", many);
    srv_read_config();
    ASSERT_EQ(srv_settings_note_count, SRV_SETTINGS_NOTES_MAX);
    EXPECT_EQ(srv_settings_notes_dropped, 100 - SRV_SETTINGS_NOTES_MAX);
    for (int i = 0; i < SRV_SETTINGS_NOTES_MAX; i++)
        EXPECT_EQ(srv_settings_notes[i].line, i + 2);
}

// A file that cannot be read whole is used not at all: every value stays a
// default (the caller refuses to start), nothing of it is noted. A byte-order
// mark is no such fault, and a file that does not exist is only missing.
TEST(ServerSettings, AFileThatCannotBeReadWholeIsRefusedAndNothingOfItIsUsed)
{
    fs::path dir = fresh_dir("refused");
    const std::string good = "[server]\nport = 5\nregister = 0\nprot = 1\n";
    struct Case { std::string name, bytes; int fault, line; };
    const Case cases[] = {
        {"stray.ini", good + "this line has no equals sign\n", CFG_FAULT_SYNTAX, 5},
        {"nul.ini", good + std::string("name = a\0b\n", 11), CFG_FAULT_NUL, 5},
        {"open.ini", good + "[server\n", CFG_FAULT_SECTION, 5},
        {"long.ini", good + "; " + std::string(CFG_LINE_MAX, 'x') + "\n", CFG_FAULT_LONG, 5},
        {"bom.ini", "\xEF\xBB\xBF" + good, CFG_FAULT_NONE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / c.name).c_str());
        srv_read_config();
        EXPECT_EQ(srv_settings.file_missing, 0);
        EXPECT_EQ(srv_settings.file_refused, c.fault != CFG_FAULT_NONE);
        EXPECT_EQ(srv_settings.file_problem.fault, c.fault);
        EXPECT_EQ(srv_settings.file_problem.line, c.line);
        const bool used = c.fault == CFG_FAULT_NONE;
        EXPECT_EQ(srv_settings.port, used ? 5 : 32887);
        EXPECT_EQ(srv_settings.register_master, used ? 0 : 1);
        EXPECT_EQ(srv_settings_note_count, used ? 1 : 0); // prot
    }
    fs::create_directories(dir / "folder.ini");
    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "folder.ini").c_str());
    srv_read_config();
    EXPECT_EQ(srv_settings.file_refused, 1);
    EXPECT_EQ(srv_settings.file_problem.fault, CFG_FAULT_NOT_REGULAR);

    snprintf(srv_config_path, sizeof srv_config_path, "%s", (dir / "none.ini").c_str());
    srv_read_config();
    EXPECT_EQ(srv_settings.file_refused, 0);
    EXPECT_EQ(srv_settings.file_missing, 1);
}

static void log_line(ServerLog *log, const char *tag, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    srv_log_write(log, tag, format, args);
    va_end(args);
}

TEST(ServerLog, LinesAreTaggedCutAndLiteral)
{
    fs::path dir = fresh_dir("log");
    ServerLog log = {};
    snprintf(log.path, sizeof log.path, "%s", (dir / "a.txt").c_str());
    // Writing before opening does nothing.
    srv_log_info(&log, "%s", "lost");
    ASSERT_EQ(srv_log_open(&log), &log);
    EXPECT_EQ(srv_log_open(&log), &log); // already open
    std::string long_text(2000, 'x');
    srv_log_info(&log, "%s", long_text.c_str());
    srv_log_info(&log, "%s", "name %s with percent");
    srv_log_debug(&log, "recv: time %u peer %d", 5u, 3);
    std::string long_format(1020, 'f');
    log_line(&log, "[WARN]", long_format.c_str()); // 6 + 1020 > 1024: dropped
    srv_log_close(&log);
    srv_log_info(&log, "%s", "after close");
    srv_log_close(&log);

    std::string text = read_all(log.path);
    std::istringstream in(text);
    std::string l1, l2, l3, l4;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_FALSE(std::getline(in, l4)) << l4.substr(0, 40);
    EXPECT_EQ(l1.size(), 1022u);
    EXPECT_EQ(l1.substr(0, 9), "[INFO] xx");
    EXPECT_EQ(l2, "[INFO] name %s with percent");
    EXPECT_EQ(l3, "[DEBUG] recv: time 5 peer 3");
}

TEST(ServerLog, PathGetsSlashAndMissingFolderFallsBackToDefault)
{
    fs::path dir = fresh_dir("logpath");
    char path[SRV_PATH_MAX];
    snprintf(srv_settings.logfolder, sizeof srv_settings.logfolder, "%s", dir.c_str());
    ASSERT_EQ(srv_log_path("x.txt", path), 1);
    EXPECT_EQ(std::string(path), (dir / "x.txt").string());

    snprintf(srv_settings.logfolder, sizeof srv_settings.logfolder, "%s", (dir / "nope").c_str());
    ASSERT_EQ(srv_log_path("y.txt", path), 1);
    char prog[SRV_PATH_MAX];
    ASSERT_TRUE(sys_program_dir(prog, sizeof prog));
    EXPECT_EQ(std::string(path), std::string(prog) + "/logs/y.txt");
    EXPECT_TRUE(fs::is_directory(std::string(prog) + "/logs"));
}

static uint32_t ip(const char *dotted)
{
    struct in_addr a = {};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// The list format written plainly: each line's first blank-free word is the
// entry, compared as text with the dotted address; a NUL byte is a blank and
// a byte-order mark at the start no part of the first word.
static bool reference_listed(const std::string &file, const std::string &dotted)
{
    std::string text = file.rfind("\xEF\xBB\xBF", 0) == 0 ? file.substr(3) : file;
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        if (words >> w && w == dotted)
            return true;
    }
    return false;
}

// The console lines a call prints.
template <typename F> static std::string said(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

template <typename... A> static std::string text_of(int id, A... args)
{
    char buf[1024];
    snprintf(buf, sizeof buf, lang_get(id), args...);
    return std::string(buf) + "\n";
}

struct ServerAccessList : ::testing::Test {
    SrvAccessList list = {};
    void SetUp() override { ASSERT_EQ(lang_load_file(BKM_LANG_FILE), 1); }
    void TearDown() override
    {
        srv_access_free(&list);
        lang_free();
    }
    std::string use(const fs::path &path, int kind = SRV_ACCESS_BANS)
    {
        srv_access_init(&list, path.c_str(), kind);
        return path.string();
    }
};

TEST_F(ServerAccessList, FirstWordOfALineMatchesExactly)
{
    fs::path dir = fresh_dir("access");
    using namespace std::string_literals;
    const std::string file = "\n10.0.0.5\t# some player\n#10.0.0.7 commented\n   10.0.0.9   trailing words\n"s +
                             "1.2.3.4 " + std::string(80, 'c') + " 10.0.0.8\n# 10.0.0.6\n10.0.0.010\n" +
                             "10.0.0.11#x\n10.0.0.12\r\nx\0y\n127.0.0.63\n\0\0\0 10.0.0.13\n"s +
                             std::string(70, ' ') + "10.0.0.14\n10.0.0.15";
    std::ofstream(dir / "banlist.txt", std::ios::binary) << file;
    use(dir / "banlist.txt");
    struct Case { const char *address; int banned; };
    const Case cases[] = {{"10.0.0.5", 1},  {"10.0.0.55", 0}, {"10.0.0.7", 0},   {"10.0.0.9", 1},
                          {"1.2.3.4", 1},   {"10.0.0.8", 0},  {"10.0.0.6", 0},   {"10.0.0.10", 0},
                          {"10.0.0.11", 0}, {"10.0.0.12", 1}, {"127.0.0.63", 1}, {"10.0.0.13", 1},
                          {"10.0.0.14", 1}, {"10.0.0.15", 1}};
    std::string out = said([&] {
        for (const Case &c : cases) {
            EXPECT_EQ(srv_access_listed(&list, ip(c.address)), c.banned) << c.address;
            EXPECT_EQ(reference_listed(file, c.address), c.banned == 1) << c.address;
        }
    });
    // The NUL bytes are said once, with the first line that holds one.
    char shown[SRV_PATH_MAX + 8];
    srv_access_shown_path(&list, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), (dir / "banlist.txt").string());
    EXPECT_EQ(out, text_of(LANG_ACCESS_NUL, shown, 10));
    EXPECT_EQ(list.reads, 1);

    // A byte-order mark, as an editor may save it, is no part of the entry.
    std::ofstream(dir / "bom.txt", std::ios::binary) << "\xEF\xBB\xBF" "10.0.0.20\n";
    use(dir / "bom.txt");
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.20")), 1);
    // No file: nobody, and nothing said.
    use(dir / "none.txt");
    EXPECT_EQ(said([&] { EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.5")), 0); }), "");
}

// Lists of random lines (addresses, comments, blanks, NUL bytes, long words)
// read as the plain reading of the format reads them.
TEST_F(ServerAccessList, RandomListsReadAsThePlainReading)
{
    fs::path dir = fresh_dir("access_random");
    const char *pool[] = {"10.0.0.1", "10.0.0.2", "192.168.1.20", "127.0.0.1", "255.255.255.255", "0.0.0.0"};
    const char *pieces[] = {"10.0.0.1", "10.0.0.2", "192.168.1.20", "127.0.0.1", "255.255.255.255", "0.0.0.0",
                            "010.0.0.1", "#", "# 10.0.0.2", " ", "\t", "\r", "" /* a NUL byte */, "x",
                            "10.0.0.1x", "\n", "\n", "\n"};
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    testing::internal::CaptureStdout();
    for (int round = 0; round < 300; round++) {
        std::string file;
        int n = (int)(next() % 40);
        for (int i = 0; i < n; i++) {
            unsigned k = next() % (sizeof pieces / sizeof *pieces);
            file += k == 12 ? std::string(1, '\0') : std::string(pieces[k]);
            if (next() % 10 == 0)
                file += std::string(next() % 90, 'w');
        }
        fs::path path = dir / ("list" + std::to_string(round) + ".txt");
        std::ofstream(path, std::ios::binary) << file;
        use(path);
        for (const char *a : pool)
            EXPECT_EQ(srv_access_listed(&list, ip(a)), reference_listed(file, a) ? 1 : 0) << "round " << round << " " << a;
    }
    testing::internal::GetCapturedStdout();
}

// A lookup reads nothing; the file is read again when it has changed, and a
// line the server appends itself needs no new read.
TEST_F(ServerAccessList, ReadOnlyWhenTheFileHasChanged)
{
    fs::path dir = fresh_dir("access_changed");
    const fs::path path = dir / "banlist.txt";
    std::set<uint32_t> written; // addresses as numbers, 10.0.x.y
    {
        std::ofstream f(path);
        for (uint32_t i = 0; i < 20000; i++) {
            const uint32_t a = (i * 7919u) & 0xFFFFu; // odd factor: distinct, in no order
            written.insert(0x0A000000u | a);
            f << "\n10.0." << (a >> 8) << "." << (a & 255) << "\t# p" << i;
        }
    }
    use(path);
    for (uint32_t a = 0; a < 0x10000u; a++) {
        const uint32_t host = htonl(0x0A000000u | a);
        ASSERT_EQ(srv_access_listed(&list, host), written.count(0x0A000000u | a) ? 1 : 0) << a;
    }
    EXPECT_EQ(srv_access_listed(&list, ip("10.1.0.0")), 0);
    EXPECT_EQ(list.reads, 1);
    EXPECT_EQ(srv_access_add(&list, ip("10.9.9.9"), "Bad"), 0);
    EXPECT_EQ(srv_access_listed(&list, ip("10.9.9.9")), 1);
    EXPECT_EQ(list.reads, 1);
    EXPECT_NE(read_all(path.string()).find("\n10.9.9.9\t# Bad"), std::string::npos);
    // Someone else adds a line: read once more.
    std::ofstream(path, std::ios::app) << "\n10.8.8.8";
    EXPECT_EQ(srv_access_listed(&list, ip("10.8.8.8")), 1);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.30.239")), 1); // entry 1: 7919 = 30 * 256 + 239
    EXPECT_EQ(list.reads, 2);
    // Replaced by a shorter list (a new file in its place): read again, and
    // what it no longer holds is no longer listed, but for this run's own
    // ban, which holds until the server stops whatever the file says.
    std::ofstream(dir / "new.txt") << "10.7.7.7\n";
    fs::rename(dir / "new.txt", path);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.30.239")), 0);
    EXPECT_EQ(srv_access_listed(&list, ip("10.7.7.7")), 1);
    EXPECT_EQ(srv_access_listed(&list, ip("10.9.9.9")), 1);
    EXPECT_EQ(list.reads, 3);
    // An admin the server wrote is the file's again once it is read anew.
    use(dir / "admins.txt", SRV_ACCESS_ADMINS);
    EXPECT_EQ(srv_access_add(&list, ip("10.9.9.8"), "Admin"), 0);
    EXPECT_EQ(srv_access_listed(&list, ip("10.9.9.8")), 1);
    std::ofstream(dir / "new.txt") << "10.7.7.7\n";
    fs::rename(dir / "new.txt", dir / "admins.txt");
    EXPECT_EQ(srv_access_listed(&list, ip("10.9.9.8")), 0);
}

// A file that cannot be read is said once with its path and the reason,
// without waiting on a pipe; a ban list keeps what it read before, an admin
// list keeps nothing of it. Readable again, it is read again.
TEST_F(ServerAccessList, AnUnreadableListIsSaidOnceAndBansStay)
{
    fs::path dir = fresh_dir("access_unreadable");
    for (int kind : {SRV_ACCESS_BANS, SRV_ACCESS_ADMINS}) {
        SCOPED_TRACE(kind);
        const fs::path path = dir / "list.txt";
        fs::remove_all(path);
        std::ofstream(path) << "10.0.0.5\n";
        use(path, kind);
        ASSERT_EQ(srv_access_listed(&list, ip("10.0.0.5")), 1);
        const int lost = kind == SRV_ACCESS_ADMINS ? LANG_ADMINLIST_UNREADABLE : LANG_BANLIST_UNREADABLE;
        const int keeps = kind == SRV_ACCESS_BANS;

        fs::remove(path);
        fs::create_directory(path);
        EXPECT_EQ(said([&] { EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.5")), keeps); }),
                  text_of(lost, path.c_str(), strerror(EISDIR)));
        EXPECT_EQ(said([&] { srv_access_listed(&list, ip("10.0.0.5")); }), ""); // once
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        EXPECT_EQ(said([&] { EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.5")), keeps); }),
                  text_of(lost, path.c_str(), "not a regular file"));
        EXPECT_EQ(said([&] { srv_access_listed(&list, ip("10.0.0.5")); }), "");
        fs::remove(path);
        std::ofstream(path) << "10.0.0.6\n";
        EXPECT_EQ(said([&] { EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.6")), 1); }), "");
        EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.5")), 0);
    }
}

// A line that cannot be written is said with the address, the path and the
// system's reason, and the address stays listed for the run.
TEST_F(ServerAccessList, ALineThatCannotBeWrittenIsSaidAndTheAddressStaysListed)
{
    fs::path dir = fresh_dir("access_write");
    struct Case { const char *what; fs::path path; int kind; int err; };
    ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.txt");
    const Case cases[] = {
        {"no folder", dir / "nodir" / "banlist.txt", SRV_ACCESS_BANS, ENOENT},
        {"a folder", dir / "folder.txt", SRV_ACCESS_ADMINS, EISDIR},
        {"a pipe nobody reads", dir / "pipe.txt", SRV_ACCESS_BANS, ENXIO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use(c.path, c.kind);
        const int id = c.kind == SRV_ACCESS_BANS ? LANG_BAN_NOT_WRITTEN : LANG_ADMIN_NOT_WRITTEN;
        int reason = 0;
        EXPECT_EQ(said([&] { reason = srv_access_add(&list, ip("10.0.0.7"), "Bad"); }), "");
        EXPECT_EQ(reason, c.err);
        EXPECT_EQ(said([&] { srv_access_say_unwritten(&list, ip("10.0.0.7"), reason); }),
                  text_of(id, "10.0.0.7", c.path.c_str(), strerror(c.err)));
        EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.7")), 1);
        EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.8")), 0);
    }
    // Held whatever becomes of the file: written, replaced, removed.
    use(dir / "held.txt");
    ASSERT_EQ(mkdir((dir / "held.txt").c_str(), 0755), 0);
    ASSERT_EQ(srv_access_add(&list, ip("10.0.0.9"), "Held"), EISDIR);
    fs::remove(dir / "held.txt");
    EXPECT_EQ(srv_access_add(&list, ip("10.0.0.10"), "Written"), 0);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.9")), 1);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.10")), 1);
    std::ofstream(dir / "held.txt") << "10.0.0.11\n";
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.9")), 1);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.10")), 1); // a ban of this run
    fs::remove(dir / "held.txt");
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.9")), 1);
    EXPECT_EQ(srv_access_listed(&list, ip("10.0.0.11")), 0);
}

// A log that stops taking lines (a full disk, the file removed) is said once
// on the console with the reason and is off from then on; the rest goes on.
TEST(ServerLog, ALogThatCanNoLongerBeWrittenIsSaidOnce)
{
    ASSERT_EQ(lang_load_file(BKM_LANG_FILE), 1);
    fs::path dir = fresh_dir("log_lost");
    // The main log (flushed at each line) on a device that is always full.
    srv_log_main = {};
    snprintf(srv_log_main.path, sizeof srv_log_main.path, "/dev/full");
    ASSERT_EQ(srv_log_open(&srv_log_main), &srv_log_main);
    EXPECT_EQ(said([] { srv_log_info(&srv_log_main, "%s", "a line"); }),
              text_of(LANG_LOG_WRITE_FAILED, "/dev/full", strerror(ENOSPC)));
    EXPECT_EQ(said([] { srv_log_info(&srv_log_main, "%s", "another"); }), "");
    EXPECT_EQ(srv_log_main.state, LOG_CLOSED);

    // Removed while open, main or buffered performance log alike.
    ServerLog perf = {};
    for (ServerLog *log : {&srv_log_main, &perf}) {
        *log = {};
        const std::string path = (dir / (log == &perf ? "perf.dat" : "main.log")).string();
        snprintf(log->path, sizeof log->path, "%s", path.c_str());
        ASSERT_EQ(srv_log_open(log), log);
        EXPECT_EQ(said([&] { srv_log_info(log, "%s", "kept"); }), "");
        fs::remove(path);
        EXPECT_EQ(said([&] { srv_log_info(log, "%s", "lost"); }), text_of(LANG_LOG_REMOVED, path.c_str()));
        EXPECT_EQ(said([&] { srv_log_info(log, "%s", "lost too"); }), "");
        EXPECT_FALSE(fs::exists(path));
    }
    srv_log_main = {};
    lang_free();
}

// The language files are Latin-1; a console line and a log line are UTF-8.
TEST(ServerLog, ConsoleAndLogLinesAreUtf8)
{
    fs::path dir = fresh_dir("log_utf8");
    srv_log_main = {};
    snprintf(srv_log_main.path, sizeof srv_log_main.path, "%s", (dir / "utf8.log").c_str());
    srv_settings.logging = 1;
    srv_log = srv_log_open(&srv_log_main);
    ASSERT_NE(srv_log, nullptr);
    EXPECT_EQ(said([] { srv_console_print("Der Server l\xe4uft."); }), "Der Server läuft.\n");
    EXPECT_EQ(said([] { srv_console_print_only("Le serveur d\xe9marr\xe9"); }), "Le serveur démarré\n");
    srv_log_close(srv_log);
    srv_log = nullptr;
    srv_settings.logging = 0;
    EXPECT_EQ(read_all((dir / "utf8.log").string()), "[INFO] Der Server läuft.\n");
    srv_log_main = {};
}

static int feed_text(const std::string &s)
{
    int r = 0;
    for (char ch : s)
        r = srv_console_feed(ch == '\n' ? 13 : (unsigned char)ch);
    return r;
}

TEST(ServerConsole, EditorKeepsSixtyThreeCharactersAndQuitEndsTheLoop)
{
    feed_text(std::string(70, 'a'));
    EXPECT_EQ(strlen(srv_console_line()), 63u); // the 64th and later are ignored
    for (int i = 0; i < 70; i++)
        srv_console_feed(8);
    EXPECT_STREQ(srv_console_line(), ""); // Backspace on an empty line does nothing
    srv_console_feed(0);
    EXPECT_EQ(srv_console_feed(13), 0); // Enter on an empty line runs nothing
    EXPECT_EQ(feed_text("quix"), 0);
    srv_console_feed(8);
    EXPECT_STREQ(srv_console_line(), "qui");
    EXPECT_EQ(feed_text("t\n"), -1);
    EXPECT_STREQ(srv_console_line(), ""); // cleared after running
    EXPECT_EQ(feed_text("quit now\n"), 0);
    EXPECT_EQ(feed_text("kick 40\n"), 0); // no such player: ignored
}

TEST(ServerMaster, RegistrationBytesFollowTheLayout)
{
    snprintf(srv_server_name, sizeof srv_server_name, "Zedeza Diro");
    snprintf(srv_mode_word, sizeof srv_mode_word, "ctf");
    snprintf(srv_map_name, sizeof srv_map_name, "gen");
    srv_player_count = 32;
    srv_settings.port = 32887;
    uint8_t buf[128];
    ASSERT_EQ(srv_master_build_registration(buf, sizeof buf), 24);
    const uint8_t expect[23] = {32, 0x77, 0x80, 'Z', 'e', 'd', 'e', 'z', 'a', ' ', 'D', 'i', 'r', 'o', 0,
                                'c', 't', 'f', 0, 'g', 'e', 'n', 0};
    EXPECT_EQ(memcmp(buf, expect, sizeof expect), 0);
    EXPECT_EQ(srv_master_build_registration(buf, 23), 0); // too small: nothing
    snprintf(srv_mode_word, sizeof srv_mode_word, "tc");
    snprintf(srv_map_name, sizeof srv_map_name, "island");
    srv_player_count = 4;
    EXPECT_EQ(srv_master_build_registration(buf, sizeof buf), 7 + 11 + 2 + 6);
    EXPECT_EQ(buf[0], 4);
}

// ---- admission, removal and joins, driven with hand-made ENet events ----

#include "server_slots.h"

TEST_F(ServerSlots, ANewConnectionStartsFromAClearedRecord)
{
    PlayerRecord *p = &player_table[0];
    p->admin = 1;
    p->alive = 1;
    p->kills = 9;
    p->grenades = 3;
    ENetEvent e = event(0, ENET_EVENT_TYPE_CONNECT);
    srv_on_connect(&e);
    EXPECT_EQ(p->present, 1);
    EXPECT_EQ(p->team, TEAM_NONE);
    EXPECT_EQ(p->id, 0);
    EXPECT_EQ(p->peer, &peers[0]);
    EXPECT_EQ(p->admin, 0);
    EXPECT_EQ(p->alive, 0);
    EXPECT_EQ(p->kills, 0);
    EXPECT_EQ(p->grenades, 0);
    EXPECT_EQ(peers[0].data, &p->id);
    EXPECT_EQ(srv_connected_count, 1u);
}

TEST_F(ServerSlots, RefusalsAndRemovalsClearThePeerAndStalePeersRemoveNobody)
{
    ENetEvent c0 = event(0, ENET_EVENT_TYPE_CONNECT);
    srv_on_connect(&c0);
    // A refused peer carries no player, whatever it held before.
    peers[1].data = &player_table[0].id;
    ENetEvent wrong = event(1, ENET_EVENT_TYPE_CONNECT, 3);
    srv_on_connect(&wrong);
    EXPECT_EQ(peers[1].data, nullptr);
    srv_player_count = 1;
    peers[2].data = &player_table[0].id;
    ENetEvent full = event(2, ENET_EVENT_TYPE_CONNECT);
    srv_on_connect(&full);
    EXPECT_EQ(peers[2].data, nullptr);

    // A stale peer pointing at slot 0 cannot remove its occupant.
    peers[3].data = &player_table[0].id;
    ENetEvent stale = event(3, ENET_EVENT_TYPE_DISCONNECT);
    srv_on_disconnect(&stale);
    EXPECT_EQ(player_table[0].present, 1);
    EXPECT_EQ(peers[3].data, nullptr);
    EXPECT_EQ(srv_connected_count, 1u);

    ENetEvent gone = event(0, ENET_EVENT_TYPE_DISCONNECT);
    srv_on_disconnect(&gone);
    EXPECT_EQ(player_table[0].present, 0);
    EXPECT_EQ(peers[0].data, nullptr);
    EXPECT_EQ(srv_connected_count, 0u);
    EXPECT_EQ(srv_pending_count(0), 0);
    // A second disconnect of the same peer is ignored.
    srv_on_disconnect(&gone);
    EXPECT_EQ(srv_connected_count, 0u);
}

TEST_F(ServerSlots, JoinValuesOutsideTheDataModelAreRefused)
{
    ENetEvent c0 = event(0, ENET_EVENT_TYPE_CONNECT);
    srv_on_connect(&c0);
    struct Case { uint8_t team, weapon; int joined; };
    const Case cases[] = {{7, 0, 0}, {2, 0, 0}, {254, 0, 0}, {0, 3, 0}, {1, 255, 0}, {1, 2, 1}};
    for (const Case &c : cases) {
        uint8_t msg[18] = {9, 0, c.team, c.weapon, 2, 0, 0, 0, 0, 127, 127, 127, 'A', 'n', 'n', 0};
        ENetPacket *packet = enet_packet_create(msg, 16, ENET_PACKET_FLAG_RELIABLE);
        ENetEvent e = event(0, ENET_EVENT_TYPE_RECEIVE, 0, packet);
        srv_dispatch_message(&e);
        EXPECT_EQ(player_table[0].team != TEAM_NONE, c.joined == 1) << (int)c.team << " " << (int)c.weapon;
    }
    EXPECT_EQ(player_table[0].team, 1);
    EXPECT_EQ(player_table[0].weapon, 2);
    EXPECT_STREQ(player_table[0].name, "Ann");
    EXPECT_EQ(player_table[0].peer, &peers[0]);
}

// A player whose held packets overflow loses the order of what he receives:
// he alone is dropped, the others keep their transfer.
TEST_F(ServerSlots, AFullHoldDropsThatPlayerOnlyAtAMapChangeAndBehindATransfer)
{
    for (int i = 0; i < 3; i++) {
        ENetEvent c = event(i, ENET_EVENT_TYPE_CONNECT);
        srv_on_connect(&c);
        ASSERT_EQ(player_table[i].present, 1) << i;
    }
    auto small = [] {
        uint8_t b[4] = {20, 0, 0, 0};
        return enet_packet_create(b, 2, ENET_PACKET_FLAG_RELIABLE);
    };
    // Learn the hold's capacity, then fill player 1's to the brim.
    srv_pending_discard(1);
    int cap = 0;
    while (srv_send_held(1, small()) == 0)
        cap++;
    ASSERT_TRUE(srv_pending_broken(1));
    srv_pending_discard(1);
    EXPECT_FALSE(srv_pending_broken(1));
    for (int n = 0; n < cap; n++)
        ASSERT_EQ(srv_send_held(1, small()), 0);

    srv_send_map(-1);
    EXPECT_EQ(player_table[0].present, 1);
    EXPECT_EQ(player_table[1].present, 0);
    EXPECT_EQ(player_table[2].present, 1);
    EXPECT_EQ(srv_pending_count(1), 0);
    EXPECT_GT(srv_pending_count(0), 0);
    EXPECT_EQ(srv_connected_count, 2u);

    // A message that finds the hold of a player behind a transfer full.
    while (srv_pending_count(2) < cap)
        ASSERT_EQ(srv_send_held(2, small()), 0);
    EXPECT_FALSE(srv_pending_broken(2));
    srv_send_to(player_table[2].peer, small());
    EXPECT_TRUE(srv_pending_broken(2));
    srv_drop_broken_transfers();
    EXPECT_EQ(player_table[2].present, 0);
    EXPECT_EQ(player_table[0].present, 1);
    EXPECT_FALSE(srv_pending_broken(2));
}
