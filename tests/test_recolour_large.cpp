// Recolouring of images large enough for the streaming stores, with rows that
// start at every alignment, against a plain table lookup.
#include "q32host.h"
#include "support.h"

#include <cstring>
#include <vector>

namespace {

TEST(RecolourLarge, EveryByteFromTheTable) {
    // 9.4 MB of destination; an odd width puts row starts at every alignment.
    const int32_t w = 1999, h = 1571;
    BufferHandle dest = 0, index = 0;
    ASSERT_TRUE(buf32Alloc(&dest, 24, w, h, 0, 0));
    ASSERT_TRUE(buf32Alloc(&index, 8, w, h, 0, 0));
    void *src = nullptr, *dst = nullptr;
    ASSERT_TRUE(buf32Lock(index, Q32_LOCK_WRITE, &src));
    auto *in = static_cast<uint8_t *>(src);
    uint32_t s = 1;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        s = s * 1103515245u + 12345u;
        in[i] = uint8_t(s >> 23);
    }
    buf32Unlock(index);
    std::vector<uint8_t> table(768);
    for (int i = 0; i < 768; ++i)
        table[i] = uint8_t(i * 7 + i / 3);

    const RecolourRequest req{dest, index, 1, reinterpret_cast<uintptr_t>(table.data())};
    EXPECT_EQ(q32ReGenerateTexture(req), 1);

    ASSERT_TRUE(buf32Lock(dest, Q32_LOCK_READ, &dst));
    ASSERT_TRUE(buf32Lock(index, Q32_LOCK_READ, &src));
    const auto *out = static_cast<const uint8_t *>(dst);
    in = static_cast<uint8_t *>(src);
    size_t wrong = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i)
        wrong += std::memcmp(out + 3 * i, table.data() + 3 * size_t(in[i]), 3) != 0;
    EXPECT_EQ(wrong, 0u);
    buf32Unlock(index);
    buf32Unlock(dest);
    buf32Free(index);
    buf32Free(dest);
}

} // namespace
