// Start-up settings: "config.ini" clamped and written back, "controls.ini"
// defaults and bad values, the command-line address, the work buffer size.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/game_main.h"
#include "client/game_settings.h"
#include "client/game_workbuf.h"
#include "client_fixture.h"
#include "common/cfg.h"
#include "common/map_edit.h"
#include "support/test_process.h"

namespace {

struct Settings : ::testing::Test {
    void SetUp() override { ctest_enter_scratch(); }
    void TearDown() override
    {
        game_free_settings();
        ctest_leave_scratch();
    }
    // Replaces the file with text through fputs, which stops at a NUL; the refusal test writes its
    // cases with fwrite instead, so that embedded NULs and raw bytes reach the disk.
    static void write(const char *path, const std::string &text)
    {
        FILE *f = fopen(path, "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // The value a key has in the file on disk now.
    static std::string saved(const char *key)
    {
        // Reads the file back through the same cfg parser rather than from client_settings, so it
        // shows what was written to disk; "(no file)" when cfg_load leaves the dictionary null and
        // "(absent)" when the key is missing keep those two outcomes apart from any real value.
        ConfigDict *d = nullptr;
        cfg_load(GAME_CONFIG_FILE, &d);
        std::string v = d ? cfg_get_string(d, key, "(absent)") : "(no file)";
        cfg_free(d);
        return v;
    }
};

TEST_F(Settings, NoConfigWritesEveryDefault)
{
    // With no config.ini at all, reading succeeds and the defaults are both taken into
    // client_settings and written out as a new file, which the loop below reads back key by key.
    ASSERT_EQ(game_read_settings(), 1);
    const ClientSettings &s = client_settings;
    EXPECT_EQ(s.xres, 800);
    EXPECT_EQ(s.yres, 600);
    EXPECT_EQ(s.volume, 10);
    EXPECT_FLOAT_EQ(s.mouse_sensitivity, 5.0f);
    // look_factor follows from the sensitivity: 5.0 times 0.0005 gives 0.0025, the same scale
    // SensitivityScale checks.
    EXPECT_FLOAT_EQ(s.look_factor, 0.0025f);
    EXPECT_STREQ(s.name, "Zarar");
    // Keys are read back as "section:key"; numbers come back as text, the float in six-decimal
    // form.
    const std::pair<const char *, const char *> expected[] = {
        {"client:xres", "800"},    {"client:yres", "600"},   {"client:vol", "10"},
        {"client:inverty", "0"},   {"client:mouse_sensitivity", "5.000000"},
        {"client:windowed", "0"},  {"client:name", "Zarar"}, {"client:language", "0"},
        {"client:show_news", "1"},
    };
    for (const auto &e : expected) EXPECT_EQ(saved(e.first), e.second) << e.first;
}

// Each value is brought into its range in memory and written back so.
TEST_F(Settings, OutOfRangeValuesAreClampedAndWrittenBack)
{
    // Each case writes a one-line [client] section and checks the value on disk after reading; the
    // limits the table shows are xres 16..1280, yres 16..960, vol 0..10, sensitivity 0..10 with
    // nan falling back to the default 5, and names cut to 15 characters.
    struct Case {
        const char *line;
        const char *key;
        const char *written;
    } cases[] = {
        {"xres = 2000", "client:xres", "1280"},
        {"xres = -5", "client:xres", "16"},  // the renderer's smallest frame
        {"yres = 5000", "client:yres", "960"},
        {"yres = 3", "client:yres", "16"},
        {"vol = 11", "client:vol", "10"},
        {"vol = -1", "client:vol", "0"},
        {"mouse_sensitivity = 12.5", "client:mouse_sensitivity", "10.000000"},
        {"mouse_sensitivity = -2", "client:mouse_sensitivity", "0.000000"},
        {"mouse_sensitivity = nan", "client:mouse_sensitivity", "5.000000"},
        {"name = Abcdefghijklmnopqrst", "client:name", "Abcdefghijklmno"},
        {"windowed = 1", "client:windowed", "1"},
    };
    for (const Case &c : cases) {
        write(GAME_CONFIG_FILE, std::string("[client]\n") + c.line + "\n");
        game_read_settings();
        EXPECT_EQ(saved(c.key), c.written) << c.line;
    }
    // Three out-of-range values at once, checked in memory this time: sensitivity 12.5 clamps to
    // 10, so look_factor becomes 10 × 0.0005 = 0.005.
    write(GAME_CONFIG_FILE, "[client]\nmouse_sensitivity = 12.5\nname = Abcdefghijklmnopqrst\nxres = 2000\n");
    game_read_settings();
    EXPECT_FLOAT_EQ(client_settings.look_factor, 0.005f);
    EXPECT_STREQ(client_settings.name, "Abcdefghijklmno");
    EXPECT_EQ(client_settings.xres, 1280);
}

// Files in the working folder, settings and all.
static std::vector<std::string> folder_files()
{
    // Taken before and after a refused read to show that no file appeared beside config.ini;
    // sorting makes the comparison independent of the order the directory lists its entries in.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A config.ini that cannot be read whole (the file among them) is
// neither used in part nor written over: the start stops, and the refusal
// names the file and the line the player must mend.
TEST_F(Settings, AConfigThatCannotBeReadWholeIsLeftAsItIsAndItsLineNamed)
{
    const std::string good = "[client]\nname = Alice\nxres = 640\nyres = 480\nwindowed = 1\nvol = 0\n"
                             "show_news = 0\nlanguage = 2\n";
    const std::string where = std::filesystem::current_path().string() + "/config.ini";
    std::string noise;
    uint32_t seed = 43;
    // A fixed seed makes the 64 noise bytes the same on every run.
    for (int i = 0; i < 64; i++) noise += (char)((seed = seed * 1103515245u + 12345u) >> 24);
    struct Case {
        const char *what;
        std::string bytes;
        std::string why; // what the box says after "cannot be used: "
    } cases[] = {
        {"the issue's stray line", good + "oops no equals\n", "line 9 is neither a [section], a key = value nor a comment"},
        {"a NUL byte", good + std::string("name = A\0ice\n", 13), "line 9 holds a NUL byte"},
        {"a control byte", "[client]\nname = \x1b[1mAlice\n", "line 2 holds the control character 0x1B"},
        {"a comment over the line limit", good + "# " + std::string(1100, 'x') + "\n",
         "line 9 is longer than 1022 characters"},
        {"an unclosed section", "[client\nname = Alice\n", "line 1 opens a [section] without its closing ]"},
        {"random bytes after a byte-order mark", "\xEF\xBB\xBF" + good + noise, ""},
    };
    // Each case is written with "wb" so NULs, control bytes and the byte-order mark reach the disk
    // unchanged (the NUL case passes its length 13 to std::string so the literal is not cut
    // short); the read must return 0, leave the file byte for byte and add no file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = fopen(GAME_CONFIG_FILE, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        const std::vector<std::string> before = folder_files();
        EXPECT_EQ(game_read_settings(), 0);
        EXPECT_EQ(tpr_slurp(GAME_CONFIG_FILE), c.bytes); // not written, not replaced
        EXPECT_EQ(folder_files(), before);              // nothing written beside it
        const std::string refusal = game_settings_refusal();
        const std::string head = "The settings file " + where + " cannot be used: ";
        EXPECT_EQ(refusal.substr(0, head.size()), head) << refusal;
        // The random-bytes case sets no reason, so only the common head naming the absolute path
        // is checked for it; every other case must match the whole two-sentence refusal.
        if (!c.why.empty()) {
            EXPECT_EQ(refusal, head + c.why + ".\nIt is left as it is: mend it, or remove it to start again from "
                                               "the defaults.");
        }
    }
    // Mended, the same file is read, clamped and written back with the player's values.
    write(GAME_CONFIG_FILE, "\xEF\xBB\xBF" + good + "xres = 5000\n");
    // Duplicate keys: good sets xres 640 and the appended line sets 5000; the later one wins and
    // is clamped to 1280, and the leading byte-order mark is accepted.
    ASSERT_EQ(game_read_settings(), 1);
    EXPECT_STREQ(client_settings.name, "Alice");
    EXPECT_EQ(client_settings.xres, 1280);
    EXPECT_EQ(client_settings.yres, 480);
    EXPECT_EQ(client_settings.windowed, 1);
    EXPECT_EQ(client_settings.volume, 0);
    EXPECT_EQ(client_settings.language, 2);
    EXPECT_EQ(saved("client:xres"), "1280");
    EXPECT_EQ(saved("client:name"), "Alice");
    EXPECT_EQ(saved("client:show_news"), "0");
}

// A controls.ini with a bad line is not taken in part either: the start
// stops with its line named (the file is never written).
TEST_F(Settings, AControlsFileThatCannotBeReadWholeIsRefusedWithItsLine)
{
    const std::string text = "[controls]\njump = 44\nsneak 45\n";
    write(GAME_CONTROLS_FILE, text);
    EXPECT_EQ(game_read_controls(), 0);
    EXPECT_EQ(tpr_slurp(GAME_CONTROLS_FILE), text);
    const std::string where = std::filesystem::current_path().string() + "/controls.ini";
    EXPECT_EQ(std::string(game_settings_refusal()),
              "The settings file " + where +
                  " cannot be used: line 3 is neither a [section], a key = value nor a comment.\nIt is left as it "
                  "is: mend it, or remove it to start again from the defaults.");
    // Nothing of a refused file is taken: jump keeps its default rather than the 44 from the good
    // line before the bad one.
    for (int i = 0; i < CTL_COUNT; i++) EXPECT_EQ(key_bindings.key[i], control_defaults[i]) << control_names[i];
    // A byte-order mark before the section is accepted here as in config.ini.
    write(GAME_CONTROLS_FILE, "\xEF\xBB\xBF[controls]\njump = 44\n");
    EXPECT_EQ(game_read_controls(), 1);
    EXPECT_EQ(key_bindings.key[CTL_JUMP], 44);
}

TEST_F(Settings, OtherSectionsOfTheFileAreKept)
{
    write(GAME_CONFIG_FILE, "[client]\nxres = 640\n[extra]\nkeep = yes\n");
    game_read_settings();
    EXPECT_EQ(saved("extra:keep"), "yes");
    EXPECT_EQ(saved("client:xres"), "640");
}

TEST_F(Settings, SavedNameReplacesOnlyTheName)
{
    write(GAME_CONFIG_FILE, "[client]\nxres = 640\n");
    game_read_settings();
    // game_save_name returns 1 and keeps 15 characters in memory, "Brand New Name " with its
    // trailing space; the rest of the file, xres here, is written back unchanged.
    EXPECT_EQ(game_save_name("Brand New Name Too Long"), 1);
    EXPECT_STREQ(client_settings.name, "Brand New Name ");
    EXPECT_EQ(saved("client:name"), "Brand New Name");  // the file trims the trailing blank
    EXPECT_EQ(saved("client:xres"), "640");
}

TEST_F(Settings, MissingControlsGiveTheDefaults)
{
    // Without controls.ini, reading succeeds and every binding equals its entry in
    // control_defaults.
    EXPECT_EQ(game_read_controls(), 1);
    for (int i = 0; i < CTL_COUNT; i++) EXPECT_EQ(key_bindings.key[i], control_defaults[i]) << control_names[i];
    EXPECT_EQ(key_bindings.key[CTL_MOVE_FORWARD], 17);
    EXPECT_EQ(key_bindings.key[CTL_CUBE_COLOR_RIGHT], 205);
    EXPECT_EQ(key_bindings.key[CTL_TOGGLE_GRAPH], 87);
    EXPECT_STREQ(control_names[CTL_LAST_WEAPON], "last_weapon");
}

// Only a plain number 1..255 names a key; anything else keeps the default.
TEST_F(Settings, ControlValuesAreScanCodesOrTheDefault)
{
    // Only a decimal 1..255, blanks around it allowed, is taken: " 200 " passes, while 0, 256,
    // signs, hex, trailing letters and the empty value all keep jump's default 57.
    struct Case {
        const char *value;
        int expected;
    } cases[] = {
        {"44", 44}, {" 200 ", 200}, {"255", 255}, {"abc", 57}, {"300", 57}, {"256", 57},
        {"0", 57},  {"-3", 57},     {"0x2C", 57}, {"44x", 57}, {"", 57},
    };
    for (const Case &c : cases) {
        // sneak and toggle_graph in the same file check that a bad jump value spoils no other key;
        // toggle_graph = 5 is expected to leave its default 87 in every round.
        write(GAME_CONTROLS_FILE, std::string("[controls]\njump = ") + c.value + "\nsneak = 44\ntoggle_graph = 5\n");
        game_read_controls();
        EXPECT_EQ(key_bindings.key[CTL_JUMP], c.expected) << "'" << c.value << "'";
        EXPECT_EQ(key_bindings.key[CTL_SNEAK], 44);
        EXPECT_EQ(key_bindings.key[CTL_TOGGLE_GRAPH], 87);
    }
}

TEST(SensitivityScale, TenthOfHalfAPercent)
{
    // The scale is the sensitivity times 0.0005, so a sensitivity of 0 gives no mouse look at all.
    EXPECT_FLOAT_EQ(game_sensitivity_scale(5.0f), 0.0025f);
    EXPECT_FLOAT_EQ(game_sensitivity_scale(10.0f), 0.005f);
    EXPECT_FLOAT_EQ(game_sensitivity_scale(0.0f), 0.0f);
}

// The argument as the entry point hands it over (the Linux argument less its
// first character): six characters skipped, then the address.
TEST(CommandLine, AddressTable)
{
    // ok is 1 for an address taken, 0 for the forms the table lists as giving none (null,
    // "client.exe", nothing after the six skipped characters) and -1 when something is given but
    // refused; without a port 32887 is used, and one trailing quote, slash or slash and quote is
    // allowed.
    struct Case {
        const char *arg;
        int ok;
        uint32_t host;
        uint16_t port;
    } cases[] = {
        {"bkm://16777343", 1, 16777343u, 32887},
        {"bkm://16777343:32888", 1, 16777343u, 32888},
        {"bkm://16777343:32888\"", 1, 16777343u, 32888},
        {"bkm://16777343/", 1, 16777343u, 32887},
        {"bkm://16777343:40000/\"", 1, 16777343u, 40000},
        {"xxxxxx0", 1, 0u, 32887},
        {"bkm://4294967295:65535/\"", 1, 4294967295u, 65535},
        {"bkm://0016777343:00001", 1, 16777343u, 1},
        {nullptr, 0, 0, 0},
        {"client.exe", 0, 0, 0},
        {"", 0, 0, 0},
        {"b", 0, 0, 0},
        {"bkm:/", 0, 0, 0},
        {"bkm://", 0, 0, 0},
        {"bkm://\"", 0, 0, 0},
        {"bkm:///\"", 0, 0, 0},
        // Given, but not an address the client takes.
        {"bkm://127.0.0.1:32887\"", -1, 0, 0},                  // dotted
        {"km://16777343:32887", -1, 0, 0},                      // no quotes: its first digit was skipped
        {"bkm:/16777343", -1, 0, 0},                            // one slash: the same
        {"bkm://abc", -1, 0, 0},
        {"bkm:// 16777343", -1, 0, 0},
        {"bkm://:32887", -1, 0, 0},
        {"bkm://-1", -1, 0, 0},
        {"bkm://+16777343", -1, 0, 0},
        {"bkm://16777343:", -1, 0, 0},
        {"bkm://16777343:x", -1, 0, 0},
        {"bkm://16777343:+1", -1, 0, 0},
        {"bkm://16777343:0", -1, 0, 0},
        {"bkm://16777343:65536", -1, 0, 0},
        {"bkm://16777343:99999", -1, 0, 0},
        {"bkm://16777343:184467440737095516170", -1, 0, 0},    // wraps 64 bits
        {"bkm://4294967296", -1, 0, 0},                         // not a 32-bit address
        {"bkm://99999999999", -1, 0, 0},
        {"bkm://16777343:32887 and more text", -1, 0, 0},
        {"bkm://16777343x", -1, 0, 0},
        {"bkm://16777343:32887:1", -1, 0, 0},
        {"bkm://16777343\"\"", -1, 0, 0},
        {"bkm://16777343\"/", -1, 0, 0},
        {"bkm://16777343//", -1, 0, 0},
        {"bkm://16777343 ", -1, 0, 0},
        {"bkm://00000000000000000000000000000000000000000000000001", -1, 0, 0}, // longer than any address
    };
    for (const Case &c : cases) {
        // Both outputs start at 7 so that a success which left them unset would show as a
        // mismatch.
        uint32_t host = 7;
        uint16_t port = 7;
        int ok = game_parse_address(c.arg, &host, &port);
        EXPECT_EQ(ok, c.ok) << (c.arg ? c.arg : "(null)");
        // Outputs are compared only when both the parser and the table report success; after a
        // refusal their values are not checked.
        if (ok == GAME_ADDRESS_OK && c.ok == GAME_ADDRESS_OK) {
            EXPECT_EQ(host, c.host) << c.arg;
            EXPECT_EQ(port, c.port) << c.arg;
        }
    }
}

TEST(WorkBuffer, FrameShareOrAtLeastTheEditorsScratch)
{
    // The expectations amount to 13.5 bytes a pixel rounded up to a multiple of 8: 800 × 600 =
    // 480000 pixels gives 6480000, and 333 × 333 = 110889 pixels gives 1497001.5.
    EXPECT_EQ(game_work_buffer_bytes(800, 600), 6480000u);
    EXPECT_EQ(game_work_buffer_bytes(1280, 960), 16588800u);
    EXPECT_EQ(game_work_buffer_bytes(333, 333), 1497008u);  // 1497001 rounded up to 8
    // Small frames fall below the editor's scratch size and get that size instead; 160 × 120 at
    // 13.5 bytes a pixel would need only 259200 bytes.
    EXPECT_EQ(game_work_buffer_bytes(16, 16), (size_t)MAP_EDIT_SCRATCH_BYTES);
    EXPECT_EQ(game_work_buffer_bytes(160, 120), (size_t)MAP_EDIT_SCRATCH_BYTES);
    // The allocation must start on an 8-byte boundary and hold at least the scratch size;
    // game_work_buffer_free then leaves block null.
    ASSERT_EQ(game_work_buffer_alloc(16, 16), 1);
    EXPECT_EQ((uintptr_t)render_work_buffer.start % 8, 0u);
    EXPECT_GE(render_work_buffer.bytes, (size_t)MAP_EDIT_SCRATCH_BYTES);
    game_work_buffer_free();
    EXPECT_EQ(render_work_buffer.block, nullptr);
}

} // namespace
