// Server process control and the fake master.
#include "support/test_server.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_client.h"
#include "support/test_process.h"

namespace fs = std::filesystem;

// Milliseconds on the monotonic clock, so deadlines here and packet arrival times are not moved by
// changes to the wall clock; only differences between two readings mean anything.
int64_t tsv_now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Ports are drawn at random below the kernel's ephemeral range: ctest runs
// tests in parallel processes, and several copies of the suite may run at
// once, and a port taken from the ephemeral range can be handed out again
// (to another test's server or to any client host) between our release and
// the server's bind. Random draws from 20,000 ports rarely meet; blocks
// chosen by the process id did whenever two processes' ids shared a block.
// A port another process binds between the check and the server's start is
// met by the fixtures' retry.
uint16_t tsv_free_port()
{
    // Seeded once per process, on the first call, from the process id and the clock, so test
    // processes started at the same moment still draw different sequences.
    static std::mt19937 draw((uint32_t)getpid() * 2654435761u ^ (uint32_t)tsv_now_ms() ^
                             (uint32_t)std::chrono::steady_clock::now().time_since_epoch().count());
    // Inclusive bounds: 20,000 candidate ports.
    std::uniform_int_distribution<int> ports(10000, 29999);
    // After 16 ports that cannot be bound (or sockets that cannot be made), it gives up and
    // returns 0, which callers must treat as no port.
    for (int tries = 0; tries < 16; tries++) {
        const uint16_t port = (uint16_t)ports(draw);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            continue;
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        // The bind is on every local address, so a port held on any of them is skipped; the socket
        // is closed at once, so the port is only likely to be free when the server binds it.
        int ok = bind(fd, (struct sockaddr *)&a, sizeof a) == 0;
        close(fd);
        if (ok)
            return port;
    }
    return 0;
}

std::string tsv_make_dir(const std::string &root, const std::string &name, const std::string &server_bin,
                         const std::string &dist_dir)
{
    fs::path dir = fs::path(root) / name;
    std::error_code ec;
    // The error code makes a missing old folder harmless; the calls after it have no error code
    // and throw std::filesystem::filesystem_error on failure.
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "vxl");
    fs::copy_file(server_bin, dir / "server", fs::copy_options::overwrite_existing);
    // Owner read, write and execute are added, so the copy can be executed even when the source
    // file lacked them.
    fs::permissions(dir / "server", fs::perms::owner_all, fs::perm_options::add);
    fs::path lang = fs::path(dist_dir) / "languages";
    // Copied only when the dist folder has one; the target folder was just removed, so the
    // recursive copy meets no old files.
    if (fs::exists(lang))
        fs::copy(lang, dir / "languages", fs::copy_options::recursive);
    return dir.string();
}

void tsv_write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string tsv_read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool tsv_file_exists(const std::string &path) { return fs::exists(path); }

void tsv_write_config(const std::string &dir, const std::vector<std::string> &lines)
{
    // For example {"port=1"} gives "[server]\nport=1\n"; the file is overwritten each time.
    std::string text = "[server]\n";
    for (const auto &l : lines)
        text += l + "\n";
    tsv_write_file(dir + "/server_config.ini", text);
}

bool tsv_start(TestServer *s, const std::vector<std::string> &args)
{
    // Close-on-exec: no other program the test starts holds the server's
    // input open (its end would never come) or its output.
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return false;
    }
    // Everything the child needs is made here: it may not allocate.
    const std::string prog = s->dir + "/server";
    const std::string where = s->work_dir.empty() ? s->dir : s->work_dir;
    std::vector<char *> argv;
    argv.push_back((char *)prog.c_str());
    for (const auto &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    const bool no_input = s->no_input;
    const bool ignore_hangup = s->ignore_hangup;
    const int run_as = s->run_as;
    const pid_t parent = getpid();
    // The lambda captures by reference; this is sound because tpr_fork returns only after the
    // fork, and the child has its own copy of memory.
    pid_t pid = tpr_fork([&] {
        // dup2 gives descriptors 0, 1 and 2 without close-on-exec, so only these pipe ends reach
        // the server.
        dup2(in_pipe[0], 0);
        if (no_input)
            close(0);
        dup2(out_pipe[1], 1);
        // Standard output and error share one pipe, so `output` holds both in the order the server
        // wrote them.
        dup2(out_pipe[1], 2);
        // Nothing of the test process (its ENet sockets) leaks into the server.
        for (int fd = 3; fd < 1024; fd++)
            close(fd);
        if (chdir(where.c_str()) != 0)
            _exit(127);
        if (ignore_hangup)
            signal(SIGHUP, SIG_IGN);
        if (run_as >= 0) {
            // The groups and group id are changed before the user id, since after setuid drops
            // root the process can no longer change them.
            if (setgroups(0, nullptr) != 0 || setgid((gid_t)run_as) != 0 || setuid((uid_t)run_as) != 0)
                _exit(126);
            // A change of user clears the death signal.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Catches a test process that ended before the death signal was set again.
            if (getppid() != parent)
                _exit(125);
        }
        execv(prog.c_str(), argv.data());
        _exit(127);
    });
    if (pid < 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
            close(fd);
        return false;
    }
    // The parent closes the child's ends, so reading out_fd gives end-of-file once the server and
    // its children have closed theirs.
    close(in_pipe[0]);
    close(out_pipe[1]);
    s->pid = pid;
    s->in_fd = in_pipe[1];
    s->out_fd = out_pipe[0];
    // Non-blocking, so the read loop in tsv_read_output stops when the pipe is drained instead of
    // blocking.
    fcntl(s->out_fd, F_SETFL, O_NONBLOCK);
    return true;
}

void tsv_read_output(TestServer *s, int ms)
{
    if (s->out_fd < 0)
        return;
    struct pollfd p = {s->out_fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return;
    char buf[4096];
    for (;;) {
        ssize_t n = read(s->out_fd, buf, sizeof buf);
        // 0 is end-of-file: the descriptor is closed and set to -1, which ends the waits below; a
        // negative result (nothing more waiting) keeps it open.
        if (n <= 0) {
            if (n == 0) {
                close(s->out_fd);
                s->out_fd = -1;
            }
            return;
        }
        s->output.append(buf, (size_t)n);
    }
}

bool tsv_wait_output(TestServer *s, const std::string &text, int timeout_ms, size_t from)
{
    int64_t end = tsv_now_ms() + timeout_ms;
    for (;;) {
        // `from` limits the search to new output: pass output.size() taken before typing a command
        // to match only what follows it.
        if (s->output.size() > from && s->output.find(text, from) != std::string::npos)
            return true;
        // After end-of-file no more output can come, so the wait ends early with a last check.
        if (tsv_now_ms() >= end || s->out_fd < 0)
            return s->output.find(text, from) != std::string::npos;
        tsv_read_output(s, 20);
    }
}

void tsv_type(TestServer *s, const std::string &text)
{
    if (s->in_fd >= 0 && write(s->in_fd, text.data(), text.size()) < 0) {
    }
}

void tsv_close_input(TestServer *s)
{
    if (s->in_fd >= 0)
        close(s->in_fd);
    s->in_fd = -1;
}

int tsv_wait_exit(TestServer *s, int timeout_ms)
{
    if (s->pid < 0)
        return s->exit_code;
    int64_t end = tsv_now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(s->pid, &status, WNOHANG);
        if (r == s->pid) {
            s->pid = -1;
            // Exit status 255 becomes -1 through int8_t; death by signal gives -128 minus the
            // signal, e.g. SIGKILL (9) gives -137.
            s->exit_code = WIFEXITED(status) ? (int)(int8_t)WEXITSTATUS(status) : -128 - WTERMSIG(status);
            tsv_read_output(s, 0);
            return s->exit_code;
        }
        if (tsv_now_ms() >= end)
            return -1000;
        tsv_read_output(s, 10);
    }
}

void tsv_stop(TestServer *s)
{
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        if (tsv_wait_exit(s, 5000) == -1000) {
            kill(s->pid, SIGKILL);
            tsv_wait_exit(s, 5000);
        }
    }
    tsv_close_input(s);
    if (s->out_fd >= 0)
        close(s->out_fd);
    s->out_fd = -1;
}

bool fm_start(FakeMaster *m, uint16_t port)
{
    tcl_enet_init();
    ENetAddress a;
    // The host listens on loopback only, for up to 4 peers on one channel, with no bandwidth
    // limits.
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    m->host = enet_host_create(&a, 4, 1, 0, 0);
    if (!m->host)
        return false;
    enet_host_compress_with_range_coder(m->host);
    m->port = port;
    return true;
}

void fm_service(FakeMaster *m, int ms)
{
    if (!m->host)
        return;
    int64_t end = tsv_now_ms() + ms;
    // The loop makes at least one pass even when ms is 0; each service call waits at most 1 ms and
    // the inner loop drains every queued event.
    do {
        ENetEvent ev;
        while (enet_host_service(m->host, &ev, 1) > 0) {
            switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                m->connects++;
                // Only the latest connection's data and peer are kept.
                m->connect_data = ev.data;
                m->peer = ev.peer;
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                m->disconnects++;
                if (ev.peer == m->peer)
                    m->peer = nullptr;
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                // The payload is copied before the packet is destroyed.
                m->packets.push_back({std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength),
                                      tsv_now_ms()});
                enet_packet_destroy(ev.packet);
                break;
            default: break;
            }
        }
    } while (tsv_now_ms() < end);
}

void fm_drop(FakeMaster *m)
{
    if (m->peer) {
        // The peer is reset without waiting for an acknowledgement; ENet then reports no
        // disconnect event here, so `disconnects` does not rise.
        enet_peer_disconnect_now(m->peer, 0);
        m->peer = nullptr;
    }
}

void fm_stop(FakeMaster *m)
{
    if (m->host)
        enet_host_destroy(m->host);
    // The peer belonged to the destroyed host, so it is cleared too.
    m->host = nullptr;
    m->peer = nullptr;
}
