/*
 * Measures game time as monotonic nanoseconds since a start count, and splits spans into movement
 * steps. timer_init or timer_set_uptime fixes timer_start_count, moved back by the shared uptime
 * offset, and timer_read turns the count since then into double seconds. timer_split_step uses no
 * clock state.
 */
#include "common/timer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

double game_time = 0.0;
float game_step = 0.0f;

// 1e9 s is 1e18 ns, below the int64 limit near 9.2e18, so the rounded offset cannot overflow.
#define TIMER_UPTIME_MAX 1e9 // about 31 years

// The monotonic clock stands in for the performance counter: nanosecond ticks.
static int64_t timer_start_count = 0;
static int64_t timer_uptime_ns = 0; // how far back each start is put (test hook)
static int timer_uptime_read = 0;   // BKM_CLOCK_UPTIME looked at

static int64_t timer_counter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int timer_uptime_valid(double seconds) { return std::isfinite(seconds) && seconds >= 0.0 && seconds <= TIMER_UPTIME_MAX; }

int timer_set_uptime(double seconds)
{
    if (!timer_uptime_valid(seconds)) return 0;
    // Marking the hook as read stops a later timer_init from taking BKM_CLOCK_UPTIME over this
    // value.
    timer_uptime_read = 1;
    timer_uptime_ns = (int64_t)std::llround(seconds * 1e9);
    timer_start_count = timer_counter() - timer_uptime_ns;
    return 1;
}

void timer_init()
{
    if (!timer_uptime_read) {
        timer_uptime_read = 1;
        if (const char *text = std::getenv("BKM_CLOCK_UPTIME")) {
            char *end = nullptr;
            double s = std::strtod(text, &end);
            // strtod must use up the whole text: with no digits, end stays at text; trailing
            // characters leave *end nonzero.
            if (end == text || *end || !timer_uptime_valid(s))
                std::fprintf(stderr, "BKM_CLOCK_UPTIME ignored: not a number of seconds 0..1e9\n");
            else {
                timer_uptime_ns = (int64_t)std::llround(s * 1e9);
                std::fprintf(stderr, "BKM_CLOCK_UPTIME: the clock starts at %.0f s\n", s);
            }
        }
    }
    timer_start_count = timer_counter() - timer_uptime_ns;
}

double *timer_read(double *out)
{
    int64_t diff = timer_counter() - timer_start_count;
    *out = (double)diff / 1e9;
    return out;
}

void timer_start(double *out)
{
    timer_init();
    timer_read(out);
    game_step = 0.0f;
}

float timer_split_step(float span, float most, int *count)
{
    if (!(span > 0.0f)) {
        *count = 0;
        return 0.0f;
    }
    if (span > most)
        span = most;
    // Example: a span of 0.05 gives n = (int)(3.0 + 0.5) = 3 and least = ceil(2.0) = 2, so the
    // span is three steps of one tick each. A NaN span was already refused by the test above.
    int n = (int)(span / TIMER_TICK + 0.5f);
    // Rounding to ticks keeps each step below 1.5 ticks; the bound is kept
    // in any case.
    const int least = (int)std::ceil(span / TIMER_STEP_MAX);
    if (n < least)
        n = least;
    if (n < 1)
        n = 1;
    *count = n;
    return span / (float)n;
}
