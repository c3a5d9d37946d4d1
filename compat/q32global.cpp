// Global-memory stand-in for non-Windows builds.
#include "q32global.h"

#include "q32registry.h"

#include <atomic>

namespace {

// Blocks are filed under their address with every bit flipped, so that the
// registry holds no pointer to them: a block that the program loses is then
// unreachable, and LeakSanitizer reports it with the stack that made it.
uintptr_t Key(const void *p) {
    return ~reinterpret_cast<uintptr_t>(p);
}

// Block sizes under their keys.
using Registry = q32reg::Registry<uintptr_t, size_t>;

Registry &TheRegistry() {
    static Registry *r = new Registry; // never destroyed: blocks may outlive statics
    return *r;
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
    void *p = q32reg::AllocateBlock(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!p)
        return nullptr;
    if (!r.Insert(Key(p), size_t(bytes))) {
        q32reg::ReleaseBlock(p, bytes);
        return nullptr;
    }
    g_liveBytes += bytes;
    return p;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem)
        return nullptr;
    const std::optional<size_t> bytes = TheRegistry().Remove(Key(mem));
    if (!bytes)
        return mem;
    g_liveBytes -= *bytes;
    q32reg::ReleaseBlock(mem, *bytes);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    return TheRegistry().Find(Key(mem)).value_or(0);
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

} // extern "C"
