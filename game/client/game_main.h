// The client game's outer shell: start-up (game_init), the per-frame entry
// (game_run_frame) and shutdown (game_shutdown), which the platform layer
// calls (platform/plat_game.h), and the command-line address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/timer.h"
#include "platform/plat_game.h"

// Frame timing, kept for the whole run.
extern double game_last_frame; // game-clock time of the last frame
extern float game_frame_time;  // seconds between the last two frames
extern int32_t game_millis;    // game clock in whole milliseconds (game_millis_of)

// The longest frame whose time the client moves things by, the server's
// bound for a late tick too. A longer one is a stall, not a slow machine
// (the server is given up after 3 to 5 s of silence); the rest of it is
// dropped.
#define GAME_FRAME_COVER_MAX TIMER_COVER_MAX

// The frame's time, game_step, in the steps the server's tick moves things
// by (timer_split_step): returns their count and sets *step to the length of
// one. Everything the client moves by the frame's time (players, dead
// bodies, the spectator, grenades, debris, casings, particles) takes them one
// by one, so that a slow frame moves it as the server's ticks do.
int game_frame_steps(float *step);
// The game-clock time at which step s of the frame's n steps ends (the last
// one's is now, and so is the one check of a frame without steps): what an
// expiry or a fuse is tested against before the step, as the server's tick
// tests its own.
double game_step_end(int s, int n, float step);

// Results of game_parse_address.
enum GameAddressResult {
    GAME_ADDRESS_MALFORMED = -1,
    GAME_ADDRESS_NONE = 0,
    GAME_ADDRESS_OK = 1,
};
#define GAME_ADDRESS_TEXT 48  // longer address texts are malformed
#define GAME_ADDRESS_SHOWN 80 // characters of a refused argument its box shows

// Reads the server's address from the start-up argument: the six characters
// before it are skipped unread; then the address as one decimal 32-bit
// number (ENet's host value: 127.0.0.1 is 16777343), an optional ":port"
// (1..65535, default 32887), then one '"' and then one '/' that are dropped.
// GAME_ADDRESS_OK with *host and *port set; GAME_ADDRESS_NONE for no
// argument, "client.exe", or no text after the prefix; GAME_ADDRESS_MALFORMED
// for any other text: a non-digit where a number must be, a number beyond 32
// bits, a port outside 1..65535, anything after the address, or a digit among
// the skipped characters (the argument lost its first character, the quote).
int game_parse_address(const char *arg, uint32_t *host, uint16_t *port);
// The refused argument as its box shows it: the command line as the player
// gave it (quotes and all), control characters as '?', at most
// GAME_ADDRESS_SHOWN characters (a longer one ends in "...").
void game_address_shown(const char *cmdline, char *out, size_t size);
// Loads the language file of a language index ("languages/BkmLang-<code>.bin"
// below the working folder) and checks that it holds every text (lang_check).
// When it cannot be used, or the index is none of 0..5, English is loaded
// instead and a line on standard error names the file and why. Returns 1
// with a table loaded; 0 after an ERROR box in a fixed English text naming
// the English file, when that cannot be used either.
int game_load_language(int index);
// On the first frame after game_init: a font the platform could not load
// ends the program with a box naming its file. 1 fine or not owed, 0 after
// the fatal error.
int game_check_fonts();
// Opens the connection to the server that game_init read from the command
// line, on the first call after it (game_run_frame makes that call at the
// top of the first frame, once the platform's start-up is done). Returns 1
// connected or nothing owed, 0 after the fatal error of a failed connect.
int game_connect_server();
// The millisecond clock of a game-clock time: whole milliseconds, counted
// modulo 2^31 so that it stays positive at any uptime.
int32_t game_millis_of(double t);
// The frame-rate text, right-aligned at the top of the frame.
void hud_draw_fps(float frame_time);
// Windowed: keeps the pointer hidden at the window's centre while the cursor
// is captured or the window active, else shows it.
void game_update_cursor(int capture);
