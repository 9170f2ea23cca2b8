// "banlist.txt" and "adminlist.txt": one entry per line, the address first,
// anything after the first word a comment; lines whose word begins with "#"
// are skipped.
//
// Each list is read when its file has changed (its identity, size or times),
// not at every connect, and kept in memory as sorted addresses; only a
// regular file is read, opened without blocking. The file stays the list's
// authority (a line taken out of it lifts a ban or admin at the next look),
// except for the bans of this run and the admins of this run whose line could
// not be written: those are held until the server stops.
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/srv_settings.h"

#define SRV_BAN_LIST "banlist.txt"
#define SRV_ADMIN_LIST "adminlist.txt"

enum SrvAccessKind {
    SRV_ACCESS_BANS = 0,   // unreadable: the addresses read before stay banned
    SRV_ACCESS_ADMINS = 1, // unreadable: nobody is an admin by what was read from it
};

// The file as last looked at.
struct SrvAccessFileId {
    int looked;  // 0: never looked at
    int exists;
    uint64_t dev, ino;
    int64_t size, mtime_ns, ctime_ns;
};

// A few addresses (network order), in a block that grows.
struct SrvAccessHosts {
    uint32_t *hosts;
    size_t count, cap;
};

struct SrvAccessList {
    char path[SRV_PATH_MAX]; // relative to the working folder (the program's)
    int kind;                // SrvAccessKind
    SrvAccessFileId id;
    int readable;            // the last look read the file (or found none)
    int said_err;            // reason last said for an unreadable file; 0 after a read
    int reads;               // files read whole so far (a lookup is no read)
    uint32_t *file_hosts;    // sorted, distinct addresses as numbers (host order)
    size_t file_count;
    SrvAccessHosts added;    // written by the server since the file was last read
    SrvAccessHosts held;     // of this run, whose line could not be written
};

// The server's two lists; their paths are relative to the program's folder.
extern SrvAccessList srv_bans;
extern SrvAccessList srv_admins;

// Empties a list and points it at path (for tests: the server's lists are
// set up already).
void srv_access_init(SrvAccessList *list, const char *path, int kind);
// At start, in the program's folder: reads both lists, so the first connect
// does not pay for a large one and an unreadable one is said at once.
void srv_access_start();
// Frees what the lists hold (both server lists, or one).
void srv_access_shutdown();
void srv_access_free(SrvAccessList *list);
// Reads the file again when it has changed since the last look. A file that
// cannot be read (no permission, not a regular file, a read error) is said
// on the console and in the log with its path and the reason, once for as
// long as the reason stays the same; a ban list then keeps the addresses it
// had, an admin list drops those it read (not the lines this run wrote). A missing file is an empty list. NUL bytes
// are read as blanks (said with the first line that holds one); a byte-order
// mark at the start is skipped. Returns 1 when the file's content is known.
int srv_access_refresh(SrvAccessList *list);
// 1 when the address (network order) is in the file (refreshed first) or is
// held for the run.
int srv_access_listed(SrvAccessList *list, uint32_t host);
// Appends "\n" address "\t# " name to the file (no address when host is 0,
// which is never listed). Returns 0 when the line was written (listed at
// once, without a new read of the file), otherwise the reason (for
// srv_access_say_unwritten). A ban, and an admin whose line was not written,
// is held until the server stops.
int srv_access_add(SrvAccessList *list, uint32_t host, const char *name);
// The console and log line for a line that could not be written: the
// address, the file's path and the system's reason.
void srv_access_say_unwritten(const SrvAccessList *list, uint32_t host, int reason);
// The path as the operator finds it: absolute, from the working folder.
void srv_access_shown_path(const SrvAccessList *list, char *out, size_t size);
// The dotted form of an IPv4 address in network order; out holds 16 bytes.
void srv_dotted_address(uint32_t host, char out[16]);
