// Settings files as operators write them, against the real server program:
// each run in a folder of its own and, where the test may make one, in a
// network namespace of its own (nothing but its own loopback), so that a
// default port or a registration attempt reaches nothing outside. A fake
// master (a UDP socket that counts datagrams) and a fake public-address
// service (a TCP listener that counts connections) on 127.0.0.1 show whether
// the server tried either. Also: a second start in a running server's folder
// and the interactive set-up without answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "common/cfg.h"
#include "common/lang_ids.h"
#include "server/e2e_common.h"
#include "support/test_process.h"

namespace {

namespace fs = std::filesystem;

// Moves this test process (and the programs it starts from now on) into a
// network namespace of its own and brings its loopback up. "" on success,
// else why not.
std::string own_network_namespace()
{
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + strerror(errno);
    struct ifreq ifr = {};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    std::string why;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
        why = std::string("SIOCGIFFLAGS lo: ") + strerror(errno);
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (why.empty() && ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)
        why = std::string("SIOCSIFFLAGS lo: ") + strerror(errno);
    close(fd);
    return why;
}

// A socket on 127.0.0.1 at a port the system picks; -1 on failure.
int loopback_socket(int type, uint16_t *port)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, (struct sockaddr *)&a, sizeof a) != 0 || getsockname(fd, (struct sockaddr *)&a, &len) != 0 ||
        (type == SOCK_STREAM && listen(fd, 8) != 0)) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Datagrams waiting at a UDP socket, taken; connections waiting at a
// listener, accepted and closed (so the server's query ends at once).
int take_datagrams(int fd)
{
    int n = 0;
    char buf[2048];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        n++;
    return n;
}
int take_connections(int fd)
{
    int n = 0;
    for (int c; (c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; n++)
        close(c);
    return n;
}

// Whether a UDP socket of the process's network namespace is bound to the
// port, as the kernel lists them (/proc/PID/net/udp, ports in hex).
bool udp_port_bound(int pid, uint16_t port)
{
    std::istringstream in(tsv_read_file("/proc/" + std::to_string(pid) + "/net/udp"));
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local;
        f >> slot >> local;
        size_t colon = local.find(':');
        if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// Every file below dir: its bytes, inode and modification time, so that a
// file written (even with the same bytes, or renamed into place) differs.
std::map<std::string, std::string> folder_snapshot(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0)
            continue;
        std::string key = fs::relative(e.path(), dir).string();
        std::string id = std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec);
        files[key] = S_ISREG(st.st_mode) ? id + ":" + tsv_read_file(e.path().string()) : id;
    }
    return files;
}

// Whether each line is a whole line of the output, in this order.
bool has_lines_in_order(const std::string &out, const std::vector<std::string> &lines, std::string *missing)
{
    size_t at = 0;
    for (const std::string &l : lines) {
        size_t p = at;
        for (;;) {
            p = out.find(l + "\n", p);
            if (p == std::string::npos || p == 0 || out[p - 1] == '\n')
                break;
            p++;
        }
        if (p == std::string::npos) {
            *missing = l;
            return false;
        }
        at = p + l.size() + 1;
    }
    return true;
}

int count_lines_starting(const std::string &out, const std::string &prefix)
{
    int n = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The refusal of a client when the server is full, or -1.
int refusal_reason(TestClient *c, uint16_t port)
{
    tcl_connect(c, port, 2, E2E_WAIT_MS);
    tcl_wait(c, [c] { return c->disconnected; }, E2E_WAIT_MS);
    int r = c->disconnected ? (int)c->disconnect_data : -1;
    tcl_abort(c);
    return r;
}

// Each test in a network namespace of its own where the system allows it
// (root, or the right capability); elsewhere in the shared one, and the
// cases that would reach the default port or master server are skipped.
class OwnNetE2E : public ServerE2E {
protected:
    bool own_net = false;
    std::string saved_host, saved_port;
    bool had_host = false, had_port = false;

    void SetUp() override
    {
        const std::string why = own_network_namespace();
        own_net = why.empty();
        if (!own_net)
            printf("No network namespace of its own (%s): running in the shared one.\n", why.c_str());
        if (const char *h = getenv("BKM_IP_SERVICE_HOST"))
            had_host = true, saved_host = h;
        if (const char *p = getenv("BKM_IP_SERVICE_PORT"))
            had_port = true, saved_port = p;
    }
    void TearDown() override
    {
        ServerE2E::TearDown();
        if (had_host)
            setenv("BKM_IP_SERVICE_HOST", saved_host.c_str(), 1);
        else
            unsetenv("BKM_IP_SERVICE_HOST");
        if (had_port)
            setenv("BKM_IP_SERVICE_PORT", saved_port.c_str(), 1);
        else
            unsetenv("BKM_IP_SERVICE_PORT");
    }
    // A fresh folder of this name with vxl/flat.vxl.
    void make_named_folder(const std::string &name)
    {
        srv.dir = tsv_make_dir(BKM_E2E_ROOT, name, BKM_SERVER_BIN, BKM_DIST_DIR);
        tsv_write_file(srv.dir + "/vxl/flat.vxl", tsv_read_file(BKM_E2E_ROOT "/flat.vxl"));
        port = tsv_free_port();
    }
};

struct Ports {
    uint16_t game, master;
};

struct SettingsRow {
    const char *name;
    std::string body;      // "{P}": the test's port, "{M}": the fake master's
    const char *arg;       // the settings path given; null: server_config.ini
    bool needs_own_net;    // reaches the default port or master server
    int exit_code;         // -1: refused at start (status 255); 0: runs until quit
    std::vector<std::string> (*lines)(const Ports &); // whole lines, in this order
    int warnings = 0;          // lines that begin with "Warning: "
    bool default_port = false; // bound to 32887, not {P}
    int slots = 0, mode = 0;   // what runs (mode 0 ctf, 1 tc)
    bool registers = false;    // datagrams reach the fake master
    bool queries = false;      // a connection reaches the fake address service
};

void PrintTo(const SettingsRow &r, std::ostream *os) { *os << r.name; }

const char *const CFG = "server_config.ini";
// Lines 1..7; a case's own line is line 8.
const std::string BASE = "[server]\nport = {P}\nregister = 0\nqueryaddress = 0\nmasterhost = 127.0.0.1\n"
                         "masterport = {M}\nmap = flat\n";

std::string refused(const char *file, const std::string &problem)
{
    return e2e_text(LANG_SETTINGS_REFUSED, file, problem.c_str());
}

const SettingsRow ROWS[] = {
    {"StrayLine", BASE + "this line has no equals sign\n", nullptr, false, -1,
     [](const Ports &) { return std::vector<std::string>{refused(CFG, e2e_text(LANG_CFG_SYNTAX, 8))}; }},
    {"LongLine", BASE + "; " + std::string(1100, 'x') + "\n", nullptr, false, -1,
     [](const Ports &) {
         return std::vector<std::string>{refused(CFG, e2e_text(LANG_CFG_LONG, 8, CFG_LINE_MAX))};
     }},
    {"NulByte", BASE + std::string("name = a\0b\n", 11), nullptr, false, -1,
     [](const Ports &) { return std::vector<std::string>{refused(CFG, e2e_text(LANG_CFG_NUL, 8))}; }},
    {"UnclosedSection", BASE + "[server\n", nullptr, false, -1,
     [](const Ports &) { return std::vector<std::string>{refused(CFG, e2e_text(LANG_CFG_SECTION, 8))}; }},
    {"RandomBytes", BASE + "\x01\x9c\xff\x7f\x07\n", nullptr, false, -1,
     [](const Ports &) { return std::vector<std::string>{refused(CFG, e2e_text(LANG_CFG_CONTROL, 8, "0x01"))}; }},
    {"Folder", "", "folder.ini", false, -1,
     [](const Ports &) { return std::vector<std::string>{refused("folder.ini", e2e_text(LANG_CFG_NOT_REGULAR))}; }},
    {"ByteOrderMark", "\xEF\xBB\xBF" + BASE, nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_GAME_CTF, "flat", 32), e2e_text(LANG_REGISTER_OFF),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     0, false, 32, 0, false, false},
    {"UnknownKey", "[server]\nprot = 41122\nregister = 0\nqueryaddress = 0\nmap = flat\n", nullptr, true, 0,
     [](const Ports &) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_UNKNOWN_KEY, CFG, 2, "prot"),
                                         e2e_text(LANG_GAME_CTF, "flat", 32), e2e_text(LANG_REGISTER_OFF),
                                         e2e_text(LANG_SERVER_STARTED, 32887)};
     },
     1, true, 32, 0, false, false},
    // The misspelt header takes register = 0 and queryaddress = 0 with it:
    // the defaults register (with the default master, out of reach) and query.
    {"UnknownSection", "[sever]\nport = 41123\nregister = 0\nqueryaddress = 0\nmap = flat\n", nullptr, true, 0,
     [](const Ports &) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_UNKNOWN_SECTION, CFG, 1, "sever"),
                                         e2e_text(LANG_GENERATING_MAP),
                                         e2e_text(LANG_GAME_CTF, "gen", 32),
                                         e2e_text(LANG_REGISTER_ON, "master.brickmire.net", 32885),
                                         e2e_text(LANG_MASTER_CONNECTING),
                                         e2e_text(LANG_SERVER_STARTED, 32887)};
     },
     1, true, 32, 0, false, true},
    {"GameModeCTF", BASE + "gamemode = CTF\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_MODE, CFG, 8, "CTF"),
                                         e2e_text(LANG_GAME_TC, "flat", 32),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 32, 1, false, false},
    {"PlayersNotANumber", BASE + "players = abc\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_NOT_NUMBER, CFG, 8, "players", "abc", 32),
                                         e2e_text(LANG_GAME_CTF, "flat", 32),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 32, 0, false, false},
    {"PlayersAbove32", BASE + "players = 40\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_OUT_OF_RANGE, CFG, 8, "players", "40", 1, 32, 32),
                                         e2e_text(LANG_GAME_CTF, "flat", 32),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 32, 0, false, false},
    {"PlayersZero", BASE + "players = 0\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_OUT_OF_RANGE, CFG, 8, "players", "0", 1, 32, 1),
                                         e2e_text(LANG_GAME_CTF, "flat", 1),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 1, 0, false, false},
    {"LoggingYes", BASE + "logging = yes\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_NOT_SWITCH, CFG, 8, "logging", "yes"),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 32, 0, false, false},
    {"InteractiveNotANumber", BASE + "interactive = 1e9\n", nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_NOT_SWITCH, CFG, 8, "interactive", "1e9"),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     1, false, 32, 0, false, false},
    // The fake master sees a server that is to register: the check of the
    // others means something.
    {"RegisterOn", "[server]\nport = {P}\nregister = 1\nqueryaddress = 0\nmasterhost = 127.0.0.1\nmasterport = {M}\n"
                   "map = flat\n",
     nullptr, false, 0,
     [](const Ports &p) {
         return std::vector<std::string>{e2e_text(LANG_GAME_CTF, "flat", 32),
                                         e2e_text(LANG_REGISTER_ON, "127.0.0.1", (int)p.master),
                                         e2e_text(LANG_MASTER_CONNECTING),
                                         e2e_text(LANG_SERVER_STARTED, (int)p.game)};
     },
     0, false, 32, 0, true, false},
    {"MissingFile", "", "missing.ini", true, 0,
     [](const Ports &) {
         return std::vector<std::string>{e2e_text(LANG_SETTINGS_MISSING, "missing.ini"),
                                         e2e_text(LANG_GENERATING_MAP), e2e_text(LANG_GAME_CTF, "gen", 32),
                                         e2e_text(LANG_REGISTER_ON, "master.brickmire.net", 32885),
                                         e2e_text(LANG_SERVER_STARTED, 32887)};
     },
     0, true, 32, 0, false, true},
};

std::string with_ports(std::string text, const Ports &p)
{
    for (auto [mark, value] : {std::pair<std::string, int>{"{P}", p.game}, {"{M}", p.master}})
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), std::to_string(value));
    return text;
}

class SettingsE2E : public OwnNetE2E, public ::testing::WithParamInterface<SettingsRow> {};

// What the operator sees for each file: the exit status, the lines, the port
// bound, what runs, and no registration or address query the file did not
// ask for. A start that is refused changes no file.
TEST_P(SettingsE2E, AFileIsUsedWholeOrRefusedWithItsLine)
{
    const SettingsRow &row = GetParam();
    if (row.needs_own_net && !own_net)
        GTEST_SKIP() << "needs a network namespace of its own: it reaches the default port or master server";
    make_named_folder(std::string("Settings.") + row.name);
    uint16_t master_port = 0, service_port = 0;
    const int master = loopback_socket(SOCK_DGRAM, &master_port);
    const int service = loopback_socket(SOCK_STREAM, &service_port);
    ASSERT_GE(master, 0);
    ASSERT_GE(service, 0);
    setenv("BKM_IP_SERVICE_HOST", "127.0.0.1", 1);
    setenv("BKM_IP_SERVICE_PORT", std::to_string(service_port).c_str(), 1);
    const Ports ports = {port, master_port};
    if (!row.body.empty())
        tsv_write_file(srv.dir + "/" + CFG, with_ports(row.body, ports));
    std::vector<std::string> args;
    if (row.arg)
        args.push_back(row.arg);
    if (row.arg && std::string(row.arg) == "folder.ini")
        fs::create_directories(srv.dir + "/folder.ini");
    const std::vector<std::string> lines = row.lines(ports);
    const auto before = folder_snapshot(srv.dir);

    ASSERT_TRUE(tsv_start(&srv, args));
    if (row.exit_code != 0) {
        EXPECT_EQ(tsv_wait_exit(&srv, E2E_START_MS), row.exit_code) << srv.output;
        // One line, and nothing done: no port, no map, no master, no query.
        EXPECT_EQ(srv.output, lines[0] + "\n");
        EXPECT_TRUE(folder_snapshot(srv.dir) == before) << "a refused start changed a file";
        EXPECT_EQ(take_datagrams(master), 0);
        EXPECT_EQ(take_connections(service), 0);
        close(master);
        close(service);
        return;
    }

    const uint16_t bound = row.default_port ? 32887 : port; // the manual's default
    ASSERT_TRUE(tsv_wait_output(&srv, e2e_text(LANG_SERVER_STARTED, (int)bound), E2E_START_MS)) << srv.output;
    EXPECT_TRUE(udp_port_bound(srv.pid, bound)) << tsv_read_file("/proc/" + std::to_string(srv.pid) + "/net/udp");
    int queries = 0;
    if (row.queries) {
        // The query holds the start until it is answered: closing it ends it.
        EXPECT_TRUE(tpr_wait_until([&] { return (queries += take_connections(service)) > 0; }, E2E_WAIT_MS));
        ASSERT_TRUE(tsv_wait_output(&srv, e2e_text(LANG_PUBLIC_IP_FAILED), E2E_WAIT_MS)) << srv.output;
    }
    TestClient a, b;
    ASSERT_TRUE(tcl_connect(&a, bound, 2, E2E_WAIT_MS) && tcl_download(&a, E2E_WAIT_MS)) << srv.output;
    const auto states = tcl_messages(&a, 15);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()[11], row.mode);
    if (row.slots == 1) {
        EXPECT_EQ(refusal_reason(&b, bound), 4); // full
    } else {
        EXPECT_TRUE(tcl_connect(&b, bound, 2, E2E_WAIT_MS) && tcl_download(&b, E2E_WAIT_MS));
        tcl_close(&b);
    }
    tcl_close(&a);
    // A registration goes out at the loop's first pass, long before two
    // downloads end.
    if (row.registers)
        EXPECT_TRUE(tpr_wait_until([&] { return take_datagrams(master) > 0; }, E2E_WAIT_MS));
    else
        EXPECT_EQ(take_datagrams(master), 0);
    EXPECT_EQ(queries + take_connections(service), row.queries ? 1 : 0);
    close(master);
    close(service);

    std::string missing;
    EXPECT_TRUE(has_lines_in_order(srv.output, lines, &missing)) << "missing: " << missing << "\n" << srv.output;
    EXPECT_EQ(count_lines_starting(srv.output, "Warning: "), row.warnings) << srv.output;
    EXPECT_EQ(srv.output.find(e2e_text(LANG_ASK_MAP)), std::string::npos) << srv.output;
    EXPECT_EQ(quit(), 0);
    EXPECT_FALSE(fs::exists(srv.dir + "/logs")); // no log was asked for
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsE2E, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<SettingsRow> &info) { return info.param.name; });

// A second start in the folder of a running server that plays its generated
// map fails at the port and leaves every file as it was: the running
// server's vxl/gen.vxl above all, which "map gen" and "map reset" load.
TEST_F(OwnNetE2E, ASecondStartInARunningServersFolderChangesNoFile)
{
    make_named_folder("Settings.SecondStart");
    write_config({}, false); // no map: generated, saved as vxl/gen.vxl
    ASSERT_TRUE(start()) << srv.output;
    const std::string gen = tsv_read_file(srv.dir + "/vxl/gen.vxl");
    ASSERT_FALSE(gen.empty());
    const auto before = folder_snapshot(srv.dir);

    second_start_refused();
    EXPECT_TRUE(tsv_read_file(srv.dir + "/vxl/gen.vxl") == gen) << "vxl/gen.vxl was written over";
    EXPECT_TRUE(folder_snapshot(srv.dir) == before) << "the failed start changed a file";

    // The running server still plays what vxl/gen.vxl holds.
    TestClient a;
    ASSERT_TRUE(connect_and_download(&a));
    EXPECT_TRUE(e2e_same_world(a.map_image, gen));
    tcl_close(&a);
    EXPECT_EQ(quit(), 0);
}

// interactive = 1 with nothing on standard input (a service): the start
// fails with status 254 and says why; nothing is written.
TEST_F(OwnNetE2E, InteractiveSetUpWithoutInputSaysSoAndChangesNoFile)
{
    make_named_folder("Settings.InteractiveNoInput");
    write_config({"interactive = 1"}, false);
    const auto before = folder_snapshot(srv.dir);
    srv.no_input = true;
    ASSERT_TRUE(tsv_start(&srv));
    EXPECT_EQ(tsv_wait_exit(&srv, E2E_START_MS), -2) << srv.output;
    EXPECT_NE(srv.output.find(e2e_text(LANG_SETUP_INPUT_ENDED) + "\n"), std::string::npos) << srv.output;
    EXPECT_EQ(srv.output.find(e2e_text(LANG_SERVER_STARTED, (int)port)), std::string::npos) << srv.output;
    EXPECT_TRUE(folder_snapshot(srv.dir) == before);
}

// A player count that a 32-bit read would wrap (4294967297 as 1) or that is
// not 1..32 is refused and asked again; what is taken is what runs.
TEST_F(OwnNetE2E, InteractivePlayerCountsThatDoNotFitAreAskedAgain)
{
    make_named_folder("Settings.InteractiveSlots");
    write_config({"interactive = 1"}, false);
    ASSERT_TRUE(tsv_start(&srv));
    tsv_type(&srv, "flat\nctf\n4294967297\n-1\n2 players\n2\nSome Server\nn\n");
    ASSERT_TRUE(tsv_wait_output(&srv, e2e_text(LANG_SERVER_STARTED, (int)port), E2E_START_MS)) << srv.output;
    EXPECT_EQ(count_lines_starting(srv.output, e2e_text(LANG_ASK_PLAYERS)), 4) << srv.output;
    EXPECT_NE(srv.output.find(e2e_text(LANG_GAME_CTF, "flat", 2)), std::string::npos) << srv.output;
    TestClient a, b, c;
    ASSERT_TRUE(connect_and_download(&a));
    ASSERT_TRUE(connect_and_download(&b));
    EXPECT_EQ(refusal_reason(&c, port), 4); // two slots
    tcl_close(&a);
    tcl_close(&b);
    EXPECT_EQ(quit(), 0);
}

} // namespace
