// Colour tables packed for stores of eight 3-byte pixels as three 64-bit
// words: entry i holds red, green and blue in bits 0 … 23.  The word stores
// need a little-endian target (Q32_PACKED_STORES); elsewhere callers store
// byte by byte.
#ifndef Q32_PACKED_H
#define Q32_PACKED_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define Q32_PACKED_STORES 1
#endif

namespace q32 {

// The 256 entries of a 768-byte table, packed.
inline void PackTable(const uint8_t *table, uint64_t *packed) {
    for (int i = 0; i < 256; ++i)
        packed[i] = uint64_t(table[3 * i]) | uint64_t(table[3 * i + 1]) << 8 |
                    uint64_t(table[3 * i + 2]) << 16;
}

// Eight packed pixels as three words holding their 24 bytes in order.
inline void Merge8(const uint64_t *p, uint64_t *w) {
    w[0] = p[0] | p[1] << 24 | p[2] << 48;
    w[1] = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
    w[2] = p[5] >> 8 | p[6] << 16 | p[7] << 40;
}

// The colours of eight index bytes as three words.
inline void Lookup8(const uint8_t *in, const uint64_t *packed, uint64_t *w) {
    uint64_t p[8];
    for (int k = 0; k < 8; ++k)
        p[k] = packed[in[k]];
    Merge8(p, w);
}

// The colours of n index bytes into 3n bytes: eight at a time through the
// packed table where the word stores work, the rest from the table itself.
inline void LookupRow(const uint8_t *in, int32_t n, const uint8_t *table, const uint64_t *packed,
                      uint8_t *out) {
    int32_t x = 0;
#ifdef Q32_PACKED_STORES
    for (; x + 8 <= n; x += 8) {
        uint64_t w[3];
        Lookup8(in + x, packed, w);
        std::memcpy(out + 3 * size_t(x), w, 24);
    }
#else
    (void)packed;
#endif
    for (; x < n; ++x)
        std::memcpy(out + 3 * size_t(x), table + 3 * size_t(in[x]), 3);
}

} // namespace q32

#endif
