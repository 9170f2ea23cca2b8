// Running programs from tests: start one with extra environment and its
// output in a file, wait for it with a time-out, and a virtual X display
// (Xvfb) on a free display number with screenshots of it (xwd). Every wait
// is bounded.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// 1 when the program is found on the PATH.
bool tpr_on_path(const char *prog);
// Forks a child that runs `child`, which must end in an exec or _exit and
// may make system calls only (other threads of the test may hold the
// allocator's lock): prepare everything before. The child gets death_signal
// when the test process ends, however it ends (an abort included), and not
// before, whichever of the test's threads called this (the fork is made on
// a thread that lives as long as the process), so no program a test started
// outlives it. Returns the process id, or -1.
pid_t tpr_fork(const std::function<void()> &child, int death_signal = SIGKILL);
// Starts argv with the extra environment ("NAME=value"), standard output to
// `out` (standard error kept), or both to /dev/null when `out` is "".
// Nothing else of the test process is inherited. Returns the process id.
// The program gets death_signal when the test process ends.
pid_t tpr_spawn_with(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                     const std::string &out, int death_signal);
// The same, killed (SIGKILL) when the test process ends.
pid_t tpr_spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out);
// The exit code, -2 when it ended by a signal, or -1 after killing it when
// it outlives timeout_ms. `meanwhile`, when given, runs every few
// milliseconds while it waits (a test's clients go on being serviced).
int tpr_wait(pid_t pid, int timeout_ms, const std::function<void()> &meanwhile = nullptr);
// True once the process has ended: gone, or a zombie. A program's end is
// timed by this, not by its reaping: after its last thread has stopped the
// kernel still takes its memory back, which on a busy machine takes seconds
// for a large program (its leader a zombie meanwhile), before it can be reaped.
bool tpr_ended(pid_t pid);
// The whole file, "" when it cannot be read.
std::string tpr_slurp(const std::string &path);
// Milliseconds the kernel has kept a task waiting for a processor, from its
// schedstat ("/proc/PID" or "/proc/thread-self"; also for a process that has
// ended and is not yet reaped); -1 where none is kept.
double tpr_run_queue_ms(const std::string &proc_task);
// Polls pred every 50 ms until it holds or timeout_ms pass; its last answer.
bool tpr_wait_until(const std::function<bool()> &pred, int timeout_ms);

// A virtual X display of its own.
struct TestXvfb {
    pid_t pid = -1;
    std::string display; // ":N"
};
// Starts Xvfb on the first free display number from `first` (by default a
// per-process start), at `screen` ("WxHxD"). A number is free when no lock
// names a running process: one left by a server that was killed is taken
// over. The server gets SIGTERM when the test process ends, and so removes
// its lock and socket. false when none could be started in time.
bool txv_start(TestXvfb *x, const std::string &screen = "640x480x24", int first = -1);
// The process that /tmp/.X<n>-lock names for display ":n", or -1.
pid_t txv_lock_pid(const std::string &display);
// Stops it (SIGTERM, then SIGKILL after 5 s).
void txv_stop(TestXvfb *x);
// Runs a short command on the display (10 s at most); its standard output,
// "" on failure. `scratch` names a file for that output. `meanwhile` as for
// tpr_wait.
std::string txv_run(const TestXvfb &x, const std::vector<std::string> &argv, const std::string &scratch,
                    const std::function<void()> &meanwhile = nullptr);
// Asks window `wid` (an xdotool id) to close as a window manager does when
// its user closes it (WM_DELETE_WINDOW). false when the display cannot be
// opened.
bool txv_close_window(const TestXvfb &x, const std::string &wid);
// A screenshot of the whole display as 0x00RRGGBB rows (xwd, then its
// 24/32-bit TrueColor dump read here). false when xwd is missing or fails.
bool txv_screenshot(const TestXvfb &x, const std::string &xwd_path, std::vector<uint32_t> *pixels, int32_t *w,
                    int32_t *h, const std::function<void()> &meanwhile = nullptr);
