// Global-memory stand-in for non-Windows builds.
#include "q32global.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Blocks are filed under their address with every bit flipped, so that the
// registry holds no pointer to them: a block that the program loses is then
// unreachable, and LeakSanitizer reports it with the stack that made it.
uintptr_t Key(const void *p) {
    return ~reinterpret_cast<uintptr_t>(p);
}

struct Registry {
    std::mutex lock;
    std::unordered_map<uintptr_t, size_t> blocks;
    size_t bytes = 0;
    long allocations = 0;
    long failAt = 0; // allocation number that fails, 0 = none
    void *failedCaller = nullptr;
};

Registry &TheRegistry() {
    static Registry *r = new Registry; // never destroyed: blocks may outlive statics
    return *r;
}

} // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    ++r.allocations;
    if (r.failAt != 0 && r.allocations == r.failAt) {
        r.failAt = 0;
        r.failedCaller = __builtin_return_address(0);
        return nullptr;
    }
    // Refuse what no real heap could give; keeps size arithmetic of callers
    // from wrapping into a small block.
    if (uint64_t(bytes) > (uint64_t(1) << 40))
        return nullptr;
    void *p = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                      : std::malloc(bytes ? bytes : 1);
    if (!p)
        return nullptr;
    try {
        r.blocks.emplace(Key(p), bytes);
    } catch (const std::bad_alloc &) {
        std::free(p);
        return nullptr;
    }
    r.bytes += bytes;
    return p;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem)
        return nullptr;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(Key(mem));
    if (it == r.blocks.end())
        return mem;
    r.bytes -= it->second;
    r.blocks.erase(it);
    std::free(mem);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(Key(mem));
    return it == r.blocks.end() ? 0 : it->second;
}

HGLOBAL GlobalHandle(LPCVOID address) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(Key(address));
    return it == r.blocks.end() ? nullptr : const_cast<void *>(address);
}

void *GlobalLock(HGLOBAL mem) {
    return GlobalHandle(mem) ? mem : nullptr;
}

BOOL GlobalUnlock(HGLOBAL) {
    return 0;
}

#ifdef Q32_TEST_HOOKS
void q32CompatFailAllocation(long n) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.failAt = n > 0 ? r.allocations + n : 0;
}

void *q32CompatFailedCaller(void) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.failedCaller;
}

long q32CompatAllocationCount(void) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.allocations;
}
#endif

long q32CompatLiveBlocks(void) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return static_cast<long>(r.blocks.size());
}

size_t q32CompatLiveBytes(void) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.bytes;
}

} // extern "C"
