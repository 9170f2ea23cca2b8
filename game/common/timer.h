// The game clock: seconds since the program started its clock.
//
// The clock is kept in double seconds over a 64-bit nanosecond counter, so a
// 1/60 s tick or a 0.1 s interval stays exact to far below a microsecond for
// months of uptime (float seconds would step by 4 ms after 9.5 hours and by
// 0.25 s after 30 days). Times compared against it are doubles too; spans
// (game_step, a time left) are floats, taken as double differences.
#pragma once

// Game clock in seconds, and the seconds covered by the current step. The
// client's frame and the server's tick set them; timer_start zeroes game_step.
extern double game_time;
extern float game_step;

// Reads the counter frequency and takes the current counter as the start
// (moved back by the uptime hook below, when one is set).
void timer_init();
// Writes the seconds since the start into *out and returns out.
double *timer_read(double *out);
// timer_init, then timer_read into *out, then game_step = 0.
void timer_start(double *out);

// The server's tick: what one step of movement is made for.
#define TIMER_TICK 0.016666668f
// Longest step anything is moved by: a player or a grenade never passes a
// block in one.
#define TIMER_STEP_MAX 0.025f

// The longest span a client's frame or a server's tick moves things by: a
// longer one is a stall, not a slow machine, and the rest of it is dropped.
// One bound for both, so that a slow frame or a late tick up to it leaves a
// player where the other program has him.
#define TIMER_COVER_MAX 1.0f

// Cuts a span of game time (a server tick, a client frame) into *count equal
// steps for movement and flight, and returns one step's length: as many steps
// as the whole ticks nearest to the span, at least one, and never one longer
// than TIMER_STEP_MAX. So a tick on time is one step of itself, and a late
// tick or a slow frame (two, four ticks long) moves things in the steps of
// ticks on time, as the server does: the same bounces in the same cells. A
// span longer than `most` is cut to it (the rest is dropped); one that is
// not a positive number gives no step.
float timer_split_step(float span, float most, int *count);

// Test hook: the clock reads `seconds` now, as after that much uptime, and
// every later timer_init starts that far back too. A program takes it from
// BKM_CLOCK_UPTIME (seconds, 0..1e9) at its first timer_init; only tests set
// it. Returns 1, or 0 leaving the clock as it was for a value outside 0..1e9.
int timer_set_uptime(double seconds);
