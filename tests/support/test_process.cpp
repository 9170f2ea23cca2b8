#include "support/test_process.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using Clock = std::chrono::steady_clock;

// The program's path as execvp would find it, or "" when it is not found.
static std::string tpr_find(const std::string &prog)
{
    if (prog.find('/') != std::string::npos) return prog;
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + prog).c_str(), X_OK) == 0) return dir + "/" + prog;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

bool tpr_on_path(const char *prog) { return !tpr_find(prog).empty(); }

// Forking happens on one thread that lives as long as the test process:
// a child's death signal comes when the thread that forked it ends, not the
// process, so a program started from a test's own thread (which may end long
// before the test) would be killed with it.
namespace {

struct Spawner {
    std::mutex lock;                        // one request at a time
    std::mutex m;
    std::condition_variable cv;
    const std::function<void()> *child = nullptr; // the request; null when none waits
    int death_signal = SIGKILL;
    pid_t pid = -1;
    bool done = false;
};

Spawner *spawner;      // this process's, or null before the first fork
pid_t spawner_owner;   // the process it belongs to
std::mutex spawner_make;

void spawner_loop(Spawner *sp, pid_t owner)
{
    std::unique_lock<std::mutex> l(sp->m);
    for (;;) {
        sp->cv.wait(l, [sp] { return sp->child != nullptr && !sp->done; });
        const pid_t pid = fork();
        if (pid == 0) {
            // Only this thread lives in the child, and another may have held
            // the allocator's lock: from here on, system calls only.
            prctl(PR_SET_PDEATHSIG, sp->death_signal);
            if (getppid() != owner) _exit(125); // the test process ended meanwhile
            (*sp->child)();
            _exit(127);
        }
        sp->pid = pid;
        sp->done = true;
        sp->cv.notify_all();
    }
}

// A child of this process forked by the test (a test that forks itself) has
// none of its parent's threads: it makes its own spawner.
void spawner_forgets()
{
    new (&spawner_make) std::mutex;
    spawner = nullptr;
}

Spawner *spawner_get()
{
    static const int atfork = pthread_atfork(nullptr, nullptr, spawner_forgets);
    (void)atfork;
    std::lock_guard<std::mutex> g(spawner_make);
    if (!spawner || spawner_owner != getpid()) {
        spawner = new Spawner; // kept for the life of the process, as its thread
        spawner_owner = getpid();
        std::thread(spawner_loop, spawner, spawner_owner).detach();
    }
    return spawner;
}

// Everything of the test process above standard error (its ENet sockets,
// the pipes of other programs) is closed in a program it starts.
void close_inherited()
{
    for (int fd = 3; fd < 1024; fd++) close(fd);
}

} // namespace

pid_t tpr_fork(const std::function<void()> &child, int death_signal)
{
    Spawner *sp = spawner_get();
    std::lock_guard<std::mutex> one(sp->lock);
    std::unique_lock<std::mutex> l(sp->m);
    sp->child = &child;
    sp->death_signal = death_signal;
    sp->done = false;
    sp->cv.notify_all();
    sp->cv.wait(l, [sp] { return sp->done; });
    sp->child = nullptr;
    return sp->pid;
}


pid_t tpr_spawn_with(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                     const std::string &out, int death_signal)
{
    // Everything the child needs is made here: it may not allocate.
    const std::string prog = tpr_find(argv.at(0));
    std::vector<std::string> vars;
    for (char **e = environ; *e; e++) {
        const char *eq = std::strchr(*e, '=');
        const std::string name(*e, eq ? (size_t)(eq - *e + 1) : std::strlen(*e));
        bool replaced = false;
        for (const std::string &v : env) replaced |= v.compare(0, name.size(), name) == 0;
        if (!replaced) vars.push_back(*e);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &v : vars) envp.push_back(const_cast<char *>(v.c_str()));
    envp.push_back(nullptr);
    const std::string target = out.empty() ? "/dev/null" : out;
    return tpr_fork(
        [&] {
            const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || (out.empty() && dup2(fd, 2) < 0)) _exit(126);
            close_inherited();
            if (!prog.empty()) execve(prog.c_str(), args.data(), envp.data());
            _exit(127);
        },
        death_signal);
}

pid_t tpr_spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out)
{
    return tpr_spawn_with(argv, env, out, SIGKILL);
}

int tpr_wait(pid_t pid, int timeout_ms, const std::function<void()> &meanwhile)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(meanwhile ? 2 : 20));
    }
}

bool tpr_ended(pid_t pid)
{
    if (kill(pid, 0) != 0) return true;
    const std::string stat = tpr_slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
    const char state = stat[paren + 2];
    return state == 'Z' || state == 'X';
}

double tpr_run_queue_ms(const std::string &proc_task)
{
    const std::string s = tpr_slurp(proc_task + "/schedstat");
    unsigned long long ran = 0, waited = 0;
    return std::sscanf(s.c_str(), "%llu %llu", &ran, &waited) == 2 ? (double)waited / 1e6 : -1.0;
}

std::string tpr_slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool tpr_wait_until(const std::function<bool()> &pred, int timeout_ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

pid_t txv_lock_pid(const std::string &display)
{
    const std::string text = tpr_slurp("/tmp/.X" + display.substr(1) + "-lock");
    const long pid = std::atol(text.c_str());
    return text.empty() || pid <= 0 ? -1 : (pid_t)pid;
}

// A display number whose lock names no running process: none, or one left
// by a server that was killed (Xvfb takes such a lock over, and its socket).
static bool display_free(int n)
{
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) != 0) return true;
    const pid_t pid = txv_lock_pid(":" + std::to_string(n));
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether a server accepts connections on the socket: a file left by a
// server that was killed is there before the new one listens.
static bool listening(const std::string &sock)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
    const bool ok = connect(fd, (const sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

bool txv_start(TestXvfb *x, const std::string &screen, int first)
{
    if (first < 0) first = 140 + getpid() % 50;
    for (int n = first; n < 400 && x->pid < 0; n++) {
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!display_free(n)) continue;
        // SIGTERM when the test process ends: the server removes its lock
        // and socket, which SIGKILL would leave to take the number for good.
        // No reset when its last client leaves: each xdotool run is a
        // client, and a program connecting while the server resets is
        // refused. Held keys repeat only after a minute (the most X takes):
        // a server stalled between a typed key's press and release would
        // otherwise type it twice.
        const pid_t pid = tpr_spawn_with({"Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp",
                                          "-noreset", "-ardelay", "60000"},
                                         {}, "", SIGTERM);
        // Another test may have taken the same free number a moment before:
        // the display is ours only when the lock names our server, else our
        // server exits and the socket there is the other test's.
        const auto ours = [&] { return txv_lock_pid(":" + std::to_string(n)) == pid; };
        bool exited = false;
        const bool up = tpr_wait_until(
            [&] {
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) return exited = true;
                return ours() && listening(sock);
            },
            30000);
        int status;
        if (up && !exited && waitpid(pid, &status, WNOHANG) == 0 && ours()) {
            x->pid = pid;
            x->display = ":" + std::to_string(n);
        } else if (!exited) {
            kill(pid, SIGTERM); // it leaves no lock behind
            tpr_wait(pid, 5000);
        }
    }
    return x->pid > 0;
}

void txv_stop(TestXvfb *x)
{
    if (x->pid <= 0) return;
    kill(x->pid, SIGTERM);
    if (tpr_wait(x->pid, 5000) == -1) std::fprintf(stderr, "Xvfb killed\n");
    x->pid = -1;
}

std::string txv_run(const TestXvfb &x, const std::vector<std::string> &argv, const std::string &scratch,
                    const std::function<void()> &meanwhile)
{
    const pid_t pid = tpr_spawn(argv, {"DISPLAY=" + x.display}, scratch);
    if (tpr_wait(pid, 10000, meanwhile) != 0) return "";
    return tpr_slurp(scratch);
}

static uint32_t be32(const std::string &b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 | (uint32_t)(uint8_t)b[at + 2] << 8 |
           (uint8_t)b[at + 3];
}

// An XWD screenshot of a 24/32-bit TrueColor display as 0x00RRGGBB words.
static bool read_xwd(const std::string &path, std::vector<uint32_t> *pixels, int32_t *w, int32_t *h)
{
    const std::string b = tpr_slurp(path);
    if (b.size() < 100) return false;
    const uint32_t header = be32(b, 0), width = be32(b, 16), height = be32(b, 20), order = be32(b, 28);
    const uint32_t bpp = be32(b, 44), line = be32(b, 48), ncolors = be32(b, 76);
    const uint32_t masks[3] = {be32(b, 56), be32(b, 60), be32(b, 64)};
    // Packed 24-bit pixels may come with lines padded as for 32 bits.
    if (width == 0 || width > 10000 || height > 10000 || (bpp != 24 && bpp != 32)) return false;
    const uint32_t bytes = bpp / 8;
    if (line < bytes * width) return false;
    const size_t start = (size_t)header + 12 * (size_t)ncolors;
    if (b.size() < start + (size_t)line * height) return false;
    pixels->assign((size_t)width * height, 0);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t *p = (const uint8_t *)b.data() + start + (size_t)y * line + bytes * (size_t)x;
            uint32_t v = 0;
            for (uint32_t i = 0; i < bytes; i++) v |= (uint32_t)p[order == 0 ? i : bytes - 1 - i] << (8 * i);
            uint32_t c = 0;
            for (int i = 0; i < 3; i++) {
                const uint32_t m = masks[i];
                if (!m) return false;
                const uint32_t shift = (uint32_t)__builtin_ctz(m);
                c |= ((v & m) >> shift & 255) << (16 - 8 * i);
            }
            (*pixels)[(size_t)y * width + x] = c;
        }
    *w = (int32_t)width;
    *h = (int32_t)height;
    return true;
}

bool txv_screenshot(const TestXvfb &x, const std::string &xwd_path, std::vector<uint32_t> *pixels, int32_t *w,
                    int32_t *h, const std::function<void()> &meanwhile)
{
    if (!tpr_on_path("xwd")) return false;
    if (tpr_wait(tpr_spawn({"xwd", "-root", "-silent", "-display", x.display, "-out", xwd_path}, {}, ""), 10000,
                 meanwhile) != 0)
        return false;
    return read_xwd(xwd_path, pixels, w, h);
}

bool txv_close_window(const TestXvfb &x, const std::string &wid)
{
    Display *d = XOpenDisplay(x.display.c_str());
    if (!d) return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)std::strtoul(wid.c_str(), nullptr, 10);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d); // flushes the request
    return true;
}
