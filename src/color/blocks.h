// Blocks of the system's global memory as the library checks and frees the
// ones it is handed: key arrays, records and its own copies.
#ifndef Q32_BLOCKS_H
#define Q32_BLOCKS_H

#include "q32global.h"
#include "q32txtur.h"

#include <cstdint>

namespace q32 {

// Bytes of the global block that starts at p; 0 when p names none.
inline SIZE_T BlockBytes(const void *p) {
    HGLOBAL h = p ? GlobalHandle(p) : nullptr;
    return h ? GlobalSize(h) : 0;
}

// Whether keys can be read as count keys: false when keys names a global
// block smaller than count keys, and, with needBlock, when it names no block
// at all.  Keys in memory of the host's own (no block) are taken on trust.
inline bool BlockHoldsKeys(const void *keys, int64_t count, bool needBlock = false) {
    HGLOBAL h = keys ? GlobalHandle(keys) : nullptr;
    if (!h)
        return !needBlock;
    return count <= 0 || uint64_t(GlobalSize(h)) >= uint64_t(count) * sizeof(ColorEntry);
}

// Frees the global block that starts at p, when p names one.
inline void FreeBlock(const void *p) {
    if (HGLOBAL h = p ? GlobalHandle(p) : nullptr)
        GlobalFree(h);
}

} // namespace q32

#endif
