// Data files: only a regular file opens, a pipe without waiting for a
// writer, and a refused file's reason as a person reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/data_file.h"
#include "common/kv6.h"
#include "common/lang.h"

namespace {

struct DataFile : ::testing::Test {
    char dir[40] = "/tmp/bkm_data_file_XXXXXX";
    void SetUp() override
    {
        lang_free(); // the English words below are the built-in ones
        ASSERT_NE(mkdtemp(dir), nullptr);
    }
    void TearDown() override
    {
        kv6_set_fatal_handler(nullptr);
        ASSERT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
    }
    std::string path(const char *name) const { return std::string(dir) + "/" + name; }
};

TEST_F(DataFile, OnlyARegularFileOpensAndEachRefusalSaysWhy)
{
    const std::string file = path("file.bin"), fifo = path("fifo.bin"), folder = path("folder.bin");
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("bytes", f);
    fclose(f);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0); // no writer: an open that blocked would hang here
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path;
        int state;
        const char *why;
    } cases[] = {
        {file, DATA_FILE_OK, "it is empty, cut short or damaged"}, // it opens: its contents were refused
        {path("absent.bin"), DATA_FILE_MISSING, "the file was not found"},
        {path("absent/below.bin"), DATA_FILE_MISSING, "the file was not found"},
        {fifo, DATA_FILE_NOT_REGULAR, "it is not a regular file (a folder, a pipe or a device)"},
        {folder, DATA_FILE_NOT_REGULAR, "it is not a regular file (a folder, a pipe or a device)"},
        {"/dev/zero", DATA_FILE_NOT_REGULAR, "it is not a regular file (a folder, a pipe or a device)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(data_file_state(c.path.c_str(), nullptr), c.state);
        FILE *opened = data_open(c.path.c_str());
        EXPECT_EQ(opened != nullptr, c.state == DATA_FILE_OK);
        if (opened) {
            char buf[8] = {};
            EXPECT_EQ(fread(buf, 1, sizeof buf, opened), 5u);
            EXPECT_STREQ(buf, "bytes");
            fclose(opened);
        }
        char why[256];
        EXPECT_STREQ(data_problem_text(c.path.c_str(), why, sizeof why), c.why);
    }
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        int e = 0;
        EXPECT_EQ(data_file_state(file.c_str(), &e), DATA_FILE_UNREADABLE);
        EXPECT_EQ(e, EACCES);
        char why[256];
        EXPECT_EQ(std::string(data_problem_text(file.c_str(), why, sizeof why)),
                  std::string("it cannot be read (") + strerror(EACCES) + ")");
    }
}

// The readers open their files through it: a model or a language file
// whose place a pipe took is refused at once.
TEST_F(DataFile, ReadersRefuseAPipeWithoutWaiting)
{
    const std::string fifo = path("model.kv6");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    static std::string fatal;
    kv6_set_fatal_handler([](const char *text) { fatal = text; });
    EXPECT_EQ(loadkv6(fifo.c_str()), nullptr);
    EXPECT_EQ(fatal, "could not load kv6 file " + fifo);
    EXPECT_EQ(lang_load_file(fifo.c_str()), 0);
}

} // namespace
