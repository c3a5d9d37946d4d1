// Block memory of the stand-ins (the global heap's blocks, q32Base's
// pixels), header only and never installed.
//
// Small blocks come from the C heap, which keeps what is freed.  Large ones
// (kLargeBlock bytes and more) are pages mapped for them; off Windows, a
// freed large block is kept mapped in a bounded cache and given to a later
// request of its size, so that a render in a loop meets pages already
// touched instead of faulting fresh ones in.  The cap:
//   - at most kMaxKept blocks are kept;
//   - live and kept large blocks together stay within 1.25 × the most that
//     was live at once since the last Trim (the high-water mark), so the
//     cache never makes the process's footprint grow by more than a quarter
//     of what it once needed;
//   - a kept block serves a request of up to a quarter fewer bytes.
// Fresh pages are the system's zero pages, as huge pages (MADV_HUGEPAGE)
// for blocks of 2 MiB and more.  Kept blocks stay as they are, mapped and
// dirty until Trim, eviction or exit: MADV_FREE made warm renders over
// pages of 4 KiB a quarter slower and 8 threads 1.13 … 1.28 × as many
// processes over huge pages (docs/performance.md).  A reused block is
// zeroed only when the request asks for zeroes.
//
// The cache's lock covers its bookkeeping only: blocks are mapped, zeroed
// and unmapped outside it.  With AddressSanitizer a kept block is poisoned,
// so that a use after its release is reported as before.
#ifndef Q32_COMPAT_BLOCKS_H
#define Q32_COMPAT_BLOCKS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define Q32_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q32_BLOCKS_ASAN 1
#endif
#endif
#ifdef Q32_BLOCKS_ASAN
#include <sanitizer/asan_interface.h>
#define Q32_BLOCKS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define Q32_BLOCKS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define Q32_BLOCKS_POISON(p, n) ((void)(p), (void)(n))
#define Q32_BLOCKS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace q32reg {

// A block and the bytes it holds: capacity 0 for one of the C heap.
struct Block {
    void *data = nullptr;
    size_t capacity = 0;
};

// What a cache holds, for diagnostics and tests.
struct CacheStats {
    size_t keptBlocks = 0, keptBytes = 0; // freed, still mapped
    size_t liveBytes = 0;                 // large blocks in use
    size_t highWater = 0;                 // most live at once since the last Trim
};

class BlockCache {
  public:
#ifdef _WIN32
    static constexpr size_t kLargeBlock = ~size_t(0); // the system heap's own
#else
    static constexpr size_t kLargeBlock = size_t(1) << 20;
#endif
    static constexpr size_t kMaxKept = 8;

    // A block of at least bytes (0 gives 1), zero-filled when asked; none
    // when the memory cannot be had.
    Block Allocate(size_t bytes, bool zeroed) {
        if (bytes < kLargeBlock) {
            const size_t n = bytes ? bytes : 1;
            return {zeroed ? std::calloc(1, n) : std::malloc(n), 0};
        }
        return AllocateLarge(bytes, zeroed);
    }

    // Gives a block of Allocate back.
    void Release(Block b) {
        if (!b.data)
            return;
        if (b.capacity == 0) {
            std::free(b.data);
            return;
        }
        Q32_BLOCKS_POISON(b.data, b.capacity);
        Evicted out;
        bool kept = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            live_ -= b.capacity;
            // The newest block stays; the oldest go until it fits the cap.
            while (count_ > 0 && (count_ == kMaxKept || Footprint() + b.capacity > Cap()))
                out.Add(TakeOldest());
            if (Footprint() + b.capacity <= Cap()) {
                kept_[count_++] = Kept{b, ++clock_};
                keptBytes_ += b.capacity;
                kept = true;
            }
        }
        if (!kept)
            out.Add(b);
        out.Unmap();
    }

    // Unmaps every kept block and starts the high-water mark again from what
    // is live; the bytes given back.
    size_t Trim() {
        Evicted out;
        {
            std::lock_guard<std::mutex> guard(lock_);
            while (count_ > 0)
                out.Add(TakeOldest());
            highWater_ = live_;
        }
        return out.Unmap();
    }

    CacheStats Stats() {
        std::lock_guard<std::mutex> guard(lock_);
        return {count_, keptBytes_, live_, highWater_};
    }

  private:
    struct Kept {
        Block block;
        uint64_t stamp = 0; // order of release
    };

    // Blocks taken out under the lock, unmapped after it.
    struct Evicted {
        std::array<Block, kMaxKept + 1> blocks{};
        size_t count = 0;
        void Add(Block b) { blocks[count++] = b; }
        size_t Unmap() {
            size_t bytes = 0;
            for (size_t i = 0; i < count; ++i) {
                Unpoison(blocks[i]);
                UnmapBlock(blocks[i]);
                bytes += blocks[i].capacity;
            }
            count = 0;
            return bytes;
        }
    };

    static size_t PageRound(size_t bytes) {
        constexpr size_t kPage = 4096;
        return bytes > ~size_t(0) - kPage ? 0 : (bytes + kPage - 1) & ~(kPage - 1);
    }

    static void Unpoison(Block b) {
        Q32_BLOCKS_UNPOISON(b.data, b.capacity);
    }
    // A large block as its owner gets it: the bytes past the request stay
    // poisoned, so that an overrun into them is reported.
    static Block Handed(Block b, size_t bytes) {
        Q32_BLOCKS_UNPOISON(b.data, bytes);
        Q32_BLOCKS_POISON(static_cast<char *>(b.data) + bytes, b.capacity - bytes);
        return b;
    }

#ifdef _WIN32
    static void *MapBlock(size_t) {
        return nullptr;
    }
    static void UnmapBlock(Block) {}
#else
    // Fresh pages; a block of 2 MiB or more starts on a 2 MiB boundary and
    // asks for huge pages, so that it faults in 2 MiB at a time.  The
    // system aligns mappings of whole huge pages by itself; others are
    // mapped with room to align them.
    static void *MapBlock(size_t capacity) {
        constexpr size_t kHuge = size_t(2) << 20;
        void *p = Map(capacity);
        if (!p || capacity < kHuge)
            return p;
        if (uintptr_t(p) % kHuge != 0) {
            munmap(p, capacity);
            p = Map(capacity + kHuge);
            if (!p)
                return nullptr;
            char *raw = static_cast<char *>(p);
            char *start = raw + (kHuge - uintptr_t(raw) % kHuge) % kHuge;
            if (start > raw)
                munmap(raw, size_t(start - raw));
            munmap(start + capacity, size_t(raw + kHuge - start));
            p = start;
        }
        madvise(p, capacity, MADV_HUGEPAGE);
        return p;
    }
    static void *Map(size_t bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    static void UnmapBlock(Block b) {
        munmap(b.data, b.capacity);
    }
#endif

    size_t Footprint() const {
        return live_ + keptBytes_;
    }
    size_t Cap() const {
        return highWater_ + highWater_ / 4;
    }

    Block TakeAt(size_t i) {
        const Block b = kept_[i].block;
        kept_[i] = kept_[--count_];
        keptBytes_ -= b.capacity;
        return b;
    }
    Block TakeOldest() {
        size_t oldest = 0;
        for (size_t i = 1; i < count_; ++i)
            if (kept_[i].stamp < kept_[oldest].stamp)
                oldest = i;
        return TakeAt(oldest);
    }
    // The smallest kept block that holds capacity bytes and no more than a
    // quarter beyond them; none when no block fits.
    Block TakeFit(size_t capacity) {
        size_t best = count_;
        for (size_t i = 0; i < count_; ++i) {
            const size_t c = kept_[i].block.capacity;
            if (c >= capacity && c - capacity <= capacity / 4 &&
                (best == count_ || c < kept_[best].block.capacity))
                best = i;
        }
        return best == count_ ? Block{} : TakeAt(best);
    }

    Block AllocateLarge(size_t bytes, bool zeroed) {
        const size_t capacity = PageRound(bytes);
        if (capacity == 0)
            return {};
        Evicted out;
        Block b;
        {
            std::lock_guard<std::mutex> guard(lock_);
            b = TakeFit(capacity);
            // Live bytes count from here, so that the mark and the cap hold
            // while the pages are mapped outside the lock.
            live_ += b.data ? b.capacity : capacity;
            highWater_ = std::max(highWater_, live_);
            while (count_ > 0 && Footprint() > Cap())
                out.Add(TakeOldest());
        }
        out.Unmap();
        if (b.data) {
            Handed(b, bytes);
            if (zeroed)
                std::memset(b.data, 0, bytes);
            return b;
        }
        b = {MapBlock(capacity), capacity};
        if (!b.data) {
            // Short of memory: what the cache keeps goes back before a retry.
            Trim();
            b.data = MapBlock(capacity);
        }
        if (!b.data) {
            std::lock_guard<std::mutex> guard(lock_);
            live_ -= capacity;
            return {};
        }
        return Handed(b, bytes);
    }

    std::mutex lock_;
    std::array<Kept, kMaxKept> kept_{};
    size_t count_ = 0;
    size_t keptBytes_ = 0, live_ = 0, highWater_ = 0;
    uint64_t clock_ = 0;
};

} // namespace q32reg

#endif
