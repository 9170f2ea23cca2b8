/*
 * Tests the KV6 model loader and its layout helpers. kv6_image builds byte images in memory,
 * write_temp saves them as per-process temporary files, and each image is loaded both through
 * loadkv6 (from a path) and kv6_load_from_memory, then checked for its fields, its single-block
 * layout and the refusal of bad images. The Kv6Files fixture installs record_fatal before each
 * test so a refused load can be counted, then restores the default handler and deletes every
 * temporary file afterwards. Later tests cover kv6_model_alloc and the direction table built by
 * builddirtable.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/byteio.h"
#include "common/kv6.h"
#include "common/kv6_dirtable.h"

namespace {

// Mirrors one 8-byte voxel record in the order kv6_image writes it: colour, z, then one byte each
// for faces and normal.
struct TestVoxel {
    uint32_t colour;
    uint16_t z;
    uint8_t faces, normal;
};

// Writes a KV6 image the way the format lays it out; fields can be bent
// afterwards to make bad files.
std::vector<uint8_t> kv6_image(int32_t xs, int32_t ys, int32_t zs, const std::vector<TestVoxel> &vox,
                               const std::vector<uint32_t> &xc, const std::vector<uint16_t> &xyc)
{
    // 32-byte header, 8 bytes per voxel, 4 per x-slice count and 2 per column count; the sample
    // image comes to 32 + 24 + 8 + 8 = 72 bytes.
    std::vector<uint8_t> b(32 + 8 * vox.size() + 4 * xc.size() + 2 * xyc.size());
    uint8_t *p = b.data();
    // The tag word; LoadsIntoSingleBlockLayout overwrites it to show the loader ignores it.
    le_put_u32(p, 0x6c78764b);
    le_put_i32(p + 4, xs);
    le_put_i32(p + 8, ys);
    le_put_i32(p + 12, zs);
    // Each pivot is half its size, so the sample's xpivot is 1.0 and its zpivot 2.0, as the layout
    // test expects.
    le_put_f32(p + 16, xs * 0.5f);
    le_put_f32(p + 20, ys * 0.5f);
    le_put_f32(p + 24, zs * 0.5f);
    // The voxel count sits at offset 28; the refusal tests bend this word to make bad files.
    le_put_i32(p + 28, (int32_t)vox.size());
    p += 32;
    for (const TestVoxel &v : vox) {
        le_put_u32(p, v.colour);
        le_put_u16(p + 4, v.z);
        p[6] = v.faces;
        p[7] = v.normal;
        p += 8;
    }
    // Slice counts follow the voxels, and the column counts follow the slice counts.
    for (uint32_t c : xc) { le_put_u32(p, c); p += 4; }
    for (uint16_t c : xyc) { le_put_u16(p, c); p += 2; }
    return b;
}

// 2 x 2 x 4 model: column (0,0) two voxels, (1,1) one voxel.
std::vector<uint8_t> sample_image()
{
    // Voxels start at offset 32, so the second voxel's z is at 44, the slice counts at 56 and the
    // column counts at 64. Slice counts {2, 1} and column counts {2, 0, 0, 1} each add up to the 3
    // voxels, and column (0,0) holds z 0 then z 3.
    return kv6_image(2, 2, 4,
                     {{0x11223344, 0, 16, 3}, {0x55667788, 3, 32, 4}, {0x99aabbcc, 2, 63, 255}},
                     {2, 1}, {2, 0, 0, 1});
}

// Files of this process only (other runs of the suite on the machine write
// theirs at the same time), removed when the test ends.
std::vector<std::string> g_temp_files;
std::string write_temp(const std::vector<uint8_t> &bytes, const char *name)
{
    // The process id in the name keeps parallel runs of the suite from overwriting each other's
    // files.
    std::string path = std::string(::testing::TempDir()) + "kv6." + std::to_string(getpid()) + "." + name;
    // The path is recorded before opening, so TearDown still tries to remove it if fopen fails.
    g_temp_files.push_back(path);
    FILE *f = std::fopen(path.c_str(), "wb");
    // On failure the path is still returned and the load that follows fails on its own.
    if (!f) return path;
    // An empty image leaves a zero-length file, which is the "empty file" case.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Reset in SetUp and before each case, so each expectation counts only the calls of one load.
int g_fatal_calls;
std::string g_fatal_text;
void record_fatal(const char *text)
{
    g_fatal_calls++;
    g_fatal_text = text;
}

struct Kv6Files : ::testing::Test {
    void SetUp() override
    {
        g_fatal_calls = 0;
        g_fatal_text.clear();
        kv6_set_fatal_handler(record_fatal);
    }
    void TearDown() override
    {
        // The default handler is put back so tests outside this fixture are not reported into
        // these globals.
        kv6_set_fatal_handler(nullptr);
        // A name such as bad.kv6 is pushed once per case, so the same path may be removed several
        // times; the failed removals are ignored.
        for (const std::string &f : g_temp_files) std::remove(f.c_str());
        g_temp_files.clear();
    }
};

} // namespace

TEST_F(Kv6Files, LoadsIntoSingleBlockLayout)
{
    std::vector<uint8_t> img = sample_image();
    le_put_u32(img.data(), 0xdeadbeef);          // the tag is not checked
    img.insert(img.end(), {1, 2, 3, 4, 5, 6, 7}); // nor what follows the counts
    Kv6Model *m = loadkv6(write_temp(img, "sample.kv6").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_fatal_calls, 0);
    EXPECT_EQ(m->xsize, 2);
    EXPECT_EQ(m->ysize, 2);
    EXPECT_EQ(m->zsize, 4);
    EXPECT_FLOAT_EQ(m->xpivot, 1.0f);
    EXPECT_FLOAT_EQ(m->zpivot, 2.0f);
    EXPECT_EQ(m->voxelcount, 3);
    // The voxels, slice counts and column counts lie right after the model struct in one
    // allocation, which discardmodel frees as a single block.
    EXPECT_EQ((void *)m->voxels, (void *)(m + 1));
    EXPECT_EQ((void *)m->xcounts, (void *)(m->voxels + 3));
    EXPECT_EQ((void *)m->xycounts, (void *)(m->xcounts + 2));
    EXPECT_EQ(m->voxels[0].colour, 0x11223344u);
    EXPECT_EQ(m->voxels[1].z, 3);
    EXPECT_EQ(m->voxels[1].faces, 32);
    EXPECT_EQ(m->voxels[2].normalindex, 255);
    EXPECT_EQ(m->xcounts[0], 2u);
    EXPECT_EQ(m->xycounts[3], 1);
    EXPECT_EQ(kv6_model_valid(m), 1);
    discardmodel(m);
}

TEST_F(Kv6Files, EmptyModelLoads)
{
    // xs 3 needs 3 slice counts and xs*ys = 6 column counts, all zero, to match the zero voxels.
    Kv6Model *m = loadkv6(write_temp(kv6_image(3, 2, 5, {}, {0, 0, 0}, {0, 0, 0, 0, 0, 0}), "empty.kv6").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->voxelcount, 0);
    discardmodel(m);
}

TEST_F(Kv6Files, MissingFileTakesFatalPath)
{
    // This file is never created, so the loader must take its fatal path.
    const std::string missing = std::string(::testing::TempDir()) + "no_such_model.kv6";
    EXPECT_EQ(loadkv6(missing.c_str()), nullptr);
    EXPECT_EQ(g_fatal_calls, 1);
    EXPECT_EQ(g_fatal_text, "could not load kv6 file " + missing);
}

TEST_F(Kv6Files, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> good = sample_image();
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto bent = [&](const char *what, auto fn) {
        std::vector<uint8_t> b = good;
        fn(b);
        cases.push_back({what, b});
    };
    cases.push_back({"empty file", {}});
    // Less than the 32-byte header.
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    // The header and only part of the first voxel.
    cases.push_back({"voxels cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"counts cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    bent("negative xsize", [](auto &b) { le_put_i32(b.data() + 4, -2); });
    bent("negative ysize", [](auto &b) { le_put_i32(b.data() + 8, -1); });
    bent("negative zsize", [](auto &b) { le_put_i32(b.data() + 12, -4); });
    bent("negative count", [](auto &b) { le_put_i32(b.data() + 28, -1); });
    // 0x10000000 voxels of 8 bytes each reach far past the end of the file.
    bent("count beyond file", [](auto &b) { le_put_i32(b.data() + 28, 0x10000000); });
    // The product of the two sizes does not fit in 32 bits.
    bent("huge x*y", [](auto &b) { le_put_i32(b.data() + 4, 0x7fffffff); le_put_i32(b.data() + 8, 0x7fffffff); });
    // The first slice count becomes 3, so the slices add up to 4 against 3 voxels.
    bent("slice sum wrong", [](auto &b) { le_put_u32(b.data() + 32 + 24, 3); });
    // The first column count becomes 1, so the columns add up to 2 against 3 voxels.
    bent("column sum wrong", [](auto &b) { le_put_u16(b.data() + 32 + 24 + 8, 1); });
    // The second voxel's z equals zsize 4, one past the highest level allowed.
    bent("z at zsize", [](auto &b) { le_put_u16(b.data() + 32 + 8 + 4, 4); });
    // Column (0,0) then holds z 0 twice, so equal z values are refused too, not only descending
    // ones.
    bent("z not ascending", [](auto &b) { le_put_u16(b.data() + 32 + 8 + 4, 0); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_fatal_calls = 0;
        const std::string bad = write_temp(c.bytes, "bad.kv6");
        EXPECT_EQ(loadkv6(bad.c_str()), nullptr);
        EXPECT_EQ(g_fatal_calls, 1);
        EXPECT_EQ(g_fatal_text, "could not load kv6 file " + bad);
        // The memory loader refuses the same bytes; only the file loader is counted against the
        // fatal handler.
        EXPECT_EQ(kv6_load_from_memory(c.bytes.data(), (int64_t)c.bytes.size()), nullptr);
    }
}

// A model with zsize 1024 or more cannot be drawn, but it is not a bad file:
// it loads, its voxels still checked against the size (the renderer's tests
// have it drawing nothing).
TEST_F(Kv6Files, TallModelsLoad)
{
    struct Case {
        int32_t zsize;
        uint16_t deepest; // z of the last voxel
        bool loads;
    } cases[] = {{1023, 1000, true}, {1024, 1023, true}, {5000, 4999, true}, {0x7fffffff, 65535, true},
                 {2000, 2000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zsize);
        std::vector<uint8_t> img = sample_image();
        le_put_i32(img.data() + 12, c.zsize);
        // The first voxel keeps z 0, so the column stays ascending and only the size check
        // decides.
        le_put_u16(img.data() + 32 + 8 + 4, c.deepest); // the lower voxel of column (0, 0)
        g_fatal_calls = 0;
        Kv6Model *m = loadkv6(write_temp(img, "tall.kv6").c_str());
        Kv6Model *mm = kv6_load_from_memory(img.data(), (int64_t)img.size());
        EXPECT_EQ(m != nullptr, c.loads);
        EXPECT_EQ(mm != nullptr, c.loads);
        // One count of 1 across both loads shows that only loadkv6 reports a refusal;
        // kv6_load_from_memory returns null silently.
        EXPECT_EQ(g_fatal_calls, c.loads ? 0 : 1);
        if (m) {
            EXPECT_EQ(m->zsize, c.zsize);
            EXPECT_EQ(m->voxels[1].z, c.deepest);
            EXPECT_EQ(kv6_model_valid(m), 1);
        }
        // discardmodel accepts null, so a refused load needs no check here.
        discardmodel(m);
        discardmodel(mm);
    }
}

TEST(Kv6Layout, MutatedFilesLoadOnlyWhenConsistent)
{
    // Bytes of a good file bent at random: whatever loads meets the layout
    // invariants; nothing reads outside the image (sanitizer build).
    const std::vector<uint8_t> good = sample_image();
    // A fixed seed makes every run bend the same bytes.
    uint32_t r = 12345;
    int loaded = 0;
    for (int t = 0; t < 3000; t++) {
        std::vector<uint8_t> b = good;
        int flips = 1 + t % 4;
        for (int f = 0; f < flips; f++) {
            r = r * 1103515245u + 12345u;
            // The middle bits pick the byte and the top byte gives its new value.
            b[(r >> 8) % b.size()] = (uint8_t)(r >> 24);
        }
        // Every seventh trial is also cut to a random length from 0 up to the whole image.
        if (t % 7 == 0) b.resize((r >> 4) % (b.size() + 1));
        Kv6Model *m = kv6_load_from_memory(b.data(), (int64_t)b.size());
        if (m) {
            loaded++;
            EXPECT_EQ(kv6_model_valid(m), 1);
            discardmodel(m);
        }
    }
    // At least one variant must load, or the test would only ever exercise refusals.
    EXPECT_GT(loaded, 0); // colour and pivot bytes may change freely
}

TEST(Kv6Layout, AllocBuildsDebrisLayoutAndRefusesBadSizes)
{
    // xs 3 gives 3 slice counts, and xs*ys = 12 column counts whose last index is 11.
    Kv6Model *m = kv6_model_alloc(3, 4, 5, 7);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((void *)m->xycounts, (void *)(m->xcounts + 3));
    EXPECT_EQ((uintptr_t)m->xcounts % 4, 0u);
    m->xycounts[11] = 1; // writable up to the last column count
    discardmodel(m);
    EXPECT_EQ(kv6_model_alloc(-1, 1, 1, 0), nullptr);
    EXPECT_EQ(kv6_model_alloc(1, 1, 1, -1), nullptr);
    // The column count 0x7fffffff squared overflows, so the allocation is refused.
    EXPECT_EQ(kv6_model_alloc(0x7fffffff, 0x7fffffff, 1, 0), nullptr);
    discardmodel(nullptr);
}

TEST(DirectionTable, SpiralOfUnitVectorsWithZeroLast)
{
    // Index 255 is left as the zero vector; indices 0 to 254 form the spiral.
    builddirtable(255);
    float x, y, z;
    dirfromindex(0, &x, &y, &z);
    // The spiral starts at z = 1/255 - 1, just above the bottom pole.
    EXPECT_FLOAT_EQ(z, 1.0f / 255.0f - 1.0f);
    EXPECT_EQ(dirtable.dir[255][0], 0.0f);
    EXPECT_EQ(dirtable.dir[255][1], 0.0f);
    EXPECT_EQ(dirtable.dir[255][2], 0.0f);
    for (int i = 0; i < 255; i++) {
        const float *d = dirtable.dir[i];
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f) << i;
        // Scaling a direction by 3 still maps back to the same index, so the lookup depends only
        // on the direction.
        EXPECT_EQ(indexfromdir(d[0] * 3, d[1] * 3, d[2] * 3), i);
    }
    EXPECT_GT(dirtable.dir[254][2], 0.99f);
    // 3*4 + 5*6 = 12 + 30 = 42.
    EXPECT_EQ(muladd2(3, 4, 5, 6), 42);
}
