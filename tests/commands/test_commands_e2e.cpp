// Console and chat commands against the real server over 127.0.0.1. Clients
// connect from their own loopback addresses so that kicks, bans and the
// admin list each concern one of them.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "common/byteio.h"
#include "common/lang_ids.h"
#include "server/e2e_common.h"

namespace {

// The system chat lines (player 255, type 2) a client received.
std::vector<std::string> system_lines(const TestClient *c)
{
    std::vector<std::string> out;
    for (const auto &m : tcl_messages(c, 17))
        if (m.size() >= 4 && m[1] == 255 && m[2] == 2)
            out.push_back(tcl_name_at(m, 3));
    return out;
}

bool has_line(const TestClient *c, const std::string &text)
{
    for (const auto &l : system_lines(c))
        if (l == text)
            return true;
    return false;
}

class CommandsE2E : public ServerE2E {
protected:
    // Connects from local_ip, downloads and joins team 0 with the name.
    bool join_from(TestClient *c, const char *local_ip, const char *name)
    {
        return tcl_connect_from(c, local_ip, port) && tcl_download(c, E2E_WAIT_MS) && tcl_join(c, 0, 0, name);
    }
    // The reason of a refused connection from local_ip, -1 when accepted.
    int refusal_from(TestClient *c, const char *local_ip)
    {
        tcl_connect_from(c, local_ip, port);
        tcl_wait(c, [c] { return c->disconnected || c->map_begun; }, E2E_WAIT_MS);
        int r = c->disconnected ? (int)c->disconnect_data : -1;
        tcl_abort(c);
        return r;
    }
    // Types a console line and waits until the output shows `expect`.
    bool type_and_wait(const std::string &line, const std::string &expect)
    {
        size_t mark = srv.output.size();
        tsv_type(&srv, line + "\n");
        return tsv_wait_output(&srv, expect, E2E_WAIT_MS, mark);
    }
    // Services every client and reads the server's output until pred holds
    // (clients left alone for seconds would be timed out by the server).
    bool wait_all(std::initializer_list<TestClient *> clients, const std::function<bool()> &pred, int ms)
    {
        int64_t end = tsv_now_ms() + ms;
        while (!pred()) {
            if (tsv_now_ms() >= end)
                return pred();
            for (TestClient *c : clients)
                tcl_poll(c);
            tsv_read_output(&srv, 1);
        }
        return true;
    }
    // A chat line (type 0) from the client.
    static void say(TestClient *c, const std::string &text)
    {
        std::vector<uint8_t> m = {17, (uint8_t)(c->own_id < 0 ? 0 : c->own_id), 0};
        for (char ch : text) // (insert of a range trips a false -Warray-bounds in GCC 12)
            m.push_back((uint8_t)ch);
        m.push_back(0);
        tcl_send(c, m);
    }
    bool wait_line(TestClient *c, const std::string &text)
    {
        return tcl_wait(c, [&] { return has_line(c, text); }, E2E_WAIT_MS);
    }
};

TEST_F(CommandsE2E, KickDropsThePlayerAndRefusesHisAddressAsKicked)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b, again, other;
    ASSERT_TRUE(join_from(&a, "127.0.0.21", "Alice"));
    ASSERT_TRUE(join_from(&b, "127.0.0.22", "Bob"));
    ASSERT_TRUE(type_and_wait("kick 0", e2e_text(55, "Alice")));
    EXPECT_TRUE(wait_line(&b, e2e_text(55, "Alice")));
    EXPECT_TRUE(tcl_wait(&b, [&b] { return !tcl_messages(&b, 20).empty(); }, E2E_WAIT_MS));
    tcl_abort(&a);
    EXPECT_EQ(refusal_from(&again, "127.0.0.21"), 2); // REJECT_KICKED
    EXPECT_EQ(refusal_from(&other, "127.0.0.23"), -1);
    tcl_close(&b);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, BanWritesTheExactLineAndHoldsAfterARestart)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b;
    // The name tries to add a line of its own to the list.
    ASSERT_TRUE(join_from(&a, "127.0.0.31", "Ann\n127.0.0.32"));
    ASSERT_TRUE(join_from(&b, "127.0.0.33", "Ben"));
    ASSERT_TRUE(type_and_wait("ban 0", e2e_text(52, "Ann127.0.0.32")));
    EXPECT_TRUE(wait_line(&b, e2e_text(52, "Ann127.0.0.32")));
    EXPECT_EQ(tsv_read_file(srv.dir + "/banlist.txt"), "\n127.0.0.31\t# Ann127.0.0.32");
    tcl_abort(&a);
    tcl_close(&b);
    ASSERT_EQ(quit(), 0);

    srv.output.clear();
    ASSERT_TRUE(start()) << srv.output;
    TestClient banned, fine, fine2;
    EXPECT_EQ(refusal_from(&banned, "127.0.0.31"), 1); // REJECT_BANNED
    EXPECT_EQ(refusal_from(&fine, "127.0.0.32"), -1);
    EXPECT_EQ(refusal_from(&fine2, "127.0.0.33"), -1);
    EXPECT_EQ(quit(), 0);
}

// "kick 09" means player 9: with players 0 and 9 joined (1 to 8 still
// loading), only 9 goes; an id nobody has is said; "ban 08" bans player 8.
TEST_F(CommandsE2E, IdsAreDecimalSoKick09KicksPlayerNine)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient c[10];
    auto all = {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]};
    // One after another, so that each takes the next id; those already in
    // are kept serviced, or a slow machine would let the server time them out.
    for (int i = 0; i < 10; i++) {
        const std::string ip = "127.0.0." + std::to_string(140 + i);
        ASSERT_TRUE(tcl_connect_begin(&c[i], ip.c_str(), port)) << i;
        ASSERT_TRUE(wait_all(all, [&] { return (c[i].map_done && c[i].have_state) || c[i].disconnected; },
                             E2E_WAIT_MS));
        ASSERT_TRUE(c[i].map_done && c[i].have_state) << i;
        ASSERT_EQ(c[i].own_id, i);
    }
    ASSERT_TRUE(tcl_join(&c[0], 0, 0, "Zero"));
    ASSERT_TRUE(tcl_join(&c[9], 1, 0, "Nine"));
    ASSERT_TRUE(type_and_wait("kick 09", e2e_text(LANG_PLAYER_KICKED, "Nine"))) << srv.output;
    auto left = [&](int id) {
        for (const auto &m : tcl_messages(&c[0], 20))
            if (m.size() >= 2 && m[1] == id)
                return true;
        return false;
    };
    ASSERT_TRUE(wait_all(all, [&] { return left(9) && has_line(&c[0], e2e_text(LANG_PLAYER_KICKED, "Nine")); },
                         E2E_WAIT_MS))
        << srv.output;
    EXPECT_TRUE(type_and_wait("kick 31", e2e_text(LANG_NO_SUCH_PLAYER, "31")));
    EXPECT_TRUE(type_and_wait("kick 09", e2e_text(LANG_NO_SUCH_PLAYER, "09")));
    ASSERT_TRUE(type_and_wait("ban 08", e2e_text(LANG_ID_BANNED, 8)));
    EXPECT_EQ(tsv_read_file(srv.dir + "/banlist.txt"), "\n127.0.0.148\t# ");
    wait_all(all, [] { return false; }, 300);
    EXPECT_FALSE(has_line(&c[0], e2e_text(LANG_PLAYER_KICKED, "Zero")));
    EXPECT_FALSE(left(0));
    EXPECT_FALSE(c[0].disconnected);
    EXPECT_EQ(srv.output.find(e2e_text(LANG_PLAYER_KICKED, "Zero")), std::string::npos);
    EXPECT_EQ(srv.output.find(e2e_text(LANG_ID_BANNED, 0)), std::string::npos);
    TestClient again;
    EXPECT_EQ(refusal_from(&again, "127.0.0.148"), 1); // REJECT_BANNED
    for (TestClient *t : all)
        tcl_abort(t);
    EXPECT_EQ(quit(), 0);
}

// Runs the server as an unprivileged user in a folder that user cannot
// write; false (with the reason) when this machine cannot arrange that.
static bool unwritable_folder(TestServer *srv, std::string *why)
{
    if (geteuid() != 0) {
        // Already unprivileged: the folder's own mode keeps us out.
        chmod(srv->dir.c_str(), 0555);
        if (access(srv->dir.c_str(), W_OK) == 0) {
            *why = "the folder stays writable after chmod 0555";
            return false;
        }
        return true;
    }
    const uid_t nobody = 65534; // "nobody" on common systems; any unprivileged id will do
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        _exit(access((srv->dir + "/server").c_str(), X_OK) == 0 && access(srv->dir.c_str(), W_OK) != 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        *why = code == 2 ? "cannot give up root here (setuid to 65534 refused)"
                         : "user 65534 cannot run the server from the test folder";
        return false;
    }
    srv->run_as = (int)nobody;
    return true;
}

// A ban or an admin whose line cannot be written (the server's folder is not
// its user's to write) is said on the console and in the log with the path
// and the reason, and holds until the server stops: the banned player is
// refused on reconnect, the admin is an admin again when he comes back.
TEST_F(CommandsE2E, ABanOrAdminThatCannotBeWrittenIsSaidAndHoldsForTheRun)
{
    make_folder();
    const std::string logs = srv.dir + "/logs";
    std::filesystem::create_directories(logs);
    write_config({"logging = 1", "logfolder = " + logs, "logfilename = main.log"});
    std::string why;
    if (!unwritable_folder(&srv, &why)) {
        chmod(srv.dir.c_str(), 0755);
        GTEST_SKIP() << "no unprivileged user for the server: " << why;
    }
    if (srv.run_as >= 0) {
        ASSERT_EQ(chown(logs.c_str(), (uid_t)srv.run_as, (gid_t)srv.run_as), 0);
    }
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b;
    ASSERT_TRUE(join_from(&a, "127.0.0.161", "Ann"));
    ASSERT_TRUE(join_from(&b, "127.0.0.162", "Ben"));

    const std::string bans = srv.dir + "/banlist.txt", admins = srv.dir + "/adminlist.txt";
    const std::string banned = e2e_text(LANG_PLAYER_BANNED, "Ann");
    const std::string not_written = e2e_text(LANG_BAN_NOT_WRITTEN, "127.0.0.161", bans.c_str(), strerror(EACCES));
    size_t from = srv.output.size();
    ASSERT_TRUE(type_and_wait("ban 0", not_written)) << srv.output.substr(from);
    EXPECT_LT(srv.output.find(banned, from), srv.output.find(not_written, from));
    EXPECT_TRUE(wait_line(&b, banned));
    EXPECT_FALSE(tsv_file_exists(bans));
    tcl_abort(&a);
    TestClient again, other;
    EXPECT_EQ(refusal_from(&again, "127.0.0.161"), 1); // REJECT_BANNED, not let in at once
    EXPECT_EQ(refusal_from(&other, "127.0.0.163"), -1);

    const std::string admin_lost = e2e_text(LANG_ADMIN_NOT_WRITTEN, "127.0.0.162", admins.c_str(), strerror(EACCES));
    ASSERT_TRUE(type_and_wait("admin 1", admin_lost));
    EXPECT_TRUE(wait_line(&b, e2e_text(LANG_YOU_ARE_ADMIN)));
    tcl_close(&b);
    TestClient back;
    ASSERT_TRUE(join_from(&back, "127.0.0.162", "Ben"));
    EXPECT_TRUE(wait_line(&back, e2e_text(LANG_YOU_ARE_ADMIN)));
    tcl_close(&back);
    EXPECT_EQ(quit(), 0);
    const std::string log = tsv_read_file(logs + "/main.log");
    for (const std::string &line : {banned, not_written, admin_lost})
        EXPECT_NE(log.find("[INFO] " + line + "\n"), std::string::npos) << line << "\n" << log;
    chmod(srv.dir.c_str(), 0755);
}

// A line with a NUL byte does not void the next line's ban, and the NUL is
// said with the line it is on.
TEST_F(CommandsE2E, ABanListLineWithANulByteLeavesTheNextLinesBan)
{
    make_folder();
    using namespace std::string_literals;
    tsv_write_file(srv.dir + "/banlist.txt", "x\0y\n127.0.0.63\n"s);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    EXPECT_NE(srv.output.find(e2e_text(LANG_ACCESS_NUL, (srv.dir + "/banlist.txt").c_str(), 1)), std::string::npos)
        << srv.output;
    TestClient banned, fine;
    EXPECT_EQ(refusal_from(&banned, "127.0.0.63"), 1);
    EXPECT_EQ(refusal_from(&fine, "127.0.0.64"), -1);
    EXPECT_EQ(quit(), 0);
}

// A ban list that is a FIFO is not read (nor waited on): it is said at
// start, and a join gets its map at once.
TEST_F(CommandsE2E, ABanListThatIsAPipeIsSaidAndJoinsGetTheirMapAtOnce)
{
    make_folder();
    const std::string bans = srv.dir + "/banlist.txt";
    ASSERT_EQ(mkfifo(bans.c_str(), 0644), 0);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    EXPECT_NE(srv.output.find(e2e_text(LANG_BANLIST_UNREADABLE, bans.c_str(), "not a regular file")),
              std::string::npos)
        << srv.output;
    for (const char *ip : {"127.0.0.171", "127.0.0.172"}) {
        TestClient c;
        const int64_t t0 = tsv_now_ms();
        ASSERT_TRUE(tcl_connect_from(&c, ip, port));
        ASSERT_TRUE(tcl_wait(&c, [&c] { return c.map_begun; }, E2E_WAIT_MS)) << srv.output;
        EXPECT_LT(tsv_now_ms() - t0, 1000) << ip;
        EXPECT_TRUE(tcl_download(&c, E2E_WAIT_MS));
        tcl_close(&c);
    }
    EXPECT_EQ(quit(), 0);
    std::remove(bans.c_str());
}

// The bytes a process has read so far (/proc/PID/io), -1 when unknown.
static long long bytes_read_by(int pid)
{
    const std::string io = tsv_read_file("/proc/" + std::to_string(pid) + "/io");
    size_t p = io.find("rchar: ");
    return p == std::string::npos ? -1 : atoll(io.c_str() + p + 7);
}

// A ban list of three million lines is read once, at start: joins cost a
// lookup, not a read of the list (the server reads far less than the list
// while eight players join). Prints the run's tick statistics.
TEST_F(CommandsE2E, AThreeMillionLineBanListIsNotReadAtEveryJoin)
{
    make_folder();
    const std::string bans = srv.dir + "/banlist.txt";
    {
        std::string text;
        text.reserve(48u << 20);
        char line[64];
        for (int i = 0; i < 3000000; i++) {
            int n = snprintf(line, sizeof line, "\n10.%d.%d.%d\t# p%d", i >> 16, (i >> 8) & 255, i & 255, i);
            text.append(line, (size_t)n);
        }
        text += "\n127.0.0.181\t# the last line";
        tsv_write_file(bans, text);
    }
    const long long list_bytes = (long long)std::filesystem::file_size(bans);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    const int pid = srv.pid;
    const long long before = bytes_read_by(pid);
    TestClient banned;
    EXPECT_EQ(refusal_from(&banned, "127.0.0.181"), 1);
    for (int i = 0; i < 8; i++) {
        TestClient c;
        const std::string ip = "127.0.0." + std::to_string(182 + i);
        ASSERT_TRUE(join_from(&c, ip.c_str(), ("J" + std::to_string(i)).c_str())) << i;
        tcl_close(&c);
    }
    const long long after = bytes_read_by(pid);
    const size_t mark = srv.output.size();
    EXPECT_EQ(quit(), 0);
    std::remove(bans.c_str());
    const size_t at = srv.output.find("Tick statistics:", mark);
    ASSERT_NE(at, std::string::npos) << srv.output.substr(mark);
    printf("list of %lld bytes; read while 9 clients connected: %lld bytes; %s\n", list_bytes, after - before,
           srv.output.substr(at, srv.output.find('\n', at) - at).c_str());
    if (before < 0 || after < 0)
        GTEST_SKIP() << "/proc/" << pid << "/io cannot be read here: the reads are not counted";
    EXPECT_LT(after - before, list_bytes / 4);
}

TEST_F(CommandsE2E, AdminAppendsTheLineGrantsAndIsReadAtTheNextJoin)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a;
    ASSERT_TRUE(join_from(&a, "127.0.0.41", "Ada"));
    ASSERT_TRUE(type_and_wait("admin 0", e2e_text(42, "Ada")));
    EXPECT_TRUE(wait_line(&a, e2e_text(36)));
    EXPECT_EQ(tsv_read_file(srv.dir + "/adminlist.txt"), "\n127.0.0.41\t# Ada");
    ASSERT_TRUE(type_and_wait("admin 7", e2e_text(LANG_NO_SUCH_PLAYER, "7"))); // nobody there
    tcl_close(&a);
    ASSERT_EQ(quit(), 0);

    srv.output.clear();
    ASSERT_TRUE(start()) << srv.output;
    TestClient again, other;
    ASSERT_TRUE(join_from(&again, "127.0.0.41", "Ada"));
    EXPECT_TRUE(wait_line(&again, e2e_text(36)));
    ASSERT_TRUE(join_from(&other, "127.0.0.42", "Eve"));
    tcl_service(&other, 300);
    EXPECT_FALSE(has_line(&other, e2e_text(36)));
    EXPECT_EQ(tsv_read_file(srv.dir + "/adminlist.txt"), "\n127.0.0.41\t# Ada");
    tcl_close(&again);
    tcl_close(&other);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, FogGoesToAllAndToLaterJoinersAndBadLinesAreNamed)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b, c;
    ASSERT_TRUE(join_from(&a, "127.0.0.51", "A"));
    ASSERT_TRUE(tcl_connect_from(&b, "127.0.0.52", port) && tcl_download(&b, E2E_WAIT_MS)); // not joined
    ASSERT_TRUE(type_and_wait("fog 10 20 30", e2e_text(32, 10, 20, 30)));
    for (TestClient *t : {&a, &b}) {
        ASSERT_TRUE(tcl_wait(t, [t] { return !tcl_messages(t, 27).empty(); }, E2E_WAIT_MS));
        auto m = tcl_messages(t, 27)[0];
        ASSERT_EQ(m.size(), 5u);
        EXPECT_EQ(m[2], 30); // blue
        EXPECT_EQ(m[3], 20); // green
        EXPECT_EQ(m[4], 10); // red
    }
    ASSERT_TRUE(tcl_connect_from(&c, "127.0.0.53", port) && tcl_download(&c, E2E_WAIT_MS));
    auto st = tcl_messages(&c, 15);
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st[0][2], 30);
    EXPECT_EQ(st[0][3], 20);
    EXPECT_EQ(st[0][4], 10);

    EXPECT_TRUE(type_and_wait("fog 1 2 300", e2e_text(LANG_FOG_FORM)));
    EXPECT_TRUE(type_and_wait("fog", e2e_text(LANG_FOG_FORM)));
    EXPECT_TRUE(type_and_wait("hello", e2e_text(LANG_UNKNOWN_COMMAND)));
    EXPECT_TRUE(type_and_wait("map nosuchmap", e2e_text(LANG_MAP_REFUSED, "nosuchmap",
                                                        e2e_text(LANG_MAP_MISSING, "vxl/nosuchmap.vxl").c_str())));
    tcl_service(&a, 200);
    EXPECT_EQ(tcl_messages(&a, 27).size(), 1u);
    for (TestClient *t : {&a, &b, &c})
        tcl_close(t);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, MapChangeSendsTheMapAndStateToAllAndResetsTheTeams)
{
    make_folder();
    tsv_write_file(srv.dir + "/vxl/other.vxl", tsv_read_file(srv.dir + "/vxl/flat.vxl"));
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b;
    ASSERT_TRUE(join_from(&a, "127.0.0.61", "A"));
    ASSERT_TRUE(join_from(&b, "127.0.0.62", "B"));
    std::string note = e2e_text(45, "other", 10);
    ASSERT_TRUE(type_and_wait("map other", note));
    EXPECT_TRUE(wait_line(&a, note));
    EXPECT_TRUE(wait_line(&b, note));
    // The change comes within 10 s (and a second's rounding): the map and
    // then the state again, to everybody.
    auto changed = [&] {
        for (TestClient *t : {&a, &b})
            if (t->map_transfers != 2 || !t->map_done || tcl_messages(t, 15).size() != 2)
                return false;
        return srv.output.find(e2e_text(48)) != std::string::npos;
    };
    ASSERT_TRUE(wait_all({&a, &b}, changed, 15000)) << a.map_transfers << " " << b.map_transfers << srv.output;
    EXPECT_EQ(a.map_columns, 512L * 512L);
    EXPECT_EQ(b.map_columns, 512L * 512L);
    // Everybody is "not joined" again: a join request is taken as a first join.
    for (TestClient *t : {&a, &b}) {
        t->spawned = false;
        EXPECT_TRUE(tcl_join(t, 1, 2, "Again")) << srv.output;
        EXPECT_EQ(tcl_name_at(tcl_messages(t, 12).back(), 16), "Again");
    }
    tcl_close(&a);
    tcl_close(&b);
    EXPECT_EQ(quit(), 0);
}

// Files a map command may meet that open but hold no usable map.
struct BadMapFile {
    const char *name;
    std::string bytes;
    std::string reason; // as the server words it, from the language texts
};

static std::string invalid_reason(const std::string &bytes)
{
    const char *why = nullptr;
    EXPECT_FALSE(map_validate_image((const uint8_t *)bytes.data(), bytes.size(), &why));
    return e2e_text(LANG_MAP_INVALID, why ? why : "");
}

static std::vector<BadMapFile> bad_map_files(const std::string &valid)
{
    const size_t most = MAP_IMAGE_MAX_BYTES;
    std::vector<BadMapFile> files;
    files.push_back({"ones", std::string(most, '\xff'), ""});     // as large as a map may be, no columns
    files.push_back({"half", valid.substr(0, valid.size() / 2), ""}); // a real map cut in half
    files.push_back({"huge", std::string(most + 4, '\xff'), e2e_text(LANG_MAP_TOO_LARGE, "16777216", "16777212")});
    for (BadMapFile &f : files)
        if (f.reason.empty())
            f.reason = invalid_reason(f.bytes);
    return files;
}

// A language text up to its first argument.
static std::string text_head(int id)
{
    const std::string t = e2e_text(id);
    return t.substr(0, t.find('%'));
}

static size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        n++;
    return n;
}

// A map command on a file that opens but is not a usable map: one line that
// names the map and the reason, nothing announced to players or scheduled,
// the map being played stays, and the file is never read again (made valid
// afterwards, it is still not loaded when the change would have come). The
// typed name is the current one all the same: "map reset" takes it.
TEST_F(CommandsE2E, AMapFileThatIsRefusedIsNamedOnceAndNeverAnnouncedOrLoaded)
{
    make_folder();
    const std::string valid = tsv_read_file(srv.dir + "/vxl/hills.vxl");
    const std::vector<BadMapFile> files = bad_map_files(valid);
    for (const BadMapFile &f : files)
        tsv_write_file(srv.dir + "/vxl/" + f.name + ".vxl", f.bytes);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a;
    ASSERT_TRUE(join_from(&a, "127.0.0.91", "Watcher"));
    const size_t from = srv.output.size();
    for (const BadMapFile &f : files) {
        SCOPED_TRACE(f.name);
        const std::string line = e2e_text(LANG_MAP_REFUSED, f.name, f.reason.c_str());
        EXPECT_TRUE(type_and_wait(std::string("map ") + f.name, line)) << srv.output.substr(from);
    }
    for (const BadMapFile &f : files)
        tsv_write_file(srv.dir + "/vxl/" + f.name + ".vxl", valid);
    // Past the 10 s a change would take (and its second's rounding).
    const int64_t until = tsv_now_ms() + 12000;
    wait_all({&a}, [&] { return tsv_now_ms() >= until; }, 13000);
    const std::string said = srv.output.substr(from);
    for (const BadMapFile &f : files)
        EXPECT_EQ(count_of(said, e2e_text(LANG_MAP_REFUSED, f.name, f.reason.c_str())), 1u) << said;
    for (int id : {LANG_MAP_CHANGE_SCHEDULED, LANG_MAP_CHANGED, LANG_MAP_CHANGE_FAILED, LANG_MAP_CHANGE_CANCELLED})
        EXPECT_EQ(said.find(text_head(id)), std::string::npos) << id << said;
    EXPECT_TRUE(system_lines(&a).empty()) << system_lines(&a).front();
    EXPECT_EQ(a.map_transfers, 1);
    EXPECT_TRUE(type_and_wait("map reset", e2e_text(LANG_MAP_CHANGE_SCHEDULED, files.back().name, 10)));
    tcl_close(&a);
    EXPECT_EQ(quit(), 0);
}

// A map that was fine when the change was announced but is refused when it
// comes: the change is called off with one line and the map being played
// stays. A file that has gone missing meanwhile is tried each second, and
// the change comes once the file is back.
TEST_F(CommandsE2E, AMapRefusedAtItsChangeIsCalledOffAndAMissingOneIsTriedUntilItIsBack)
{
    make_folder();
    const std::string valid = tsv_read_file(srv.dir + "/vxl/hills.vxl");
    tsv_write_file(srv.dir + "/vxl/other.vxl", valid);
    tsv_write_file(srv.dir + "/vxl/third.vxl", valid);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a;
    ASSERT_TRUE(join_from(&a, "127.0.0.92", "Watcher"));

    size_t from = srv.output.size();
    ASSERT_TRUE(type_and_wait("map other", e2e_text(LANG_MAP_CHANGE_SCHEDULED, "other", 10)));
    const std::string half = valid.substr(0, valid.size() / 2);
    tsv_write_file(srv.dir + "/vxl/other.vxl", half);
    const std::string cancelled = e2e_text(LANG_MAP_CHANGE_CANCELLED, "other", invalid_reason(half).c_str());
    ASSERT_TRUE(wait_all({&a}, [&] { return srv.output.find(cancelled, from) != std::string::npos; }, 15000))
        << srv.output.substr(from);
    const int64_t until = tsv_now_ms() + 3000;
    wait_all({&a}, [&] { return tsv_now_ms() >= until; }, 4000);
    EXPECT_EQ(count_of(srv.output.substr(from), cancelled), 1u) << srv.output.substr(from);
    EXPECT_EQ(srv.output.find(e2e_text(LANG_MAP_CHANGED), from), std::string::npos);
    EXPECT_EQ(a.map_transfers, 1);

    from = srv.output.size();
    ASSERT_TRUE(type_and_wait("map third", e2e_text(LANG_MAP_CHANGE_SCHEDULED, "third", 10)));
    std::remove((srv.dir + "/vxl/third.vxl").c_str());
    const std::string retry = e2e_text(LANG_MAP_CHANGE_FAILED);
    ASSERT_TRUE(wait_all({&a}, [&] { return count_of(srv.output.substr(from), retry) >= 2; }, 15000))
        << srv.output.substr(from);
    tsv_write_file(srv.dir + "/vxl/third.vxl", valid);
    EXPECT_TRUE(wait_all({&a}, [&] { return a.map_transfers == 2 && a.map_done; }, E2E_WAIT_MS));
    EXPECT_NE(srv.output.find(e2e_text(LANG_MAP_CHANGED), from), std::string::npos);
    tcl_close(&a);
    EXPECT_EQ(quit(), 0);
}

// An announced change is the one that comes: a map refused or missing,
// typed within the 10 s, is named and changes nothing, and newcomers after
// the change get the announced world.
TEST_F(CommandsE2E, ARefusedOrMissingMapTypedWhileAChangeIsPendingLeavesTheAnnouncedOne)
{
    make_folder();
    const std::string pend = tsv_read_file(srv.dir + "/vxl/hills.vxl");
    const std::string half = pend.substr(0, pend.size() / 2);
    tsv_write_file(srv.dir + "/vxl/pend.vxl", pend);
    tsv_write_file(srv.dir + "/vxl/bad.vxl", half);
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a;
    ASSERT_TRUE(join_from(&a, "127.0.0.111", "Watcher"));
    const size_t from = srv.output.size();
    const std::string note = e2e_text(LANG_MAP_CHANGE_SCHEDULED, "pend", 10);
    ASSERT_TRUE(type_and_wait("map pend", note));
    EXPECT_TRUE(type_and_wait("map bad", e2e_text(LANG_MAP_REFUSED, "bad", invalid_reason(half).c_str())));
    EXPECT_TRUE(type_and_wait("map nosuch", e2e_text(LANG_MAP_REFUSED, "nosuch",
                                                     e2e_text(LANG_MAP_MISSING, "vxl/nosuch.vxl").c_str())));
    ASSERT_TRUE(wait_all({&a}, [&] { return a.map_transfers == 2 && a.map_done; }, 15000)) << srv.output.substr(from);
    const std::string said = srv.output.substr(from);
    EXPECT_NE(said.find(e2e_text(LANG_MAP_CHANGED)), std::string::npos) << said;
    for (int id : {LANG_MAP_CHANGE_FAILED, LANG_MAP_CHANGE_CANCELLED})
        EXPECT_EQ(said.find(text_head(id)), std::string::npos) << id << said;
    EXPECT_EQ(system_lines(&a), std::vector<std::string>{note});
    EXPECT_TRUE(e2e_same_world(a.map_image, pend));
    TestClient late;
    ASSERT_TRUE(join_from(&late, "127.0.0.112", "Late"));
    EXPECT_TRUE(e2e_same_world(late.map_image, pend));
    tcl_close(&a);
    tcl_close(&late);
    EXPECT_EQ(quit(), 0);
}

// Map names that lead out of vxl/ are refused, typed or in the settings,
// though the file they name is there and is a good map.
TEST_F(CommandsE2E, MapNamesThatLeaveTheMapFolderAreRefused)
{
    make_folder();
    tsv_write_file(srv.dir + "/outside.vxl", tsv_read_file(srv.dir + "/vxl/hills.vxl"));
    const std::string bad_name = e2e_text(LANG_MAP_BAD_NAME);
    write_config({}, true, "../outside");
    ASSERT_TRUE(start()) << srv.output;
    const size_t refused = srv.output.find(e2e_text(LANG_MAP_REFUSED, "../outside", bad_name.c_str()));
    EXPECT_NE(refused, std::string::npos) << srv.output;
    EXPECT_LT(refused, srv.output.find(e2e_text(LANG_GENERATING_MAP))) << srv.output;
    const size_t from = srv.output.size();
    for (const char *name : {"../outside", "/work/outside", "vxl/../../outside"})
        EXPECT_TRUE(type_and_wait(std::string("map ") + name, e2e_text(LANG_MAP_REFUSED, name, bad_name.c_str())));
    // None of them became the current name: "map reset" reloads the map played.
    EXPECT_TRUE(type_and_wait("map reset", e2e_text(LANG_MAP_CHANGE_SCHEDULED, "gen", 10)));
    EXPECT_EQ(count_of(srv.output.substr(from), text_head(LANG_MAP_CHANGE_SCHEDULED)), 1u) << srv.output.substr(from);
    EXPECT_EQ(quit(), 0);
}

// A join is on the console and in the log with the player's id and team,
// and that id is what kick takes; a team change is said the same way.
TEST_F(CommandsE2E, AJoinIsNamedWithTheIdThatTheCommandsTake)
{
    make_folder();
    write_config({"logging = 1", "logfolder = " + srv.dir, "logfilename = main.log", "team2name = Reds"});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b;
    ASSERT_TRUE(join_from(&a, "127.0.0.121", "Ann"));
    ASSERT_TRUE(join_from(&b, "127.0.0.122", "Bob"));
    const std::string ann = e2e_text(LANG_PLAYER_JOINED_TEAM, 0, "Ann", "Team 1");
    const std::string bob = e2e_text(LANG_PLAYER_JOINED_TEAM, 1, "Bob", "Team 1");
    ASSERT_TRUE(tsv_wait_output(&srv, bob, E2E_WAIT_MS)) << srv.output;
    EXPECT_NE(srv.output.find(ann), std::string::npos) << srv.output;
    tcl_send(&b, {29, 1, 1}); // to the second team
    const std::string moved = e2e_text(LANG_PLAYER_JOINED_TEAM, 1, "Bob", "Reds");
    EXPECT_TRUE(wait_all({&a, &b}, [&] { return srv.output.find(moved) != std::string::npos; }, E2E_WAIT_MS))
        << srv.output;
    ASSERT_TRUE(type_and_wait("kick 1", e2e_text(LANG_PLAYER_KICKED, "Bob")));
    const std::string log = tsv_read_file(srv.dir + "/main.log");
    for (const std::string &line : {ann, bob, moved})
        EXPECT_NE(log.find("[INFO] " + line + "\n"), std::string::npos) << line << "\n" << log;
    tcl_abort(&b);
    tcl_close(&a);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, HelpGivesOneLineToAPlayerAndTwoToAnAdmin)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b;
    ASSERT_TRUE(join_from(&a, "127.0.0.71", "Al"));
    ASSERT_TRUE(join_from(&b, "127.0.0.72", "Bea"));
    ASSERT_TRUE(type_and_wait("admin 1", e2e_text(42, "Bea")));
    ASSERT_TRUE(wait_line(&b, e2e_text(36)));
    say(&a, "/help");
    say(&b, "/help");
    say(&a, "/help me"); // anything after it: no answer
    say(&a, "/ping 1");
    ASSERT_TRUE(wait_all({&a, &b}, [&] { return has_line(&b, "Admin Commands: kick #, ban #, admin #"); }, E2E_WAIT_MS));
    ASSERT_TRUE(wait_all({&a, &b}, [&] {
        for (const auto &l : system_lines(&a))
            if (l.rfind("Bea's ping: ", 0) == 0)
                return true;
        return false;
    }, E2E_WAIT_MS));
    wait_all({&a, &b}, [] { return false; }, 300);
    int general = 0, admin = 0;
    for (const auto &l : system_lines(&a)) {
        general += l == "General Commands: ping #, votekick #";
        admin += l == "Admin Commands: kick #, ban #, admin #";
        if (l.rfind("Bea's ping: ", 0) == 0) {
            int ms = -1;
            EXPECT_EQ(sscanf(l.c_str(), "Bea's ping: %dms", &ms), 1) << l;
            EXPECT_GE(ms, 0) << l;
        }
    }
    EXPECT_EQ(general, 1);
    EXPECT_EQ(admin, 0);
    EXPECT_TRUE(has_line(&b, "General Commands: ping #, votekick #"));
    // Commands are for the server only: nobody sees them as chat.
    for (TestClient *t : {&a, &b})
        for (const auto &m : tcl_messages(t, 17))
            EXPECT_EQ(m[1], 255) << tcl_name_at(m, 3);
    tcl_close(&a);
    tcl_close(&b);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, VoteKickPassesWithTwoOfFourJoinedWhileOthersStillLoad)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient c[4], loading[4], again;
    const char *names[4] = {"V0", "V1", "V2", "V3"};
    for (int i = 0; i < 4; i++) {
        std::string ip = "127.0.0." + std::to_string(81 + i);
        ASSERT_TRUE(join_from(&c[i], ip.c_str(), names[i])) << i;
    }
    // Connected but not joined: they have no say and do not raise the need
    // (8 connected would need 3).
    for (int i = 0; i < 4; i++) {
        std::string ip = "127.0.0." + std::to_string(91 + i);
        ASSERT_TRUE(tcl_connect_from(&loading[i], ip.c_str(), port) && tcl_download(&loading[i], E2E_WAIT_MS));
    }
    auto everyone = {&c[0], &c[1], &c[2], &c[3], &loading[0], &loading[1], &loading[2], &loading[3]};
    say(&c[0], "/votekick 3");
    ASSERT_TRUE(wait_all(everyone, [&] { return has_line(&c[1], e2e_text(89, "V3")); }, E2E_WAIT_MS));
    say(&c[0], "/y");
    ASSERT_TRUE(wait_all(everyone, [&] { return has_line(&c[2], e2e_text(47, 1)); }, E2E_WAIT_MS));
    say(&c[0], "/y");       // again: ignored
    say(&loading[0], "/y"); // not joined: ignored
    say(&c[1], "/Y");       // not the yes letter
    wait_all(everyone, [] { return false; }, 500);
    EXPECT_FALSE(has_line(&c[2], e2e_text(55, "V3")));
    say(&c[2], "/yes");
    ASSERT_TRUE(wait_all(everyone, [&] { return has_line(&c[1], e2e_text(55, "V3")); }, E2E_WAIT_MS));
    int missing = 0;
    for (const auto &l : system_lines(&c[1]))
        missing += l == e2e_text(47, 1);
    EXPECT_EQ(missing, 1);
    tcl_abort(&c[3]);
    int refused = -1;
    tcl_connect_from(&again, "127.0.0.84", port);
    tcl_wait(&again, [&] { return again.disconnected || again.map_begun; }, E2E_WAIT_MS);
    refused = again.disconnected ? (int)again.disconnect_data : -1;
    EXPECT_EQ(refused, 2); // kicked by the vote
    tcl_abort(&again);
    for (int i = 0; i < 3; i++)
        tcl_close(&c[i]);
    for (auto &l : loading)
        tcl_close(&l);
    EXPECT_EQ(quit(), 0);
}

TEST_F(CommandsE2E, VoteKickTimesOutAfterThirtySeconds)
{
    make_folder();
    write_config({});
    ASSERT_TRUE(start()) << srv.output;
    TestClient a, b, c;
    ASSERT_TRUE(join_from(&a, "127.0.0.101", "Ta"));
    ASSERT_TRUE(join_from(&b, "127.0.0.102", "Tb"));
    ASSERT_TRUE(join_from(&c, "127.0.0.103", "Tc"));
    int64_t t0 = tsv_now_ms();
    say(&a, "/votekick 1");
    ASSERT_TRUE(wait_all({&a, &b, &c}, [&] { return has_line(&c, e2e_text(89, "Tb")); }, E2E_WAIT_MS));
    say(&c, "/y");
    say(&a, "/votekick 2"); // one vote at a time
    ASSERT_TRUE(wait_all({&a, &b, &c}, [&] { return has_line(&c, e2e_text(90)); }, 40000));
    int64_t took = tsv_now_ms() - t0;
    EXPECT_GE(took, 29000);
    EXPECT_LE(took, 33000);
    EXPECT_FALSE(has_line(&a, e2e_text(89, "Tc")));
    EXPECT_FALSE(has_line(&a, e2e_text(55, "Tb")));
    // Over: a yes is no vote now, and a new vote may start.
    say(&a, "/y");
    say(&a, "/votekick 2");
    ASSERT_TRUE(wait_all({&a, &b, &c}, [&] { return has_line(&b, e2e_text(89, "Tc")); }, E2E_WAIT_MS));
    EXPECT_TRUE(b.connected);
    for (TestClient *t : {&a, &b, &c})
        tcl_close(t);
    EXPECT_EQ(quit(), 0);
}

} // namespace
