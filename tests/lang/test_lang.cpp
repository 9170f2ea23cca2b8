// Language files: the six shipped files are complete and format-safe, and the
// loader and lookup stay inside whatever file they are given.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/byteio.h"
#include "common/lang.h"
#include "common/lang_ids.h"

// exact 1 keeps flags and widths, while 0 gives the normalized form compared with lang_signature;
// a negative return becomes "<bad>" so failures compare as a plain string.
static std::string conversions(const char *s, int exact)
{
    char buf[256];
    int n = lang_conversions(s, buf, sizeof buf, exact);
    return n < 0 ? std::string("<bad>") : std::string(buf);
}

// The working folder becomes the build folder, because lang_load finds the language files relative
// to it.
struct LangFiles : ::testing::Test {
    void SetUp() override { ASSERT_EQ(chdir(BKM_BUILD_DIR), 0); }
    void TearDown() override { lang_free(); }
};

TEST_F(LangFiles, EveryLanguageHoldsEveryIdWithTheEnglishConversions)
{
    // Index 0 is loaded first, and its exact conversions become the reference every language must
    // match.
    ASSERT_EQ(lang_load("BkmLang", 0), 1);
    std::vector<std::string> english;
    for (int id = 0; id < LANG_COUNT; id++) english.push_back(conversions(lang_get(id), 1));
    for (int lang = 0; lang < LANG_LANGUAGES; lang++) {
        SCOPED_TRACE(lang_codes[lang]);
        ASSERT_EQ(lang_load("BkmLang", lang), 1);
        ASSERT_EQ(lang_count(), LANG_COUNT);
        for (int id = 0; id < LANG_COUNT; id++) {
            const char *s = lang_get(id);
            EXPECT_GT(strlen(s), 0u) << "string " << id;
            EXPECT_EQ(conversions(s, 1), english[id]) << "string " << id << ": " << s;
            EXPECT_EQ(conversions(s, 0), lang_signature(id)) << "string " << id;
        }
        // The yes/no letters are the first four characters of that language's LANG_YES_NO_LETTERS
        // string.
        EXPECT_EQ(std::string(lang_yes_no()), std::string(lang_get(LANG_YES_NO_LETTERS), 4));
        // An id one past the last one looks up as an empty text.
        EXPECT_EQ(lang_get(LANG_COUNT)[0], 0);
    }
    ASSERT_EQ(lang_load("BkmLang", 1), 1);
    EXPECT_STREQ(lang_yes_no(), "JjNn");
    // The vote hint names the language's own lower-case yes letter.
    EXPECT_NE(strstr(lang_get(LANG_VOTEKICK_STARTED), "/j"), nullptr);
}

TEST_F(LangFiles, MissingIndexOrFileLoadsNothing)
{
    // Indexes past the shipped files, negative ones and large ones all have no file behind them.
    const int bad[] = {6, 7, -1, 1000};
    for (int idx : bad) {
        // A good language is reloaded each round, so the checks below show that a failed load
        // drops the table it replaced and falls back to "YyNn".
        ASSERT_EQ(lang_load("BkmLang", 1), 1);
        EXPECT_EQ(lang_load("BkmLang", idx), 0) << idx;
        EXPECT_EQ(lang_count(), 0);
        EXPECT_STREQ(lang_yes_no(), "YyNn");
        EXPECT_STREQ(lang_get(0), "");
    }
    EXPECT_EQ(lang_load("NoSuchPrefix", 0), 0);
    EXPECT_EQ(lang_load(nullptr, 0), 0);
    EXPECT_STREQ(lang_get(5), "");
}

// Builds a table file from (entry word, text) pairs; texts follow the entries.
static std::vector<uint8_t> table(const char *magic, std::vector<std::string> texts, uint32_t count_override = 0,
                                  bool terminate_last = true)
{
    // Each entry word holds the offset where its text starts, which is the vector's size at that
    // moment. For {"abc", "xyz"}, the 8-byte header plus 2 entries gives 16, then "abc" and its
    // NUL end at 20, where the second text starts.
    uint32_t count = (uint32_t)texts.size();
    std::vector<uint8_t> f(8 + 4 * count);
    memcpy(f.data(), magic, 4);
    // count_override can declare more strings than there are entries, to make a file whose count
    // outruns its entry table.
    le_put_u32(&f[4], count_override ? count_override : count);
    for (uint32_t i = 0; i < count; i++) {
        le_put_u32(&f[8 + 4 * i], (uint32_t)f.size());
        f.insert(f.end(), texts[i].begin(), texts[i].end());
        // terminate_last false leaves the final text without its NUL, ending the file mid-string.
        if (terminate_last || i + 1 < count) f.push_back(0);
    }
    return f;
}

static std::string write_temp(const std::vector<uint8_t> &bytes)
{
    char path[] = "/tmp/bkm_lang_XXXXXX";
    int fd = mkstemp(path);
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // value.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    return path;
}

static std::vector<std::string> plain_strings(int n)
{
    std::vector<std::string> t;
    // Ids that take conversions get their own signature as text, so the format check passes; every
    // other id gets "text" and its number.
    for (int i = 0; i < n; i++) t.push_back(lang_signature(i)[0] ? lang_signature(i) : "text" + std::to_string(i));
    return t;
}

TEST(LangLoader, EdgeCases)
{
    std::vector<std::string> full = plain_strings(LANG_COUNT);
    // Only a full four-letter string gives the loaded letters; short91 cuts it to two.
    full[LANG_YES_NO_LETTERS] = "JjNn";
    std::vector<std::string> short91 = full;
    short91[LANG_YES_NO_LETTERS] = "Jj";

    std::vector<uint8_t> high = table("STR0", {"abc", "xyz"});
    // The entry of id 1 sits at 8 + 4 = 12; with its high byte masked off it points at 16, the
    // start of "abc".
    le_put_u32(&high[12], 0xFF000000u | 16u); // high byte ignored: string at offset 16, the first text
    std::vector<uint8_t> past = table("STR0", {"abc", "xyz"});
    le_put_u32(&past[12], 5000);
    std::vector<uint8_t> ten = table("STR0", {});
    // The empty table's 8 bytes, padded with zeros to 10.
    ten.resize(10, 0);

    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int loads;
        int id;
        const char *text;
        const char *letters;
    } cases[] = {
        {"full table takes the letters", table("STR0", full), 1, LANG_KILL_LINE, "%s%s%s", "JjNn"},
        {"high entry byte ignored", high, 1, 1, "abc", "YyNn"},
        {"offset past the file", past, 1, 1, "", "YyNn"},
        {"id past the count", table("STR0", {"abc"}), 1, 1, "", "YyNn"},
        {"negative id", table("STR0", {"abc"}), 1, -1, "", "YyNn"},
        {"no string 91", table("STR0", plain_strings(91)), 1, 90, "text90", "YyNn"},
        {"string 91 too short", table("STR0", short91), 1, 91, "Jj", "YyNn"},
        {"other magic serves without letters", table("XXXX", full), 1, 0, "text0", "YyNn"},
        {"count beyond the entries", table("STR0", {"abc"}, 50), 0, 0, "", "YyNn"},
        {"header cut short", std::vector<uint8_t>{'S', 'T', 'R', '0', 1}, 0, 0, "", "YyNn"},
        {"empty file", {}, 0, 0, "", "YyNn"},
        {"last string unterminated", table("STR0", {"ab", "tail"}, 0, false), 1, 1, "tail", "YyNn"},
        {"wrong conversions refused", table("STR0", {"%s", "x", "%s%n%s"}), 1, 2, "", "YyNn"},
        {"a plain text is not a format", table("STR0", {"%s"}), 1, 0, "%s", "YyNn"},
        {"ten-byte file", ten, 1, 0, "", "YyNn"},
    };
    // Each failed load leaves an empty table, so its lookups give "" and the letters fall back to
    // "YyNn".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write_temp(c.file);
        EXPECT_EQ(lang_load_file(path.c_str()), c.loads);
        EXPECT_STREQ(lang_get(c.id), c.text);
        EXPECT_STREQ(lang_yes_no(), c.letters);
        unlink(path.c_str());
    }
    std::string path = write_temp(ten);
    ASSERT_EQ(lang_load_file(path.c_str()), 1);
    EXPECT_EQ(lang_buffer_size(), 12u);
    unlink(path.c_str());
    lang_free();
    EXPECT_EQ(lang_count(), 0);
    EXPECT_STREQ(lang_get(0), "");
    // With nothing loaded, lang_get_or gives its fallback, and a null fallback turns into an empty
    // text.
    EXPECT_STREQ(lang_get_or(LANG_ERR_PROGRAM_PATH, "no folder"), "no folder");
    EXPECT_STREQ(lang_get_or(LANG_ERR_PROGRAM_PATH, nullptr), "");
}

// The shipped files pass the check a program makes before it shows their
// texts; each way a file gets cut or damaged fails it (the loader alone keeps
// such a table, whose lookups give empty texts).
TEST_F(LangFiles, ACutOrDamagedFileFailsTheCheckTheShippedOnesPass)
{
    // The fixture's previous TearDown freed the table, so nothing is loaded yet.
    EXPECT_EQ(lang_check(LANG_COUNT), LANG_FAULT_NOT_LOADED);
    for (int lang = 0; lang < LANG_LANGUAGES; lang++) {
        ASSERT_EQ(lang_load("BkmLang", lang), 1);
        EXPECT_EQ(lang_check(LANG_COUNT), LANG_FAULT_NONE) << lang_codes[lang];
    }
    // The path is relative to the build folder the fixture moved into.
    FILE *f = fopen("languages/BkmLang-EN.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> good(1 << 16);
    good.resize(fread(good.data(), 1, good.size(), f));
    fclose(f);
    ASSERT_GT(good.size(), 8 + 4 * (size_t)LANG_COUNT);
    ASSERT_EQ(good.back(), 0);
    // Where the text of the last id begins: a cut there keeps every earlier string whole.
    const size_t last_start = le_get_u32(&good[8 + 4 * (LANG_COUNT - 1)]) & 0xFFFFFF;
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto bent = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> b = good;
        le_put_u32(&b[at], word);
        return b;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int fault;
    } cases[] = {
        {"whole", good, LANG_FAULT_NONE},
        {"cut by one byte", cut(good.size() - 1), LANG_FAULT_ENTRY},
        {"cut in half", cut(good.size() / 2), LANG_FAULT_ENTRY},
        {"cut after a whole string", cut(last_start), LANG_FAULT_ENTRY},
        {"other magic", bent(0, 0x31525453u), LANG_FAULT_MAGIC},
        {"fewer strings", bent(4, LANG_COUNT - 1), LANG_FAULT_COUNT},
        {"an entry into the entries", bent(8, 8), LANG_FAULT_ENTRY},
        {"an entry past the file", bent(8 + 4 * 5, (uint32_t)good.size()), LANG_FAULT_ENTRY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write_temp(c.file);
        // A file the loader refuses outright never reaches lang_check, so only a case that expects
        // a fault may be refused.
        if (lang_load_file(path.c_str())) EXPECT_EQ(lang_check(LANG_COUNT), c.fault);
        else EXPECT_NE(c.fault, LANG_FAULT_NONE); // refused by the loader already
        unlink(path.c_str());
    }
}

// A '%' in a plain text is a character: printf would read "100% sure" as
// "% s" and "50 % des" as "% d", but plain texts are never formats. Texts
// that callers format still need exactly their conversions.
TEST(LangLoader, PercentSignsInPlainTextsAndFormats)
{
    // A plain text is returned as written, whatever its percent signs. A LANG_VOLUME text comes
    // back empty unless its conversions are exactly one %d, with any literal percent doubled.
    struct Case {
        int id;
        const char *text;
        const char *got;
    } cases[] = {
        {LANG_MAGAZINE_EMPTY, "100% sure", "100% sure"},
        {LANG_VOTE_TIMED_OUT, "50 % des joueurs", "50 % des joueurs"},
        {LANG_ASK_REGISTER, "trailing %", "trailing %"},
        {LANG_MAP_SAVED, "%n %s 100%%", "%n %s 100%%"},
        {LANG_VOLUME, "Volume: %d (100%)", ""},          // "%)" is no conversion
        {LANG_VOLUME, "Volume: %d, 50 % des joueurs", ""}, // "% d" a second one
        {LANG_VOLUME, "Volume: %d 100% sure", ""},       // "% s" a string
        {LANG_VOLUME, "Volume: %d (100%%)", "Volume: %d (100%%)"},
        {LANG_SERVER_STARTED, "port %d", "port %d"},
        {LANG_SERVER_STARTED, "port", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Every other id keeps a valid text, so only the text under test decides the outcome.
        std::vector<std::string> texts = plain_strings(LANG_COUNT);
        texts[c.id] = c.text;
        std::string path = write_temp(table("STR0", texts));
        ASSERT_EQ(lang_load_file(path.c_str()), 1);
        EXPECT_STREQ(lang_get(c.id), c.got);
        unlink(path.c_str());
    }
    lang_free();
}

// Random files, mostly with a plausible header, never make a lookup leave the
// buffer (the sanitizer build checks every read).
TEST(LangLoader, RandomFilesStayBounded)
{
    // A fixed seed keeps the 300 random files the same on every run.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; round++) {
        // Files shorter than 200 bytes, filled with random bytes.
        std::vector<uint8_t> f(next() % 200);
        for (uint8_t &b : f) b = (uint8_t)next();
        // About half of the files long enough get the "STR0" magic and a count below 100, which
        // reaches deeper into the loader than random headers do.
        if (f.size() >= 8 && (next() & 1)) {
            memcpy(f.data(), "STR0", 4);
            le_put_u32(&f[4], next() % 100);
        }
        std::string path = write_temp(f);
        lang_load_file(path.c_str());
        // The ids run from below zero to past any count the header can declare.
        for (int id = -2; id < 100; id++) {
            const char *s = lang_get(id);
            ASSERT_NE(s, nullptr);
            // volatile keeps the strlen, so every byte up to the NUL is really read under the
            // sanitizer.
            volatile size_t n = strlen(s);
            (void)n;
        }
        // Whatever loaded, the letters stay four characters long.
        EXPECT_EQ(strlen(lang_yes_no()), 4u);
        unlink(path.c_str());
    }
    lang_free();
}

TEST(LangConversions, ParsesPrintfSpecs)
{
    // In the normalized form, flags and widths are dropped and %i becomes %d, while * and .*
    // widths and length modifiers such as l are kept.
    struct { const char *text; const char *exact; const char *norm; } ok[] = {
        {"plain", "", ""},
        {"100%% sure", "", ""},
        {"%s killed %s %s", "%s%s%s", "%s%s%s"},
        {"%-5s:%03i", "%-5s%03i", "%s%d"},
        {"%*d %.*s %lu", "%*d%.*s%lu", "%*d%.*s%lu"},
        {"addr %u", "%u", "%u"},
    };
    for (auto &c : ok) {
        EXPECT_EQ(conversions(c.text, 1), c.exact) << c.text;
        EXPECT_EQ(conversions(c.text, 0), c.norm) << c.text;
    }
    // %n, a lone trailing percent, an unknown letter and positional arguments are all refused.
    const char *bad[] = {"%n", "trailing %", "%y", "%1$s"};
    for (const char *b : bad) EXPECT_EQ(conversions(b, 0), "<bad>") << b;
    char tiny[3];
    // Three bytes cannot hold "%s%s" and its NUL, so the call fails rather than cutting the result
    // short.
    EXPECT_EQ(lang_conversions("%s%s", tiny, sizeof tiny, 0), -1);
}

// The build's compiler refuses sources that would make a broken file.
TEST(LangCompiler, RefusesBrokenSources)
{
    std::string en;
    {
        FILE *f = fopen(BKM_LANG_SOURCES "/EN.txt", "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) en.append(buf, n);
        fclose(f);
    }
    // The prefix is searched after a newline, so the match is the start of a line; the text after
    // the newline, up to the next newline, is replaced.
    auto replace_line = [&](const std::string &prefix, const std::string &with) {
        std::string s = en;
        size_t p = s.find("\n" + prefix);
        EXPECT_NE(p, std::string::npos);
        size_t e = s.find('\n', p + 1);
        s.replace(p + 1, e - p - 1, with);
        return s;
    };
    // A plain text with a '%' compiles with a warning and loads as written.
    struct { const char *what; std::string src; int ok; int id; const char *text; } cases[] = {
        {"English itself", en, 1, 6, "All"},
        {"missing id", replace_line("50 ", "# gone"), 0, 0, nullptr},
        {"extra conversion", replace_line("50 ", "50 port %d of %s"), 0, 0, nullptr},
        {"percent sign in a format", replace_line("50 ", "50 port %d, 100% sure"), 0, 0, nullptr},
        {"conversion in a plain text", replace_line("6 ", "6 All %s"), 1, 6, "All %s"},
        {"percent sign in a plain text", replace_line("61 ", "61 100% sure"), 1, 61, "100% sure"},
        {"duplicate id", en + "7 again\n", 0, 0, nullptr},
        {"outside Latin-1", replace_line("6 ", "6 \xe2\x82\xac"), 0, 0, nullptr},
        {"id out of range", en + std::to_string(LANG_COUNT) + " extra\n", 0, 0, nullptr},
        {"short answer letters", replace_line("91 ", "91 Yy"), 0, 0, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        char src[] = "/tmp/bkm_langsrc_XXXXXX";
        int fd = mkstemp(src);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.src.data(), c.src.size()), (ssize_t)c.src.size());
        close(fd);
        std::string out = std::string(src) + ".bin", err = std::string(src) + ".err";
        // Standard error goes to a file, so that any warning text can be searched for.
        std::string cmd = std::string(BKM_LANGC) + " " + src + " " + out + " 2>" + err;
        int rc = system(cmd.c_str());
        // A zero exit status means the compiler accepted the source.
        EXPECT_EQ(rc == 0, c.ok == 1);
        std::string said;
        if (FILE *e = fopen(err.c_str(), "rb")) {
            char buf[512];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, e)) > 0) said.append(buf, n);
            fclose(e);
        }
        if (c.ok) {
            EXPECT_EQ(lang_load_file(out.c_str()), 1);
            EXPECT_EQ(lang_count(), LANG_COUNT);
            EXPECT_STREQ(lang_get(c.id), c.text);
            // A warning must appear exactly when the kept text contains a '%', so "All" compiles
            // silently and "All %s" with a warning.
            EXPECT_EQ(said.find("warning") != std::string::npos, strchr(c.text, '%') != nullptr) << said;
            lang_free();
        }
        // The source, its output and its error file are all removed, whether or not the compiler
        // wrote them.
        unlink(src);
        unlink(out.c_str());
        unlink(err.c_str());
    }
}

// The UTF-8 form for terminals and logs: Latin-1 bytes become their
// characters, text that is already UTF-8 stays, controls a terminal might act
// on do not pass.
TEST(LangUtf8, Latin1BecomesUtf8AndUtf8Stays)
{
    struct Case { const char *what, *in, *out; };
    // A C1 control becomes '?' both as a raw byte and in its two-byte UTF-8 form. In the surrogate
    // case, ED and A0 become two Latin-1 characters and the trailing 80, a C1 control, becomes
    // '?'.
    const Case cases[] = {
        {"ASCII", "Server started on port 32887.", "Server started on port 32887."},
        {"Latin-1", "Der Server l\xe4uft.", "Der Server läuft."},
        {"Latin-1 capitals and signs", "\xd3rdenes \xbf\xa1 \xe7\xe3\xe9\xea\xff", "Órdenes ¿¡ çãéêÿ"},
        {"UTF-8 path beside Latin-1", "/home/j\xc3\xbcrgen/banlist.txt: l\xe4uft", "/home/jürgen/banlist.txt: läuft"},
        {"three- and four-byte UTF-8", "\xe2\x82\xac \xf0\x9f\x98\x80", "€ 😀"},
        {"C1 controls, either form", "a\x9b" "b\xc2\x9b" "c\x85", "a?b?c?"},
        {"overlong and surrogate forms are Latin-1", "\xc0\xaf \xed\xa0\x80", "\xc3\x80\xc2\xaf \xc3\xad\xc2\xa0?"},
        {"cut-short sequence at the end", "ok \xc3", "ok Ã"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char out[128];
        // The return value is the length of the UTF-8 text.
        EXPECT_EQ(lang_to_utf8(c.in, out, sizeof out), strlen(c.out));
        EXPECT_STREQ(out, c.out);
        char *mem = nullptr;
        size_t len = 0;
        // open_memstream collects the bytes of lang_fputs_utf8, so they can be compared with the
        // buffer form.
        FILE *f = open_memstream(&mem, &len);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(lang_fputs_utf8(c.in, f), 0);
        fclose(f);
        EXPECT_EQ(std::string(mem, len), c.out);
        free(mem);
    }
    // A buffer too small takes whole characters only.
    char fits[7], one_short[6], tiny[4];
    // "abää" needs 2 + 2*2 = 6 bytes plus the NUL, which is exactly 7.
    EXPECT_EQ(lang_to_utf8("ab\xe4\xe4", fits, sizeof fits), 6u);
    EXPECT_STREQ(fits, "abää");
    // With 6 bytes, the second ä no longer fits beside the NUL and is dropped whole, yet the
    // return value stays the full length of 6.
    EXPECT_EQ(lang_to_utf8("ab\xe4\xe4", one_short, sizeof one_short), 6u);
    EXPECT_STREQ(one_short, "abä");
    // Four bytes hold "ab" and the NUL, but not the two bytes of an ä.
    lang_to_utf8("ab\xe4\xe4", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "ab");
    EXPECT_EQ(lang_to_utf8(nullptr, tiny, sizeof tiny), 0u);
}

// Every printable Latin-1 character against the system's own conversion.
TEST(LangUtf8, EveryLatin1CharacterAsIconvConvertsIt)
{
    // The system's iconv gives the reference UTF-8 for each Latin-1 byte.
    iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
    ASSERT_NE(cd, (iconv_t)-1);
    for (int b = 0xA0; b <= 0xFF; b++) {
        char in[4] = {'x', (char)b, 'y', 0}, expect[16] = {}, got[16];
        char *ip = in, *op = expect;
        // Only the three characters are converted, and the zeroed expect buffer supplies the NUL.
        size_t il = 3, ol = sizeof expect - 1;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << b;
        // A Latin-1 letter before an ASCII one is never read as UTF-8.
        lang_to_utf8(in, got, sizeof got);
        EXPECT_STREQ(got, expect) << b;
    }
    iconv_close(cd);
}

// The text each language file holds, written for a terminal, is its source
// text (the sources are UTF-8): no language text is taken for UTF-8 by
// mistake, so every line the programs print reads as it was written.
TEST_F(LangFiles, EveryTextReadsInUtf8AsItsSourceWasWritten)
{
    for (int lang = 0; lang < LANG_LANGUAGES; lang++) {
        SCOPED_TRACE(lang_codes[lang]);
        ASSERT_EQ(lang_load("BkmLang", lang), 1);
        std::string path = std::string(BKM_LANG_SOURCES) + "/" + lang_codes[lang] + ".txt";
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        char raw[4096];
        int checked = 0;
        while (fgets(raw, sizeof raw, f)) {
            std::string line(raw);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            size_t sp = line.find(' ');
            // The id is the number before the first space; the text follows that space.
            int id = atoi(line.substr(0, sp).c_str());
            std::string text;
            for (size_t i = sp + 1; i < line.size(); i++) {
                // A backslash escape: n and t become a newline and a tab, and any other character
                // stands for itself.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char e = line[++i];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += line[i];
                }
            }
            // Twice the size of the source line, since each Latin-1 byte takes at most two bytes
            // in UTF-8.
            char out[8192];
            lang_to_utf8(lang_get(id), out, sizeof out);
            EXPECT_EQ(std::string(out), text) << "string " << id;
            checked++;
        }
        fclose(f);
        // Each id must appear on exactly one non-comment line, so the count of lines read must
        // equal LANG_COUNT.
        EXPECT_EQ(checked, LANG_COUNT);
    }
}
