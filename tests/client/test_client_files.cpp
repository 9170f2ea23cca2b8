// The real client program, headless, against the real server: what a player
// sees when a settings file has a bad line, when a data file is missing or
// damaged, when the server cannot be reached, and when the address is not in
// the form the client takes; the status it ends with each time.
#include <signal.h>
#include <sys/stat.h>

#include "program_fixture.h"

using namespace program_test;

namespace {

class ClientFileFaults : public ClientProgram {
protected:
    // Starts the program with `arg` as its first argument exactly as given,
    // the script, and its standard error in err.txt.
    void start(const std::string &arg, const std::string &script)
    {
        std::ofstream(path("script.txt")) << script;
        fs::remove(path("log.txt"));
        client = tpr_spawn({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", path("client"), arg, path("err.txt")},
                           {"BKM_PLATFORM=headless", "BKM_INPUT_SCRIPT=" + path("script.txt"),
                            "BKM_PLATFORM_LOG=" + path("log.txt"), "BKM_MESSAGEBOX=log"},
                           path("out.txt"));
    }
    std::string err() const { return tpr_slurp(path("err.txt")); }
    // The names in the client's folder, sorted, but for the test's own files.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(cdir)) {
            const std::string name = e.path().filename().string();
            if (name != "log.txt" && name != "err.txt" && name != "out.txt" && name != "script.txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string quoted(uint16_t to) const { return "\"bkm://16777343:" + std::to_string(to) + "\""; }
    // What the log shows of an ERROR box (the log keeps a box on one line).
    static std::string box(std::string text)
    {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return "box ERROR: " + text;
    }
    bool has_box(const std::string &text) const { return log().find(box(text)) != std::string::npos; }
    // The ready-to-run folder's `sub` made the client's own: a folder of
    // links to the shipped files, so that one can be taken away or replaced.
    void own_folder(const std::string &sub)
    {
        fs::remove(path(sub));
        fs::create_directory(path(sub));
        for (const auto &e : fs::directory_iterator(std::string(BKM_DIST_DIR) + "/" + sub))
            fs::create_symlink(e.path(), path(sub + "/" + e.path().filename().string()));
    }
    void write_file(const std::string &rel, const std::string &bytes)
    {
        fs::remove(path(rel));
        tsv_write_file(path(rel), bytes);
    }
    // The shipped file's first half in its place: a file cut short.
    void cut_file(const std::string &rel)
    {
        const std::string whole = tpr_slurp(std::string(BKM_DIST_DIR) + "/" + rel);
        ASSERT_GT(whole.size(), 16u);
        write_file(rel, whole.substr(0, whole.size() / 2));
    }
    void set_language(int index)
    {
        std::ofstream(path("config.ini"), std::ios::app) << "language = " << index << "\n";
    }
    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

const std::string kMend = ".\nIt is left as it is: mend it, or remove it to start again from the defaults.";

// A settings file that cannot be read whole stops the start before anything
// is tried, with an ERROR box that names the file and the line, and status
// 255; the file is left byte for byte. The same player values behind a
// byte-order mark are taken, and the game runs on them.
TEST_F(ClientFileFaults, ASettingsFileWithABadLineIsNamedWithItsLineAndLeftAsItWas)
{
    serve();
    const std::string values = "[client]\nname = Alice\nxres = 800\nyres = 600\nwindowed = 1\nvol = 0\n"
                               "show_news = 0\nlanguage = 2\n";
    struct Case {
        const char *what;
        const char *file;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"a line without =", "config.ini", values + "oops no equals\n",
         "line 9 is neither a [section], a key = value nor a comment"},
        {"a NUL byte", "config.ini", values + std::string("vol = 1\0\n", 9), "line 9 holds a NUL byte"},
        {"a control byte", "config.ini", "[client]\nname = Al\x07ice\n", "line 2 holds the control character 0x07"},
        {"a comment too long", "config.ini", "# " + std::string(1500, '-') + "\n" + values,
         "line 1 is longer than 1022 characters"},
        {"an unclosed section", "config.ini", "[client\n" + values.substr(9), "line 1 opens a [section] without its closing ]"},
        {"a line continued to the end", "config.ini", values + "name = Bob \\\n",
         "line 9 is neither a [section], a key = value nor a comment"},
        {"a bad line in the controls", "controls.ini", "[controls]\njump = 57\ncrouch: 29\n",
         "line 3 is neither a [section], a key = value nor a comment"},
    };
    const size_t from = srv.output.size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_client("Alice");
        write_file(c.file, c.bytes);
        const std::vector<std::string> files_before = files();
        start(quoted(port), "");
        EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
        EXPECT_TRUE(has_box("The settings file " + path(c.file) + " cannot be used: " + c.why + kMend)) << log();
        EXPECT_EQ(tpr_slurp(path(c.file)), c.bytes);
        EXPECT_EQ(files(), files_before) << "a file was written beside it";
    }
    // Neither a folder nor a pipe in its place is waited on or replaced.
    make_client("Alice");
    fs::remove(path("config.ini"));
    fs::create_directory(path("config.ini"));
    start(quoted(port), "");
    EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
    EXPECT_TRUE(has_box("The settings file " + path("config.ini") +
                        " cannot be used: it is not a regular file (a folder, a pipe or a device)" + kMend))
        << log();
    EXPECT_TRUE(fs::is_directory(path("config.ini")));
    fs::remove(path("config.ini"));
    ASSERT_EQ(mkfifo(path("config.ini").c_str(), 0600), 0);
    start(quoted(port), "");
    EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
    EXPECT_TRUE(fs::is_fifo(path("config.ini")));
    // No refused start reached the server.
    tsv_read_output(&srv, 0);
    EXPECT_EQ(srv.output.find(e2e_text(LANG_PLAYER_CONNECTED, 0, "127.0.0.1"), from), std::string::npos);

    // The player's values behind a byte-order mark: read, and the game runs on them.
    make_client("Alice");
    write_file("config.ini", "\xEF\xBB\xBF" + values + "vol = 12\n");
    start(quoted(port), "0 screen 2 60000\n0 shot " + path("team.png") + "\n300 close\n");
    EXPECT_EQ(wait_client(60000), 0) << log();
    Shot team;
    ASSERT_TRUE(team.read(path("team.png"))) << log();
    expect_team_menu(team);
    const std::string written = tpr_slurp(path("config.ini"));
    for (const char *kept : {"name                           = Alice", "windowed                       = 1",
                             "language                       = 2", "show_news                      = 0",
                             "vol                            = 10"}) // 12 clamped to the largest
        EXPECT_NE(written.find(kept), std::string::npos) << kept << " in\n" << written;
}

// The language files: the configured one missing, empty, cut or damaged
// gives the English texts with a line naming it; English missing too ends
// the start with a box in fixed English naming the English file.
TEST_F(ClientFileFaults, AMissingOrDamagedLanguageFileFallsBackToEnglishOrIsNamed)
{
    serve();
    const std::string fallback = " The texts are shown in English.";
    const std::string damaged = "it is empty, cut short or damaged";
    // The configured language (German) missing: the game runs in English.
    make_client("Hans");
    set_language(1);
    own_folder("languages");
    fs::remove(path("languages/BkmLang-DE.bin"));
    start(quoted(port), "0 screen 2 60000\n0 shot " + path("team.png") + "\n300 close\n");
    EXPECT_EQ(wait_client(60000), 0) << log();
    EXPECT_NE(err().find("The language file " + path("languages/BkmLang-DE.bin") +
                         " cannot be used: the file was not found." + fallback + "\n"),
              std::string::npos)
        << err();
    Shot team;
    ASSERT_TRUE(team.read(path("team.png"))) << log();
    expect_team_menu(team); // the menu's texts are there

    // Empty, cut, damaged: the same line; a refused address then shows the English box.
    std::string noise(4000, 0);
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (char)(i * 7919 >> 3);
    const std::string de = tpr_slurp(std::string(BKM_DIST_DIR) + "/languages/BkmLang-DE.bin");
    const std::pair<const char *, std::string> broken[] = {
        {"empty", ""}, {"cut", de.substr(0, de.size() - 40)}, {"damaged", noise}, {"another magic", "XTR0" + de.substr(4)}};
    const std::string address = "bkm://127.0.0.1:" + std::to_string(port);
    for (const auto &b : broken) {
        SCOPED_TRACE(b.first);
        write_file("languages/BkmLang-DE.bin", b.second);
        start(address, "");
        EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
        EXPECT_NE(err().find("The language file " + path("languages/BkmLang-DE.bin") + " cannot be used: " + damaged +
                             "." + fallback),
                  std::string::npos)
            << err();
        EXPECT_TRUE(has_box(ctest_text(LANG_ERR_BAD_ADDRESS, address.c_str()))) << log();
    }

    // English missing, or cut, as the configured language or behind the
    // missing German: no texts at all, the start ends with a fixed box.
    const std::string en = tpr_slurp(std::string(BKM_DIST_DIR) + "/languages/BkmLang-EN.bin");
    struct Case {
        const char *what;
        int language;
        bool cut;
        std::string why;
    } cases[] = {
        {"English missing", 0, false, "the file was not found"},
        {"English cut", 0, true, damaged},
        {"German and English missing", 1, false, "the file was not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_client("Hans");
        set_language(c.language);
        own_folder("languages");
        fs::remove(path("languages/BkmLang-DE.bin"));
        if (c.cut) write_file("languages/BkmLang-EN.bin", en.substr(0, en.size() / 2));
        else fs::remove(path("languages/BkmLang-EN.bin"));
        start(quoted(port), "");
        EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
        EXPECT_TRUE(has_box("The language file " + path("languages/BkmLang-EN.bin") + " cannot be used: " + c.why +
                            ". The client cannot show its texts without it."))
            << log();
    }
}

// Fonts: the client cannot show the game without them, so a missing or
// damaged one ends it with its box before it connects. Pictures: it goes on
// without them, each named on standard error. Sounds: named once each.
// Models: the box keeps its text and names the file.
TEST_F(ClientFileFaults, EachDataFolderWithAFileMissingAndOneDamaged)
{
    serve();
    const size_t from = srv.output.size();
    const std::string font_box = " The client cannot show its texts without it.";
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "a font cut short" : "a font missing");
        make_client("Reader");
        own_folder("fonts");
        const std::string font = cut ? "fonts/FixedSys_Bold_36.bmp" : "fonts/FixedSys_Bold_18.bmp";
        if (cut) cut_file(font);
        else fs::remove(path(font));
        start(quoted(port), "");
        EXPECT_EQ(wait_client(E2E_WAIT_MS), 1) << log();
        EXPECT_TRUE(has_box("The font file " + font + " cannot be used: " +
                            (cut ? "it is empty, cut short or damaged" : "the file was not found") + "." + font_box))
            << log();
    }
    tsv_read_output(&srv, 0);
    EXPECT_EQ(srv.output.find(e2e_text(LANG_PLAYER_CONNECTED, 0, "127.0.0.1"), from), std::string::npos);

    // Pictures and sounds: the game goes on, into play, where the spawn's sound comes.
    make_client("Viewer");
    own_folder("png");
    own_folder("wav");
    fs::remove(path("png/splash.png"));
    cut_file("png/health.bmp");
    fs::remove(path("png/target.png"));
    ASSERT_EQ(mkfifo(path("png/target.png").c_str(), 0600), 0); // never waited on
    fs::remove(path("wav/switch.wav"));
    cut_file("wav/intro.wav");
    // Keys held 300 ms: a slow (sanitizer) build's frame must see them down.
    const std::string weapon_menu = "0 screen 2 60000\n300 press 1 300\n0 screen 3\n";
    start(quoted(port), weapon_menu + "300 press 1 300\n0 screen 4\n0 shot " + path("play.png") + "\n120000 close\n");
    // Played until the spawn's sound has been asked for, then ended as a player may end it.
    EXPECT_TRUE(tpr_wait_until([&] { return log().find("sound wav/switch.wav") != std::string::npos; }, 60000))
        << log();
    kill(client, SIGTERM);
    EXPECT_EQ(wait_client(E2E_WAIT_MS), 0) << log();
    ASSERT_TRUE(fs::exists(path("play.png"))) << log();
    const std::string said = err();
    const std::string goes_on = ". The game goes on without it.\n", not_played = ". The sound is not played.\n";
    EXPECT_EQ(count(said, "The picture file png/splash.png cannot be used: the file was not found" + goes_on), 1u)
        << said;
    EXPECT_EQ(count(said, "The picture file png/health.bmp cannot be used: it is empty, cut short or damaged" + goes_on),
              1u)
        << said;
    EXPECT_EQ(count(said, "The picture file png/target.png cannot be used: it is not a regular file (a folder, a pipe "
                          "or a device)" + goes_on),
              1u)
        << said;
    EXPECT_EQ(count(said, "The sound file wav/switch.wav cannot be used: the file was not found" + not_played), 1u)
        << said;
    EXPECT_EQ(count(said, "The sound file wav/intro.wav cannot be used: it is empty, cut short or damaged" + not_played),
              1u)
        << said;

    // Models: the box when the game state arrives names the file.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "a model cut short" : "a model missing");
        make_client("Modeller");
        own_folder("kv6");
        const std::string model = cut ? "kv6/PLAYERHEAD_G.kv6" : "kv6/SPADE.kv6";
        if (cut) cut_file(model);
        else fs::remove(path(model));
        start(quoted(port), "0 screen 2 60000\n300 close\n");
        EXPECT_EQ(wait_client(60000), 1) << log();
        EXPECT_TRUE(has_box("could not load kv6 file " + model)) << log();
    }
}

// Every ERROR box ends the program with a status other than 0: a server
// that cannot be reached with 1 (the window was open), an address the client
// does not take with 255 (nothing was started). The address box quotes the
// argument as the player gave it, with and without the quotes around it.
TEST_F(ClientFileFaults, EveryErrorBoxEndsNonZeroAndTheAddressBoxQuotesTheArgument)
{
    serve();
    make_client("Refused");
    start(quoted(tsv_free_port()), "");
    EXPECT_EQ(wait_client(E2E_WAIT_MS), 1) << log();
    EXPECT_TRUE(has_box(ctest_text(LANG_ERR_CONNECT))) << log();

    const std::string at = "127.0.0.1:" + std::to_string(port);
    for (const std::string &given :
         {"bkm://" + at, "\"bkm://" + at + "\"", "bkm://16777343:" + std::to_string(port), "\"bkm:/" + at + "\""}) {
        SCOPED_TRACE(given);
        start(given, "");
        EXPECT_EQ(wait_client(E2E_WAIT_MS), 255) << log();
        EXPECT_TRUE(has_box(ctest_text(LANG_ERR_BAD_ADDRESS, given.c_str()))) << log();
    }
}

} // namespace
