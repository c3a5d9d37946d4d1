// Blocks of global memory owned by one render: the working memory of the
// full render and of the rectangles.
#ifndef Q32_WORKING_H
#define Q32_WORKING_H

#include "q32global.h"
#include "synth/basis.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace q32 {

// A block of global memory owned by one render.
struct Block {
    HGLOBAL handle = nullptr;
    void *data = nullptr;
};

// Movable blocks are locked; fixed ones are their own address.  Zero-filled
// either way; a request of 0 bytes still gets a block of 1.
inline bool Allocate(Block &b, uint64_t bytes, bool movable) {
    if (bytes > uint64_t(std::numeric_limits<SIZE_T>::max()))
        return false;
    b.handle = GlobalAlloc(movable ? GHND : GPTR, SIZE_T(std::max<uint64_t>(bytes, 1)));
    if (!b.handle)
        return false;
    b.data = movable ? GlobalLock(b.handle) : b.handle;
    if (!b.data) {
        GlobalFree(b.handle);
        b.handle = nullptr;
        return false;
    }
    return true;
}

inline void Release(Block &b, bool movable) {
    if (!b.handle)
        return;
    if (movable)
        GlobalUnlock(b.handle);
    GlobalFree(b.handle);
    b = Block{};
}

// A fixed block released when it goes out of scope.
struct Scratch {
    Block block;
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { Release(block, false); }
    uint8_t *Get(uint64_t bytes) {
        return Allocate(block, bytes, false) ? static_cast<uint8_t *>(block.data) : nullptr;
    }
};

// The two tables of a basis of count entries: room for 2 · (count + 1)
// entries of each, as ExtendNoiseBasis needs.
inline bool AllocateBasis(Block &gradients, Block &permutation, int32_t count) {
    const uint64_t entries = 2 * (uint64_t(std::max(count, 1)) + 1);
    return Allocate(gradients, entries * sizeof(Gradient), true) &&
           Allocate(permutation, entries * sizeof(int32_t), true);
}

} // namespace q32

#endif
