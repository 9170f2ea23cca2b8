// Whole-file reads for the layer's loaders.
#include "platform/plat_file.h"

#include <cstdio>
#include <cstdlib>

#include "common/data_file.h"

int plat_read_file(const char *path, size_t max, uint8_t **data, size_t *size)
{
    *data = nullptr;
    *size = 0;
    FILE *f = data_open(path);
    if (!f) return 0;
    uint8_t *buf = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    // A failed seek or ftell leaves len at -1 and skips the read, and a file longer than max is
    // refused.
    if (len >= 0 && (unsigned long)len <= max && std::fseek(f, 0, SEEK_SET) == 0) {
        // An empty file still gets a one-byte block, so a successful read always hands back a
        // non-null pointer.
        buf = (uint8_t *)std::malloc(len > 0 ? (size_t)len : 1);
        if (buf && std::fread(buf, 1, (size_t)len, f) != (size_t)len) {
            std::free(buf);
            buf = nullptr;
        }
    }
    std::fclose(f);
    if (!buf) return 0;
    *data = buf;
    *size = (size_t)len;
    return 1;
}
