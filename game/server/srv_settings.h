// Server settings: section "server" of the settings file, read once at start.
#pragma once
#include <cstdint>

#include "common/cfg.h"

#define SRV_PATH_MAX 260 // paths and map names: at most 259 characters

struct ServerSettings {
    uint16_t port;                    // 1..65535 when port_ok
    int port_ok;                      // 0: "server:port" is not a port; the server must not start
    char port_text[32];               // "server:port" as written (cut), for the refusal
    int language;                     // 0..LANG_LANGUAGES-1 when language_ok
    int language_ok;                  // 0: "server:language" is not a language; the server must not start
    char language_text[32];           // "server:language" as written (cut), for the refusal
    int file_missing;                 // the settings file does not exist: every value is a default
    int file_refused;                 // the file exists but cannot be used: the server must not start
    CfgProblem file_problem;          // why, when file_refused
    int interactive;
    int logging;
    char logfilename[SRV_PATH_MAX];
    int perflogging;
    char perffilename[SRV_PATH_MAX];
    char logfolder[SRV_PATH_MAX];
    int caplimit;                     // 1..63
    uint8_t fog_b, fog_g, fog_r;      // changed at run time by "fog" / MSG_FOG_COLOUR
    uint8_t team_b[2], team_g[2], team_r[2];
    char team_name[2][10];            // at most 9 characters
    char masterhost[256];
    uint16_t masterport;
    int query_address;                // 0 = skip the public-address query
    // Game set-up keys, read by the set-up from the settings file.
    int has_map;
    char map[SRV_PATH_MAX];
    char gamemode[16];
    int players;                      // 1..32 (0 gives 1; above 32 or negative, 32)
    char name[32];
    int register_master;
};

// Master host used when "server:masterhost" is absent.
#define SRV_DEFAULT_MASTER_HOST "master.brickmire.net"
#define SRV_DEFAULT_MASTER_PORT 32885
#define SRV_DEFAULT_PORT 32887

extern ServerSettings srv_settings;
// Name of the settings file; argv[1] replaces it.
extern char srv_config_path[SRV_PATH_MAX];

// Fills srv_settings with every default.
void srv_settings_defaults();
// Reads srv_config_path whole (a missing file gives all defaults), reads
// every key with its default and clamp, and builds the two log paths when
// their switches are on (a log whose path cannot be made is switched off,
// with a console warning). Returns 1. A file that exists but cannot be read
// whole (a bad line, a folder, ...) sets file_refused with the problem and
// leaves every default: the caller must not start, since the defaults
// register the server publicly. A "server:port" that is not a whole number
// 1..65535 leaves port_ok 0 (the caller refuses to start: any port it bound
// instead would be one nobody is told); a "server:language" that is not a
// whole number 0..5 leaves language_ok 0 (likewise). A file that does not
// exist sets file_missing, for the caller to say once it can print.
// Everything else the server cannot use as written (unknown sections and
// keys, values that are not numbers, out of range, cut or not a mode) is
// noted with its line in srv_settings_notes, to be said once the language
// is loaded (srv_settings_report); the values in use are set meanwhile.
int srv_read_config();

// A thing the settings file says that the server does not use as written.
enum SrvNoteKind {
    SRV_NOTE_UNKNOWN_SECTION, // name: the section
    SRV_NOTE_UNKNOWN_KEY,     // name: the key, in [server]
    SRV_NOTE_NO_SECTION,      // name: a key before any section
    SRV_NOTE_NOT_NUMBER,      // name, value; in_use: the default
    SRV_NOTE_OUT_OF_RANGE,    // name, value, lo..hi; in_use: the clamped value (or the default)
    SRV_NOTE_NOT_SWITCH,      // name, value; 0 (off) in use
    SRV_NOTE_MODE,            // value: the game-mode word; territory control in use
    SRV_NOTE_CUT,             // name; hi: the longest; in_use_text: what is in use
};

#define SRV_NOTE_TEXT 64 // names and values as written, cut to 60 characters and "..."
struct SrvSettingNote {
    int kind;  // SrvNoteKind
    int line;  // 1-based line of the file
    char name[SRV_NOTE_TEXT];
    char value[SRV_NOTE_TEXT];
    int lo, hi;
    int in_use;
    const char *in_use_text; // a field of srv_settings
};

// Enough for any file an operator writes by hand; beyond it only a count is kept.
#define SRV_SETTINGS_NOTES_MAX 64
extern SrvSettingNote srv_settings_notes[SRV_SETTINGS_NOTES_MAX];
extern int srv_settings_note_count;     // notes kept, in line order
extern int srv_settings_notes_dropped;  // notes beyond the table

// Says every note on the console (and in the log), one warning line each in
// the loaded language, in the order of their lines; then how many more
// there were, if any.
void srv_settings_report();

// 1 with the value when text is a whole decimal number lo..hi, blanks
// around it allowed; 0 otherwise (also for any number too large to hold).
int srv_parse_whole(const char *text, long lo, long hi, long *out);
// The spectator team's name, besides the two team names.
extern const char *const srv_spectator_name;
