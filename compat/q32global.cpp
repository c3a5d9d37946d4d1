// Global-memory stand-in for non-Windows builds.
#include "q32global.h"

#include "q32blocks.h"
#include "q32registry.h"

#include <atomic>

namespace {

// Blocks are filed under their address with every bit flipped, so that the
// registry holds no pointer to them: a block that the program loses is then
// unreachable, and LeakSanitizer reports it with the stack that made it.
uintptr_t Key(const void *p) {
    return ~reinterpret_cast<uintptr_t>(p);
}

// A block's size as asked and its capacity (0 for one of the C heap); not
// its address, which only the flipped key holds.
struct Entry {
    size_t bytes = 0;
    size_t capacity = 0;
};

// Blocks under their keys.
using Registry = q32reg::Registry<uintptr_t, Entry>;

// Neither is ever destroyed: blocks may outlive statics.
Registry &TheRegistry() {
    static Registry *r = new Registry;
    return *r;
}

q32reg::BlockCache &TheCache() {
    static q32reg::BlockCache *c = new q32reg::BlockCache;
    return *c;
}

std::atomic<size_t> g_liveBytes{0};

} // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Registry &r = TheRegistry();
    if (r.FailsNow(__builtin_return_address(0)))
        return nullptr;
    // Refuse what no real heap could give; keeps size arithmetic of callers
    // from wrapping into a small block.
    if (uint64_t(bytes) > (uint64_t(1) << 40))
        return nullptr;
    const q32reg::Block block = TheCache().Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!block.data)
        return nullptr;
    if (!r.Insert(Key(block.data), Entry{size_t(bytes), block.capacity})) {
        TheCache().Release(block);
        return nullptr;
    }
    g_liveBytes += bytes;
    return block.data;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem)
        return nullptr;
    const std::optional<Entry> entry = TheRegistry().Remove(Key(mem));
    if (!entry)
        return mem;
    g_liveBytes -= entry->bytes;
    TheCache().Release(q32reg::Block{mem, entry->capacity});
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    const std::optional<Entry> entry = TheRegistry().Find(Key(mem));
    return entry ? entry->bytes : 0;
}

HGLOBAL GlobalHandle(LPCVOID address) {
    return TheRegistry().Find(Key(address)) ? const_cast<void *>(address) : nullptr;
}

void *GlobalLock(HGLOBAL mem) {
    return GlobalHandle(mem) ? mem : nullptr;
}

int GlobalUnlock(HGLOBAL) {
    return 0;
}

#ifdef Q32_TEST_HOOKS
void q32CompatFailAllocation(long n) {
    TheRegistry().FailAllocation(n);
}

void *q32CompatFailedCaller(void) {
    return TheRegistry().FailedCaller();
}

long q32CompatAllocationCount(void) {
    return TheRegistry().Allocations();
}
#endif

long q32CompatLiveBlocks(void) {
    return static_cast<long>(TheRegistry().Count());
}

size_t q32CompatLiveBytes(void) {
    return g_liveBytes.load();
}

size_t q32CompatCachedBytes(void) {
    return TheCache().Stats().keptBytes;
}

size_t q32CompatTrimCache(void) {
    return TheCache().Trim();
}

} // extern "C"
