// The SDL2 backend in a real window on a virtual X display: platdemo opens
// its window and presents a test pattern, a screenshot of the display (and
// the layer's own frame dump) shows it, and keys typed with xdotool arrive
// as the right scan codes. Starts its own Xvfb and stops it; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "plat_test_game.h"
#include "support/test_process.h"
#include "platform/plat_png.h"
#include "vxpng.h"

namespace {

const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

// The demo's pattern at 320 x 240: eight bars of 40 over 180 lines, a grey ramp below.
void expect_pattern(const std::vector<uint32_t> &px, int32_t stride, int32_t ox, int32_t oy, const char *what)
{
    for (int i = 0; i < 8; i++) EXPECT_EQ(px[(size_t)(oy + 90) * stride + ox + 40 * i + 20], kBars[i]) << what << " bar " << i;
    EXPECT_EQ(px[(size_t)(oy + 220) * stride + ox + 0], 0x000000u) << what;
    EXPECT_EQ(px[(size_t)(oy + 220) * stride + ox + 319], 0xFFFFFFu) << what;
}

class PlatXvfb : public ::testing::Test {
protected:
    TestXvfb x;
    pid_t demo = -1;
    std::string dir = XVFB_TMP; // a folder of its own: ctest runs the tests in parallel
    std::string screen = "640x480x24";

    void SetUp() override
    {
        if (!tpr_on_path("Xvfb") || !tpr_on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(txv_start(&x, screen)) << "no free display for Xvfb";
    }

    void TearDown() override
    {
        if (demo > 0) tpr_wait(demo, 1);
        txv_stop(&x);
    }
    std::string run(const std::vector<std::string> &argv) { return txv_run(x, argv, dir + "/cmd.txt"); }
};

// Asleep in a call other than a timed sleep: an xdotool that has sent its
// moves and waits for the server's answer (before it exits).
bool waits_on_server(pid_t pid)
{
    const std::string call = tpr_slurp("/proc/" + std::to_string(pid) + "/syscall");
    if (call.empty() || call[0] < '0' || call[0] > '9') return false; // running, or gone
    const long nr = std::strtol(call.c_str(), nullptr, 10);
#ifdef SYS_nanosleep
    if (nr == SYS_nanosleep) return false;
#endif
    return nr != SYS_clock_nanosleep;
}

TEST_F(PlatXvfb, DemoWindowShowsThePatternAndReceivesScanCodes)
{
    const std::string out = dir + "/out.txt", log = dir + "/log.txt", script = dir + "/script.txt";
    const std::string frame = dir + "/frame.png";
    const std::string text = "400 shot " + frame + "\n";
    test_write_file(script, std::vector<uint8_t>(text.begin(), text.end()));
    demo = tpr_spawn({PLATDEMO_BIN, "x320x240"},
                 {"DISPLAY=" + x.display, "BKM_PLATFORM=sdl", "BKM_PLATFORM_LOG=" + log, "BKM_INPUT_SCRIPT=" + script},
                 out);
    ASSERT_TRUE(tpr_wait_until([&] { return tpr_slurp(out).find("presented 10 frames") != std::string::npos; }, 20000))
        << tpr_slurp(out);
    EXPECT_NE(tpr_slurp(out).find("cmdline 8 [320x240]"), std::string::npos);

    const std::string ids = run({"xdotool", "search", "--name", "Brickmire"});
    ASSERT_FALSE(ids.empty());
    const std::string wid = ids.substr(0, ids.find('\n'));
    const std::string geometry = run({"xdotool", "getwindowgeometry", wid});
    int wx = -1, wy = -1, ww = 0, wh = 0;
    const size_t pos = geometry.find("Position: "), geo = geometry.find("Geometry: ");
    ASSERT_NE(pos, std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + pos, "Position: %d,%d", &wx, &wy), 2);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geo, "Geometry: %dx%d", &ww, &wh), 2);
    EXPECT_EQ(ww, 320);
    EXPECT_EQ(wh, 240);

    // The layer's own frame dump, then the display itself.
    ASSERT_TRUE(tpr_wait_until([&] { return tpr_slurp(log).find("shot " + frame) != std::string::npos; }, 10000));
    uint32_t *dump = nullptr;
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(vxpng_read(frame.c_str(), &dump, &fw, &fh), 1);
    ASSERT_EQ(fw, 320);
    ASSERT_EQ(fh, 240);
    std::vector<uint32_t> dumped(dump, dump + 320 * 240);
    for (uint32_t &p : dumped) p &= 0xFFFFFF;
    delete[] dump;
    expect_pattern(dumped, 320, 0, 0, "frame dump");
    if (tpr_on_path("xwd")) {
        std::vector<uint32_t> screen;
        int32_t sw, sh;
        ASSERT_TRUE(txv_screenshot(x, dir + "/screen.xwd", &screen, &sw, &sh));
        png_write_file((dir + "/screen.png").c_str(), (const uint8_t *)screen.data(), sw * 4, sw, sh);
        ASSERT_LE(wx + 320, sw);
        ASSERT_LE(wy + 240, sh);
        expect_pattern(screen, sw, wx, wy, "screenshot");
    }

    // Keys typed into the focused window.
    run({"xdotool", "windowfocus", "--sync", wid});
    // Each key is held for a few frames, so that the device read sees it down.
    std::vector<std::string> keys = {"xdotool"};
    for (const char *k : {"a", "shift+b", "Return", "Up", "Control_R", "KP_Enter", "F11"})
        keys.insert(keys.end(), {"keydown", k, "sleep", "0.12", "keyup", k, "sleep", "0.05"});
    run(keys);
    const std::vector<std::string> expected = {
        "key 0x1e down", "typed char 0x61 dik 0x1e mods 0x000000", "key 0x1e up",
        "typed char 0x42 dik 0x30 mods 0x010000",                    // B with left Shift held
        "typed char 0x0d dik 0x1c mods 0x000000",                    // Enter types 13
        "key 0xc8 down", "typed char 0x00 dik 0xc8 mods 0x000000",   // Up: extended, no character
        "key 0x9d down",                                             // right Ctrl: extended
        "typed char 0x0d dik 0x9c mods 0x000000",                    // keypad Enter: extended, 13
        "key 0x57 down",                                             // F11
    };
    ASSERT_TRUE(tpr_wait_until([&] { return tpr_slurp(out).find("key 0x57 down") != std::string::npos; }, 10000))
        << tpr_slurp(out);
    const std::string got = tpr_slurp(out);
    // Typed characters come in the order typed. A read reports each key's
    // change, but the changes a late frame reads together come in the
    // device's order, not the order of the presses: those are only present.
    size_t from = 0;
    for (const std::string &line : expected) {
        const bool typed = line.rfind("typed ", 0) == 0;
        const size_t at = got.find(line, typed ? from : 0);
        EXPECT_NE(at, std::string::npos) << line << "\n" << got;
        if (typed && at != std::string::npos) from = at;
    }

    // Taps and clicks with no pause between press and release, far shorter
    // than a frame: each is read down once, then up.
    const size_t tapped = tpr_slurp(out).size();
    std::vector<std::string> taps = {"xdotool"};
    for (int i = 0; i < 5; i++) taps.insert(taps.end(), {"key", "--delay", "0", "k", "sleep", "0.1"});
    for (int i = 0; i < 3; i++) taps.insert(taps.end(), {"click", "1", "sleep", "0.1"});
    run(taps);
    const auto count_from = [&](const std::string &line, size_t start) {
        const std::string got = tpr_slurp(out);
        int n = 0;
        for (size_t at = got.find(line, start); at != std::string::npos; at = got.find(line, at + 1)) n++;
        return n;
    };
    const auto count = [&](const std::string &line) { return count_from(line, tapped); };
    tpr_wait_until([&] { return count("key 0x25 up") >= 5 && count("buttons 1\n") >= 3; }, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing more comes
    EXPECT_EQ(count("key 0x25 down"), 5) << tpr_slurp(out).substr(tapped);
    EXPECT_EQ(count("key 0x25 up"), 5) << tpr_slurp(out).substr(tapped);
    EXPECT_EQ(count("buttons 1\n"), 3) << tpr_slurp(out).substr(tapped);

    // A key whose release a stalled server takes late is typed once: the
    // test displays repeat no held key (a busy machine stalls the server
    // longer than the repeat delay between a typed key's press and release).
    const size_t held = tpr_slurp(out).size();
    const pid_t typist = tpr_spawn({"xdotool", "keydown", "a", "sleep", "0.2", "keyup", "a"}, {"DISPLAY=" + x.display}, "");
    const bool pressed =
        tpr_wait_until([&] { return tpr_slurp(out).find("key 0x1e down", held) != std::string::npos; }, 20000);
    if (pressed) {
        kill(x.pid, SIGSTOP);
        tpr_wait_until([&] { return waits_on_server(typist) || tpr_ended(typist); }, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // past X's default repeat delay (660 ms)
        kill(x.pid, SIGCONT);
    }
    EXPECT_TRUE(pressed) << tpr_slurp(out).substr(held);
    EXPECT_EQ(tpr_wait(typist, 20000), 0);
    ASSERT_TRUE(tpr_wait_until([&] { return tpr_slurp(out).find("key 0x1e up", held) != std::string::npos; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing more comes
    EXPECT_EQ(count_from("typed char 0x61 dik 0x1e", held), 1) << tpr_slurp(out).substr(held);

    // Escape quits through the normal shutdown.
    run({"xdotool", "key", "Escape"});
    EXPECT_EQ(tpr_wait(demo, 15000), 0);
    demo = -1;
    EXPECT_NE(tpr_slurp(out).find("shutdown"), std::string::npos);
    const std::string l = tpr_slurp(log);
    const size_t m = l.find("release mouse"), k = l.find("release keyboard"), d = l.find("release display"),
                 w = l.find("release window");
    EXPECT_TRUE(m != std::string::npos && m < k && k < d && d < w) << l;
}

// The mouse reports device motion whatever the display mode: the same moves
// read the same sums in a window (also one stretched to another size) and in
// full screen, where the frame is scaled up to the desktop, at two frame sizes.
class PlatXvfbMouse : public PlatXvfb {
protected:
    PlatXvfbMouse()
    {
        screen = "1024x768x24";
        dir = XVFB_TMP "_mouse";
    }
};

// The motion platdemo printed after `from` bytes of its output, summed.
void mouse_sums(const std::string &out, size_t from, int *dx, int *dy)
{
    *dx = *dy = 0;
    for (size_t at = out.find("mouse ", from); at != std::string::npos; at = out.find("mouse ", at + 1)) {
        int x = 0, y = 0;
        if (std::sscanf(out.c_str() + at, "mouse %d %d", &x, &y) == 2) *dx += x, *dy += y;
    }
}

TEST_F(PlatXvfbMouse, MotionIsTheSameInAWindowAndInFullScreen)
{
    const struct {
        const char *mode;
        const char *resize; // the window's new size, or null
    } cases[] = {{"x320x240", nullptr}, {"x320x240f", nullptr}, {"x640x480", nullptr},
                 {"x640x480f", nullptr}, {"x320x240", "900x700"}};
    for (const auto &c : cases) {
        const std::string mode = c.mode + std::string(c.resize ? " " : "") + (c.resize ? c.resize : "");
        const std::string out = dir + "/mouse_" + (c.mode + 1) + (c.resize ? "_resized" : "") + ".txt";
        demo = tpr_spawn({PLATDEMO_BIN, c.mode}, {"DISPLAY=" + x.display, "BKM_PLATFORM=sdl"}, out);
        ASSERT_TRUE(tpr_wait_until([&] { return tpr_slurp(out).find("presented 10 frames") != std::string::npos; }, 20000))
            << mode << "\n" << tpr_slurp(out);
        const std::string ids = run({"xdotool", "search", "--name", "Brickmire"});
        // The windows the display has then, to tell a window not yet named
        // or mapped from none at all.
        ASSERT_FALSE(ids.empty()) << mode << "\n" << tpr_slurp(out) << run({"xwininfo", "-root", "-tree"});
        const std::string wid = ids.substr(0, ids.find('\n'));
        if (c.resize) {
            const std::string w(c.resize, std::strchr(c.resize, 'x')), h(std::strchr(c.resize, 'x') + 1);
            run({"xdotool", "windowsize", "--sync", wid, w, h});
            EXPECT_NE(run({"xdotool", "getwindowgeometry", wid}).find("Geometry: " + std::string(c.resize)),
                      std::string::npos);
        }
        run({"xdotool", "windowfocus", "--sync", wid});
        // The moves are made once a probe move has been read: the window has
        // the focus and the mouse then (no fixed wait, which a busy machine
        // outlasts). A probe is made again only after 10 s without it.
        size_t from = tpr_slurp(out).size();
        bool probed = false;
        for (int probe = 0; probe < 3 && !probed; probe++) {
            run({"xdotool", "mousemove_relative", "--", "0", "1"});
            probed = tpr_wait_until([&] { return tpr_slurp(out).find("mouse ", from) != std::string::npos; }, 10000);
        }
        ASSERT_TRUE(probed) << mode << ": no motion read\n" << tpr_slurp(out);
        from = tpr_slurp(out).size();
        std::vector<std::string> moves = {"xdotool"};
        for (int i = 0; i < 5; i++) moves.insert(moves.end(), {"mousemove_relative", "--", "20", "-10", "sleep", "0.05"});
        run(moves);
        int dx = 0, dy = 0;
        tpr_wait_until([&] {
            mouse_sums(tpr_slurp(out), from, &dx, &dy);
            return dx >= 100;
        }, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing more comes
        mouse_sums(tpr_slurp(out), from, &dx, &dy);
        EXPECT_EQ(dx, 100) << mode;
        EXPECT_EQ(dy, -50) << mode;

        // The same moves queued at a stopped server, which then takes them
        // in one go and stamps them with one time: still five moves. The
        // server is stopped once a first move has been read (the mover is
        // connected and sleeps), and goes on once the mover has sent the
        // rest and waits on it. A mover slower than its sleep only makes the
        // moves come one by one.
        from = tpr_slurp(out).size();
        std::vector<std::string> queued = {"xdotool", "mousemove_relative", "--", "1", "0", "sleep", "1"};
        for (int i = 0; i < 5; i++) queued.insert(queued.end(), {"mousemove_relative", "--", "20", "-10"});
        const pid_t mover = tpr_spawn(queued, {"DISPLAY=" + x.display}, "");
        const bool first = tpr_wait_until([&] { return tpr_slurp(out).find("mouse ", from) != std::string::npos; }, 20000);
        if (first) {
            kill(x.pid, SIGSTOP);
            tpr_wait_until([&] { return waits_on_server(mover) || tpr_ended(mover); }, 5000);
            kill(x.pid, SIGCONT);
        }
        EXPECT_TRUE(first) << mode;
        EXPECT_EQ(tpr_wait(mover, 20000), 0) << mode;
        tpr_wait_until([&] {
            mouse_sums(tpr_slurp(out), from, &dx, &dy);
            return dx >= 101;
        }, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing more comes
        mouse_sums(tpr_slurp(out), from, &dx, &dy);
        EXPECT_EQ(dx, 101) << mode << ": moves a stalled server took in one go";
        EXPECT_EQ(dy, -50) << mode << ": moves a stalled server took in one go";
        run({"xdotool", "key", "Escape"});
        EXPECT_EQ(tpr_wait(demo, 15000), 0) << mode;
        demo = -1;
    }
}

} // namespace

namespace {

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }
std::string lock_of(const TestXvfb &x) { return "/tmp/.X" + x.display.substr(1) + "-lock"; }
std::string socket_of(const TestXvfb &x) { return "/tmp/.X11-unix/X" + x.display.substr(1); }
// Ended: no such process, or one that has ended and waits to be reaped.
bool process_gone(pid_t pid)
{
    if (kill(pid, 0) != 0) return true;
    const std::string stat = tpr_slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

// What a stopped display left on its number: its lock and socket, unless
// another test's server (alive, not ours) has taken the number since.
bool left_behind(const TestXvfb &stopped, pid_t ours)
{
    const pid_t holder = txv_lock_pid(stopped.display);
    if (holder > 0 && holder != ours && !process_gone(holder)) return false;
    return exists(lock_of(stopped)) || exists(socket_of(stopped));
}

} // namespace

// Tests start their displays in parallel from numbers that may coincide:
// servers started at the same moment on one number must not end up sharing
// it (the loser's server exits, and its test would draw on the other's).
// Each is started from a thread that ends before the test does, and runs on
// until the test stops it, which leaves neither lock nor socket.
TEST(XvfbStart, DisplaysStartedAtOnceAreEachTheirOwn)
{
    if (!tpr_on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    TestXvfb xs[8];
    bool ok[8] = {};
    std::vector<std::thread> starts;
    for (int i = 0; i < 8; i++) starts.emplace_back([&, i] { ok[i] = txv_start(&xs[i], "64x64x24"); });
    for (std::thread &t : starts) t.join();
    for (int i = 0; i < 8; i++) {
        ASSERT_TRUE(ok[i]) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(xs[i].display, xs[j].display);
        // The display's lock names this test's own server, which still runs.
        EXPECT_EQ(txv_lock_pid(xs[i].display), xs[i].pid) << xs[i].display;
        EXPECT_FALSE(process_gone(xs[i].pid)) << xs[i].display << ": ended with the thread that started it";
    }
    std::vector<TestXvfb> stopped(xs, xs + 8);
    for (TestXvfb &x : xs) txv_stop(&x);
    // Another test's server on the number may be starting or ending meanwhile.
    for (const TestXvfb &x : stopped) {
        EXPECT_TRUE(tpr_wait_until([&] { return !left_behind(x, x.pid); }, 10000)) << x.display;
    }
}

// A server killed outright leaves its lock and socket (as one killed by a
// time-out does): the number is free again for the next test, not taken
// for good.
TEST(XvfbStart, ALockLeftByAKilledServerDoesNotTakeItsNumber)
{
    if (!tpr_on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    TestXvfb killed, next;
    ASSERT_TRUE(txv_start(&killed, "64x64x24"));
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    ASSERT_EQ(tpr_wait(killed.pid, 10000), -2);
    ASSERT_TRUE(exists(lock_of(killed)) && exists(socket_of(killed))) << "a killed server left no lock";
    ASSERT_TRUE(txv_start(&next, "64x64x24", std::atoi(killed.display.c_str() + 1)));
    // The number was taken again: by ours, or by another test's that came
    // first (and may be gone by now). Never still the killed server's.
    EXPECT_NE(txv_lock_pid(killed.display), killed.pid) << killed.display << " still locked by the killed server";
    if (next.display == killed.display) {
        EXPECT_EQ(txv_lock_pid(killed.display), next.pid);
    }
    const std::string scratch = XVFB_TMP "_lock" + std::to_string(getpid()) + ".txt";
    EXPECT_EQ(txv_run(next, {"xdpyinfo"}, scratch).find("name of display:"), 0u);
    const TestXvfb was = next;
    txv_stop(&next);
    if (was.display == killed.display) {
        EXPECT_TRUE(tpr_wait_until([&] { return !left_behind(was, was.pid); }, 10000));
    }
    std::remove(scratch.c_str());
}

// A test process that dies at once (an abort, a sanitizer's report, a
// time-out's kill) takes its display with it, lock and socket included.
TEST(XvfbStart, ADisplayEndsWithTheTestProcessAndLeavesNoLock)
{
    if (!tpr_on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The dying test starts its display from a thread that ends first.
        close(fds[0]);
        TestXvfb x;
        std::thread([&] { txv_start(&x, "64x64x24"); }).join();
        int32_t report[3] = {(int32_t)x.pid, x.pid > 0 ? std::atoi(x.display.c_str() + 1) : -1, 0};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        report[2] = x.pid > 0 && !process_gone(x.pid);
        if (write(fds[1], report, sizeof report) != (ssize_t)sizeof report) _exit(1);
        kill(getpid(), SIGKILL);
    }
    close(fds[1]);
    int32_t report[3] = {-1, -1, 0};
    const ssize_t got = read(fds[0], report, sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(test, &status, 0);
    ASSERT_EQ(got, (ssize_t)sizeof report);
    ASSERT_GT(report[0], 0) << "the display did not start";
    EXPECT_EQ(report[2], 1) << "the display ended with the thread that started it";
    TestXvfb x;
    x.pid = report[0];
    x.display = ":" + std::to_string(report[1]);
    EXPECT_TRUE(tpr_wait_until([&] { return process_gone(x.pid); }, 10000));
    EXPECT_TRUE(tpr_wait_until([&] { return !left_behind(x, x.pid); }, 10000))
        << x.display << ": lock or socket left";
    if (!process_gone(x.pid)) kill(x.pid, SIGTERM); // a failed check leaves nothing either
}
