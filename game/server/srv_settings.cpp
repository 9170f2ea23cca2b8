// Reading "server_config.ini": every key has its default and clamp here, and
// whatever the file says that the server cannot use as written is noted
// with its line.
#include "server/srv_settings.h"

#include "server/srv_log.h"
#include "server/sys_host.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/cfg.h"
#include "common/lang.h"
#include "common/lang_ids.h"
#include "common/player.h"

ServerSettings srv_settings;
char srv_config_path[SRV_PATH_MAX] = "server_config.ini";
const char *const srv_spectator_name = "Spectator";
SrvSettingNote srv_settings_notes[SRV_SETTINGS_NOTES_MAX];
int srv_settings_note_count;
int srv_settings_notes_dropped;

// Every key of section [server], as iniparser names it (lower case).
static const char *const srv_keys[] = {
    "port",     "language", "interactive", "logging",   "logfilename", "perflogging", "perffilename",
    "logfolder", "caplimit", "bfog",       "gfog",      "rfog",        "bteam1",      "gteam1",
    "rteam1",   "bteam2",   "gteam2",      "rteam2",    "team1name",   "team2name",   "masterhost",
    "masterport", "queryaddress", "map",   "gamemode",  "players",     "name",        "register",
};
#define SRV_KEY_COUNT (int)(sizeof srv_keys / sizeof srv_keys[0])
// The line each key was last set on (iniparser keeps the last); 0 = not set.
static int srv_key_line[SRV_KEY_COUNT];

// Cuts to size - 1 characters.
static void srv_copy_text(char *out, size_t size, const char *text)
{
    if (!text)
        text = "";
    size_t len = strnlen(text, size - 1);
    memmove(out, text, len);
    out[len] = 0;
}

int srv_parse_whole(const char *text, long lo, long hi, long *out)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    long v = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; text++, digits++) {
        v = v * 10 + (*text - '0');
        if (v > hi)
            return 0;
    }
    while (*text == ' ' || *text == '\t')
        text++;
    if (digits == 0 || *text || v < lo)
        return 0;
    *out = v;
    return 1;
}

void srv_settings_defaults()
{
    ServerSettings &s = srv_settings;
    memset(&s, 0, sizeof s);
    s.port = SRV_DEFAULT_PORT;
    s.port_ok = 1;
    s.language_ok = 1;
    srv_copy_text(s.logfilename, sizeof s.logfilename, "bkm_server_log.txt");
    srv_copy_text(s.perffilename, sizeof s.perffilename, "bkm_server_perf.dat");
    srv_log_default_folder(s.logfolder, sizeof s.logfolder);
    s.caplimit = 3;
    s.fog_b = s.fog_g = s.fog_r = 127;
    s.team_b[0] = 196; s.team_g[0] = 0; s.team_r[0] = 0;
    s.team_b[1] = 0; s.team_g[1] = 196; s.team_r[1] = 0;
    srv_copy_text(s.team_name[0], sizeof s.team_name[0], "Team 1");
    srv_copy_text(s.team_name[1], sizeof s.team_name[1], "Team 2");
    srv_copy_text(s.masterhost, sizeof s.masterhost, SRV_DEFAULT_MASTER_HOST);
    s.masterport = SRV_DEFAULT_MASTER_PORT;
    s.query_address = 1;
    s.has_map = 0;
    srv_copy_text(s.gamemode, sizeof s.gamemode, "ctf");
    s.players = 32;
    srv_copy_text(s.name, sizeof s.name, "Zedeza Diro");
    s.register_master = 1;
}

// A log switched on whose path cannot be made is switched off, and the
// operator is told.
static int srv_log_switch(int on, const char *file_name, char *path)
{
    if (on != 1 || srv_log_path(file_name, path))
        return on;
    char folder[SRV_PATH_MAX];
    srv_log_default_folder(folder, sizeof folder);
    if (strcmp(folder, srv_settings.logfolder) == 0)
        srv_console_printf("Warning: the log %s is off: %s is not a usable folder.", file_name, folder);
    else
        srv_console_printf("Warning: the log %s is off: neither %s nor %s is a usable folder.", file_name,
                           srv_settings.logfolder, folder);
    return 0;
}

static int srv_key_find(const char *key)
{
    for (int k = 0; k < SRV_KEY_COUNT; k++)
        if (strcmp(srv_keys[k], key) == 0)
            return k;
    return -1;
}

// A name or value as written, for a warning line: long ones end in "...".
static void srv_note_copy(char *out, const char *text)
{
    size_t len = strlen(text);
    if (len < SRV_NOTE_TEXT) {
        memcpy(out, text, len + 1);
        return;
    }
    // Cut before a UTF-8 continuation byte, not inside a character, so the
    // console shows what was written.
    size_t keep = SRV_NOTE_TEXT - 4;
    while (keep > 0 && ((unsigned char)text[keep] & 0xC0) == 0x80)
        keep--;
    memcpy(out, text, keep);
    memcpy(out + keep, "...", 4);
}

// A new note, or null (counted) when the table is full.
static SrvSettingNote *srv_note(int kind, const char *name, const char *value)
{
    if (srv_settings_note_count >= SRV_SETTINGS_NOTES_MAX) {
        srv_settings_notes_dropped++;
        return nullptr;
    }
    SrvSettingNote *n = &srv_settings_notes[srv_settings_note_count++];
    *n = SrvSettingNote{};
    n->kind = kind;
    int k = srv_key_find(name);
    n->line = k >= 0 ? srv_key_line[k] : 0;
    srv_note_copy(n->name, name);
    srv_note_copy(n->value, value ? value : "");
    return n;
}

// Each section and key line of the file, as iniparser names it.
static void srv_settings_entry(const char *section, const char *key, int line, void *)
{
    SrvSettingNote *n = nullptr;
    if (!key) {
        if (strcmp(section, "server") != 0)
            n = srv_note(SRV_NOTE_UNKNOWN_SECTION, section, nullptr);
    } else if (section[0] == 0) {
        n = srv_note(SRV_NOTE_NO_SECTION, key, nullptr);
    } else if (strcmp(section, "server") == 0) {
        int k = srv_key_find(key);
        if (k >= 0)
            srv_key_line[k] = line;
        else
            n = srv_note(SRV_NOTE_UNKNOWN_KEY, key, nullptr);
    } // a key of another section: that section is named already
    if (n)
        n->line = line;
}

// The value of "server:key" as written; null when the file does not set it.
static const char *srv_key_text(const ConfigDict *d, const char *key)
{
    char name[CFG_KEY_SIZE];
    return cfg_get_string(d, cfg_key("server:", key, name), nullptr);
}

// 1 with the value when text is a whole decimal number, a sign and blanks
// around it allowed. A number too large for an int stays too large (it is
// outside every range) without overflowing.
static int srv_parse_number(const char *text, long long *out)
{
    while (*text == ' ' || *text == '\t')
        text++;
    int negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    long long v = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; text++, digits++)
        if (v < 10000000000LL)
            v = v * 10 + (*text - '0');
    while (*text == ' ' || *text == '\t')
        text++;
    if (digits == 0 || *text)
        return 0;
    *out = negative ? -v : v;
    return 1;
}

// An integer key: def when absent or not a whole number, the number when it
// lies in lo..hi, else outside(number) (lo or hi, the nearer, without one).
// Every replaced value is noted.
static int srv_number_key(const ConfigDict *d, const char *key, int def, int lo, int hi,
                          int (*outside)(long long) = nullptr)
{
    const char *text = srv_key_text(d, key);
    if (!text)
        return def;
    long long v = 0;
    if (!srv_parse_number(text, &v)) {
        if (SrvSettingNote *n = srv_note(SRV_NOTE_NOT_NUMBER, key, text))
            n->in_use = def;
        return def;
    }
    if (v >= lo && v <= hi)
        return (int)v;
    int use = outside ? outside(v) : (v < lo ? lo : hi);
    if (SrvSettingNote *n = srv_note(SRV_NOTE_OUT_OF_RANGE, key, text)) {
        n->lo = lo;
        n->hi = hi;
        n->in_use = use;
    }
    return use;
}

// A switch: 1 on, 0 off. Anything else is off (noted): a word the server
// cannot read must not announce it publicly or start what nobody asked for.
static int srv_switch_key(const ConfigDict *d, const char *key, int def)
{
    const char *text = srv_key_text(d, key);
    if (!text)
        return def;
    long long v = 0;
    if (srv_parse_number(text, &v) && (v == 0 || v == 1))
        return (int)v;
    srv_note(SRV_NOTE_NOT_SWITCH, key, text);
    return 0;
}

// A text key into out (size bytes): unchanged when absent, cut (noted) when
// longer than size - 1 characters.
static void srv_text_key(const ConfigDict *d, const char *key, char *out, size_t size)
{
    const char *text = srv_key_text(d, key);
    if (!text)
        return;
    srv_copy_text(out, size, text);
    if (strlen(text) <= size - 1)
        return;
    if (SrvSettingNote *n = srv_note(SRV_NOTE_CUT, key, nullptr)) {
        n->hi = (int)(size - 1);
        n->in_use_text = out;
    }
}

// The Part's player clamp: 0 gives 1 slot; above 32 or negative (a huge
// number read as unsigned) gives 32.
static int srv_players_outside(long long v) { return v == 0 ? 1 : PLAYER_MAX; }
// A port that is not one cannot be brought into range: the default.
static int srv_masterport_outside(long long) { return SRV_DEFAULT_MASTER_PORT; }

static uint8_t srv_byte_key(const ConfigDict *d, const char *key, int def)
{
    return (uint8_t)srv_number_key(d, key, def, 0, 255);
}

// Keeps the notes in line order (the table is small).
static void srv_sort_notes()
{
    for (int i = 1; i < srv_settings_note_count; i++) {
        SrvSettingNote n = srv_settings_notes[i];
        int j = i;
        for (; j > 0 && srv_settings_notes[j - 1].line > n.line; j--)
            srv_settings_notes[j] = srv_settings_notes[j - 1];
        srv_settings_notes[j] = n;
    }
}

int srv_read_config()
{
    srv_settings_defaults();
    srv_settings_note_count = 0;
    srv_settings_notes_dropped = 0;
    memset(srv_key_line, 0, sizeof srv_key_line);
    ServerSettings &s = srv_settings;
    ConfigDict *d = nullptr;
    int read = cfg_read(srv_config_path, &d, &s.file_problem, srv_settings_entry, nullptr);
    s.file_missing = read == CFG_READ_MISSING;
    if (read == CFG_READ_BAD) {
        // Nothing of it is used, so nothing of it is noted either.
        s.file_refused = 1;
        srv_settings_note_count = 0;
        srv_settings_notes_dropped = 0;
        return 1;
    }
    if (d) {
        long v = 0;
        if (const char *port = srv_key_text(d, "port")) {
            srv_copy_text(s.port_text, sizeof s.port_text, port);
            s.port_ok = srv_parse_whole(port, 1, 65535, &v);
            if (s.port_ok)
                s.port = (uint16_t)v;
        }
        // A language outside the table would leave every line empty.
        if (const char *language = srv_key_text(d, "language")) {
            srv_copy_text(s.language_text, sizeof s.language_text, language);
            s.language_ok = srv_parse_whole(language, 0, LANG_LANGUAGES - 1, &v);
            s.language = s.language_ok ? (int)v : 0;
        }
        s.interactive = srv_switch_key(d, "interactive", 0);
        s.logging = srv_switch_key(d, "logging", 0);
        srv_text_key(d, "logfilename", s.logfilename, sizeof s.logfilename);
        s.perflogging = srv_switch_key(d, "perflogging", 0);
        srv_text_key(d, "perffilename", s.perffilename, sizeof s.perffilename);
        srv_text_key(d, "logfolder", s.logfolder, sizeof s.logfolder);
        s.caplimit = srv_number_key(d, "caplimit", 3, 1, 63);
        s.fog_b = srv_byte_key(d, "bfog", 127);
        s.fog_g = srv_byte_key(d, "gfog", 127);
        s.fog_r = srv_byte_key(d, "rfog", 127);
        s.team_b[0] = srv_byte_key(d, "bteam1", 196);
        s.team_g[0] = srv_byte_key(d, "gteam1", 0);
        s.team_r[0] = srv_byte_key(d, "rteam1", 0);
        s.team_b[1] = srv_byte_key(d, "bteam2", 0);
        s.team_g[1] = srv_byte_key(d, "gteam2", 196);
        s.team_r[1] = srv_byte_key(d, "rteam2", 0);
        srv_text_key(d, "team1name", s.team_name[0], sizeof s.team_name[0]);
        srv_text_key(d, "team2name", s.team_name[1], sizeof s.team_name[1]);
        srv_text_key(d, "masterhost", s.masterhost, sizeof s.masterhost);
        s.masterport =
            (uint16_t)srv_number_key(d, "masterport", SRV_DEFAULT_MASTER_PORT, 1, 65535, srv_masterport_outside);
        s.query_address = srv_switch_key(d, "queryaddress", 1);
        s.has_map = iniparser_find_entry(d, "server:map") ? 1 : 0;
        if (s.has_map)
            srv_text_key(d, "map", s.map, sizeof s.map);
        // Any word but "ctf" is territory control; a word that is neither
        // mode's is most likely a mistake (CTF, capture).
        if (const char *mode = srv_key_text(d, "gamemode")) {
            srv_copy_text(s.gamemode, sizeof s.gamemode, mode);
            if (strcmp(mode, "ctf") != 0 && strcmp(mode, "tc") != 0)
                srv_note(SRV_NOTE_MODE, "gamemode", mode);
        }
        s.players = srv_number_key(d, "players", 32, 1, PLAYER_MAX, srv_players_outside);
        srv_text_key(d, "name", s.name, sizeof s.name);
        s.register_master = srv_switch_key(d, "register", 1);
        cfg_free(d);
    }
    srv_sort_notes();
    s.logging = srv_log_switch(s.logging, s.logfilename, srv_log_main.path);
    s.perflogging = srv_log_switch(s.perflogging, s.perffilename, srv_log_perf.path);
    return 1;
}

void srv_settings_report()
{
    const char *file = srv_config_path;
    for (int i = 0; i < srv_settings_note_count; i++) {
        const SrvSettingNote &n = srv_settings_notes[i];
        switch (n.kind) {
        case SRV_NOTE_UNKNOWN_SECTION:
            srv_console_printf(lang_get(LANG_SETTINGS_UNKNOWN_SECTION), file, n.line, n.name);
            break;
        case SRV_NOTE_UNKNOWN_KEY:
            srv_console_printf(lang_get(LANG_SETTINGS_UNKNOWN_KEY), file, n.line, n.name);
            break;
        case SRV_NOTE_NO_SECTION:
            srv_console_printf(lang_get(LANG_SETTINGS_NO_SECTION), file, n.line, n.name);
            break;
        case SRV_NOTE_NOT_NUMBER:
            srv_console_printf(lang_get(LANG_SETTINGS_NOT_NUMBER), file, n.line, n.name, n.value, n.in_use);
            break;
        case SRV_NOTE_OUT_OF_RANGE:
            srv_console_printf(lang_get(LANG_SETTINGS_OUT_OF_RANGE), file, n.line, n.name, n.value, n.lo, n.hi,
                               n.in_use);
            break;
        case SRV_NOTE_NOT_SWITCH:
            srv_console_printf(lang_get(LANG_SETTINGS_NOT_SWITCH), file, n.line, n.name, n.value);
            break;
        case SRV_NOTE_MODE: srv_console_printf(lang_get(LANG_SETTINGS_MODE), file, n.line, n.value); break;
        case SRV_NOTE_CUT:
            srv_console_printf(lang_get(LANG_SETTINGS_CUT), file, n.line, n.name, n.hi,
                               n.in_use_text ? n.in_use_text : "");
            break;
        default: break;
        }
    }
    if (srv_settings_notes_dropped > 0)
        srv_console_printf(lang_get(LANG_SETTINGS_MORE), srv_settings_notes_dropped, file);
}
