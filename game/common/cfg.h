// Settings files over iniparser: load an INI file into a dictionary, look
// values up by "section:key", set them and save the dictionary back.
// Failures that a user must see go to the report callback (the server prints
// them on its console; the client shows a box).
#pragma once
#include <cstddef>

#include <iniparser/iniparser.h>

typedef dictionary ConfigDict;

#define CFG_KEY_SIZE 256

// Receives a failure's text and caption. The default writes "caption: text" to stderr.
typedef void (*CfgReportFn)(const char *text, const char *caption);
// Installs fn (null restores the default). Also routes iniparser's own parse
// errors to it (caption "Config Error").
void cfg_set_report(CfgReportFn fn);

// Loads path into *out_dict; *out_dict is null when the file does not exist or
// cannot be parsed (a parse error is reported, a missing file is not).
// Returns 1 whenever out_dict is non-null (callers test the dictionary), else 0.
int cfg_load(const char *path, ConfigDict **out_dict);

// Files a person edits are read whole or refused with the line at fault:
// iniparser drops the whole file at one bad line (and takes a byte-order mark
// for one), so a caller would run on its defaults in silence.
#define CFG_FILE_MAX (1 << 20)
#define CFG_LINE_MAX 1022 // iniparser's line buffer, its newline and terminator left out

enum CfgFault {
    CFG_FAULT_NONE = 0,
    CFG_FAULT_NOT_REGULAR, // a folder, pipe or device
    CFG_FAULT_TOO_LARGE,   // more than CFG_FILE_MAX bytes
    CFG_FAULT_UNREADABLE,  // open or read failed; sys_errno says why
    CFG_FAULT_NUL,         // a NUL byte in line
    CFG_FAULT_CONTROL,     // another control character (byte) in line
    CFG_FAULT_LONG,        // line longer than CFG_LINE_MAX bytes
    CFG_FAULT_SECTION,     // line opens a [section without its ]
    CFG_FAULT_SYNTAX,      // line is no section, key = value or comment
};

struct CfgProblem {
    int fault;     // CfgFault
    int line;      // 1-based; 0 when the fault is the file's
    int sys_errno; // CFG_FAULT_UNREADABLE
    int byte;      // CFG_FAULT_CONTROL
};

// Called for each section line (key null) and key line of a file as iniparser
// names them: lower case, section "" for a key before any section. line is
// where the entry begins.
typedef void (*CfgEntryFn)(const char *section, const char *key, int line, void *ctx);

enum CfgReadResult { CFG_READ_BAD = -1, CFG_READ_MISSING = 0, CFG_READ_OK = 1 };

// Reads path whole into *out_dict: only a regular file, opened without
// blocking, of at most CFG_FILE_MAX bytes; a UTF-8 byte-order mark at its
// start is skipped. Every line must be one iniparser takes (no NUL or other
// control byte but tab and CR). CFG_READ_OK with a dictionary (on_entry, when
// given, called for every entry first); CFG_READ_MISSING when no file exists
// at path; CFG_READ_BAD with *problem filled. *out_dict is null unless OK.
// Nothing is reported through the report callback.
int cfg_read(const char *path, ConfigDict **out_dict, CfgProblem *problem, CfgEntryFn on_entry, void *ctx);
// The problem in the loaded language ("line 5 holds a NUL byte"), without a
// full stop, for a caller's sentence naming the file. Returns out.
char *cfg_problem_text(const CfgProblem *problem, char *out, size_t size);
// An empty dictionary, for a settings file that does not exist yet; null on no memory.
ConfigDict *cfg_new();
void cfg_free(ConfigDict *d);

// Writes prefix immediately followed by key into buffer (CFG_KEY_SIZE bytes),
// cut to 255 characters, and returns buffer. Prefixes carry their colon ("controls:").
char *cfg_key(const char *prefix, const char *key, char *buffer);

// Typed lookups of "section:key"; def when the dictionary is null or the key absent.
const char *cfg_get_string(const ConfigDict *d, const char *key, const char *def);
int cfg_get_int(const ConfigDict *d, const char *key, int def);
double cfg_get_double(const ConfigDict *d, const char *key, double def);
int cfg_get_bool(const ConfigDict *d, const char *key, int def);
// Sets "section:key" to value, creating the section when needed (so that a
// save writes it). 1 on success, 0 on failure.
int cfg_set(ConfigDict *d, const char *key, const char *value);

// Writes the whole dictionary to path in iniparser's INI layout: into a new
// file beside it ("PATH.<pid>.tmp", the old file's permissions), synced to
// the disk and then renamed over path (through a symbolic link, over the
// file it names), so a failed write leaves the old file as it was.
// 1 on success; 0 after reporting "Failed to open config file." / "File Not
// Found" when the new file cannot be created, or "Failed to write config
// file." / "Config Error" when it cannot be written or put in place (the
// new file is then removed).
int cfg_save(const ConfigDict *d, const char *path);
// Sets "client:name" and saves the whole dictionary. 0 after reporting
// "Failed to save new name." / "Config Error" when the name cannot be set;
// else the result of cfg_save.
int cfg_save_name(ConfigDict *d, const char *path, const char *name);
