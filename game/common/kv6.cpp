// KV6 loader and the single-block model layout.
#include "common/kv6.h"

#include <cstdio>
#include <cstdlib>

#include "common/byteio.h"
#include "common/data_file.h"

// A four-byte format tag, then 28 bytes of header fields (file offsets 4..31); the three arrays
// start right after, at offset 32.
#define KV6_HEADER_BYTES 32
// No model of ours comes near this; it keeps every size sum far from overflow.
#define KV6_MAX_DATA_BYTES ((int64_t)1 << 30)

static void kv6_default_fatal(const char *text)
{
    std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

static Kv6FatalHandler kv6_fatal = kv6_default_fatal;

// A null handler puts the default back, so kv6_fatal is never null and the call sites need no
// check.
void kv6_set_fatal_handler(Kv6FatalHandler handler) { kv6_fatal = handler ? handler : kv6_default_fatal; }

// Bytes of the three arrays behind the header, or -1 when the sizes are bad.
static int64_t kv6_data_bytes(int32_t xsize, int32_t ysize, int32_t voxelcount)
{
    if (xsize < 0 || ysize < 0 || voxelcount < 0) return -1;
    // These caps keep every product below int64 overflow. xsize is at most 2^28 and ysize at most
    // 2^29, so 2*xsize*ysize is at most 2^58, and the sum on the next line is exact before it is
    // compared with the limit.
    if (xsize > KV6_MAX_DATA_BYTES / 4 || ysize > KV6_MAX_DATA_BYTES / 2 || voxelcount > KV6_MAX_DATA_BYTES / 8) return -1;
    // Each voxel takes 8 bytes, each slice count 4 and each column count 2. For example, xsize 64,
    // ysize 64 and voxelcount 1000 give 256 + 8000 + 8192 = 16448 bytes.
    int64_t d = 4 * (int64_t)xsize + 8 * (int64_t)voxelcount + 2 * (int64_t)xsize * (int64_t)ysize;
    return d > KV6_MAX_DATA_BYTES ? -1 : d;
}

Kv6Model *kv6_model_alloc(int32_t xsize, int32_t ysize, int32_t zsize, int32_t voxelcount)
{
    int64_t d = kv6_data_bytes(xsize, ysize, voxelcount);
    // zsize adds no bytes, but it must still be non-negative, like the other sizes.
    if (d < 0 || zsize < 0) return nullptr;
    // calloc zero-fills the pivots and every count. Because the model is one block, discardmodel
    // frees it with a single free.
    Kv6Model *m = (Kv6Model *)std::calloc(1, sizeof(Kv6Model) + (size_t)d);
    if (!m) return nullptr;
    m->xsize = xsize;
    m->ysize = ysize;
    m->zsize = zsize;
    m->voxelcount = voxelcount;
    // The arrays follow the struct in the order voxels, slice counts, column counts. Column counts
    // are indexed x * ysize + y.
    m->voxels = (Kv6Voxel *)(m + 1);
    m->xcounts = (uint32_t *)(m->voxels + voxelcount);
    m->xycounts = (uint16_t *)(m->xcounts + xsize);
    return m;
}

void discardmodel(Kv6Model *model) { std::free(model); }

int kv6_model_valid(const Kv6Model *m)
{
    if (!m || m->xsize < 0 || m->ysize < 0 || m->zsize < 0 || m->voxelcount < 0) return 0;
    int64_t v = 0;
    // Columns are walked x-major. Each column's voxels follow the previous column's in the voxel
    // array; v is where slice x starts. Example: xsize 1, ysize 2, xycounts {2,1}, xcounts {3},
    // voxelcount 3 gives voxels 0..1, then voxel 2, then slice 3, so the model is valid.
    for (int32_t x = 0; x < m->xsize; x++) {
        int64_t slice = 0;
        for (int32_t y = 0; y < m->ysize; y++) {
            uint32_t n = m->xycounts[(int64_t)x * m->ysize + y];
            // The sum is int64, so large counts cannot wrap. A column is checked to fit before any
            // of its voxels is read.
            if (v + slice + n > m->voxelcount) return 0;
            const Kv6Voxel *col = m->voxels + v + slice;
            for (uint32_t k = 0; k < n; k++) {
                if (col[k].z >= m->zsize) return 0;
                // z must rise strictly within a column, so a duplicate z is refused.
                if (k > 0 && col[k].z <= col[k - 1].z) return 0;
            }
            slice += n;
        }
        if (slice != m->xcounts[x]) return 0;
        v += slice;
    }
    // All voxels must be used; leftover voxels are refused.
    return v == m->voxelcount;
}

// Header fields at offsets 4..31 of the file.
struct Kv6Header {
    int32_t xsize, ysize, zsize;
    float xpivot, ypivot, zpivot;
    int32_t voxelcount;
};

// Offsets are relative to p, which the callers set at file offset 4.
static Kv6Header kv6_parse_header(const uint8_t *p)
{
    Kv6Header h;
    h.xsize = le_get_i32(p + 0);
    h.ysize = le_get_i32(p + 4);
    h.zsize = le_get_i32(p + 8);
    h.xpivot = le_get_f32(p + 12);
    h.ypivot = le_get_f32(p + 16);
    h.zpivot = le_get_f32(p + 20);
    h.voxelcount = le_get_i32(p + 24);
    return h;
}

// Allocates and fills a model from the header and the raw data bytes (exactly
// the size the header implies). Null on bad data or failed allocation; *bad is
// set for bad data.
static Kv6Model *kv6_build(const Kv6Header *h, const uint8_t *raw, int *bad)
{
    *bad = 1;
    // *bad stays 1 for size problems. It is cleared before allocation, so a null from a failed
    // allocation reads as not bad, which is how loadkv6 stays silent for it.
    if (h->zsize < 0) return nullptr;
    if (kv6_data_bytes(h->xsize, h->ysize, h->voxelcount) < 0) return nullptr;
    *bad = 0;
    Kv6Model *m = kv6_model_alloc(h->xsize, h->ysize, h->zsize, h->voxelcount);
    if (!m) return nullptr;
    m->xpivot = h->xpivot;
    m->ypivot = h->ypivot;
    m->zpivot = h->zpivot;
    const uint8_t *p = raw;
    // Each 8-byte voxel record holds colour at 0, z at 4, faces at 6 and normalindex at 7. p then
    // runs through the slice counts and the column counts, d bytes in all.
    for (int32_t i = 0; i < h->voxelcount; i++, p += 8) {
        m->voxels[i].colour = le_get_u32(p);
        m->voxels[i].z = le_get_u16(p + 4);
        m->voxels[i].faces = p[6];
        m->voxels[i].normalindex = p[7];
    }
    for (int32_t x = 0; x < h->xsize; x++, p += 4) m->xcounts[x] = le_get_u32(p);
    int64_t cols = (int64_t)h->xsize * h->ysize;
    for (int64_t c = 0; c < cols; c++, p += 2) m->xycounts[c] = le_get_u16(p);
    // The file's counts are only trusted after this check; a model that fails it is freed and
    // marked bad.
    if (!kv6_model_valid(m)) {
        discardmodel(m);
        *bad = 1;
        return nullptr;
    }
    return m;
}

Kv6Model *kv6_load_from_memory(const uint8_t *data, int64_t size)
{
    if (!data || size < KV6_HEADER_BYTES) return nullptr;
    Kv6Header h = kv6_parse_header(data + 4);
    int64_t d = kv6_data_bytes(h.xsize, h.ysize, h.voxelcount);
    // Bytes past the arrays are ignored.
    if (d < 0 || size - KV6_HEADER_BYTES < d) return nullptr;
    int bad;
    // bad is not needed here, because both kinds of failure return null.
    return kv6_build(&h, data + KV6_HEADER_BYTES, &bad);
}

// The loader's failure text, naming the file.
static const char *kv6_fail_text(const char *path)
{
    // The text lives in a static buffer and stays valid until the next call. It is built before
    // opening, so every failure path reports the same text.
    static char text[300];
    snprintf(text, sizeof text, "could not load kv6 file %s", path ? path : "");
    return text;
}

Kv6Model *loadkv6(const char *path)
{
    const char *const fail_text = kv6_fail_text(path);
    FILE *f = data_open(path);
    if (!f) {
        kv6_fatal(fail_text);
        return nullptr;
    }
    uint8_t head[28];
    int64_t length = -1;
    // If seeking or ftell fails, length stays -1, and the next check rejects it.
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // The seek to 4 skips the format tag, leaving exactly the 28 header bytes.
    if (length < KV6_HEADER_BYTES || std::fseek(f, 4, SEEK_SET) != 0 || std::fread(head, 1, 28, f) != 28) {
        std::fclose(f);
        kv6_fatal(fail_text);
        return nullptr;
    }
    Kv6Header h = kv6_parse_header(head);
    int64_t d = kv6_data_bytes(h.xsize, h.ysize, h.voxelcount);
    // zsize is checked here as well, so the arrays are not read for a header that kv6_build would
    // refuse.
    if (d < 0 || length - KV6_HEADER_BYTES < d || h.zsize < 0) {
        std::fclose(f);
        kv6_fatal(fail_text);
        return nullptr;
    }
    // At least one byte is requested, so an empty model (d = 0) does not get a null that would
    // look like a failure.
    uint8_t *raw = (uint8_t *)std::malloc(d > 0 ? (size_t)d : 1);
    if (!raw) {
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(raw, 1, (size_t)d, f);
    std::fclose(f);
    if ((int64_t)got != d) {
        std::free(raw);
        kv6_fatal(fail_text);
        return nullptr;
    }
    int bad;
    Kv6Model *m = kv6_build(&h, raw, &bad);
    std::free(raw);
    // A null m with bad 0 means the allocation failed; it falls through and returns null without a
    // message.
    if (!m && bad) {
        kv6_fatal(fail_text);
        return nullptr;
    }
    // The model's address must be a multiple of 4.
    if (m && ((uintptr_t)m & 3) != 0) {
        discardmodel(m);
        kv6_fatal("loadkv6 malloc not 32-bit aligned");
        return nullptr;
    }
    return m;
}
